// The output depends on the input, the state and the song position, never on how the host cuts
// its blocks: every lane alone and a busy state, loops shorter than a block and with fractional
// ends, and starts far into the song, rendered through the real bundle at many block sizes.
#include "HostRenderSupport.h"
#include "HostTestSupport.h"
#include "QxHost.h"
#include "QxHostRenderer.h"
#include "QxHostStateFile.h"
#include "QxUniClient.h"
#include "RenderTables.h"
#include "ShellQuote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// compared with 512; a few of them under the sanitizers
const std::vector<int32_t> kBlocks = qx::test::kFullRenderTables
                                         ? std::vector<int32_t>{7, 32, 64, 100, 511, 1000, 4096, 8192}
                                         : std::vector<int32_t>{7, 100, 4096};
// Under the sanitizers a render keeps its first second or so.
double shortPass(double seconds) {
    return qx::test::kFullRenderTables ? seconds : std::min(seconds, 1.0);
}

// Values away from a new zone's, different for each lane and parameter.
std::vector<std::pair<int, float>> awayValues(int lane) {
    std::vector<std::pair<int, float>> values;
    for (int p = 0; p < 7; ++p) values.push_back({p, 0.2f + 0.6f * std::fmod(0.37f * float(p + lane), 1.0f)});
    return values;
}

QxHostAudio testInput(double seconds, double rate) {
    QxHostAudio audio;
    audio.sampleRate = int(rate);
    audio.channels = 2;
    audio.samples = hostTestSignal(int(seconds * rate), 2, rate);
    return audio;
}

QxHostAudio sineInput(double seconds, double rate, double hz, double amplitude) {
    return hostSineInput(int64_t(seconds * rate), rate, hz, amplitude);
}

// "-1" when two renders are the same to the bit, else where and how much they differ.
std::string difference(const QxHostAudio& a, const QxHostAudio& b, int64_t frames) {
    if (a.channels != b.channels || a.frames() < frames || b.frames() < frames) return "lengths differ";
    int64_t first = -1;
    float most = 0;
    for (int64_t i = 0; i < frames * a.channels; ++i) {
        const float d = std::fabs(a.samples[size_t(i)] - b.samples[size_t(i)]);
        if (d != 0 || a.samples[size_t(i)] != b.samples[size_t(i)]) {
            if (first < 0) first = i / a.channels;
            most = std::max(most, d);
        }
    }
    if (first < 0) return "-1";
    return "from frame " + std::to_string(first) + " by up to " + std::to_string(most);
}

class BlockSizes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    }
    QxHostAudio render(const QxHostAudio& input, const QxHostRenderSettings& settings) {
        std::string error;
        QxHostAudio output;
        EXPECT_TRUE(QxHostRenderer::render(host, input, settings, output, error)) << error;
        return output;
    }
    // Renders at every block size and compares each with the render at 512; block 1 only over
    // the first `shortSeconds` of the input.
    void expectSameAtEveryBlockSize(const QxHostAudio& input, QxHostRenderSettings s, double shortSeconds,
                                    const std::vector<int32_t>& blocks = kBlocks) {
        s.blockSize = 512;
        const QxHostAudio reference = render(input, s);
        ASSERT_EQ(reference.frames(),
                  input.frames() + int64_t(std::llround(s.tailSeconds * input.sampleRate)));
        for (int32_t block : blocks) {
            s.blockSize = block;
            EXPECT_EQ(difference(reference, render(input, s), reference.frames()), "-1") << "block " << block;
        }
        QxHostAudio start = input;
        start.samples.resize(size_t(std::llround(shortSeconds * input.sampleRate)) * size_t(input.channels));
        s.blockSize = 1;
        s.tailSeconds = 0;
        EXPECT_EQ(difference(reference, render(start, s), start.frames()), "-1") << "block 1";
    }
    QxHost host;
};

// --- every lane alone, and a busy state ------------------------------------------------------

struct TableCase {
    std::string name;
    std::vector<HostZone> zones;
    double rate, tempo, swing;
    double tailSeconds = 0.8;
};
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

// Each lane: a zone at full wet over steps 1 to 3, another at dry/wet 0.6 over steps 6 to 8 whose
// first parameter follows a sine, at four steps a beat; the rate, tempo and swing differ by lane.
TableCase laneCase(int lane) {
    const double rates[] = {44100, 48000, 96000};
    const double tempi[] = {120, 93.7, 141.2, 77};
    TableCase c;
    c.name = kHostLaneNames[lane];
    c.zones = {{lane, 1, 3, 1.0f, awayValues(lane)}, {lane, 6, 8, 0.6f, awayValues(lane + 3), 0}};
    c.rate = rates[lane % 3];
    c.tempo = tempi[lane % 4];
    c.swing = lane % 2 ? 0.4 : 0.0;
    // echoes and reverb tails die away within the render
    c.tailSeconds = lane == 11 || lane == 12 ? 2.5 : 0.8;
    return c;
}

TableCase busyCase(double rate, double tempo, double swing) {
    TableCase c;
    c.name = "Busy";
    c.zones = {{0, 0, 2, 1.0f, awayValues(0)},    {3, 1, 4, 0.7f, awayValues(3)},
               {7, 2, 5, 0.8f, awayValues(7)},    {8, 4, 9, 1.0f, awayValues(8), 0},
               {9, 3, 10, 0.5f, awayValues(9)},   {11, 0, 3, 0.5f, awayValues(11)},
               {12, 8, 11, 0.4f, awayValues(12)}, {13, 10, 12, 0.9f, {{0, 0.1f}}},
               {5, 11, 13, 0.6f, awayValues(5)},  {10, 6, 9, 0.75f, awayValues(10)}};
    c.rate = rate;
    c.tempo = tempo;
    c.swing = swing;
    c.tailSeconds = 2.5;
    return c;
}

std::vector<TableCase> tableCases() {
    std::vector<TableCase> cases;
    for (int lane = 0; lane < kHostLaneCount; ++lane) cases.push_back(laneCase(lane));
    cases.push_back(busyCase(44100, 120, 0));
    TableCase b = busyCase(48000, 101.3, 0.6);
    b.name = "BusySwing";
    cases.push_back(b);
    return cases;
}

class EveryLane : public BlockSizes, public ::testing::WithParamInterface<TableCase> {};

TEST_P(EveryLane, RendersTheSameAtEveryBlockSizeWhileZonesStartAndEndAndTailsDecay) {
    const TableCase& c = GetParam();
    QxHostRenderSettings s;
    s.state = hostBuildState(c.zones, 3, 16);
    ASSERT_FALSE(s.state.empty());
    s.tempo = c.tempo;
    if (c.swing > 0) s.settings = {{"2", c.swing, 0}};
    // The input ends during the second zone; the tail lets echoes and reverb go quiet.
    const double beat = 60.0 / c.tempo;
    s.tailSeconds = shortPass(c.tailSeconds);
    expectSameAtEveryBlockSize(testInput(2.0 * beat, c.rate), s, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryLane, ::testing::ValuesIn(tableCases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// --- Reverb's pre-delay moving, at blocks up to 65,536 ------------------------------------------

struct PreDelayCase {
    std::string name;
    double rate;
    int8_t mode;   // of the second zone's Pre-Delay
    uint32_t seed; // of the zones' values
};
void PrintTo(const PreDelayCase& c, std::ostream* os) {
    *os << c.name;
}

class ReverbPreDelay : public BlockSizes, public ::testing::WithParamInterface<PreDelayCase> {};

TEST_P(ReverbPreDelay, RendersTheSameAtEveryBlockSizeUpTo65536) {
    // The pre-delay line is as long as the largest pre-delay and an announced block: a moving
    // pre-delay read it at other fractions with a longer line, so blocks from 1280 on differed.
    const PreDelayCase& c = GetParam();
    uint32_t x = c.seed;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return float(x >> 8) / float(1u << 24);
    };
    std::vector<std::pair<int, float>> first, second;
    for (int p = 0; p < 7; ++p) first.push_back({p, next()});
    for (int p = 0; p < 7; ++p) second.push_back({p, next()});
    HostZone a{12, 3, 4, 0.5f + 0.5f * next(), first};
    HostZone b{12, 7, 8, 0.5f + 0.5f * next(), second, 3, c.mode, next(), next()};
    QxHostRenderSettings s;
    s.state = hostBuildState({a, b}, 3, 16);
    ASSERT_FALSE(s.state.empty());
    s.tempo = 120;
    // (under the sanitizers the input up to the second zone's end, and no tail)
    s.tailSeconds = qx::test::kFullRenderTables ? 1.5 : 0.0;
    const std::vector<int32_t> blocks = qx::test::kFullRenderTables
                                            ? std::vector<int32_t>{1275, 1280, 2047, 8192, 65536}
                                            : std::vector<int32_t>{1280, 65536};
    expectSameAtEveryBlockSize(sineInput(qx::test::kFullRenderTables ? 1.5 : 1.15, c.rate, 224, 0.5), s,
                               qx::test::kFullRenderTables ? 0.2 : 0.05, blocks);
}

INSTANTIATE_TEST_SUITE_P(States, ReverbPreDelay,
                         ::testing::Values(PreDelayCase{"AttackRelease44k", 44100, kT2ModAttackRelease, 1},
                                           PreDelayCase{"AttackRelease44kB", 44100, kT2ModAttackRelease, 2},
                                           PreDelayCase{"AttackRelease48k", 48000, kT2ModAttackRelease, 3},
                                           PreDelayCase{"AttackRelease96k", 96000, kT2ModAttackRelease, 4},
                                           PreDelayCase{"Sine44k", 44100, kT2ModSine, 5},
                                           PreDelayCase{"Slope48k", 48000, kT2ModSlope, 6},
                                           PreDelayCase{"Triangle96k", 96000, kT2ModTriangle, 7},
                                           PreDelayCase{"EnvFollow44k", 44100, kT2ModEnvFollow, 8}),
                         [](const ::testing::TestParamInfo<PreDelayCase>& info) { return info.param.name; });

TEST_F(BlockSizes, TheDemoStateRendersTheSameWithItsTailAndInAShortLoop) {
    // The demo as scripts/demo makes it: its drum loop from sox and its own state
    // (tessaly2-demo-state: zones on the Crush at dry/wet 0.8, Filter, Phaser, Delay and Reverb
    // lanes over a sixteen-beat pattern), rendered with a tail into which the echoes fade, and
    // again over a loop shorter than most blocks across the end of a beat.
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    HostTempDir dir;
    const std::string script =
        "cd " + shellQuoted(dir.path.string()) +
        " && s='sox -q -n -r 44100 -c 2 -b 16'"
        " && $s kick.wav synth 0.3 sine 160:45 fade q 0.002 0.3 0.25 vol 0.9 pad 0 0.7"
        " && $s snare.wav synth 0.18 noise lowpass 5000 fade q 0.001 0.18 0.16 vol 0.45"
        " pad 0.5 0.32"
        " && $s hat.wav synth 0.04 noise vol 0.25 highpass 7000 fade q 0.001 0.04 0.035"
        " pad 0 0.21"
        " && sox -q hat.wav hats.wav repeat 3"
        " && sox -q -m kick.wav snare.wav hats.wav beat.wav"
        " && sox -q beat.wav input.wav repeat 7"
        " && " +
        shellQuoted(QX_DEMO_STATE_PROGRAM) + " demo.qxt2 >/dev/null";
    ASSERT_EQ(std::system(script.c_str()), 0);
    QxHostRenderSettings s;
    QxHostAudio input;
    std::string error;
    ASSERT_TRUE(QxHostStateFile::readBytes(dir / "demo.qxt2", s.state, error)) << error;
    ASSERT_TRUE(QxHostAudioFile::read(dir / "input.wav", input, error)) << error;
    input.samples.resize(size_t(shortPass(double(input.frames()) / input.sampleRate) * input.sampleRate) * 2);
    {
        SCOPED_TRACE("the whole pattern and a tail");
        s.tailSeconds = shortPass(1.0);
        expectSameAtEveryBlockSize(input, s, 0.2);
    }
    {
        SCOPED_TRACE("a loop over the end of beat 4");
        s.tailSeconds = 0;
        s.loop = true;
        s.loopStart = 3.99;
        s.loopEnd = 4.003;
        s.startBeat = 3.5;
        input.samples.resize(size_t(input.sampleRate) * 2);
        expectSameAtEveryBlockSize(input, s, 0.2);
    }
}

// --- loops shorter than a block and with fractional ends ------------------------------------

struct LoopCase {
    std::string name;
    std::vector<HostZone> zones;
    int stepRate;
    double rate, tempo, loopStart, loopEnd;
    bool clickFree; // the lanes only silence and fade: no step may exceed the input's by much
    double swing = 0;
    double startBeat = -1; // the loop start unless given
};

std::vector<LoopCase> loopCases() {
    const std::vector<HostZone> busy = busyCase(44100, 120, 0).zones;
    return {
        // a silencing zone on the first step, the loop over its end and a hundredth of a beat more
        {"LevelOverAStepEnd", {{13, 0, 0, 1.0f, {{0, 0.0f}}}}, 1, 44100, 120, 0.9, 1.01, true},
        {"LevelHalfWetFractionalEnd", {{13, 0, 0, 0.5f, {{0, 0.0f}}}}, 1, 48000, 93.7, 0.95, 1.0137, true},
        // zones that start and end inside a loop of three and a half steps
        {"LevelZonesInsideTheLoop",
         {{13, 5, 5, 1.0f, {{0, 0.0f}}}, {13, 7, 7, 0.7f, {{0, 0.1f}}}},
         3,
         96000,
         133.3,
         1.3,
         2.17,
         true},
        {"BusyOverAPatternEnd", busy, 3, 44100, 120, 3.99, 4.003, false},
        {"BusyInsideAStep", busy, 3, 48000, 141.2, 0.26, 0.2699, false},
        // swung steps, from before the loop into it
        {"BusySwingFromBeforeTheLoop", busy, 3, 96000, 93.7, 0.25, 1.3, false, 1.0, 0.1},
    };
}

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortLoops : public BlockSizes, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(ShortLoops, RenderTheSameAtEveryBlockSizeAndNeverClickAtAZoneEdge) {
    // With loops shorter than a block the fade state of a zone's end was dropped when the zone
    // started again, so the output jumped to the dry signal at some block sizes.
    const LoopCase& c = GetParam();
    QxHostRenderSettings s;
    s.state = hostBuildState(c.zones, c.stepRate, 16);
    ASSERT_FALSE(s.state.empty());
    s.tempo = c.tempo;
    s.loop = true;
    s.loopStart = c.loopStart;
    s.loopEnd = c.loopEnd;
    s.startBeat = c.startBeat >= 0 ? c.startBeat : c.loopStart;
    if (c.swing > 0) s.settings = {{"2", c.swing, 0}};
    const QxHostAudio input = c.clickFree ? sineInput(0.6, c.rate, 220, 0.5) : testInput(0.6, c.rate);
    expectSameAtEveryBlockSize(input, s, 0.15);
    if (c.clickFree) {
        s.blockSize = 4096;
        const QxHostAudio output = render(input, s);
        EXPECT_LE(hostLargestStep(output), 2.0f * hostLargestStep(input));
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, ShortLoops, ::testing::ValuesIn(loopCases()),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// --- starts near the song start and far into it ----------------------------------------------

struct StartCase {
    std::string name;
    double rate, tempo, swing, startBeat;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class FarStarts : public BlockSizes, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FarStarts, PlaceEveryStepOnTheSameSampleAsNearTheSongStart) {
    // The pattern repeats every four beats, so a start whole patterns later must sound the same
    // to the bit: hours into the song and at a fractional beat, at any block size.
    const StartCase& c = GetParam();
    QxHostRenderSettings s;
    s.state = hostBuildState(busyCase(c.rate, c.tempo, c.swing).zones, 3, 16);
    ASSERT_FALSE(s.state.empty());
    s.tempo = c.tempo;
    if (c.swing > 0) s.settings = {{"2", c.swing, 0}};
    const QxHostAudio input = testInput(shortPass(1.2), c.rate);
    s.startBeat = c.startBeat;
    s.blockSize = 512;
    const QxHostAudio near = render(input, s);
    struct Far {
        double hours;
        int32_t block;
    };
    for (const Far& far : {Far{3, 512}, Far{3, 100}, Far{200, 4096}, Far{200, 7}}) {
        const double patterns = std::floor(far.hours * 3600 * c.tempo / 60 / 4);
        s.startBeat = c.startBeat + 4 * patterns;
        s.blockSize = far.block;
        EXPECT_EQ(difference(near, render(input, s), near.frames()), "-1")
            << far.hours << " hours on, block " << far.block;
    }
    QxHostAudio start = input;
    start.samples.resize(size_t(0.15 * c.rate) * 2);
    s.blockSize = 1;
    EXPECT_EQ(difference(near, render(start, s), start.frames()), "-1") << "block 1";
}

INSTANTIATE_TEST_SUITE_P(Starts, FarStarts,
                         ::testing::Values(StartCase{"AtZero", 44100, 120, 0, 0},
                                           StartCase{"FractionalBeatSwing", 48000, 93.7, 0.6, 0.3},
                                           StartCase{"MidPattern96k", 96000, 133.3, 0, 1.75}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// --- steps on the sample the song position says ---------------------------------------------

std::vector<int32_t> propertyBlocks() {
    if (qx::test::kFullRenderTables) return {1, 7, 64, 100, 512, 1000, 4096};
    return {1, 64, 4096};
}

struct TempoCase {
    std::string name;
    double rate, tempo;
};

void PrintTo(const TempoCase& c, std::ostream* os) {
    *os << c.name;
}

class TempoOutsideTheEffectsRange : public BlockSizes, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(TempoOutsideTheEffectsRange, StartsEveryZoneWhereTheSongPositionSays) {
    // The effects keep a tempo from 45 to below 500 BPM; the steps follow the host's whatever it
    // is. A Crush zone at beat 1 (a step a beat) starts on the sample in which that beat falls.
    const TempoCase& c = GetParam();
    QxHostRenderSettings s;
    s.tempo = c.tempo;
    const double samplesPerBeat = c.rate * 60.0 / c.tempo;
    const auto due = int64_t(std::floor(samplesPerBeat + 1e-3));
    const QxHostAudio input = testInput((due + 2000) / c.rate, c.rate);
    s.blockSize = 512;
    s.state = hostBuildState({}, 1, 8);
    const QxHostAudio dry = render(input, s);
    s.state = hostBuildState({{7, 1, 2, 1.0f, awayValues(7)}}, 1, 8);
    for (int32_t block : propertyBlocks()) {
        s.blockSize = block;
        EXPECT_EQ(hostFirstDifference(dry, render(input, s)), due) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Tempi, TempoOutsideTheEffectsRange,
                         ::testing::Values(TempoCase{"Slow40", 44100, 40}, TempoCase{"Slow33_3", 22050, 33.3},
                                           TempoCase{"Fast500", 44100, 500},
                                           TempoCase{"Fast733_7", 96000, 733.7}),
                         [](const ::testing::TestParamInfo<TempoCase>& info) { return info.param.name; });

TEST_F(BlockSizes, BoundariesAHairBeforeAWholeSampleLandOnOneSampleAtEveryBlockSize) {
    // Starts that put every step boundary just before, on or just after a whole sample (four
    // steps a beat at 125 BPM: 5292 samples a step): the busy state sounds the same to the bit
    // at every block size, so no boundary moves with where a block starts.
    const double samplesPerBeat = 44100 * 60.0 / 125;
    const double offsets[] = {-1e-3, -0.999e-3, -5e-4, -1e-6, 0, 1e-6, 0.999e-3};
    const QxHostAudio input = testInput(qx::test::kFullRenderTables ? 0.6 : 0.15, 44100);
    QxHostRenderSettings s;
    s.state = hostBuildState(busyCase(44100, 125, 0).zones, 3, 16);
    ASSERT_FALSE(s.state.empty());
    s.tempo = 125;
    for (const double swing : {0.0, 0.3}) {
        s.settings = {{"2", swing, 0}};
        for (const double offset : offsets) {
            // a boundary at 71 + offset samples before the next quarter beat (and every later one)
            s.startBeat = (71.0 + offset) / samplesPerBeat;
            s.blockSize = 512;
            const QxHostAudio reference = render(input, s);
            for (int32_t block : propertyBlocks()) {
                s.blockSize = block;
                EXPECT_EQ(difference(reference, render(input, s), reference.frames()), "-1")
                    << "swing " << swing << ", boundaries " << offset << " samples off, block " << block;
            }
        }
    }
}

struct OwnClockCase {
    std::string name;
    bool controller; // started and stopped by a controller assigned to StartStop, else by a note
};

void PrintTo(const OwnClockCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnClock : public BlockSizes, public ::testing::WithParamInterface<OwnClockCase> {};

TEST_P(OwnClock, StartsAndStopsOnTheEventsSampleAtEveryBlockSize) {
    // Host sync off: the own clock starts at the note (or controller) and steps from there, and
    // stops at its end; a Crush zone over steps 2 to 5 (eight steps a beat, 2756.25 samples a
    // step) starts two steps after the start and plays no more after the stop.
    const OwnClockCase& c = GetParam();
    constexpr int kController = 20;
    auto ownClock = [&](QxUniClient& client) {
        client.hostSync = 0.0f;
        client.midiRemotes[kController].push_back({-1, -1, -1, 0, -1});
    };
    QxHostRenderSettings s;
    s.tempo = 120;
    const double startBeat = 30209.0 / 22050.0, stopBeat = 62700.0 / 22050.0;
    const uint8_t on[3] = {uint8_t(c.controller ? 0xB0 : 0x90), uint8_t(c.controller ? kController : 60),
                           127};
    const uint8_t off[3] = {uint8_t(c.controller ? 0xB0 : 0x80), uint8_t(c.controller ? kController : 60),
                            uint8_t(c.controller ? 0 : 64)};
    s.midi = {{startBeat, {on[0], on[1], on[2]}, 3}, {stopBeat, {off[0], off[1], off[2]}, 3}};
    const QxHostAudio input = testInput(2.0, 44100);
    s.blockSize = 512;
    s.state = hostBuildState({}, 4, 32, ownClock);
    const QxHostAudio dry = render(input, s);
    s.state = hostBuildState({{7, 2, 5, 1.0f, awayValues(7)}}, 4, 32, ownClock);
    const QxHostAudio reference = render(input, s);
    // two steps after the start, 30209 + 5512.5, falls in sample 35721
    EXPECT_EQ(hostFirstDifference(dry, reference), 35721);
    for (int32_t block : propertyBlocks()) {
        s.blockSize = block;
        const QxHostAudio output = render(input, s);
        EXPECT_EQ(difference(reference, output, reference.frames()), "-1") << "block " << block;
        // after the stop's fade the output is the input's again
        QxHostAudio after = output, afterDry = dry;
        const size_t from = size_t(62700 + 4096) * 2;
        after.samples.erase(after.samples.begin(), after.samples.begin() + std::ptrdiff_t(from));
        afterDry.samples.erase(afterDry.samples.begin(), afterDry.samples.begin() + std::ptrdiff_t(from));
        EXPECT_EQ(hostFirstDifference(afterDry, after), -1) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, OwnClock,
                         ::testing::Values(OwnClockCase{"Note", false}, OwnClockCase{"Controller", true}),
                         [](const ::testing::TestParamInfo<OwnClockCase>& info) { return info.param.name; });

} // namespace
