#pragma once
// One plug-in instance as the host drives it: its parameters object (made by the bundle's factory),
// the controller, automation delegate and MIDI node the host lends it, the algorithm context the
// host fills for each block before it calls the component's process procedure, and its view.
#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IEffectParameters.h"
#include "QxHostCollection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class QxHost;

struct QxHostParameterInfo {
    int32_t index = 0;
    std::string id;
    std::string name;
    bool isSwitch = false; // two states (2 steps)
    int32_t steps = 0;
    double value = 0;
    double defaultValue = 0;
    std::string text;
};

// A touch or release the plug-in asked for, in order.
struct QxHostTouch {
    std::string id;
    bool touched = false;
};

class QxHostMidiNode : public AAX_IMIDINode {
public:
    // audio thread
    AAX_CMidiStream* GetNodeBuffer() override;
    void ReportDroppedPackets(uint32_t count) override { dropped.fetch_add(count); }
    AAX_CMidiStream stream;
    // Packets the plug-in reported it had no room for, since the instance was made.
    std::atomic<uint64_t> dropped{0};
};

// The container the host lends an open view when there is no window to show it in: no native
// surface, and every size the plug-in asks for is accepted.
class QxHostViewContainer : public AAX_IViewContainer {
public:
    // main thread
    AAX_EViewContainer_Type GetType() override {
        return parentView ? AAX_eViewContainer_Type_NSView : AAX_eViewContainer_Type_NULL;
    }
    void* GetPtr() override { return parentView; }
    AAX_Result SetViewSize(AAX_Point& size) override;
    // The last size the plug-in asked for (0 x 0 before any), and how many times it asked.
    AAX_Point size() const { return lastSize; }
    uint64_t sizeRequests() const { return requests; }
    // main thread, before the view opens: a native parent view (a headless qxsys::SysParentView)
    // the plug-in's window is drawn into; none: the view gets no parent.
    void setParentView(void* parent) { parentView = parent; }

private:
    AAX_Point lastSize;
    uint64_t requests = 0;
    void* parentView = nullptr;
};

class QxHostInstance : private AAX_IController, private AAX_IAutomationDelegate, private AAX_ITransport {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kMaxBatch = 16;
    static constexpr AAX_CFieldIndex kWrapperPort = 6; // the field that carries the instance's address

    // main thread; takes ownership of `parameters`
    QxHostInstance(QxHost& host, const QxHostComponentDescriptor& component,
                   AAX_IEffectParameters* parameters);
    ~QxHostInstance() override;
    QxHostInstance(const QxHostInstance&) = delete;
    QxHostInstance& operator=(const QxHostInstance&) = delete;

    // main thread. Initialize (which runs EffectInit) and, unless told otherwise, the first
    // GenerateCoefficients, which posts the instance's packets. False with a message.
    bool initialize(std::string& error, bool generateCoefficients = true);
    // main thread; closes the view, then Uninitialize and delete the parameters object. Also done
    // by the destructor.
    void remove();
    // main thread; posts pending packets
    AAX_Result generateCoefficients();

    // main thread; the block length the host will use at most (allocates the channel buffers)
    void prepare(int32_t maxFrames);
    int32_t maxFrames() const { return bufferFrames; }
    int channels() const { return channelCount; }
    // The host's channel buffers of the next block (maxFrames() samples each).
    float* input(int channel) { return inputs[size_t(channel)].data(); }
    float* output(int channel) { return outputs[size_t(channel)].data(); }
    // main thread, between blocks. Points the context at the caller's channel buffers of
    // `capacity` samples (validation: guard zones, in-place calls); null `in` restores the host's.
    void useBuffers(float* const* in, float* const* out, int32_t capacity);
    // main thread, between blocks. Off: the controller offers no transport (a host without time).
    void setTransportAvailable(bool on) { transportAvailable.store(on); }
    // main thread, between blocks. On: the host renders faster than real time (a bounce) and says
    // so; the plug-in may take its time inside a process call.
    void setRenderingOffline(bool on) { renderingOffline.store(on); }
    // any thread; MIDI packets the plug-in reported it could not take, since the instance was made
    uint64_t midiPacketsDropped() const { return midiNode.dropped.load(); }

    // audio thread. Fills the context (delivering the packets posted since the last block) and
    // calls the process procedure for `frames` samples of the channel buffers; `midi` stays
    // valid for the call.
    void process(int32_t frames, const AAX_CMidiPacket* midi = nullptr, uint32_t midiCount = 0);
    // audio thread. Delivers the packets posted since the last block and sets the block's length
    // and MIDI for the next processBatch.
    void setBlock(int32_t frames, const AAX_CMidiPacket* midi = nullptr, uint32_t midiCount = 0);
    // audio thread; several instances of one component (each after setBlock) in one call of its
    // procedure
    static void processBatch(QxHostInstance* const* instances, int count, int32_t frames);

    // main thread: parameters
    std::vector<QxHostParameterInfo> listParameters() const;
    // Resolves "bypass", a parameter's identifier (index text) or its exact name; false if none.
    bool findParameter(const std::string& key, std::string& id) const;
    // As a control surface does: a set request, which the host echoes as an update at once.
    AAX_Result setParameter(const std::string& id, double normalized);
    bool getParameter(const std::string& id, double& normalized) const;
    // Delivers the set requests queued since the last call as updates (the echo); then posts the
    // packets. Returns how many were delivered.
    int pump();
    const std::vector<QxHostTouch>& touches() const { return touchLog; }
    void clearTouches() { touchLog.clear(); }

    // any thread but the audio thread: state chunks
    bool getState(std::vector<uint8_t>& bytes, std::string& error);
    bool setState(const std::vector<uint8_t>& bytes, std::string& error);

    // main thread: the view, as a host shows the plug-in's window. Creates it through the bundle's
    // view factory, initialises it and lends it a headless container. False with a message.
    bool openView(std::string& error);
    // main thread; takes the container away and deletes the view
    void closeView();
    bool hasView() const { return view != nullptr; }
    // main thread. One tick of the view timer, which a host runs while the window is open: the
    // plug-in does its deferred work there (a parameter list rebuilt after a state was restored).
    // Opens the view first when it is not open. False with a message.
    bool runViewTimer(std::string& error);
    // main thread; the size the plug-in's view asks for (its window at its zoom); false without a
    // view or an answer
    bool viewSize(AAX_Point& size) const;
    const QxHostViewContainer& viewContainer() const { return container; }
    QxHostViewContainer& viewContainer() { return container; }

    AAX_IEffectParameters* parameters() const { return params; }
    const QxHostComponentDescriptor& component() const { return *desc; }
    // True once the wrapper port's packet reached the context (the procedure processes then).
    bool hasWrapperPacket() const { return wrapperDelivered.load(); }
    double sampleRate() const;

private:
    // AAX_IController
    AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override;
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) override;
    AAX_ITransport* GetTransport() override { return transportAvailable.load() ? this : nullptr; }
    AAX_IAutomationDelegate* GetAutomationDelegate() override { return this; }
    AAX_Result GetRenderingOffline(bool* offline) const override {
        if (!offline) return AAX_ERROR_NULL_ARGUMENT;
        *offline = renderingOffline.load();
        return AAX_SUCCESS;
    }
    // AAX_IAutomationDelegate
    AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) override;
    AAX_Result PostTouchRequest(AAX_CParamID id) override;
    AAX_Result PostReleaseRequest(AAX_CParamID id) override;
    // AAX_ITransport: the host's transport
    AAX_Result GetCurrentTempo(double* bpm) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
    AAX_Result GetCurrentTickPosition(AAX_CTransportCounter* ticks) const override;
    AAX_Result GetTicksPerQuarter(uint32_t* ticks) const override;
    AAX_Result GetCurrentLoopPosition(bool* looping, AAX_CTransportCounter* loopStartTick,
                                      AAX_CTransportCounter* loopEndTick) const override;

    // audio thread
    void deliverPackets();

    QxHost& host;
    const QxHostComponentDescriptor* desc;
    AAX_IEffectParameters* params;
    bool initialized = false;
    int channelCount = 0;

    // The algorithm context and what its fields point at.
    std::vector<void*> context;
    std::array<std::vector<float>, kMaxChannels> inputs;
    std::array<std::vector<float>, kMaxChannels> outputs;
    float* inputPointers[kMaxChannels] = {};
    float* outputPointers[kMaxChannels] = {};
    int32_t bufferFrames = 0;
    int32_t blockLength = 0;
    QxHostMidiNode midiNode;

    // Packets travel from the main thread to the audio thread through a one-writer, one-reader
    // ring, so the context changes only between blocks, on the audio thread.
    struct Packet {
        AAX_CFieldIndex field;
        uint32_t size;
        alignas(8) unsigned char data[64];
    };
    static constexpr uint32_t kRing = 256;
    std::array<Packet, kRing> ring{};
    std::atomic<uint32_t> ringWrite{0};
    std::atomic<uint32_t> ringRead{0};
    struct PortStore {
        alignas(8) unsigned char data[64];
    };
    std::vector<PortStore> portStore; // one per context field
    std::atomic<bool> wrapperDelivered{false};
    std::atomic<bool> transportAvailable{true};
    std::atomic<bool> renderingOffline{false};

    AAX_IEffectGUI* view = nullptr; // owned; made by the bundle
    QxHostViewContainer container;

    // Set requests waiting for their echo (main thread only).
    std::vector<std::pair<std::string, double>> pending;
    std::vector<QxHostTouch> touchLog;
};
