// The boundary between host and plug-in, through the real bundle: the mono component gives what
// the stereo one gives on its right channel, the host cuts its blocks at the loop end, and the
// host's parameters show the values in force. (Renders at many block sizes: host_blocksize_test.)
#include "HostTestSupport.h"
#include "QxHost.h"
#include "QxHostAudioThread.h"
#include "QxHostRenderer.h"
#include "QxUniClient.h"
#include "ShellQuote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// A state with zones that switch effects (Crush, Filter, Phaser, Delay, Reverb) every few steps at
// four steps a beat, looping over 16 steps, and no automation. `level` instead: one Level zone
// with the volume down over every step, a step a beat, so that the output is silent while the
// Level lane plays.
std::vector<uint8_t> fixtureState(bool level = false) {
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    T2Engine& engine = client->engine;
    engine.stepRate[0] = level ? 1 : 3; // steps a beat: 1 or 4
    engine.setPattern(0);
    engine.setLoop(0, 0, 16);
    struct Zone {
        int lane, start, end;
        std::vector<std::pair<int, float>> values; // parameter lane, value
    };
    std::vector<Zone> zones = {
        {7, 0, 1, {{0, 0.8f}, {4, 0.3f}, {5, 0.4f}}},  // Crush
        {8, 2, 4, {{0, 0.3f}, {1, 0.7f}}},             // Filter
        {9, 3, 6, {{0, 0.5f}, {1, 0.6f}, {3, 0.7f}}},  // Phaser
        {11, 5, 8, {{0, 0.2f}, {2, 0.5f}, {7, 0.5f}}}, // Delay
        {12, 9, 10, {{0, 0.6f}, {7, 0.4f}}},           // Reverb
        {7, 11, 13, {{0, 0.4f}, {4, 0.6f}}},           // Crush again
    };
    if (level) zones = {{13, 0, 15, {{0, 0.0f}}}};
    for (const Zone& z : zones) {
        T2ZoneContainer& container = engine.patterns[0][z.lane];
        const int slot = container.getUnusedZoneIdx();
        EXPECT_GE(slot, 0);
        if (slot < 0) return {};
        T2ZoneData& zone = container.zones[slot];
        zone.start = uint64_t(z.start);
        zone.end = uint64_t(z.end);
        zone.params[kT2DryWetLane].value = 1.0f;
        for (const auto& [lane, value] : z.values) zone.params[lane].value = value;
        zone.id = ++container.nextId;
    }
    client->setParameter(1, 1.0f); // global dry/wet: all of the sequence
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    EXPECT_GT(size, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

QxHostAudio signal(double seconds, double rate, int channels) {
    QxHostAudio audio;
    audio.sampleRate = rate;
    audio.channels = channels;
    const int frames = int(seconds * rate);
    audio.samples = hostTestSignal(frames, channels, rate);
    return audio;
}

class HostBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    }
    bool render(const QxHostAudio& input, const QxHostRenderSettings& settings, QxHostAudio& output) {
        std::string error;
        const bool ok = QxHostRenderer::render(host, input, settings, output, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    QxHost host;
};

} // namespace

TEST_F(HostBoundary, MonoGivesTheStereoRightChannelAtEveryMixAndThroughBypassFades) {
    // The mono component hands one buffer as both outputs; the mix and the bypass fade wrote the
    // left channel and then read it back as the right: at DryWet 0.5 the dry signal came out 6 dB
    // low and each fade was applied twice. A mono and a stereo instance play the same blocks (of
    // 64, 333 and 4096 in turn) at the same song position, the stereo one with the mono signal on
    // both channels.
    const std::vector<uint8_t> state = fixtureState();
    ASSERT_FALSE(state.empty());
    const int32_t sizes[] = {64, 333, 4096};
    const int blocks = 9;
    const std::vector<float> input = hostTestSignal(3 * (64 + 333 + 4096), 1, 44100);
    struct Fade {
        const char* name;
        double before, after; // the bypass before and from block 4 on (its fade spans three sizes)
    };
    QxHostTransport& transport = host.transport();
    transport.setSampleRate(44100);
    transport.setTempo(120);
    QxHostAudioThread audio;
    for (double mix : {0.0, 0.25, 0.5, 1.0}) {
        for (const Fade& fade :
             {Fade{"steady", 0, 0}, Fade{"into bypass", 0, 1}, Fade{"out of bypass", 1, 0}}) {
            SCOPED_TRACE(std::string(fade.name) + ", DryWet " + std::to_string(mix));
            std::string error, bypass;
            auto mono = host.createInstance(1, error);
            auto stereo = host.createInstance(2, error);
            ASSERT_TRUE(mono && stereo) << error;
            ASSERT_TRUE(mono->findParameter("bypass", bypass));
            for (QxHostInstance* i : {mono.get(), stereo.get()}) {
                i->prepare(4096);
                ASSERT_TRUE(i->setState(state, error)) << error;
                ASSERT_EQ(i->setParameter("1", mix), AAX_SUCCESS);
                ASSERT_EQ(i->setParameter(bypass, fade.before), AAX_SUCCESS);
            }
            transport.locate(0);
            transport.setPlaying(true);
            int64_t frame = 0;
            for (int k = 0; k < blocks; ++k) {
                const int32_t n = sizes[k % 3];
                if (k == 4)
                    for (QxHostInstance* i : {mono.get(), stereo.get()}) i->setParameter(bypass, fade.after);
                audio.run([&] {
                    transport.beginBlock();
                    std::copy_n(&input[size_t(frame)], n, mono->input(0));
                    std::copy_n(&input[size_t(frame)], n, stereo->input(0));
                    std::copy_n(&input[size_t(frame)], n, stereo->input(1));
                    mono->process(n);
                    stereo->process(n);
                    transport.advance(n);
                });
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(mono->output(0)[i], stereo->output(1)[i])
                        << "block " << k << ", frame " << frame + i;
                frame += n;
            }
            transport.setPlaying(false);
            mono->remove();
            stereo->remove();
        }
    }
}

TEST_F(HostBoundary, ALoopedBlockIsCutAtTheLoopEndAndTheRestPlaysFromTheLoopStart) {
    // The host wrapped its loop only after a whole block: up to a block played past the loop end.
    // A probe bundle writes each sample's song position, worked out from its block's start.
    std::string error;
    host.unload();
    ASSERT_TRUE(host.load(QX_PROBE_TRANSPORT_BUNDLE, error)) << error;
    struct LoopCase {
        double tempo, loopStart, loopEnd, startBeat;
    };
    // 120 BPM: the loop end on a whole sample; 93.7 BPM: between two samples.
    for (const LoopCase& c : {LoopCase{120, 1, 3, 0}, LoopCase{93.7, 0.5, 1.75, 0.2}}) {
        const double samplesPerBeat = 44100 * 60.0 / c.tempo;
        // The first sample at or after the loop end; each pass after the first is as long.
        const int64_t firstEnd = int64_t(std::ceil((c.loopEnd - c.startBeat) * samplesPerBeat - 1e-3));
        const int64_t length = int64_t(std::ceil((c.loopEnd - c.loopStart) * samplesPerBeat - 1e-3));
        auto expectedBeat = [&](int64_t frame) {
            if (frame < firstEnd) return c.startBeat + double(frame) / samplesPerBeat;
            return c.loopStart + double((frame - firstEnd) % length) / samplesPerBeat;
        };
        QxHostAudio input;
        input.sampleRate = 44100;
        input.channels = 1;
        input.samples.assign(size_t(firstEnd + 3 * length + 100), 0.f);
        for (int32_t block : {1000, 511, 4096}) {
            SCOPED_TRACE("tempo " + std::to_string(c.tempo) + ", block " + std::to_string(block));
            QxHostRenderSettings s;
            s.tempo = c.tempo;
            s.startBeat = c.startBeat;
            s.loop = true;
            s.loopStart = c.loopStart;
            s.loopEnd = c.loopEnd;
            s.blockSize = block;
            s.channels = 1;
            QxHostAudio output;
            ASSERT_TRUE(render(input, s, output));
            int wrong = 0;
            for (int64_t i = 0; i < output.frames(); ++i)
                if (std::fabs(output.samples[size_t(i)] - expectedBeat(i)) > 1e-5 && wrong++ < 3)
                    ADD_FAILURE() << "frame " << i << " at beat " << output.samples[size_t(i)] << ", not "
                                  << expectedBeat(i);
            for (int64_t wrap = firstEnd; wrap < output.frames(); wrap += length) {
                // the sample after each wrap begins a piece at the loop start
                EXPECT_EQ(output.samples[size_t(wrap)], float(c.loopStart)) << "wrap at " << wrap;
                EXPECT_LT(output.samples[size_t(wrap - 1)], float(c.loopEnd)) << "wrap at " << wrap;
            }
        }
    }
}

TEST_F(HostBoundary, ParametersShowTheValuesInForceFromANewInstanceAndAfterAState) {
    // A new instance showed every lane's switch "Off" while every lane played; a state with a
    // lane off left the host showing it "On".
    auto switches = [](const QxHostInstance& instance) {
        std::map<std::string, std::string> texts; // id -> text, lane switches only
        for (const auto& p : instance.listParameters())
            if (p.name.find(" - On/Off") != std::string::npos) texts[p.id] = p.text;
        return texts;
    };
    std::string error;
    auto fresh = host.createInstance(2, error);
    ASSERT_TRUE(fresh) << error;
    const auto shown = switches(*fresh);
    ASSERT_EQ(shown.size(), 14u);
    for (const auto& [id, text] : shown) EXPECT_EQ(text, "On") << id;

    // Lane 3 (Ring, switch "30") off, saved, then loaded into a fresh instance.
    ASSERT_EQ(fresh->setParameter("30", 0.0), AAX_SUCCESS);
    std::vector<uint8_t> state;
    ASSERT_TRUE(fresh->getState(state, error)) << error;
    fresh->remove();
    auto loaded = host.createInstance(2, error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_TRUE(loaded->setState(state, error)) << error;
    for (const auto& [id, text] : switches(*loaded)) EXPECT_EQ(text, id == "30" ? "Off" : "On") << id;
    double value = -1;
    ASSERT_TRUE(loaded->getParameter("30", value));
    EXPECT_EQ(value, 0.0);
    // Not echoed back as an edit: the host was asked to set nothing.
    EXPECT_EQ(loaded->pump(), 0);
    loaded->remove();
}

TEST_F(HostBoundary, DescribeShowsEveryLaneOn) {
    const std::string command =
        shellQuoted(QX_HOST_PROGRAM) + " --bundle " + shellQuoted(QX_TEST_BUNDLE) + " describe 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) text += line;
    EXPECT_EQ(pclose(pipe), 0);
    int lanes = 0;
    for (size_t at = text.find(" - On/Off"); at != std::string::npos; at = text.find(" - On/Off", at + 1)) {
        const size_t end = text.find('\n', at);
        const std::string rest = text.substr(at, end - at);
        EXPECT_NE(rest.find(" On "), std::string::npos) << rest;
        ++lanes;
    }
    EXPECT_EQ(lanes, 14);
}

TEST_F(HostBoundary, ALaneSwitchedThroughItsHostParameterActsInTheNextBlockBothWays) {
    // While the Level lane plays its zone the output is silent; while it is off the input passes.
    // A lane's zone starts and ends on step boundaries: blocks of one step (22050 samples at 120
    // BPM) from beat 0.5 hold one boundary each, half way in.
    std::vector<uint8_t> state = fixtureState(true);
    ASSERT_FALSE(state.empty());
    const QxHostAudio input = signal(6 * 0.5, 44100, 2);
    QxHostRenderSettings s;
    s.state = state;
    s.tempo = 120;
    s.startBeat = 0.5;
    s.blockSize = 22050;
    // off from the block at beat 2.5, on again from the block at beat 4.5
    s.automation = {{"116", 0, 2.5}, {"116", 1, 4.5}};
    QxHostAudio output;
    ASSERT_TRUE(render(input, s, output));
    auto level = [](const QxHostAudio& audio, int64_t from, int64_t to) {
        double sum = 0;
        for (int64_t i = from * 2; i < to * 2; ++i)
            sum += double(audio.samples[size_t(i)]) * audio.samples[size_t(i)];
        return std::sqrt(sum / double(to - from));
    };
    const int64_t b = s.blockSize;
    // the end of each block, after its boundary and the fade that a zone's start or end brings
    for (int k = 0; k < 6; ++k) {
        const double out = level(output, k * b + b * 3 / 5, (k + 1) * b);
        const double in = level(input, k * b + b * 3 / 5, (k + 1) * b);
        ASSERT_GT(in, 0.01) << k;
        if (k == 2 || k == 3)
            EXPECT_GT(out, 0.5 * in) << "block " << k << ": the lane is off, the input passes";
        else
            EXPECT_LT(out, 0.01 * in) << "block " << k << ": the lane plays, its volume is down";
    }
}

namespace {

// What the program writes on stdout and stderr, and whether it succeeded.
struct ProgramRun {
    std::string text;
    int status = -1;
};

ProgramRun runHostProgram(const std::string& arguments) {
    const std::string command =
        shellQuoted(QX_HOST_PROGRAM) + " --bundle " + shellQuoted(QX_TEST_BUNDLE) + " " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) run.text += line;
    run.status = pclose(pipe);
    return run;
}

} // namespace

TEST_F(HostBoundary, TheDescriptionNamesTheSampleRatesAndNoOtherRateRuns) {
    // At a rate the plug-in does not take its times would all be wrong: the host makes no
    // instance there, and says so.
    struct Rate {
        double rate;
        bool runs;
    };
    for (const Rate r : {Rate{8000, false}, Rate{11025, false}, Rate{11050, true}, Rate{22050, true},
                         Rate{192000, true}, Rate{196000, true}, Rate{384000, false}}) {
        for (int channels : {1, 2}) {
            host.transport().setSampleRate(r.rate);
            std::string error;
            auto instance = host.createInstance(channels, error);
            EXPECT_EQ(instance != nullptr, r.runs) << r.rate << " Hz, " << channels << " channels";
            if (!r.runs) {
                char expected[120];
                std::snprintf(expected, sizeof expected,
                              "the plug-in does not run at %g Hz: it takes 11050 to 196000 Hz", r.rate);
                EXPECT_EQ(error, expected);
            }
            if (instance) instance->remove();
        }
    }

    const ProgramRun describe = runHostProgram("describe");
    EXPECT_EQ(describe.status, 0);
    EXPECT_NE(describe.text.find("component stereo: 2 in, 2 out, native id HSRF, AudioSuite id HSRA\n"
                                 "    sample rates 11050 to 196000 Hz\n"),
              std::string::npos)
        << describe.text;

    // render refuses such an input in one line and writes nothing
    HostTempDir dir;
    std::string error;
    for (int rate : {8000, 384000}) {
        const std::string in = (dir.path / ("in" + std::to_string(rate) + ".wav")).string();
        const std::string out = (dir.path / "out.wav").string();
        ASSERT_TRUE(QxHostAudioFile::write(in, signal(0.1, rate, 2), QxHostSampleFormat::float32, error))
            << error;
        const ProgramRun render =
            runHostProgram("render " + shellQuoted(in) + " " + shellQuoted(out) + " --quiet");
        EXPECT_NE(render.status, 0);
        EXPECT_EQ(render.text, "tessaly2-host: the plug-in does not run at " + std::to_string(rate) +
                                   " Hz: it takes 11050 to 196000 Hz\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(HostBoundary, RenderSaysWhenTheEffectsDoNotFollowTheTempo) {
    HostTempDir dir;
    std::string error;
    const std::string in = (dir.path / "in.wav").string();
    const std::string out = (dir.path / "out.wav").string();
    ASSERT_TRUE(QxHostAudioFile::write(in, signal(0.1, 44100, 2), QxHostSampleFormat::float32, error))
        << error;
    const std::string warning =
        "tessaly2-host: warning: --tempo %s: the steps follow it, but the effects follow "
        "tempos from 45 to below 500 BPM only: their tempo-synced times (delays, "
        "loops, LFO rates) stay at 120 BPM\n";
    for (const char* tempo : {"44.9", "500", "20", "999"}) {
        const ProgramRun render = runHostProgram("render " + shellQuoted(in) + " " + shellQuoted(out) +
                                                 " --quiet --tempo " + tempo);
        EXPECT_EQ(render.status, 0) << render.text;
        char expected[300];
        std::snprintf(expected, sizeof expected, warning.c_str(), tempo);
        EXPECT_EQ(render.text, expected);
    }
    for (const char* tempo : {"45", "499.9", "120"}) {
        const ProgramRun render = runHostProgram("render " + shellQuoted(in) + " " + shellQuoted(out) +
                                                 " --quiet --tempo " + tempo);
        EXPECT_EQ(render.status, 0);
        EXPECT_EQ(render.text, "") << tempo;
    }
}
