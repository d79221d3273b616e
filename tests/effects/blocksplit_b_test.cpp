// Crush, Filter, Phaser, Modulation, Delay, Reverb and Level give the same output to the bit
// whatever lengths of calls carry the stream, as long as clock() and every other control call land on
// the same stream positions. Each case plays a sequence as the engine and the effect slot drive an
// effect: a zone with a step change and a loop wrap inside, a second zone (directly after the first or
// after a gap), a modulated lane ticked at every clock, and an input that stops so that tails decay
// into silence; the always-running effects (Modulation, Delay, Reverb) go on without clock between
// zones. The reference runs in the slot's 32-sample pieces; the others cut them further wherever a
// host block of the pattern ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QxDenormals.h"
#include "QxEffect.h"
#include "QxSystemInfo.h"
#include "RenderTables.h"
#include "T2Effects.h"

namespace {

constexpr int64_t kGrid = 32;

using Values = std::vector<std::pair<int, float>>;
using Attributes = std::vector<std::pair<int, int>>;

struct Case {
    std::string name;
    int type;
    Values params; // the first zone's lane values
    Attributes attributes;
    std::pair<int, float> stepChange; // a step lane's new value at a step boundary in the first zone
    int lane;                         // the lane modulated at every tick
    Values params2;                   // what the second zone changes
    Attributes attributes2;
    bool gap;           // the first zone ends and the slot rests before the second starts
    double seconds[4];  // first zone's end, second zone's start (with a gap), its end, the stream's end
    bool sleeps;        // asleep when the second zone starts (with a gap) and at the end
    bool decays = true; // the output has come back to silence at the end
};

// One row per case: name, type, first zone's lanes and attributes, step change, modulated lane,
// second zone's changes, gap, seconds, sleeps.
// clang-format off
const Case kTable[] = {
    // Crush: bit depth and rate stage switched off mid-zone (their smoothed values reach 0 inside a
    // piece), the "Progressive" curve's reference value, "Absurd" and "Smooth" holds.
    {"crush_progressive_smooth", 7, {{0, 0.8f}, {1, 0.3f}, {2, 0.7f}, {3, 0.65f}, {4, 0.4f}, {5, 0.3f}},
     {{4, 4}, {5, 3}}, {4, 0.0f}, 0, {{4, 0.6f}, {5, 0.0f}}, {{4, 3}, {5, 2}}, true, {0.5, 0.7, 1.2, 1.4}, false},
    {"crush_absurd_dynamic", 7, {{0, 0.3f}, {1, 0.6f}, {3, 0.2f}, {4, 0.05f}, {5, 0.6f}},
     {{4, 0}, {5, 2}}, {5, 0.0f}, 0, {{5, 0.5f}}, {{5, 1}, {4, 4}}, false, {0.5, 0.0, 1.0, 1.1}, false},
    {"crush_high_low", 7, {{0, 0.6f}, {2, 0.2f}, {4, 0.7f}, {5, 0.15f}},
     {{4, 1}, {5, 0}}, {4, 0.2f}, 5, {{0, 1.0f}}, {{4, 2}}, true, {0.4, 0.5, 0.9, 1.0}, false},
    // Filter: direct, biquad and ladder types, cutoff glides, type changes with their crossfade.
    {"filter_lowpass_to_moog", 8, {{0, 0.6f}, {1, 0.7f}, {2, 0.3f}, {3, 0.2f}, {4, 0.7f}, {5, 0.6f}, {6, 0.4f}},
     {{0, 2}, {3, 1}}, {0, 0.2f}, 0, {{1, 0.9f}}, {{0, 13}}, false, {0.4, 0.0, 0.8, 0.9}, false},
    {"filter_biquad_to_comb", 8, {{0, 0.45f}, {1, 0.5f}, {2, 0.8f}, {5, 0.3f}},
     {{0, 11}, {3, 2}}, {2, 0.2f}, 6, {{0, 0.7f}}, {{0, 3}}, true, {0.4, 0.5, 0.8, 0.9}, false},
    {"filter_oberheim_vowels", 8, {{0, 0.5f}, {1, 0.6f}, {2, 0.5f}, {3, 0.9f}, {4, 0.1f}},
     {{0, 15}, {3, 3}}, {3, 0.4f}, 1, {{2, 0.1f}}, {{0, 12}, {3, 0}}, false, {0.4, 0.0, 0.8, 0.9}, false},
    {"filter_direct_bands", 8, {{0, 0.3f}, {1, 0.9f}, {2, 0.6f}, {6, 0.8f}},
     {{0, 0}, {3, 0}}, {0, 0.9f}, 1, {{0, 0.5f}}, {{0, 1}}, true, {0.4, 0.5, 0.8, 0.9}, false},
    {"filter_biquads_musicdsp", 8, {{0, 0.55f}, {1, 0.8f}, {2, 0.45f}, {4, 0.4f}},
     {{0, 6}, {3, 1}}, {1, 0.1f}, 0, {{0, 0.35f}}, {{0, 14}}, false, {0.4, 0.0, 0.8, 0.9}, false},
    // Phaser: the endless "Bode" pair, gliding poles, a restart's crossfade.
    {"phaser_bode", 9, {{0, 0.4f}, {1, 0.8f}, {2, 0.7f}, {3, 0.9f}, {4, 0.7f}, {5, 0.3f}},
     {{1, 1}, {3, 6}, {4, 1}}, {2, 0.2f}, 0, {{1, 0.95f}}, {{3, 7}}, false, {0.4, 0.0, 0.8, 0.9}, false},
    {"phaser_sine_poles", 9, {{0, 0.7f}, {1, 0.5f}, {2, 0.3f}, {3, 0.6f}, {4, 0.4f}, {5, 0.8f}},
     {{3, 0}, {4, 0}}, {5, 0.1f}, 2, {{0, 0.2f}}, {{3, 4}}, true, {0.4, 0.5, 0.9, 1.0}, false},
    // Modulation: cutoff glides through the output filters, feedback, both ranges.
    {"modulation_flanger", 10, {{0, 0.7f}, {1, 0.8f}, {2, 0.4f}, {3, 0.85f}, {4, 0.6f}, {5, 0.3f}, {6, 0.6f}},
     {{0, 1}, {1, 0}, {2, 0}, {3, 1}}, {5, 0.8f}, 5, {{3, 0.5f}}, {{1, 2}}, true, {0.4, 0.6, 1.0, 1.2}, false},
    {"modulation_chorus", 10, {{0, 0.4f}, {1, 0.6f}, {2, 0.7f}, {3, 0.3f}, {4, 0.9f}, {5, 0.7f}, {6, 0.4f}},
     {{0, 0}, {1, 4}, {2, 1}, {3, 0}}, {1, 0.2f}, 0, {{5, 0.2f}}, {{1, 5}}, false, {0.4, 0.0, 0.8, 1.0}, false},
    // Delay: echoes that decay below the silence level and put it to sleep, the taps drifting home
    // after a pitch change, delay-time changes, the filters and the routings.
    {"delay_feedback_sleeps", 11,
     {{0, 0.9f}, {1, 0.85f}, {2, 0.55f}, {3, 0.7f}, {4, 0.3f}, {5, 0.6f}, {6, 0.3f}, {7, 0.8f}},
     {{0, 3}, {1, 3}, {4, 0}, {5, 0}}, {3, 0.5f}, 7, {{2, 0.4f}, {3, 0.3f}}, {{4, 2}}, true,
     {0.4, 3.0, 3.4, 6.0}, true},
    {"delay_pingpong_comb", 11,
     {{0, 0.95f}, {1, 0.8f}, {2, 0.5f}, {3, 0.5f}, {4, 0.7f}, {5, 0.4f}, {6, 0.6f}, {7, 0.9f}},
     {{0, 3}, {1, 3}, {4, 3}, {5, 2}}, {0, 0.85f}, 4, {{5, 0.8f}}, {{5, 1}, {4, 1}}, true,
     {0.4, 3.0, 3.4, 6.0}, true},
    // Reverb: a tail that decays into sleep, gliding pre-delay, pan and cuts, tuned combs.
    {"reverb_tuned_sleeps", 12,
     {{0, 0.6f}, {1, 0.4f}, {2, 0.7f}, {3, 0.3f}, {4, 0.35f}, {5, 0.3f}, {6, 0.7f}, {7, 0.8f}},
     {{0, 2}}, {3, 0.05f}, 3, {{0, 0.4f}}, {{0, 4}}, true, {0.4, 2.6, 3.0, 5.2}, true},
    {"reverb_plain", 12,
     {{0, 0.3f}, {1, 0.8f}, {2, 0.2f}, {3, 0.1f}, {4, 0.6f}, {5, 0.5f}, {6, 0.4f}, {7, 0.7f}},
     {{0, 0}}, {4, 0.9f}, 7, {{6, 0.9f}}, {{0, 1}}, false, {0.4, 0.0, 0.8, 3.0}, true},
    // Level: glides of every control, the limiter at two speeds.
    {"level_limiter", 13, {{0, 0.7f}, {1, 0.3f}, {2, 0.8f}, {3, 0.5f}, {4, 0.8f}},
     {{3, 0}}, {1, 0.9f}, 0, {{3, 0.9f}}, {{3, 2}}, true, {0.4, 0.5, 0.9, 1.0}, false},
    {"level_width", 13, {{0, 0.4f}, {1, 0.6f}, {2, 0.3f}, {3, 0.2f}, {4, 0.1f}},
     {{3, 1}}, {2, 1.0f}, 4, {{0, 1.0f}}, {}, false, {0.4, 0.0, 0.8, 0.9}, false},
};
// clang-format on

// A case of random lane values, attributes, step change and modulated lane for an effect type.
Case randomCase(int type, uint32_t seed) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info(1, &memory, &bpm, nullptr);
    const std::unique_ptr<QxEffect> fx(t2CreateEffect(type, info));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto pick = [&](size_t count) { return static_cast<int>(random() % count); };
    const auto count = static_cast<size_t>(fx->numParameters);
    Case c{std::string("random_") + fx->name, type};
    for (int p = 0; p < fx->numParameters; ++p) {
        c.params.push_back({p, unit(random)});
        c.params2.push_back({p, unit(random)});
    }
    for (int a = 0; a < fx->numParameters; ++a) {
        std::vector<std::string> options;
        fx->getAttributeOptions(a, options);
        if (options.empty()) continue;
        c.attributes.push_back({a, pick(options.size())});
        c.attributes2.push_back({a, pick(options.size())});
    }
    c.stepChange = {pick(count), unit(random)};
    c.lane = pick(count);
    c.gap = (random() & 1) != 0;
    const double seconds[4] = {0.4, 0.6, 1.0, 1.5};
    std::copy(std::begin(seconds), std::end(seconds), c.seconds);
    c.sleeps = false;
    c.decays = false; // a long feedback may still ring
    return c;
}

const std::vector<Case>& allCases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> v(std::begin(kTable), std::end(kTable));
        for (int type = 7; type <= 13; ++type)
            v.push_back(randomCase(type, 1000u + static_cast<uint32_t>(type)));
        return v;
    }();
    return cases;
}

bool alwaysRuns(int type) {
    return type == 10 || type == 11 || type == 12;
}

// Sleeping: the gate is closed and the tail has been quiet for the idle timeout.
bool asleep(QxEffect& fx) {
    if (auto* d = dynamic_cast<T2Delay*>(&fx)) return d->idle && !d->gate;
    if (auto* r = dynamic_cast<QxReverb3LO*>(&fx)) return r->idle && !r->gate;
    return false;
}

struct Render {
    std::vector<float> input; // left channel
    std::vector<float> left, right;
    bool asleepAtSecondZone = false;
    bool asleepAtEnd = false;
};

// Noise and a tone, stereo, for `count` samples from `from`.
void burst(Render& r, int64_t from, int64_t count, float rate, uint32_t seed) {
    for (int64_t i = 0; i < count && from + i < static_cast<int64_t>(r.left.size()); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        const float tone = std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / rate);
        r.left[static_cast<size_t>(from + i)] = 0.35f * noise + 0.3f * tone;
        r.right[static_cast<size_t>(from + i)] = 0.3f * tone - 0.2f * noise;
    }
}

// The sequence of one case at one rate, cut at the host blocks of the pattern (none: the slot's
// 32-sample pieces only). The calls follow the slot: each piece's blockprocessWet, then at every
// 32nd sample of a zone, counted from its last prepareWithTotalRunTime, the modulated lane's
// setParameter and clock(); a zone starts with setGate(1), every lane's setParameter, the attributes
// and prepareWithTotalRunTime; it ends with setGate(0). `offset` moves the loop wrap and the second
// zone off the first zone's grid.
Render render(const Case& c, float rate, const std::vector<int>& hostBlocks, int64_t offset) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info(1, &memory, &bpm, nullptr);
    info.setBPM(120.0);
    // Built as the engine builds it, then the product's clock ticks and the host's rate.
    std::unique_ptr<QxEffect> fx(t2CreateEffect(c.type, info));
    if (c.type == 12) {
        fx->setdrywet(1.0f);
        fx->setGate(0);
    }
    fx->prepare();
    fx->setGate(0);
    info.setRateDivisor(32.0f);
    info.setSampleRate(rate);
    bpm.informClientsSRate();
    const QxDenormals denormals; // as the plug-in's process runs

    auto at = [&](double seconds) { return static_cast<int64_t>(seconds * rate) / kGrid * kGrid; };
    const int64_t firstEnd = at(c.seconds[0]);
    const int64_t secondStart = (c.gap ? at(c.seconds[1]) : firstEnd) + offset;
    const int64_t secondEnd = at(c.seconds[2]) + 7;
    const int64_t total = at(c.seconds[3]);
    const int64_t burstLength = at(0.25);

    Render r;
    r.left.assign(static_cast<size_t>(total), 0.0f);
    r.right.assign(static_cast<size_t>(total), 0.0f);
    burst(r, 0, std::min(burstLength, firstEnd), rate, 17u);
    burst(r, secondStart, burstLength, rate, 91u);
    r.input = r.left;

    std::map<int, float> second;
    for (const auto& [index, value] : c.params) second[index] = value;
    for (const auto& [index, value] : c.params2) second[index] = value;
    std::map<int, int> secondAttributes;
    for (const auto& [index, value] : c.attributes) secondAttributes[index] = value;
    for (const auto& [index, value] : c.attributes2) secondAttributes[index] = value;

    bool inZone = false;
    int64_t pos = 0, origin = 0, ticks = 0;
    auto restart = [&](int64_t length) {
        fx->prepareWithTotalRunTime(static_cast<double>(length), false);
        origin = pos;
    };
    auto startZone = [&](const std::map<int, float>& params, const std::map<int, int>& attributes,
                         int64_t length) {
        fx->setGate(1);
        for (const auto& [index, value] : params) fx->setParameter(static_cast<unsigned>(index), value);
        for (const auto& [index, value] : attributes) fx->setAttribute(index, value);
        restart(length);
        inZone = true;
    };
    auto endZone = [&] {
        fx->setGate(0);
        inZone = false;
    };
    const std::map<int, float> first(c.params.begin(), c.params.end());
    const std::map<int, int> firstAttributes(c.attributes.begin(), c.attributes.end());
    struct Event {
        int64_t at;
        std::function<void()> apply;
    };
    std::vector<Event> events = {
        {0, [&] { startZone(first, firstAttributes, firstEnd); }},
        {at(0.25 * c.seconds[0]) + 13,
         [&] { fx->setParameter(static_cast<unsigned>(c.stepChange.first), c.stepChange.second); }},
        {at(0.6 * c.seconds[0]) + offset, [&] { restart(firstEnd); }},
    };
    if (c.gap) events.push_back({firstEnd + 19, endZone});
    events.push_back({secondStart, [&] {
                          r.asleepAtSecondZone = asleep(*fx);
                          startZone(second, secondAttributes, secondEnd - secondStart);
                      }});
    events.push_back({secondEnd, endZone});
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& x, const Event& y) { return x.at < y.at; });

    size_t nextEvent = 0, block = 0;
    int64_t hostEnd = hostBlocks.empty() ? total : hostBlocks[0];
    while (pos < total) {
        while (nextEvent < events.size() && events[nextEvent].at == pos) events[nextEvent++].apply();
        while (hostEnd <= pos) hostEnd += hostBlocks[++block % hostBlocks.size()];
        int64_t end = std::min({total, origin + ((pos - origin) / kGrid + 1) * kGrid, hostEnd});
        if (nextEvent < events.size()) end = std::min(end, events[nextEvent].at);
        if (inZone || alwaysRuns(c.type))
            fx->blockprocessWet(r.left.data() + pos, r.right.data() + pos, static_cast<int>(end - pos));
        pos = end;
        if (inZone && (pos - origin) % kGrid == 0) {
            const auto tick = static_cast<float>(++ticks);
            if (c.lane >= 0)
                fx->setParameter(static_cast<unsigned>(c.lane),
                                 0.5f + 0.45f * std::sin(0.037f * tick + c.lane));
            fx->clock();
        }
    }
    r.asleepAtEnd = asleep(*fx);
    return r;
}

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The first sample where the two renders differ in any bit, or -1.
int64_t firstDifference(const Render& a, const Render& b) {
    for (size_t i = 0; i < a.left.size(); ++i)
        if (bitsOf(a.left[i]) != bitsOf(b.left[i]) || bitsOf(a.right[i]) != bitsOf(b.right[i]))
            return static_cast<int64_t>(i);
    return a.left.size() == b.left.size() ? -1 : static_cast<int64_t>(std::min(a.left.size(), b.left.size()));
}

std::vector<std::vector<int>> hostPatterns(uint32_t seed) {
    std::vector<std::vector<int>> patterns = {{1}, {7}, {13}, {100}, {511}, {5, 27, 3, 29, 32, 31, 2}};
    if (!qx::test::kFullRenderTables) return {{7}, {100}, {5, 27, 3, 29, 32, 31, 2}}; // under the sanitizers
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, 200);
    std::vector<int> cuts(97);
    for (int& n : cuts) n = length(random);
    patterns.push_back(cuts);
    return patterns;
}

struct Param {
    size_t index;
    float rate;
    int64_t offset; // of the loop wrap and the second zone from the first zone's grid
};

class SplitCalls : public ::testing::TestWithParam<Param> {};

TEST_P(SplitCalls, GiveTheOutputOfTheSlotsPieces) {
    const Case& c = allCases()[GetParam().index];
    const float rate = GetParam().rate;
    const int64_t offset = GetParam().offset;
    const Render reference = render(c, rate, {}, offset);

    // the sequence reaches what it means to test: the effect is heard, its tail dies away
    ASSERT_NE(reference.left, reference.input);
    if (c.decays) ASSERT_EQ(reference.left.back(), 0.0f);
    if (c.sleeps) {
        EXPECT_EQ(c.gap, reference.asleepAtSecondZone) << "the tail must have put it to sleep by then";
        EXPECT_TRUE(reference.asleepAtEnd);
    }

    for (const std::vector<int>& pattern : hostPatterns(static_cast<uint32_t>(GetParam().index * 7 + 1))) {
        const Render split = render(c, rate, pattern, offset);
        const int64_t at = firstDifference(reference, split);
        EXPECT_EQ(at, -1) << "host blocks of " << pattern[0] << (pattern.size() > 1 ? ", ..." : "")
                          << ": first difference at sample " << at << " of " << reference.left.size();
        EXPECT_EQ(reference.asleepAtSecondZone, split.asleepAtSecondZone);
        EXPECT_EQ(reference.asleepAtEnd, split.asleepAtEnd);
    }
}

// A host that sends a longer block than any before announces a new block size in the middle of the
// stream; the Reverb's pre-delay line grows then, and the sound goes on as if it had been that long
// from the start.
TEST(ReverbBlockSize, ALongerBlockMidStreamKeepsTheSound) {
    auto renderWith = [](const std::vector<std::pair<int64_t, int32_t>>& announcements) {
        QxMemoryManager memory;
        QxBPMChangeManager bpm;
        QxSystemInfo info(1, &memory, &bpm, nullptr);
        info.setRateDivisor(32.0f);
        info.setBPM(120.0);
        std::unique_ptr<QxEffect> fx(t2CreateEffect(12, info));
        fx->setdrywet(1.0f);
        fx->setGate(0);
        fx->prepare();
        fx->setGate(0);
        info.blockSize = 1024;
        bpm.informClientsBlockSize();
        const QxDenormals denormals;
        fx->setGate(1);
        for (const auto& [index, value] : Values{{0, 0.7f}, {3, 0.8f}, {7, 1.0f}})
            fx->setParameter(static_cast<unsigned>(index), value);
        fx->prepareWithTotalRunTime(88200.0, false);
        Render r;
        r.left.assign(88192, 0.0f);
        r.right.assign(88192, 0.0f);
        burst(r, 0, 80000, 44100.0f, 5u);
        size_t next = 0;
        for (int64_t pos = 0; pos < 88192; pos += kGrid) {
            if (next < announcements.size() && announcements[next].first == pos) {
                info.blockSize = announcements[next++].second;
                bpm.informClientsBlockSize();
            }
            fx->blockprocessWet(r.left.data() + pos, r.right.data() + pos, static_cast<int>(kGrid));
            fx->clock();
        }
        return r;
    };
    const Render atStart = renderWith({{0, 8192}});
    for (const auto& announcements : std::vector<std::vector<std::pair<int64_t, int32_t>>>{
             {{30016, 8192}}, {{19200, 2000}, {51200, 8192}}, {{40000, 4096}, {40032, 8192}}}) {
        const Render later = renderWith(announcements);
        EXPECT_EQ(firstDifference(atStart, later), -1) << "first announcement at " << announcements[0].first;
    }
}

std::vector<Param> allParams() {
    std::vector<Param> params;
    for (size_t i = 0; i < allCases().size(); ++i)
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) params.push_back({i, rate, 0});
    // zone starts off the grid of the first, which the slot restarts at each of them
    for (size_t i = 0; i < allCases().size(); ++i) params.push_back({i, 48000.0f, 11});
    return params;
}

INSTANTIATE_TEST_SUITE_P(GroupB, SplitCalls, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return allCases()[info.param.index].name + "_" +
                                    std::to_string(static_cast<int>(info.param.rate)) +
                                    (info.param.offset != 0 ? "_offgrid" : "");
                         });

} // namespace
