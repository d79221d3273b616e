// Looper A, Looper B, Grain, Ring, Vinyl, Spectrum and Tonalizer give the same output, bit for bit,
// whatever pieces the stream arrives in: the slot's 32-sample grid with clock() after each grid
// period is the reference, and host blocks of 1, 7, 13, mixed and random sizes cut the grid periods
// further. Zones start on the grid (after a gate-off, and as a restart without one), lanes are
// modulated at the ticks, effects that run between zones run there with and without ticks, the
// input ends so that tails decay, at 44.1, 48 and 96 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "QxLIB.h"
#include "RenderTables.h"
#include "T2Effects.h"

namespace {

constexpr int kGrid = 32;

struct Setting {
    std::vector<std::pair<int, float>> params;
    std::vector<std::pair<int, int>> attributes;
};

struct SplitCase {
    const char* name;
    int type;
    bool alwaysRun; // the slot runs the effect between its zones too (no ticks there)
    double bpm;
    float seconds;  // length of the stream
    Setting first;  // zones 1 and 3
    Setting second; // zone 2, a restart without a gate-off
    int modulatedLane;
    float modLow, modHigh; // the lane runs a triangle between these at the ticks
    int modPeriodTicks;
};

// gtest prints a failing case by its name
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

// Where the zones lie, in grid periods: zone 1 [0, b), zone 2 [b, c), gap [c, d), zone 3 [d, end).
struct Timeline {
    int periods, b, c, d;
    int inputEnds; // samples; silence from here on
};

Timeline timelineFor(float rate, float seconds) {
    const int periods = static_cast<int>(rate * seconds) / kGrid;
    return {periods, periods * 7 / 20, periods * 12 / 20, periods * 14 / 20, periods * kGrid * 17 / 20};
}

// A stereo input with tones, noise bursts, clicks and negative zeros that ends in silence.
void makeInput(float rate, int total, int ends, std::vector<float>& l, std::vector<float>& r) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    l.assign(total, 0.0f);
    r.assign(total, 0.0f);
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < ends; ++i) {
        const double t = i / static_cast<double>(rate);
        const double burst = std::fmod(t, 0.25) < 0.06 ? 0.35 : 0.02;
        l[i] = static_cast<float>(0.4 * std::sin(twoPi * 220.0 * t) + burst * noise(rng));
        r[i] = static_cast<float>(0.3 * std::sin(twoPi * 331.0 * t + 0.5) + burst * noise(rng));
        if (i % 5003 == 17) l[i] = r[i] = 0.9f;
        // negative zeros, which hosts send too: their sign must not depend on the pieces either
        if (i % 97 < 3) l[i] = r[i] = -0.0f;
    }
}

// An effect on a system information set up in the product's order: built under the framework's
// clock, then the slot's 32-sample ticks and the rate.
struct Rig {
    QxMemoryManager memory;
    QxBPMChangeManager bpmManager;
    std::unique_ptr<QxSystemInfo> info;
    std::unique_ptr<QxEffect> fx;

    Rig(int type, float rate, double bpm) {
        info = std::make_unique<QxSystemInfo>(1, &memory, &bpmManager, nullptr);
        info->setBPM(bpm);
        fx.reset(t2CreateEffect(type, *info));
        const bool changed = info->sampleRate != rate;
        info->setRateDivisor(32.0f);
        info->setSampleRate(rate);
        if (changed) bpmManager.informClientsSRate();
    }
};

// Host block sizes, repeated; an empty list renders the grid itself.
struct Split {
    std::string name;
    std::vector<int> blocks;
};

std::vector<Split> splits() {
    std::vector<Split> s = {{"1", {1}}, {"7", {7}}, {"3,29,5,17,64,2,13", {3, 29, 5, 17, 64, 2, 13}}};
    if (!qx::test::kFullRenderTables) return {s[1], s[2]}; // under the sanitizers
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> size(1, 45);
    Split random{"random", {}};
    for (int i = 0; i < 257; ++i) random.blocks.push_back(size(rng));
    s.push_back(random);
    return s;
}

float modulation(const SplitCase& c, int tick) {
    const int p = std::max(c.modPeriodTicks, 2);
    const int k = tick % p;
    const float tri = k < p / 2 ? static_cast<float>(k) / static_cast<float>(p / 2)
                                : static_cast<float>(p - k) / static_cast<float>(p - p / 2);
    return c.modLow + (c.modHigh - c.modLow) * tri;
}

void startZone(QxEffect& fx, const Setting& s, double runTime) {
    // the engine's order: gate, lane values, attributes, then the slot's prepare
    fx.setGate(1);
    for (const auto& [index, value] : s.params) fx.setParameter(static_cast<unsigned>(index), value);
    for (const auto& [index, value] : s.attributes) fx.setAttribute(index, value);
    fx.prepareWithTotalRunTime(runTime, false);
}

// Renders the case; pieces are the grid periods cut at the host block boundaries.
void render(const SplitCase& c, float rate, const std::vector<int>& blocks, std::vector<float>& outL,
            std::vector<float>& outR) {
    QxLIB::setRandState(99);
    Rig rig(c.type, rate, c.bpm);
    QxEffect& fx = *rig.fx;
    const Timeline tl = timelineFor(rate, c.seconds);
    const int total = tl.periods * kGrid;
    makeInput(rate, total, tl.inputEnds, outL, outR);

    size_t blockIndex = 0;
    int blockLeft = blocks.empty() ? kGrid : blocks[0];
    int tick = 0;
    for (int p = 0; p < tl.periods; ++p) {
        if (p == 0) startZone(fx, c.first, tl.b * kGrid);
        if (p == tl.b) startZone(fx, c.second, (tl.c - tl.b) * kGrid);
        if (p == tl.c) fx.setGate(0);
        if (p == tl.d) startZone(fx, c.first, (tl.periods - tl.d) * kGrid);
        const bool inZone = p < tl.c || p >= tl.d;
        int done = 0;
        while (done < kGrid) {
            const int piece = std::min(kGrid - done, blockLeft);
            if (inZone || c.alwaysRun) {
                const size_t at = static_cast<size_t>(p) * kGrid + static_cast<size_t>(done);
                fx.blockprocessWet(outL.data() + at, outR.data() + at, piece);
            }
            done += piece;
            blockLeft -= piece;
            if (blockLeft == 0) blockLeft = blocks.empty() ? kGrid : blocks[++blockIndex % blocks.size()];
        }
        if (inZone) {
            // the slot's tick: modulated lanes first, then the effect's clock
            fx.setParameter(static_cast<unsigned>(c.modulatedLane), modulation(c, tick++));
            fx.clock();
        } else if (c.alwaysRun && 2 * p >= tl.c + tl.d) {
            // between zones a slot may tick its effect on the grid or not: the gap's second half does
            fx.clock();
        }
    }
}

std::string firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return "sample " + std::to_string(i) + " (period " + std::to_string(i / kGrid) + ", offset " +
                   std::to_string(i % kGrid) + "): " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return "";
}

bool audible(const std::vector<float>& v, size_t from, size_t to) {
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (std::fabs(v[i]) > 1e-4f) return true;
    return false;
}

// clang-format off
const SplitCase kCases[] = {
    // Looper A: recording ends inside a piece (8 beats at 480 BPM), reverse steps longer than the
    // recording start past its end, fast steps run into the recording position, "Endless" goes on.
    {"LooperA_reverse_swing_fast", 0, false, 480.0, 1.3f,
     {{{0, 0.9f}, {1, 0.8f}, {2, 1.0f}, {3, 0.4f}, {4, 0.6f}, {5, 0.5f}, {6, 0.8f}}, {{0, 0}, {1, 1}, {2, 1}}},
     {{{0, 0.7f}, {1, 0.3f}, {5, 0.9f}}, {{1, 3}, {2, 0}}},
     6, 0.3f, 1.0f, 9},
    {"LooperA_long_reverse_past_recording", 0, false, 480.0, 5.0f,
     {{{0, 0.0f}, {1, 1.0f}, {2, 0.5f}, {3, 0.2f}, {4, 0.9f}, {5, 0.3f}, {6, 1.0f}}, {{0, 0}, {1, 4}, {2, 1}}},
     {{{0, 0.3f}, {2, 0.8f}}, {{1, 5}}},
     6, 0.6f, 1.0f, 13},
    {"LooperA_ms_wonky_endless", 0, false, 300.0, 5.0f,
     {{{0, 0.2f}, {1, 1.0f}, {2, 0.8f}, {3, 0.5f}, {4, 0.4f}, {5, 0.7f}, {6, 0.9f}}, {{0, 2}, {1, 8}, {2, 2}, {6, 1}}},
     {{{0, 0.6f}}, {{1, 7}}},
     6, 0.2f, 0.9f, 5},
    // Looper B: "Endless" stops recording eight beats after a restart and plays backwards into what
    // it did not record and into the slots the piece is about to write, "Continues" moves the loop
    // start, the speeds act at the ticks.
    {"LooperB_endless_reverse_pingpong", 1, true, 480.0, 5.0f,
     {{{0, 0.0f}, {1, 0.0f}, {2, 0.15f}, {3, 0.4f}, {4, 0.8f}, {5, 1.0f}, {6, 0.9f}}, {{0, 0}, {1, 2}, {2, 1}}},
     {{{0, 0.2f}, {1, 0.9f}, {2, 1.0f}}, {}},
     3, 0.0f, 0.8f, 11},
    {"LooperB_continues_ms", 1, true, 173.0, 1.3f,
     {{{0, 0.7f}, {1, 0.3f}, {2, 0.9f}, {3, 0.8f}, {4, 0.1f}, {5, 0.3f}, {6, 0.7f}}, {{0, 2}, {1, 1}, {2, 0}}},
     {{{0, 0.2f}, {6, 0.5f}}, {{2, 1}}},
     2, 0.5f, 1.0f, 7},
    {"LooperB_loop_all", 1, true, 97.0, 1.3f,
     {{{0, 0.9f}, {1, 0.95f}, {2, 0.8f}, {3, 0.1f}, {4, 0.7f}, {5, 1.0f}, {6, 1.0f}}, {{0, 1}, {1, 0}, {2, 0}}},
     {{{1, 0.2f}}, {}},
     6, 0.0f, 1.0f, 6},
    // Grain: the read point moves at a fractional speed, grains start inside pieces and end where
    // other voices sound, jitter draws random numbers, the loudness follows the grain count at the
    // ticks; a read point running backwards laps the input and fast grains read towards the slots
    // the piece is about to write.
    {"Grain_square_pingpong_free", 2, true, 120.0, 1.2f,
     {{{0, 0.3f}, {1, 0.2f}, {2, 0.9f}, {3, 0.8f}, {4, 0.7f}, {5, 0.8f}}, {{1, 6}, {2, 2}, {3, 1}}},
     {{{0, 0.77f}, {1, 0.05f}}, {{1, 3}}},
     0, 0.1f, 0.9f, 10},
    {"Grain_backward_stepped", 2, true, 137.0, 1.2f,
     {{{0, 0.61f}, {1, 0.5f}, {2, 0.4f}, {3, 0.3f}, {4, 1.0f}, {5, 1.0f}}, {{1, 0}, {2, 1}, {3, 0}}},
     {{{2, 1.0f}, {3, 0.93f}}, {{1, 4}, {2, 0}}},
     2, 0.0f, 1.0f, 5},
    {"Grain_read_point_laps_the_input", 2, true, 480.0, 3.5f,
     {{{0, 0.0f}, {1, 0.3f}, {2, 0.6f}, {3, 0.95f}, {4, 0.3f}, {5, 0.2f}}, {{1, 1}, {2, 0}, {3, 1}}},
     {{{0, 0.1f}}, {}},
     2, 0.3f, 0.9f, 7},
    // Ring: the waveform crosses the sine, the ramps run over the ticks, High Quality oversamples.
    {"Ring_highquality_stairs", 3, false, 120.0, 1.2f,
     {{{0, 0.35f}, {1, 0.6f}, {2, 0.7f}, {3, 0.4f}, {4, 0.6f}, {5, 0.3f}}, {{0, 1}, {2, 3}}},
     {{{0, 0.8f}, {4, 0.0f}}, {{0, 1}, {2, 1}}},
     5, 0.2f, 0.8f, 6},
    {"Ring_standard_sine_squared", 3, false, 133.0, 1.2f,
     {{{0, 0.1f}, {1, 0.2f}, {2, 1.0f}, {3, 0.9f}, {4, 0.0f}, {5, 0.8f}}, {{0, 0}, {2, 1}}},
     {{{5, 0.45f}, {4, 0.9f}}, {{2, 2}}},
     0, 0.0f, 0.6f, 4},
    // Vinyl: tape stop inside the zone, scratch, cut patterns whose edges are smoothed.
    {"Vinyl_stop_scratch_pattern", 4, false, 150.0, 1.2f,
     {{{0, 0.25f}, {1, 0.4f}, {2, 0.6f}, {3, 0.7f}, {4, 0.3f}, {5, 0.5f}}, {{0, 0}, {5, 1}}},
     {{{2, 0.0f}, {0, 0.5f}}, {{5, 2}}},
     5, 0.1f, 1.0f, 8},
    {"Vinyl_start_ms", 4, false, 111.0, 1.2f,
     {{{0, 0.8f}, {1, 0.9f}, {2, 0.3f}, {3, 0.2f}, {4, 0.8f}, {5, 0.9f}}, {{0, 1}, {5, 2}}},
     {{{0, 0.6f}}, {{0, 2}, {5, 0}}},
     3, 0.0f, 1.0f, 9},
    // Spectrum: the resonance and frequency glide over pieces, reset fades, pan patterns, thinning.
    {"Spectrum_reset_resonance_pan", 5, true, 120.0, 1.2f,
     {{{0, 0.2f}, {1, 0.8f}, {2, 0.7f}, {3, 0.4f}, {4, 0.9f}, {5, 0.3f}, {6, 0.7f}}, {{0, 0}, {2, 1}, {3, 2}, {5, 1}, {6, 1}}},
     {{{0, 0.5f}, {5, 0.9f}}, {{3, 5}, {6, 2}}},
     4, 0.2f, 1.0f, 7},
    {"Spectrum_synced_frequency", 5, true, 90.0, 1.2f,
     {{{0, 0.1f}, {1, 0.2f}, {2, 0.9f}, {3, 0.6f}, {4, 0.4f}, {5, 1.0f}, {6, 0.3f}}, {{0, 2}, {2, 0}, {3, 3}, {5, 0}, {6, 0}}},
     {{{1, 0.9f}}, {{0, 4}, {5, 2}}},
     3, 0.0f, 1.0f, 12},
    // Tonalizer: the root glides, the filter coefficients ramp over the ticks, feedback rings on.
    {"Tonalizer_comb_chordpan", 6, false, 120.0, 1.2f,
     {{{0, 0.3f}, {1, 0.9f}, {2, 0.95f}, {3, 0.4f}, {4, 0.8f}, {5, 0.6f}, {6, 0.7f}}, {{0, 0}, {1, 2}, {2, 0}, {3, 1}, {5, 3}}},
     {{{0, 0.45f}, {1, 0.4f}}, {{1, 6}, {5, 0}}},
     0, 0.1f, 0.6f, 9},
    {"Tonalizer_free_unisono_inverse", 6, false, 140.0, 1.2f,
     {{{0, 0.5f}, {1, 0.35f}, {2, 0.7f}, {3, 0.6f}, {4, 0.3f}, {5, 0.2f}, {6, 0.3f}}, {{0, 1}, {1, 10}, {2, 1}, {3, 0}, {5, 1}}},
     {{{0, 0.2f}, {3, 0.0f}}, {{5, 2}}},
     4, 0.0f, 1.0f, 6},
};
// clang-format on

struct BlockSplitA : ::testing::TestWithParam<std::tuple<SplitCase, float>> {};

TEST_P(BlockSplitA, SameOutputWhateverThePieces) {
    const auto& [c, rate] = GetParam();
    std::vector<float> refL, refR;
    render(c, rate, {}, refL, refR);
    const Timeline tl = timelineFor(rate, c.seconds);
    // the case must make sound in each zone, or it shows nothing
    const size_t g = kGrid;
    EXPECT_TRUE(audible(refL, 0, tl.b * g) || audible(refR, 0, tl.b * g)) << "zone 1 silent";
    EXPECT_TRUE(audible(refL, tl.b * g, tl.c * g) || audible(refR, tl.b * g, tl.c * g)) << "zone 2 silent";
    EXPECT_TRUE(audible(refL, tl.d * g, tl.inputEnds) || audible(refR, tl.d * g, tl.inputEnds))
        << "zone 3 silent";
    for (const Split& split : splits()) {
        std::vector<float> l, r;
        render(c, rate, split.blocks, l, r);
        EXPECT_EQ(firstDifference(refL, l), "") << "left, host blocks " << split.name;
        EXPECT_EQ(firstDifference(refR, r), "") << "right, host blocks " << split.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, BlockSplitA,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(44100.0f, 48000.0f, 96000.0f)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

} // namespace
