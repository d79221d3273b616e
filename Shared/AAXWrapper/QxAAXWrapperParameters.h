#pragma once
// The adapter's per-instance object: owns the plug-in object, plays the VST2 host towards it, and
// shows its parameters and state chunk to the AAX host.
#include "AAX_CEffectParameters.h"
#include "AEffect.h"
#include "AudioEffectX.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct QxAAXWrapper_Alg_Context;

// The state chunk's id.
inline constexpr AAX_CTypeID kQxAAXChunkID = AAX_FourCC('q', 'x', 't', '2');
// GetChunk's answer when the calling thread has no bytes prepared by GetChunkSize.
inline constexpr AAX_Result kQxAAXNoChunkPrepared = 20700;
// Identifier of the packet that carries the parameters object's address to the process procedure.
inline constexpr const char* kQxAAXWrapperPacketID = "effc";

// The input event block: a VstEvents record with room for kCapacity event pointers, and the
// records they point at, prepared once so that the audio thread only fills in five fields. The
// room is far beyond what real MIDI streams carry in one block (even a dense controller stream
// brings a few hundred); packets beyond it are dropped and reported to the host's MIDI node.
struct QxAAXEventBlock {
    static constexpr int32_t kCapacity = 4096;
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstEvent* events[kCapacity] = {};

    VstEvents* asVstEvents() { return reinterpret_cast<VstEvents*>(this); }
};

class QxAAXWrapperParameters : public AAX_CEffectParameters {
public:
    class QxAAXWrapperCustomView;

    // Builds the plug-in object; tests put a fake in its place. May throw std::bad_alloc.
    using PluginFactory = AudioEffectX* (*)(audioMasterCallback hostCallback);
    static PluginFactory s_createPlugin;

    // main thread; the factory registered with the host (null when nothing could be built)
    static AAX_IEffectParameters* Create();

    // main thread; a failed plug-in allocation leaves an object without plug-in (EffectInit fails)
    QxAAXWrapperParameters();
    // main thread; tears the plug-in object down when Uninitialize did not
    ~QxAAXWrapperParameters() override;

    // main thread; out of the instance table, plug-in object closed and deleted
    AAX_Result Uninitialize() override;
    // main thread; the bypass or parameter "%d" reaches the plug-in, then the base records the value
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                              AAX_EUpdateSource source) override;
    // any thread
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
    // any thread; serialised per instance
    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
    AAX_Result GetChunkRefusal(AAX_CTypeID chunkID, std::string* reason) override;

    // main thread (packet dispatch); writes this object's address into the "effc" packet
    AAX_Result SetWrapperPointer(AAX_CPacket& packet);
    // main thread; rebuilds the host parameter list from the plug-in's parameters
    void updateParameters();
    // the thread of a state restore; every host parameter takes the plug-in's value, as a display
    // update that the plug-in does not hear back and the host does not record
    void syncParameterValues();
    // any thread the plug-in calls from; refreshes the time record from the transport
    VstTimeInfo* getTimeInfo();

    // The host callback handed to the plug-in object; any thread.
    static VstIntPtr UniClientCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                       void* ptr, float opt);

    // audio thread; one context of a batch; inChannels/outChannels are the component's (1 or 2)
    void processContext(QxAAXWrapper_Alg_Context* context, int inChannels, int outChannels);

    AudioEffectX* getPlugin() const { return plugin; }
    AEffect* getEffect() const { return effect.load(); }
    bool isRebuildRequested() const { return rebuildRequested.load(); }
    int32_t getMaxBlockSize() const { return maxBlockSize.load(std::memory_order_relaxed); }
    const VstTimeInfo& getTimeRecord() const { return timeInfo; }
    QxAAXWrapperCustomView* getCustomView() const { return customView; }
    // main thread; the custom view registers itself (null to forget it)
    void setCustomView(QxAAXWrapperCustomView* view) { customView = view; }

    // "%d" ids: digits only, canonical (no sign, no leading zero), below `count`; else -1.
    static int32_t parseParameterIndex(AAX_CParamID identifier, int32_t count);

protected:
    // main thread; registers the "effc" packet, builds the parameters, passes the sample rate
    AAX_Result EffectInit() override;

private:
    // The answers of the VST2 host; the instance is known.
    VstIntPtr hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void destroyPlugin();

    std::atomic<AEffect*> effect{nullptr};
    std::unique_ptr<QxAAXEventBlock> midiIn;
    std::unique_ptr<VstMidiEvent[]> midiInEvents;
    int32_t midiInCapacity = QxAAXEventBlock::kCapacity;
    int32_t midiInGathered = 0; // audio thread only
    std::atomic<bool> rebuildRequested{false};
    AudioEffectX* plugin = nullptr;
    std::atomic<int32_t> maxBlockSize{1024}; // written on the audio thread only
    std::atomic<bool> inDispatch{false};
    VstTimeInfo timeInfo;
    // The song position where the last block ended, when the transport played through it (audio
    // thread only): a block's host position within two ticks of it is taken to be it, since ticks
    // only round the position and the plug-in's steps must not move with the block size. The
    // chain counts whole frames from the position it last took from the host, so that it does not
    // drift however many blocks it spans.
    struct BlockPosition {
        bool asked = false;   // the plug-in asked for the time in this block
        bool playing = false; // ... and the transport played
        double ppq = 0;       // the position it was given
        double tempo = 0;     // the tempo and rate the block played at
        double sampleRate = 0;
        bool expected = false; // the next block should start at `next`
        double next = 0;
        double anchor = 0;  // where the chain starts ...
        int64_t frames = 0; // ... and the frames played since, at `tempo` and `sampleRate`
    } blockPosition;
    static thread_local const QxAAXWrapperParameters* s_blockOwner;
    QxAAXWrapperCustomView* customView = nullptr;
    std::map<std::thread::id, std::vector<char>> chunkStore;
    std::string chunkRefusal; // the plug-in's reason for refusing the last SetChunk
    std::mutex chunkMutex;
    // Process calls inside this instance; Uninitialize waits for them before it frees the plug-in.
    std::atomic<int32_t> processing{0};
};
