#pragma once
// The plug-in object driven directly, as a VST2-style host reaches it: for what the AAX adapter
// hides (suspend and resume, dispatcher opcodes, the sequencer's own song position), and to build
// busy states — every lane with zones and its effect on — that the bundle then loads.
#include "QxUniClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace validator {

// A VST2-style host: time information on request (or none), and a check that the callbacks that
// belong on the main thread never come from the thread that processes.
class ObjectHost {
public:
    ObjectHost() {
        current() = this;
        time.sampleRate = 44100;
        time.tempo = 120;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    }
    ~ObjectHost() { current() = nullptr; }
    ObjectHost(const ObjectHost&) = delete;
    ObjectHost& operator=(const ObjectHost&) = delete;

    static audioMasterCallback callback() { return &ObjectHost::dispatch; }
    // The calling thread processes from now on (thread-local).
    static void markAudioThread() { audioThread() = true; }

    VstTimeInfo time{};
    bool answerTime = true;
    std::atomic<int> wrongThreadCalls{0};
    std::atomic<int> editDepth{0};
    std::atomic<int> unbalancedEnds{0};

private:
    static ObjectHost*& current() {
        static ObjectHost* host = nullptr;
        return host;
    }
    static bool& audioThread() {
        static thread_local bool flag = false;
        return flag;
    }
    static VstIntPtr dispatch(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        ObjectHost* host = current();
        if (!host) return 0;
        const bool mainOnly = opcode == audioMasterSizeWindow || opcode == audioMasterUpdateDisplay ||
                              opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit;
        if (mainOnly && audioThread()) host->wrongThreadCalls.fetch_add(1);
        if (opcode == audioMasterBeginEdit) host->editDepth.fetch_add(1);
        if (opcode == audioMasterEndEdit && host->editDepth.fetch_sub(1) <= 0)
            host->unbalancedEnds.fetch_add(1);
        switch (opcode) {
        case audioMasterVersion:
            return 2;
        case audioMasterGetTime:
            return host->answerTime ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
        case audioMasterGetSampleRate:
            return VstIntPtr(host->time.sampleRate);
        default:
            return 0;
        }
    }
};

inline std::unique_ptr<QxUniClient> makeObject() {
    return std::make_unique<QxUniClient>(ObjectHost::callback(), 0, false);
}

// Zones on every lane of pattern 0 over a 16-step loop, each effect on with random lane values
// (feedback, decay and resonance at the top when `extreme`), the global mix fully wet.
inline void makeBusy(QxUniClient& client, uint32_t seed, bool extreme = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    T2Engine& engine = client.engine;
    engine.setLoop(0, 0, 16);
    for (int lane = 0; lane < kT2NumLanes; ++lane) {
        T2ZoneContainer& container = engine.patterns[0][lane];
        for (int start = 0; start < 16; start += 8) {
            const int slot = container.getUnusedZoneIdx();
            if (slot < 0) break;
            T2ZoneData& zone = container.zones[slot];
            zone.copyFrom(container.getDefaultZone());
            zone.start = uint64_t(start + (lane % 3));
            zone.end = uint64_t(start + 7);
            for (int p = 0; p < kT2NumParamLanes; ++p) zone.params[p].value = extreme ? 1.0f : unit(rng);
            zone.params[kT2DryWetLane].value = 1.0f;
            zone.id = ++container.nextId;
        }
        client.setParameter(client.firstParameterIndex[lane], 1.0f);
        // The host's lane values too (the effect's parameters as automation sees them).
        for (int p = 1; p <= kT2NumParamLanes; ++p) {
            const int index = client.firstParameterIndex[lane] + p;
            if (index < kT2NumHostParameters && !client.isSwitchParameter(index))
                client.setParameter(index, extreme ? 1.0f : unit(rng));
        }
    }
    client.setParameter(kT2DryWet, 1.0f);
    client.applyPendingParameters();
}

// The object's state bytes; empty while the object gives none.
inline std::vector<uint8_t> stateOf(QxUniClient& client) {
    void* data = nullptr;
    const VstIntPtr size = client.dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// A busy state as bytes, made by an object of its own.
inline std::vector<uint8_t> busyState(uint32_t seed, bool extreme = false) {
    ObjectHost host;
    auto client = makeObject();
    makeBusy(*client, seed, extreme);
    auto bytes = stateOf(*client);
    client->close();
    return bytes;
}

// Two channels of block storage with the checks a host makes after each call.
struct ObjectBlock {
    explicit ObjectBlock(int32_t capacity)
        : inL(size_t(capacity)), inR(size_t(capacity)), outL(size_t(capacity)), outR(size_t(capacity)) {}
    float* in[2];
    float* out[2];
    std::vector<float> inL, inR, outL, outR;

    // Runs one block; false (with a message) for unwritten, non-finite, subnormal or runaway output.
    bool process(QxUniClient& client, int32_t n, std::string& why) {
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
        const float pattern = std::nanf("0xdea1");
        std::fill(outL.begin(), outL.end(), pattern);
        std::fill(outR.begin(), outR.end(), pattern);
        client.processReplacing(in, out, n);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) {
                const float x = out[c][i];
                if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL || std::fabs(x) > 32.0f) {
                    why = "channel " + std::to_string(c) + " sample " + std::to_string(i) + " is " +
                          std::to_string(x);
                    return false;
                }
            }
        return true;
    }
};

} // namespace validator
