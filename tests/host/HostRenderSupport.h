#pragma once
// Shared by the host suites that compare renders of the real bundle: states built on a plug-in
// object of the test's own, a sine input, and the measures the suites compare renders by.
#include "QxHostAudioFile.h"
#include "QxUniClient.h"
#include "T2ParameterData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

inline VstIntPtr hostSilentCallback(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// The sequencer's lanes in order, as test names.
inline constexpr int kHostLaneCount = 14;
inline constexpr const char* kHostLaneNames[kHostLaneCount] = {
    "LooperA", "LooperB", "Grain",  "Ring",       "Vinyl", "Spectrum", "Tonalizer",
    "Crush",   "Filter",  "Phaser", "Modulation", "Delay", "Reverb",   "Level"};

struct HostZone {
    int lane, start, end; // steps, inclusive
    float dryWet;         // parameter lane 7
    std::vector<std::pair<int, float>> values;
    int modulatedLane = -1; // a parameter lane modulated over the zone
    int8_t mode = kT2ModSine;
    float depth = 0.4f, rate = 0.3f; // of the modulation
};

// The plug-in's state as a host stores it: pattern 0 with the zones, `stepRate` (stored index: 1
// is a step a beat, 3 four) and a loop over `steps` steps, the global dry/wet all sequence.
// `tweak` changes the plug-in further before the state is taken.
inline std::vector<uint8_t> hostBuildState(const std::vector<HostZone>& zones, int stepRate, int steps,
                                           const std::function<void(QxUniClient&)>& tweak = {}) {
    auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
    T2Engine& engine = client->engine;
    engine.stepRate[0] = float(stepRate);
    engine.setPattern(0);
    engine.setLoop(0, 0, steps);
    for (const HostZone& z : zones) {
        T2ZoneContainer& container = engine.patterns[0][z.lane];
        const int slot = container.getUnusedZoneIdx();
        EXPECT_GE(slot, 0);
        if (slot < 0) return {};
        T2ZoneData& zone = container.zones[slot];
        zone.start = uint64_t(z.start);
        zone.end = uint64_t(z.end);
        zone.params[kT2DryWetLane].value = z.dryWet;
        for (const auto& [lane, value] : z.values) zone.params[lane].value = value;
        if (z.modulatedLane >= 0) {
            T2ParameterData& pd = zone.params[z.modulatedLane];
            pd.mode = z.mode;
            pd.depth = z.depth;
            pd.rate = z.rate;
        }
        zone.id = ++container.nextId;
    }
    client->setParameter(1, 1.0f);
    if (tweak) tweak(*client);
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    EXPECT_GT(size, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// The same sine on both channels, starting at `phase` radians.
inline QxHostAudio hostSineInput(int64_t frames, double rate, double hz, double amplitude, double phase = 0) {
    QxHostAudio audio;
    audio.sampleRate = int(rate);
    audio.channels = 2;
    audio.samples.resize(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i)
        audio.samples[size_t(2 * i)] = audio.samples[size_t(2 * i + 1)] =
            float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate + phase));
    return audio;
}

// The largest step between a frame in [from, to) and the one before, over every channel.
inline float hostLargestStep(const QxHostAudio& a, int64_t from = 1, int64_t to = INT64_MAX) {
    float most = 0;
    from = std::max<int64_t>(from, 1);
    to = std::min(to, a.frames());
    for (int64_t i = from; i < to; ++i)
        for (int c = 0; c < a.channels; ++c)
            most = std::max(most, std::fabs(a.samples[size_t(i * a.channels + c)] -
                                            a.samples[size_t((i - 1) * a.channels + c)]));
    return most;
}

// The first frame on which two renders differ, or -1; where the shorter one ends counts as a
// difference.
inline int64_t hostFirstDifference(const QxHostAudio& a, const QxHostAudio& b) {
    const auto [x, y] = std::mismatch(a.samples.begin(), a.samples.end(), b.samples.begin(), b.samples.end());
    return x == a.samples.end() && y == b.samples.end() ? -1 : int64_t(x - a.samples.begin()) / a.channels;
}
