// MIDI through the real bundle: program changes in an offline render land on their own sample at
// every block size and in every run, events keep their order across loads, controllers after a
// program change act on the new preset, many events in one block, the reason of a refused
// program, a "MIDI Programs" folder that is a link, chasing before the start, and the labels
// `state show` gives controller assignments.
#include "HostRenderSupport.h"
#include "HostTestSupport.h"
#include "QxHost.h"
#include "QxHostAudioFile.h"
#include "QxHostAudioThread.h"
#include "QxHostMidiFile.h"
#include "QxHostRenderer.h"
#include "QxHostStateFile.h"
#include "QxHostValidator.h"
#include "QxUniClient.h"
#include "RenderTables.h"
#include "ShellQuote.h"
#include "T2StateBody.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kSamplesPerBeat = kRate * 60.0 / 120.0; // at the renders' 120 BPM
enum { kRing = 3, kCrush = 7, kDelay = 11, kLevel = 13 };

struct ProgramRun {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

ProgramRun runProgram(const std::string& arguments) {
    ProgramRun run;
    const std::string command =
        shellQuoted(QX_HOST_PROGRAM) + " --bundle " + shellQuoted(QX_TEST_BUNDLE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A private home for the test: preferences, and the content folder whose "Presets" the plug-in
// scans, for the bundle in this process and for the program.
class HostMidi : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "QX_PREFS_DIR", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        setenv("HOME", dir.path.c_str(), 1);
        setenv("QX_PREFS_DIR", (dir / "prefs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (dir / "Documents").c_str(), 1);
        presets = dir.path / "Documents" / "Quorvix" / "Tessaly2" / "Presets";
        fs::create_directories(presets);
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    }

    // A preset of a new instance but for its swing, written where program changes find it.
    void writeProgram(const fs::path& folder, int program, float swing) {
        fs::create_directories(folder);
        auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
        client->setParameter(kT2Swing, swing);
        const std::string path = (folder / ("0" + std::to_string(program) + " Program.qxt2")).string();
        ASSERT_TRUE(client->saveGlobalPreset(path.c_str()));
    }
    fs::path midiPrograms() const { return presets / "MIDI Programs"; }

    // Crush over every step of pattern 0: nothing of the input passes unchanged. Controller 7
    // moves the swing.
    static std::vector<uint8_t> crushState() {
        auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
        T2Engine& engine = client->engine;
        engine.setLoop(0, 0, 16);
        T2ZoneContainer& lane = engine.patterns[0][kCrush];
        T2ZoneData& zone = lane.zones[size_t(lane.getUnusedZoneIdx())];
        zone.start = 0;
        zone.end = 15;
        zone.id = ++lane.nextId;
        for (int k : {0, 4, 5}) zone.params[k].value = 0.8f;
        zone.params[kT2DryWetLane].value = 1.0f;
        client->setParameter(client->firstParameterIndex[kCrush], 1.0f);
        client->setParameter(kT2DryWet, 1.0f);
        client->midiRemotes[7].push_back({-1, -1, -1, kT2Swing, -1});
        void* data = nullptr;
        const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
        if (size <= 0 || !data) return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return {bytes, bytes + size};
    }

    static QxHostAudio tone(double seconds) {
        QxHostAudio a;
        a.sampleRate = kRate;
        a.channels = 2;
        a.samples = hostTestSignal(int(seconds * kRate), 2, kRate);
        return a;
    }

    static QxHostMidiEvent event(double beat, uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        QxHostMidiEvent e;
        e.beat = beat;
        e.data[0] = status;
        e.data[1] = d1;
        e.data[2] = d2;
        e.length = QxHostMidiFile::channelMessageLength(status)
                       ? uint8_t(QxHostMidiFile::channelMessageLength(status))
                       : 1;
        return e;
    }

    QxHostAudio render(const QxHostAudio& in, const std::vector<uint8_t>& state,
                       std::vector<QxHostMidiEvent> midi, int32_t block,
                       std::vector<std::string>* warnings = nullptr, double start = 0) {
        QxHostRenderSettings s;
        s.blockSize = block;
        s.state = state;
        s.midi = std::move(midi);
        s.startBeat = start;
        QxHostAudio out;
        std::string error;
        EXPECT_TRUE(QxHostRenderer::render(host, in, s, out, error, {}, warnings)) << error;
        return out;
    }

    // The swing of an instance's state, as its own reader finds it.
    static float swingOf(QxHostInstance& instance) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(instance.getState(bytes, error)) << error;
        auto body = std::make_unique<T2StateBody>();
        EXPECT_EQ(t2ParseStateBytes(bytes.data(), bytes.size(), *body), T2StateResult::ok);
        return body->swing;
    }

    static AAX_CMidiPacket packet(uint32_t at, uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        AAX_CMidiPacket p;
        p.mTimestamp = at;
        p.mLength = 3;
        p.mData[0] = status;
        p.mData[1] = d1;
        p.mData[2] = d2;
        return p;
    }

    // An instance with the crush state that renders offline, checked block by block.
    struct Checked {
        std::unique_ptr<QxHostInstance> instance;
        std::unique_ptr<QxHostValidator> validator;
    };
    Checked offlineInstance(int32_t block) {
        Checked c;
        std::string error;
        c.instance = host.createInstance(2, error);
        EXPECT_TRUE(c.instance) << error;
        if (!c.instance) return c;
        c.instance->setRenderingOffline(true);
        c.instance->prepare(block);
        EXPECT_TRUE(c.instance->setState(crushState(), error)) << error;
        c.validator = std::make_unique<QxHostValidator>(host, *c.instance, block);
        return c;
    }
    // Blocks of `block` samples carrying the packets at their absolute sample times.
    // Blocks of `block` samples on the host's audio thread, carrying the packets at their
    // absolute sample times.
    static void play(Checked& c, std::vector<std::pair<int64_t, AAX_CMidiPacket>> timed, int32_t block,
                     int blocks) {
        QxHostAudioThread audio;
        audio.run([&] {
            size_t next = 0;
            for (int b = 0; b < blocks; ++b) {
                std::vector<AAX_CMidiPacket> packets;
                for (; next < timed.size() && timed[next].first < int64_t(b + 1) * block; ++next) {
                    packets.push_back(timed[next].second);
                    packets.back().mTimestamp = uint32_t(timed[next].first - int64_t(b) * block);
                }
                for (int ch = 0; ch < 2; ++ch)
                    std::fill(c.validator->input(ch), c.validator->input(ch) + block, 0.1f);
                c.validator->process(block, packets.data(), uint32_t(packets.size()));
            }
        });
        EXPECT_TRUE(c.validator->failures().empty()) << c.validator->failures().front();
    }

    HostTempDir dir;
    fs::path presets;
    QxHost host;
    std::vector<std::pair<std::string, std::string>> saved;
};

// The first sample from which `out` is the input unchanged (the program's preset passes it), or
// -1 when the last sample is not.
int64_t passesFrom(const QxHostAudio& out, const QxHostAudio& in) {
    int64_t i = int64_t(out.samples.size());
    while (i > 0 && out.samples[size_t(i - 1)] == in.samples[size_t(i - 1)]) --i;
    return i == int64_t(out.samples.size()) ? -1 : i / out.channels;
}

} // namespace

// Program 0 is a new instance; the state before it crushes the input to silence. Offline, the
// change acts from its own sample whatever the block size: the render is the render without the
// change up to that sample and leaves it on the next (the fade to dry) (the crush then fades out
// into the input, as after any load); every run gives the same bytes.
TEST_F(HostMidi, AProgramChangeInARenderLandsOnItsOwnSampleAtEveryBlockSize) {
    writeProgram(midiPrograms(), 0, 0.0f);
    const QxHostAudio in = tone(0.55);
    const std::vector<uint8_t> state = crushState();
    ASSERT_FALSE(state.empty());
    const int64_t frames = in.frames();
    struct Case {
        double beat;
        int64_t sample;
    };
    // at a block boundary of every size, inside blocks, and in the input's last block
    const Case cases[] = {{4096.0 / kSamplesPerBeat, 4096},
                          {1.0 + 333 / kSamplesPerBeat, 22383},
                          {(frames - 7) / kSamplesPerBeat, frames - 7}};
    // the smallest and largest blocks under the sanitizers
    const std::vector<int32_t> blocks =
        qx::test::kFullRenderTables ? std::vector<int32_t>{64, 512, 4096} : std::vector<int32_t>{64, 4096};
    for (int32_t block : blocks) {
        const QxHostAudio without = render(in, state, {}, block);
        for (size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE("block " + std::to_string(block) + ", change at sample " + std::to_string(c.sample));
            const QxHostAudio with = render(in, state, {event(c.beat, 0xC0, 0)}, block);
            ASSERT_EQ(with.samples.size(), in.samples.size());
            // the fade to dry starts on the change's sample (still the old mix there)
            EXPECT_EQ(hostFirstDifference(with, without), c.sample + 1);
            if (k == 0) {
                // the crush fades out into the input within 100 ms
                EXPECT_GE(passesFrom(with, in), c.sample);
                EXPECT_LE(passesFrom(with, in), c.sample + kRate / 10);
                EXPECT_EQ(render(in, state, {event(c.beat, 0xC0, 0)}, block).samples, with.samples);
            }
        }
    }
    // past the end of the render: not played, and said so
    std::vector<std::string> warnings;
    const QxHostAudio late = render(in, state, {event(frames / kSamplesPerBeat, 0xC0, 0)}, 512, &warnings);
    EXPECT_EQ(passesFrom(late, in), -1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("1 MIDI event lies after the end"), std::string::npos) << warnings[0];
}

// The case that reordered events: controller 7 at 127 late in a block and at 0 early in the next,
// over and over, while program changes load; then a storm of 200 program changes and program 4.
// Every run ends on the last value sent and the last program.
TEST_F(HostMidi, EventsAcrossLoadsKeepTheirOrderAndTheLastProgramStays) {
    for (int p = 0; p < 5; ++p) writeProgram(midiPrograms(), p, 0.1f * float(p + 1));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int32_t block = 512;
        Checked c = offlineInstance(block);
        ASSERT_TRUE(c.instance);
        std::vector<std::pair<int64_t, AAX_CMidiPacket>> timed;
        for (int b = 0; b < 12; ++b) {
            if (b % 3 == 0) timed.push_back({int64_t(b) * block + 40, packet(0, 0xC0, uint8_t(b % 4))});
            timed.push_back({int64_t(b) * block + 500, packet(0, 0xB0, 7, 127)});
            timed.push_back({int64_t(b + 1) * block + 100, packet(0, 0xB0, 7, 0)});
        }
        std::stable_sort(timed.begin(), timed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        play(c, timed, block, 14);
        EXPECT_FLOAT_EQ(swingOf(*c.instance), 0.0f);

        timed.clear();
        int64_t at = 0;
        // in bursts: changes on one sample load once
        for (int i = 0; i < 200; ++i)
            timed.push_back(
                {at += i % 10 ? 0 : 97 + (i * 13 + run * 7) % 300, packet(0, 0xC0, uint8_t(i % 4))});
        timed.push_back({at, packet(0, 0xC0, 4)});
        play(c, timed, block, int(at / block) + 2);
        EXPECT_FLOAT_EQ(swingOf(*c.instance), 0.5f);
    }
}

// A controller at several gaps after a program change acts on the new preset ("01 Program" is
// program 0, the folder's only one).
TEST_F(HostMidi, AControllerJustAfterAProgramChangeSurvivesTheLoad) {
    writeProgram(midiPrograms(), 1, 0.3f);
    for (int64_t gap : {0, 1, 441, 5000}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        Checked c = offlineInstance(512);
        ASSERT_TRUE(c.instance);
        play(c, {{700, packet(0, 0xC0, 0)}, {700 + gap, packet(0, 0xB0, 7, 127)}}, 512, 14);
        EXPECT_NEAR(swingOf(*c.instance), 1.0f, 1e-5f);
    }
}

// 257 and several thousand events in one block all arrive: the last value wins. Beyond the room
// of a block, the validator counts what the plug-in could not take.
TEST_F(HostMidi, ManyEventsInOneBlockArriveAndTheRestIsCounted) {
    for (uint32_t count : {257u, 4096u}) {
        SCOPED_TRACE(std::to_string(count) + " events");
        Checked c = offlineInstance(512);
        ASSERT_TRUE(c.instance);
        std::vector<std::pair<int64_t, AAX_CMidiPacket>> timed;
        for (uint32_t i = 0; i < count; ++i)
            timed.push_back({int64_t(i * 512 / count), packet(0, 0xB0, 7, uint8_t((i * 7 + 50) % 128))});
        play(c, timed, 512, 2);
        EXPECT_NEAR(swingOf(*c.instance), float(((count - 1) * 7 + 50) % 128) / 127.0f, 1e-5f);
        EXPECT_EQ(c.validator->midiPacketsDropped(), 0);
    }
    Checked c = offlineInstance(512);
    ASSERT_TRUE(c.instance);
    std::vector<AAX_CMidiPacket> packets;
    for (uint32_t i = 0; i < 5000; ++i) packets.push_back(packet(i / 10, 0xB0, 7, uint8_t(i % 128)));
    QxHostAudioThread audio;
    audio.run([&] { EXPECT_FALSE(c.validator->process(512, packets.data(), uint32_t(packets.size()))); });
    EXPECT_EQ(c.validator->midiPacketsDropped(), 5000 - 4096);
    ASSERT_FALSE(c.validator->failures().empty());
    EXPECT_NE(c.validator->failures()[0].find("no room for 904 of 5000 MIDI packets"), std::string::npos)
        << c.validator->failures()[0];
}

// A program whose preset the plug-in refuses changes nothing, and the program says why.
TEST_F(HostMidi, TheReasonOfARefusedProgramIsPrinted) {
    writeProgram(midiPrograms(), 0, 0.5f);
    // the preset cut short, its size word made to fit: the header is fine, the body is not
    const fs::path preset = midiPrograms() / "00 Program.qxt2";
    std::vector<char> bytes(fs::file_size(preset));
    std::ifstream(preset, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    auto* words = reinterpret_cast<uint32_t*>(bytes.data());
    words[0] = 12;
    bytes.resize(48);
    std::ofstream(preset, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));

    QxHostAudio in = tone(0.5);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(dir / "in.wav", in, QxHostSampleFormat::float32, error)) << error;
    ASSERT_TRUE(QxHostStateFile::writeBytes(dir / "crush.qxt2", crushState(), error)) << error;
    std::ofstream(dir / "midi.txt") << "0.25 0xC0 0\n";
    const ProgramRun run = runProgram(
        "render " + shellQuoted(dir / "in.wav") + " " + shellQuoted(dir / "out.wav") + " --quiet --state " +
        shellQuoted(dir / "crush.qxt2") + " --midi " + shellQuoted(dir / "midi.txt"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Program change 0: the preset \"00 Program\" was refused: "), std::string::npos)
        << run.output;
    QxHostAudio out;
    ASSERT_TRUE(QxHostAudioFile::read(dir / "out.wav", out, error)) << error;
    EXPECT_EQ(passesFrom(out, in), -1); // still the crush state

    // deleted after the scan: the instance knows it, the file has gone
    fs::remove(preset);
    writeProgram(midiPrograms(), 1, 0.5f);
    const fs::path second = midiPrograms() / "01 Program.qxt2";
    Checked c = offlineInstance(512);
    ASSERT_TRUE(c.instance);
    fs::remove(second);
    fflush(stderr);
    const int saved = dup(2);
    FILE* capture = std::tmpfile();
    dup2(fileno(capture), 2);
    play(c, {{10, packet(0, 0xC0, 0)}}, 512, 2);
    c.validator.reset();
    c.instance->remove(); // the message comes before the instance has gone
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text(4096, '\0');
    std::rewind(capture);
    text.resize(std::fread(text.data(), 1, text.size(), capture));
    std::fclose(capture);
    EXPECT_NE(text.find("Program change 0: the preset \"01 Program\" was refused: cannot read"),
              std::string::npos)
        << text;
}

// A "MIDI Programs" folder that is a link to a folder elsewhere is a bank like any other; a link
// that leads round in a circle is none, and the scan does not hang on it.
TEST_F(HostMidi, ALinkedMidiProgramsFolderIsFollowed) {
    const fs::path elsewhere = dir.path / "elsewhere" / "programs";
    writeProgram(elsewhere, 0, 0.0f);
    fs::create_directory_symlink(elsewhere, midiPrograms());
    fs::create_directory_symlink(presets / "Circle", presets / "Circle");
    const QxHostAudio in = tone(0.5);
    const QxHostAudio out = render(in, crushState(), {event(0.25, 0xC0, 0)}, 512);
    // from the sample after the change's, where the fade to dry starts
    EXPECT_EQ(hostFirstDifference(out, render(in, crushState(), {}, 512)),
              std::llround(0.25 * kSamplesPerBeat) + 1);
    EXPECT_GT(passesFrom(out, in), 0);
}

// Controllers and program changes before the start are chased: the last of each plays at the
// start, in the order they came, before the events at the start; the rest before it does not.
TEST_F(HostMidi, EventsBeforeTheStartAreChased) {
    const std::vector<QxHostMidiEvent> midi = {
        event(0.5, 0xB0, 7, 10), event(1.0, 0xC0, 3),       event(1.5, 0xB0, 7, 20),
        event(1.6, 0xB1, 7, 30), event(1.7, 0x90, 60, 100), event(1.8, 0xB0, 8, 1),
        event(1.9, 0xC0, 5),     event(2.0, 0xB0, 7, 40),   event(2.5, 0xC0, 6)};
    const auto chased = QxHostRenderer::chase(midi, 2.0);
    const std::vector<std::array<uint8_t, 3>> expected = {{0xB0, 7, 20}, {0xB1, 7, 30}, {0xB0, 8, 1},
                                                          {0xC0, 5, 0},  {0xB0, 7, 40}, {0xC0, 6, 0}};
    ASSERT_EQ(chased.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((std::array<uint8_t, 3>{chased[i].data[0], chased[i].data[1], chased[i].data[2]}),
                  expected[i])
            << i;
        EXPECT_DOUBLE_EQ(chased[i].beat, i + 1 < expected.size() ? 2.0 : 2.5) << i;
    }
    EXPECT_EQ(QxHostRenderer::chase(midi, 0.0).size(), midi.size());

    // through the bundle: program 0, changed to before the start, changes from the first sample
    // (the fade to dry leaves the old mix on the sample after it)
    writeProgram(midiPrograms(), 0, 0.0f);
    const QxHostAudio in = tone(0.5);
    EXPECT_EQ(hostFirstDifference(render(in, crushState(), {event(0.5, 0xC0, 0)}, 512, nullptr, 1.0),
                                  render(in, crushState(), {}, 512, nullptr, 1.0)),
              1);
}

// `state show` names what an assignment moves as the plug-in applies it: in every scope, number
// n + 1 of an effect with n parameters is its Dry/Wet; an assignment to a zone the state
// does not hold is marked.
TEST_F(HostMidi, StateShowLabelsAssignmentsAsThePluginAppliesThem) {
    auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
    T2ZoneContainer& lane = client->engine.patterns[0][kCrush];
    T2ZoneData& zone = lane.zones[size_t(lane.getUnusedZoneIdx())];
    zone.start = 0;
    zone.end = 3;
    zone.id = ++lane.nextId;
    const int32_t id = int32_t(zone.id);
    auto& remotes = client->midiRemotes;
    remotes[20].push_back({-1, kLevel, -1, 6, -1});   // Level has 5 parameters
    remotes[21].push_back({-1, kRing, -1, 7, -1});    // Ring has 6
    remotes[22].push_back({-1, kLevel, -1, 5, -1});   // its fifth parameter
    remotes[23].push_back({0, kLevel, -1, 8, -1});    // one pattern: lane 7 is the Dry/Wet
    remotes[24].push_back({-1, kDelay, -1, 9, -1});   // 8 parameters and no Dry/Wet: nothing
    remotes[27].push_back({0, kCrush, -1, 0, -1});    // On/Off has no pattern: nothing
    remotes[28].push_back({0, -1, -1, kT2Swing, -1}); // a host parameter with a pattern: nothing
    remotes[29].push_back({-1, 12, -1, 9, -1});       // Reverb: 8 parameters, no Dry/Wet: nothing
    remotes[30].push_back({-1, kRing, -1, 9, -1});    // past Ring's Dry/Wet: nothing
    remotes[31].push_back({0, kLevel, -1, 6, -1});    // as the panel learns it per step: Dry/Wet
    remotes[25].push_back({0, kCrush, id + 5, 1, -1});
    remotes[26].push_back({0, kCrush, id, 1, -1});
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    ASSERT_GT(size, 0);
    std::string error;
    ASSERT_TRUE(QxHostStateFile::writeBytes(
        dir / "labels.qxt2", {static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size}, error))
        << error;

    const ProgramRun describe = runProgram("describe");
    ASSERT_EQ(describe.exitCode, 0) << describe.output;
    auto nameOf = [&](const std::string& id) {
        const size_t at = describe.output.find("\n  " + id + " ");
        if (at == std::string::npos) return std::string();
        const size_t begin = describe.output.find_first_not_of(' ', at + 3 + id.size());
        const size_t end = describe.output.find("  ", begin);
        return describe.output.substr(begin, end - begin);
    };
    const ProgramRun run = runProgram("state show " + shellQuoted(dir / "labels.qxt2"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string missing = "zone id " + std::to_string(id + 5) + " (no such zone";
    for (const std::string& line :
         {std::string("CC 20: Level - Dry/Wet, value; every pattern"),
          std::string("CC 21: Ring - Dry/Wet, value"), "CC 22: " + nameOf("121") + ", value",
          std::string("CC 23: Level - Dry/Wet, value; pattern 1"),
          std::string("CC 24: Delay - nothing (number 9 moves nothing here)"),
          std::string("CC 27: Crush - nothing (number 0 moves nothing here)"),
          std::string("CC 28: Swing - nothing (a host parameter has no pattern: it moves nothing)"),
          std::string("CC 29: Reverb - nothing (number 9 moves nothing here)"),
          std::string("CC 30: Ring - nothing (number 9 moves nothing here)"),
          std::string("CC 31: Level - Dry/Wet, value; pattern 1"),
          "CC 25: Crush - " + nameOf("65").substr(8) + ", value; pattern 1, " + missing,
          "CC 26: Crush - " + nameOf("65").substr(8) + ", value; pattern 1, zone id " + std::to_string(id) +
              "\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

// A program change past the end of the "MIDI Programs" bank (here because the scan left a file
// out) loads nothing and leaves the audio as it was, without a fade; the render says so once,
// after the fact, naming the file left out, however many such changes came.
TEST_F(HostMidi, AProgramChangePastTheBankEndIsToldAndLeavesTheAudioAlone) {
    writeProgram(midiPrograms(), 0, 0.0f);
    std::ofstream(midiPrograms() / "01 Broken.qxt2", std::ios::binary)
        << "not a preset at all, but long enough";
    writeProgram(midiPrograms(), 2, 0.5f);
    const QxHostAudio in = tone(0.5);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(dir / "in.wav", in, QxHostSampleFormat::float32, error)) << error;
    ASSERT_TRUE(QxHostStateFile::writeBytes(dir / "crush.qxt2", crushState(), error)) << error;
    const std::string render = "render " + shellQuoted(dir / "in.wav") + " " + shellQuoted(dir / "%s.wav") +
                               " --quiet --state " + shellQuoted(dir / "crush.qxt2");
    auto run = [&](const std::string& out, const std::string& more) {
        std::string command = render;
        command.replace(command.find("%s"), 2, out);
        return runProgram(command + more);
    };
    // "02 Program" is program 1: the bank holds two
    std::ofstream(dir / "midi.txt") << "0.25 0xC0 2\n0.3 0xC0 9\n0.4 0xC0 2\n";
    const ProgramRun past = run("past", " --midi " + shellQuoted(dir / "midi.txt"));
    EXPECT_EQ(past.exitCode, 0) << past.output;
    const std::string head = "Program change 2: the \"MIDI Programs\" folder holds 2 programs, numbered 0 to "
                             "1, so nothing was loaded (3 changes past its end); it left out 1 preset file, "
                             "so the programs after it come a number earlier:";
    const size_t at = past.output.find(head);
    ASSERT_NE(at, std::string::npos) << past.output;
    EXPECT_EQ(past.output.find("\"01 Broken.qxt2\": not a state or preset", at), at + head.size() + 1)
        << past.output;
    EXPECT_EQ(past.output.find("Program change", at + 1), std::string::npos) << "told once\n" << past.output;
    const ProgramRun plain = run("plain", "");
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(plain.output.find("Program change"), std::string::npos) << plain.output;
    QxHostAudio a, b;
    ASSERT_TRUE(QxHostAudioFile::read(dir / "past.wav", a, error)) << error;
    ASSERT_TRUE(QxHostAudioFile::read(dir / "plain.wav", b, error)) << error;
    EXPECT_EQ(a.samples, b.samples);

    // with a load in the same render: one message, the load's news and the change past the end
    std::ofstream(dir / "midi.txt", std::ios::trunc) << "0.25 0xC0 9\n0.4 0xC0 1\n";
    const ProgramRun both = run("both", " --midi " + shellQuoted(dir / "midi.txt"));
    EXPECT_EQ(both.exitCode, 0) << both.output;
    const size_t first = both.output.find("Program change 9: the \"MIDI Programs\" folder holds 2 programs");
    ASSERT_NE(first, std::string::npos) << both.output;
    EXPECT_NE(both.output.find("Program change 1: the \"MIDI Programs\" folder left out 1 preset file"),
              std::string::npos)
        << both.output;
    EXPECT_EQ(both.output.find("\"01 Broken.qxt2\""), both.output.rfind("\"01 Broken.qxt2\"")) << both.output;
}

namespace {

enum { kReverbLane = 12 };

// One effect over every step of pattern 0 with the given parameter lanes, the global dry/wet at
// the full sequence; written as program `program` of the "MIDI Programs" folder and returned as a
// state.
std::vector<uint8_t> effectProgram(const fs::path& folder, int program, int lane,
                                   const std::vector<std::pair<int, float>>& values) {
    fs::create_directories(folder);
    auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
    T2Engine& engine = client->engine;
    engine.setLoop(0, 0, 16);
    T2ZoneContainer& container = engine.patterns[0][lane];
    T2ZoneData& zone = container.zones[size_t(container.getUnusedZoneIdx())];
    zone.start = 0;
    zone.end = 15;
    zone.id = ++container.nextId;
    zone.params[kT2DryWetLane].value = 1.0f;
    for (const auto& [k, v] : values) zone.params[k].value = v;
    client->setParameter(client->firstParameterIndex[lane], 1.0f);
    client->setParameter(kT2DryWet, 1.0f);
    const std::string path = (folder / ("0" + std::to_string(program) + " Program.qxt2")).string();
    EXPECT_TRUE(client->saveGlobalPreset(path.c_str()));
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// Two sines without clicks of their own: any step larger than theirs is the plug-in's.
QxHostAudio twoSines(double seconds) {
    QxHostAudio a;
    a.sampleRate = kRate;
    a.channels = 2;
    const int frames = int(seconds * kRate);
    a.samples.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        a.samples[size_t(i) * 2] =
            float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t));
        a.samples[size_t(i) * 2 + 1] =
            float(0.3 * std::sin(2 * M_PI * 277 * t) + 0.2 * std::sin(2 * M_PI * 443 * t));
    }
    return a;
}

} // namespace

// RMS of a - b over frames [from, to) (b empty: of a alone).
double rmsOf(const QxHostAudio& a, const QxHostAudio* b, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from * a.channels; i < to * a.channels; ++i) {
        const double d = a.samples[size_t(i)] - (b ? b->samples[size_t(i)] : 0.0f);
        sum += d * d;
    }
    return to > from ? std::sqrt(sum / double((to - from) * a.channels)) : 0.0;
}

// Offline, a program change fades the old preset to dry from its own sample, loads, and fades the
// new preset in: within 50 ms of every change the output steps no more than a small factor of the
// largest step the input and the presets involved make on their own, whatever the tails (Reverb,
// Delay), a re-sent program, changes in consecutive blocks, at sample 0 or during another change's
// fade; and the render is the same at every block size and in every run. Every preset has a sound
// of its own: a new zone's lanes start at 0, which would close the Reverb's and the Delay's
// filters and mute the Crush, so every parameter lane is set.
TEST_F(HostMidi, AnOfflineProgramChangeFadesWithoutAClickAtEveryBlockSize) {
    const std::vector<uint8_t> reverb = effectProgram(
        midiPrograms(), 0, kReverbLane,
        {{0, 0.9f}, {1, 0.3f}, {2, 1.0f}, {3, 0.0f}, {4, 0.5f}, {5, 0.2f}, {6, 0.8f}, {7, 1.0f}});
    const std::vector<uint8_t> delay = effectProgram(
        midiPrograms(), 1, kDelay,
        {{0, 0.3f}, {1, 0.35f}, {2, 0.6f}, {3, 0.5f}, {4, 0.5f}, {5, 0.8f}, {6, 0.15f}, {7, 0.8f}});
    // drive and bit depth, the sample rate kept
    const std::vector<uint8_t> crush = effectProgram(
        midiPrograms(), 2, kCrush, {{0, 0.6f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.2f}, {5, 0.0f}});
    ASSERT_FALSE(reverb.empty());
    ASSERT_FALSE(delay.empty());
    ASSERT_FALSE(crush.empty());
    const std::vector<uint8_t>* programs[] = {&reverb, &delay, &crush};
    const double seconds = qx::test::kFullRenderTables ? 1.5 : 0.6;
    const QxHostAudio in = twoSines(seconds);
    const int64_t frames = in.frames();

    // each preset alone changes the input clearly; Reverb and Delay ring on after it
    const char* names[] = {"reverb", "delay", "crush"};
    for (size_t p = 0; p < std::size(programs); ++p) {
        SCOPED_TRACE(names[p]);
        QxHostRenderSettings settings;
        settings.state = *programs[p];
        settings.tailSeconds = 0.25;
        QxHostAudio out;
        std::string error;
        ASSERT_TRUE(QxHostRenderer::render(host, in, settings, out, error)) << error;
        EXPECT_GT(rmsOf(out, &in, 0, frames), 0.05)
            << "as loud as the input: " << rmsOf(in, nullptr, 0, frames);
        EXPECT_GT(rmsOf(out, nullptr, 0, frames), 0.1);
        if (p < 2) {
            EXPECT_GT(rmsOf(out, nullptr, frames, frames + kRate / 5), 0.05) << "a tail";
        }
    }

    const int64_t s = kRate / 4 + 333; // inside a block of every size but 1
    struct Change {
        int64_t sample;
        int program;
    };
    struct Case {
        const char* name;
        const std::vector<uint8_t>* state;
        std::vector<Change> changes;
    };
    const std::vector<Case> cases = {
        {"reverb tail to delay", &reverb, {{s, 1}}},
        {"delay tail to reverb", &delay, {{s, 0}}},
        {"reverb re-sent", &reverb, {{s, 0}, {s + kRate / 10, 0}}},
        {"consecutive blocks", &delay, {{s, 0}, {s + 64, 1}, {s + 128, 2}}},
        {"at sample 0", &reverb, {{0, 1}}},
        {"during another's fade", &reverb, {{s, 2}, {s + 10, 1}}},
        {"crush to reverb", &crush, {{s, 0}}},
        {"reverb to crush", &reverb, {{s, 2}}},
    };
    const std::vector<int32_t> blocks = qx::test::kFullRenderTables
                                            ? std::vector<int32_t>{1, 7, 64, 333, 512, 4096, 8192}
                                            : std::vector<int32_t>{64, 4096};
    // the largest steps of the input and of each preset on its own, from the start
    const float inputStep = hostLargestStep(in, 0, frames);
    float own[std::size(programs)];
    for (size_t p = 0; p < std::size(programs); ++p)
        own[p] = hostLargestStep(render(in, *programs[p], {}, 512), 0, frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QxHostMidiEvent> midi;
        float without = std::max(inputStep, hostLargestStep(render(in, *c.state, {}, 512), 0, frames));
        for (const Change& change : c.changes) {
            midi.push_back(event(double(change.sample) / kSamplesPerBeat, 0xC0, uint8_t(change.program)));
            without = std::max(without, own[change.program]);
        }
        const QxHostAudio first = render(in, *c.state, midi, blocks[0]);
        for (const Change& change : c.changes) {
            const float step = hostLargestStep(first, change.sample, change.sample + kRate / 20);
            EXPECT_LE(step, 2.0f * without) << "change at " << change.sample;
        }
        EXPECT_EQ(render(in, *c.state, midi, blocks[0]).samples, first.samples) << "a second run";
        for (int32_t block : blocks) {
            SCOPED_TRACE("block " + std::to_string(block));
            EXPECT_EQ(hostFirstDifference(render(in, *c.state, midi, block), first), -1);
        }
    }
}

// Preset files the scan of "MIDI Programs" left out shift every later program number: the render
// says which files and why, once, when a program change meets the folder.
TEST_F(HostMidi, ARenderSaysWhichProgramFilesTheScanLeftOut) {
    writeProgram(midiPrograms(), 0, 0.0f);
    std::ofstream(midiPrograms() / "01 Broken.qxt2", std::ios::binary)
        << "not a preset at all, but long enough";
    std::ofstream(midiPrograms() / "01 Tiny.qxt2", std::ios::binary) << "tiny";
    writeProgram(midiPrograms(), 2, 0.5f);
    QxHostAudio in = tone(0.5);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(dir / "in.wav", in, QxHostSampleFormat::float32, error)) << error;
    ASSERT_TRUE(QxHostStateFile::writeBytes(dir / "crush.qxt2", crushState(), error)) << error;
    // program 1 is "02 Program": the broken files come before it
    std::ofstream(dir / "midi.txt") << "0.25 0xC0 1\n0.5 0xC0 0\n";
    const ProgramRun run = runProgram(
        "render " + shellQuoted(dir / "in.wav") + " " + shellQuoted(dir / "out.wav") + " --quiet --state " +
        shellQuoted(dir / "crush.qxt2") + " --midi " + shellQuoted(dir / "midi.txt"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string head = "Program change 1: the \"MIDI Programs\" folder left out 2 preset files";
    const size_t at = run.output.find(head);
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(head, at + 1), std::string::npos) << "told once\n" << run.output;
    EXPECT_EQ(run.output.find("left out", at + head.size()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"01 Broken.qxt2\": not a state or preset (no chunk header"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"01 Tiny.qxt2\": cannot be read, or it is too short for a preset (4 bytes)"),
              std::string::npos)
        << run.output;
}

namespace {

constexpr int kDryWetController = 21;

// Crush over every step of pattern 0 (pattern 1 holds no zone) with controller 21 on the global
// Dry/Wet: as program `program` of the "MIDI Programs" folder when a folder is given, and as a state.
std::vector<uint8_t> dryWetProgram(const fs::path* folder, int program, float drive) {
    auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
    T2Engine& engine = client->engine;
    engine.setLoop(0, 0, 16);
    T2ZoneContainer& lane = engine.patterns[0][kCrush];
    T2ZoneData& zone = lane.zones[size_t(lane.getUnusedZoneIdx())];
    zone.start = 0;
    zone.end = 15;
    zone.id = ++lane.nextId;
    for (int k : {0, 4, 5}) zone.params[k].value = drive;
    zone.params[kT2DryWetLane].value = 1.0f;
    client->setParameter(client->firstParameterIndex[kCrush], 1.0f);
    client->setParameter(kT2DryWet, 1.0f);
    client->midiRemotes[kDryWetController].push_back({-1, -1, -1, kT2DryWet, -1});
    if (folder) {
        fs::create_directories(*folder);
        const std::string path = (*folder / ("0" + std::to_string(program) + " Program.qxt2")).string();
        EXPECT_TRUE(client->saveGlobalPreset(path.c_str()));
    }
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

} // namespace

// Offline, the events at or just after a program change waited for a flag the worker cleared a
// moment after the load, so they landed hundreds or thousands of samples late in some runs. Now
// the block loads the program itself: controllers, pattern-select notes and chased events at the
// change's sample and up to 31 after it act where the new preset starts, change + 32 (the fade to
// dry), at every block size and in every run; one at + 32 acts there too.
TEST_F(HostMidi, EventsAtAProgramChangeLandWhereItsLoadIsInEveryRun) {
    const fs::path folder = midiPrograms();
    dryWetProgram(&folder, 0, 0.6f);
    const std::vector<uint8_t> state = dryWetProgram(nullptr, 0, 0.8f);
    ASSERT_FALSE(state.empty());
    const QxHostAudio in = tone(qx::test::kFullRenderTables ? 0.25 : 0.12);
    constexpr int64_t change = 4000;
    constexpr int64_t fade = 32;
    const double beat = double(change) / kSamplesPerBeat;
    auto at = [&](int64_t sample, uint8_t status, uint8_t d1, uint8_t d2) {
        return event(double(sample) / kSamplesPerBeat, status, d1, d2);
    };
    // Under the sanitizers every kind and offset renders once, at one of the blocks in turn.
    const bool full = qx::test::kFullRenderTables;
    const std::vector<int32_t> blocks =
        full ? std::vector<int32_t>{1, 7, 512, 4096, 8192} : std::vector<int32_t>{7, 4096};
    const int runs = full ? 3 : 1;
    int turn = 0;
    auto blocksOfTurn = [&] {
        return full ? blocks : std::vector<int32_t>{blocks[size_t(turn++) % blocks.size()]};
    };
    const std::pair<std::string, QxHostMidiEvent> kinds[] = {
        {"controller", at(0, 0xB0, kDryWetController, 0)}, {"pattern-select note", at(0, 0x90, 61, 100)}};
    for (const auto& [name, what] : kinds) {
        auto midiAt = [&, &what = what](int64_t offset) {
            QxHostMidiEvent e = what;
            e.beat = double(change + offset) / kSamplesPerBeat;
            return std::vector<QxHostMidiEvent>{event(beat, 0xC0, 0), e};
        };
        // the oracle: the event exactly where the new preset starts
        const QxHostAudio expected = render(in, state, midiAt(fade), 512);
        if (full) {
            const QxHostAudio without = render(in, state, {event(beat, 0xC0, 0)}, 512);
            ASSERT_GT(hostFirstDifference(expected, without), change + fade - 1)
                << name << " moves something";
        }
        for (int64_t offset : {int64_t(0), int64_t(1), int64_t(31), int64_t(32)}) {
            if (!full && offset == fade) continue; // the oracle itself
            for (int32_t block : blocksOfTurn())
                for (int run = 0; run < runs; ++run)
                    ASSERT_EQ(hostFirstDifference(render(in, state, midiAt(offset), block), expected), -1)
                        << name << " at the change + " << offset << ", block " << block << ", run " << run;
        }
    }
    // chased before the start: the change and the controller both play at the first sample
    const double start = 1.0;
    const std::vector<QxHostMidiEvent> chased = {event(0.5, 0xC0, 0),
                                                 event(0.75, 0xB0, kDryWetController, 0)};
    const QxHostAudio expected = render(
        in, state,
        {event(0.5, 0xC0, 0), event(start + double(fade) / kSamplesPerBeat, 0xB0, kDryWetController, 0)}, 512,
        nullptr, start);
    for (int32_t block : blocksOfTurn())
        for (int run = 0; run < runs; ++run)
            ASSERT_EQ(hostFirstDifference(render(in, state, chased, block, nullptr, start), expected), -1)
                << "chased, block " << block << ", run " << run;
}

// The worker forgot a refusal when another change came during the load, and the offline block
// let it load ahead of the fade: of 20 refused changes each followed by a good one, 18 or 19 were
// told in some runs. Now each refused change is told once, in order, in every run.
TEST_F(HostMidi, EveryRefusedProgramChangeIsToldOnceInOrder) {
    // programs 0 to 2 refused (a header, a body cut short), 3 a preset
    for (int p = 0; p < 3; ++p) {
        writeProgram(midiPrograms(), p, 0.5f);
        const fs::path preset = midiPrograms() / ("0" + std::to_string(p) + " Program.qxt2");
        std::vector<char> bytes(fs::file_size(preset));
        std::ifstream(preset, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
        reinterpret_cast<uint32_t*>(bytes.data())[0] = 12;
        bytes.resize(48);
        std::ofstream(preset, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    writeProgram(midiPrograms(), 3, 0.2f);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(dir / "in.wav", tone(0.5), QxHostSampleFormat::float32, error))
        << error;
    ASSERT_TRUE(QxHostStateFile::writeBytes(dir / "crush.qxt2", crushState(), error)) << error;
    std::ofstream midi(dir / "midi.txt");
    std::vector<int> refused;
    for (int i = 0; i < 20; ++i) {
        const int64_t sample = 500 + i * 900;
        refused.push_back(i % 3);
        midi << double(sample) / kSamplesPerBeat << " 0xC0 " << i % 3 << "\n"
             << double(sample + 33) / kSamplesPerBeat << " 0xC0 3\n";
    }
    midi.close();
    const int runs = qx::test::kFullRenderTables ? 10 : 1;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProgramRun r =
            runProgram("render " + shellQuoted(dir / "in.wav") + " " + shellQuoted(dir / "out.wav") +
                       " --quiet --state " + shellQuoted(dir / "crush.qxt2") + " --midi " +
                       shellQuoted(dir / "midi.txt") + " --block 512");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<int> told;
        for (size_t at = r.output.find("Program change "); at != std::string::npos;
             at = r.output.find("Program change ", at + 1))
            if (r.output.compare(r.output.find(':', at), 14, ": the preset \"") == 0)
                told.push_back(std::atoi(r.output.c_str() + at + 15));
        EXPECT_EQ(told, refused) << r.output;
    }
}
