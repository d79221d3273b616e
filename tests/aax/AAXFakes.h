/*
 * Recording fakes for both sides of the adapter under test: FakePlugin takes the plug-in object's
 * place, and FakeController with its FakeTransport, RecordingAutomation and the FakeMidiNode play
 * the host. Each fake writes what it is asked into public fields that the tests read back
 * afterwards, and exposes switches (fail, hasRate, hasTransport, offline, acceptChunks) that
 * change how the host side answers. FakePluginScope swaps the static factory of
 * QxAAXWrapperParameters for one that builds a FakePlugin, and restores the previous factory when
 * it goes. fakeOf casts without a check, so it is only correct for parameters objects built while
 * such a scope was alive.
 */
#pragma once
// Small recording stand-ins for the host side and for the plug-in object behind the adapter.
#include "AAX_ICollection.h"
#include "AAX_IController.h"
#include "AudioEffectX.h"
#include "QxAAXWrapper.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A plug-in object that records what the adapter asks of it.
class FakePlugin : public AudioEffectX {
public:
    // The count is passed to the base constructor and also sizes values, so indexes outside 0..4
    // get 0 from getParameter and false from getParameterProperties.
    static constexpr VstInt32 kParams = 5;

    explicit FakePlugin(audioMasterCallback cb) : AudioEffectX(cb, 0, kParams) {
        // The real object asks its host while it is being built; the answer is recorded.
        char vendor[kVstMaxVendorStrLen + 1] = {};
        // Both answers are kept as they came back; aax_callback_test expects 0 for each, because
        // the request is made before construction has finished.
        constructionVendorAnswer = callHost(audioMasterGetVendorString, 0, 0, vendor);
        constructionTimeAnswer = callHost(audioMasterGetTime);
        // The values start as 0, 0.25, 0.5, 0.75 and 1.0; index 3 is then overwritten to 0.49.
        for (VstInt32 i = 0; i < kParams; ++i) values[i] = 0.25f * float(i);
        values[3] = 0.49f;
    }

    void setBlockSize(VstInt32 n) override {
        AudioEffectX::setBlockSize(n);
        blockSizes.push_back(n);
    }
    void resume() override { ++resumes; }
    void setSampleRate(float rate) override {
        AudioEffectX::setSampleRate(rate);
        rates.push_back(rate);
    }
    void close() override { ++closes; }

    // Calls are only recorded and values is left alone, so getParameter keeps returning the
    // constructor's values whatever is set.
    void setParameter(VstInt32 index, float value) override { setCalls.push_back({index, value}); }
    float getParameter(VstInt32 index) override { return index >= 0 && index < kParams ? values[index] : 0; }
    void getParameterName(VstInt32 index, char* text) override {
        std::snprintf(text, 64, "Param %d", int(index));
    }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override {
        if (index < 0 || index >= kParams) return false;
        // Indexes 0, 3 and 4 are reported as switches, and the rest get no flags.
        p->flags = (index == 0 || index == 3 || index == 4) ? kVstParameterIsSwitch : 0;
        return true;
    }
    bool setBypass(bool on) override {
        bypassCalls.push_back(on);
        return true;
    }

    // Each call adds one inner vector, even when numEvents is 0, so the tests can count blocks as
    // well as events.
    VstInt32 processEvents(VstEvents* events) override {
        std::vector<VstMidiEvent> block;
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            block.push_back(*reinterpret_cast<VstMidiEvent*>(events->events[i]));
        eventBlocks.push_back(block);
        return 1;
    }

    // Left out = left in + right in, right out = left in - right in, so the channel wiring shows.
    void processReplacing(float** in, float** out, VstInt32 n) override {
        ++processCalls;
        if (askTime) {
            const VstTimeInfo* time = getTimeInfo(0x1E02);
            // -1 marks a block in which the host gave no time record.
            positions.push_back(time ? time->ppqPos : -1.0);
        }
        if (askProcessLevel) processLevels.push_back(getCurrentProcessLevel());
        // The buffer pointers are kept so that tests can check which buffers the adapter handed
        // in, not only what ended up in them.
        lastFrames = n;
        lastIn[0] = in[0];
        lastIn[1] = in[1];
        lastOut[0] = out[0];
        lastOut[1] = out[1];
        for (VstInt32 i = 0; i < n; ++i) {
            const float l = in[0][i], r = in[1][i];
            out[0][i] = l + r;
            out[1][i] = l - r;
        }
    }

    // Each call rewrites the one buffer with a new fill byte, slowly, as a real two-pass writer
    // would; the caller must copy it out before anyone asks again.
    VstInt32 getChunk(void** data, bool) override {
        // The counter starts at 0, so the first call fills with 'A', the third with 'C', and the
        // 27th wraps back to 'A'. It is atomic because calls can overlap.
        const char fill = char('A' + (chunkCalls.fetch_add(1) % 26));
        chunkBuffer.assign(chunkBytes, 0);
        for (size_t i = 0; i < chunkBuffer.size(); ++i) {
            chunkBuffer[i] = fill;
            // With the default 4096 bytes this yields 8 times per call, which gives an overlapping
            // call room to rewrite the buffer mid-copy.
            if (i % 512 == 0) std::this_thread::yield();
        }
        *data = chunkBuffer.data();
        return VstInt32(chunkBuffer.size());
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override {
        // The bytes are kept even when the chunk is refused, so a test can see what arrived either
        // way.
        restored.assign(static_cast<char*>(data), static_cast<char*>(data) + size);
        return acceptChunks ? 1 : 0;
    }

    // The count is reported once and reset to 0, so a second call returns 0 until heldEvents is
    // set again.
    uint32_t takeDroppedEvents() override { return std::exchange(heldEvents, 0u); }
    // The refusal text is reported only while acceptChunks is false.
    std::string getLoadRefusal() const override { return acceptChunks ? std::string() : refusal; }

    // Lets a test send any opcode through the same host callback the plug-in object uses.
    VstIntPtr callHostForTest(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0) {
        return callHost(opcode, index, value, ptr, opt);
    }

    // -1 tells "never asked" apart from a real answer of 0.
    VstIntPtr constructionVendorAnswer = -1;
    VstIntPtr constructionTimeAnswer = -1;
    float values[kParams] = {};
    std::vector<VstInt32> blockSizes;
    int resumes = 0;
    int closes = 0;
    std::vector<float> rates;
    std::vector<std::pair<VstInt32, float>> setCalls;
    std::vector<bool> bypassCalls;
    std::vector<std::vector<VstMidiEvent>> eventBlocks;
    int processCalls = 0;
    bool askTime = false;                // ask for the time in each block, as the real object does
    std::vector<double> positions;       // ... and the song position it was given
    bool askProcessLevel = false;        // ask for the process level in each block
    std::vector<VstInt32> processLevels; // ... and what the host answered
    VstInt32 lastFrames = 0;
    float* lastIn[2] = {};
    float* lastOut[2] = {};
    size_t chunkBytes = 4096;
    std::atomic<int> chunkCalls{0};
    std::vector<char> chunkBuffer;
    std::vector<char> restored;
    bool acceptChunks = true;
    std::string refusal = "the fake refuses it";
    uint32_t heldEvents = 0; // events of its own queue it had no room for, told once
};

// Every getter returns AAX_ERROR_UNIMPLEMENTED and leaves its outputs untouched while fail is set.
// Positions are in ticks, so the defaults give 1920000 / 960000 = 2 quarters.
struct FakeTransport : AAX_ITransport {
    bool fail = false;
    double tempo = 120;
    bool playing = false;
    int32_t num = 4, den = 4;
    AAX_CTransportCounter tick = 0;
    uint32_t ticksPerQuarter = 960000;
    bool looping = false;
    AAX_CTransportCounter loopStart = 0, loopEnd = 0;

    AAX_Result GetCurrentTempo(double* v) const override { return answer(v, tempo); }
    AAX_Result IsTransportPlaying(bool* v) const override { return answer(v, playing); }
    AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) const override {
        if (fail) return AAX_ERROR_UNIMPLEMENTED;
        *n = num;
        *d = den;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTickPosition(AAX_CTransportCounter* v) const override { return answer(v, tick); }
    AAX_Result GetTicksPerQuarter(uint32_t* v) const override { return answer(v, ticksPerQuarter); }
    AAX_Result GetCurrentLoopPosition(bool* l, AAX_CTransportCounter* s,
                                      AAX_CTransportCounter* e) const override {
        if (fail) return AAX_ERROR_UNIMPLEMENTED;
        *l = looping;
        *s = loopStart;
        *e = loopEnd;
        return AAX_SUCCESS;
    }

private:
    // Shared by the single-value getters so that fail is checked in one place.
    template <typename T> AAX_Result answer(T* out, T value) const {
        if (fail) return AAX_ERROR_UNIMPLEMENTED;
        *out = value;
        return AAX_SUCCESS;
    }
};

struct RecordingAutomation : AAX_IAutomationDelegate {
    std::vector<std::string> calls;
    AAX_Result PostSetValueRequest(AAX_CParamID id, double v) override {
        // std::to_string prints six decimals, so 0.75 is recorded as "set 2 0.750000".
        calls.push_back("set " + std::string(id) + " " + std::to_string(v));
        return AAX_SUCCESS;
    }
    AAX_Result PostTouchRequest(AAX_CParamID id) override {
        calls.push_back("touch " + std::string(id));
        return AAX_SUCCESS;
    }
    AAX_Result PostReleaseRequest(AAX_CParamID id) override {
        calls.push_back("release " + std::string(id));
        return AAX_SUCCESS;
    }
};

struct FakeController : AAX_IController {
    bool offline = false;
    AAX_Result GetRenderingOffline(bool* answer) const override {
        *answer = offline;
        return AAX_SUCCESS;
    }
    bool hasRate = true;
    AAX_CSampleRate rate = 48000;
    bool hasTransport = true;
    FakeTransport transport;
    RecordingAutomation automation;
    // Each post to a field replaces the payload held for it; earlier payloads are lost.
    std::map<AAX_CFieldIndex, std::vector<unsigned char>> ports; // latest payload per field

    AAX_Result GetSampleRate(AAX_CSampleRate* r) const override {
        if (!hasRate) return AAX_ERROR_UNIMPLEMENTED;
        *r = rate;
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) override {
        auto* p = static_cast<const unsigned char*>(payload);
        ports[field].assign(p, p + size);
        return AAX_SUCCESS;
    }
    // With hasTransport false the adapter sees no transport at all, rather than one that fails.
    AAX_ITransport* GetTransport() override { return hasTransport ? &transport : nullptr; }
    AAX_IAutomationDelegate* GetAutomationDelegate() override { return &automation; }

    // The address the "effc" packet carried, null before it was posted.
    QxAAXWrapperParameters* wrapperAddress() const {
        auto it = ports.find(kQxAAXField_WrapperPacket);
        // Only a payload of exactly pointer size is read; memcpy takes the address out without
        // relying on the alignment of the vector's bytes.
        if (it == ports.end() || it->second.size() != sizeof(void*)) return nullptr;
        QxAAXWrapperParameters* p = nullptr;
        std::memcpy(&p, it->second.data(), sizeof p);
        return p;
    }
};

struct FakeMidiNode : AAX_IMIDINode {
    uint64_t dropped = 0;
    void ReportDroppedPackets(uint32_t count) override { dropped += count; }
    std::vector<AAX_CMidiPacket> packets;
    AAX_CMidiStream stream;
    AAX_CMidiStream* GetNodeBuffer() override {
        // The stream is pointed at packets again on each call, so packets added after an earlier
        // call show up; the pointer stays valid only until packets reallocates.
        stream.mBufferSize = uint32_t(packets.size());
        stream.mBuffer = packets.empty() ? nullptr : packets.data();
        return &stream;
    }
};

// Puts FakePlugin behind every parameters object built while it lives.
class FakePluginScope {
public:
    FakePluginScope() {
        previous = QxAAXWrapperParameters::s_createPlugin;
        // The previous factory is saved first, so that nested scopes unwind in order.
        QxAAXWrapperParameters::s_createPlugin = [](audioMasterCallback cb) -> AudioEffectX* {
            return new FakePlugin(cb);
        };
    }
    ~FakePluginScope() { QxAAXWrapperParameters::s_createPlugin = previous; }
    FakePluginScope(const FakePluginScope&) = delete;
    FakePluginScope& operator=(const FakePluginScope&) = delete;

private:
    QxAAXWrapperParameters::PluginFactory previous;
};

inline FakePlugin* fakeOf(const QxAAXWrapperParameters& p) {
    // The cast is unchecked: if the object was built outside a FakePluginScope, the result points
    // at something that is not a FakePlugin.
    return static_cast<FakePlugin*>(p.getPlugin());
}
