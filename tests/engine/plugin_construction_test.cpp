/*
 * Checks how the plugin client is built and how it answers the host. This covers the identity and
 * defaults in its effect record, the 123-entry parameter table and its properties, capability and
 * vendor queries, and sample-rate and block-size changes. It also covers settings read from the
 * preferences, chunk transfer, teardown waiting, editor forwarding, and program stepping across
 * preset banks. PluginConstruction builds a fresh client per test against a test home and a
 * recording host, so host answers and preference values set first reach that client. PluginQueries
 * share one client, so a test there that changes state sets it back.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxRegistry.h"
#include "QxUniClientEditor.h"

namespace {

// make builds a new client on each call, so a test can change the host's answers between two
// clients.
class PluginConstruction : public ::testing::Test {
protected:
    std::unique_ptr<QxUniClient> make() { return makePlugin(); }
    PluginTestHome home;
    RecordingHost host;
};

// Queries that change nothing share one object (building one takes a while under the sanitizers).
class PluginQueries : public SharedPluginFixture {};

// The host parameter table, written out independently of the effects that produce it.
std::vector<std::string> expectedNames() {
    // One effect and its parameter names, in host order.
    struct Group {
        const char* effect;
        std::vector<const char*> params;
    };
    const std::vector<Group> groups = {
        {"Looper A", {"Size", "Size +/-", "Pitch +/-", "Pan", "Decay", "Swing", "Volume"}},
        {"Looper B", {"Size", "Speed Start", "Speed End", "Slope", "Decay", "Swing", "Volume"}},
        {"Grain", {"Tempo", "Grainsize", "Density", "Pitch", "Width", "Jitter"}},
        {"Ring", {"Ring Freq", "Lfo Speed", "Lfo Amt", "Width", "Drive", "WaveForm"}},
        {"Vinyl", {"Time", "Slope", "Scratch", "Speed", "Curve", "Pattern"}},
        {"Spectrum", {"Delay", "Diffusion", "Input", "Frequency", "Resonance", "Bands", "Pan"}},
        {"Tonalizer", {"Note", "Spread", "Feedback", "Stereo", "Input", "Cutoff", "Resonance"}},
        {"Crush", {"Drive", "Low", "Mid", "High", "Bit Depth", "Sample Rate"}},
        {"Filter", {"Cutoff", "Resonance", "Filter/Vowel", "Vowel A", "Vowel B", "Vowel Reso", "Vowel A/B"}},
        {"Phaser", {"Frequency", "Feedback", "Poles", "LFO Amt", "LFO Speed", "Stereo"}},
        {"Modulation", {"Rate", "Depth", "Offset", "Feedback", "Width", "Cutoff", "Resonance"}},
        {"Delay", {"Delay Left", "Delay Right", "Feedback", "Pitch", "Pan", "Cutoff", "Resonance", "Wet"}},
        {"Reverb", {"Size", "Damp", "Width", "Pre-Delay", "Pan", "Low Cut", "High Cut", "Wet"}},
        {"Level", {"Volume", "Pan", "Gain", "Limiter", "Stereo"}},
    };
    // Four global entries come first. Each effect then adds an On/Off switch, its parameters, and
    // a Dry/Wet entry only when it has fewer than 8. Looper A takes 1 + 7 + 1 = 9 entries from
    // index 4, so Looper B starts at 13. Delay's 8 parameters bring no Dry/Wet, and Level's 7
    // entries from 116 end the table at 122, 123 in all.
    std::vector<std::string> names = {"StartStop", "DryWet", "Swing", "Pattern"};
    for (const Group& g : groups) {
        names.push_back(std::string(g.effect) + " - On/Off");
        for (const char* p : g.params) names.push_back(std::string(g.effect) + " - " + p);
        if (g.params.size() < 8) names.push_back(std::string(g.effect) + " - Dry/Wet");
    }
    return names;
}

} // namespace

// 44100 Hz at 120 bpm gives 22050 samples per beat, and a step is that divided by stepLength. The
// bypass fade step starts at 1/512.
TEST_F(PluginQueries, NewObjectReportsItsIdentityAndDefaults) {
    AEffect* e = client->getAeffect();
    EXPECT_EQ(e->uniqueID, vstFourCC('q', 'x', 't', '2'));
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numPrograms, 128);
    EXPECT_EQ(e->numParams, 123);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    EXPECT_EQ(AudioEffect::fromRecord(e), client);
    // This is the vendor id the test adapter reports, so the shared client does not count as the
    // maker's own host.
    EXPECT_EQ(client->hostVendor, kQxHostAvid); // the adapter's vendor
    EXPECT_FALSE(client->makerHost);

    EXPECT_DOUBLE_EQ(client->sysInfo.bpm, 120.0);
    EXPECT_FLOAT_EQ(client->sysInfo.sampleRate, 44100.0f);
    EXPECT_EQ(client->sysInfo.blockSize, 1024);
    EXPECT_EQ(client->getBlockSize(), 1024);
    EXPECT_EQ(client->dryCapacity, 1024);
    EXPECT_GE(client->workL.capacity, 1048u);
    EXPECT_FLOAT_EQ(client->sysInfo.rateDivisor, 32.0f);
    EXPECT_FLOAT_EQ(client->sysInfo.smoothingFactor, 0.03125f);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerBeatD, 22050.0);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerStep, 22050.0 / client->sysInfo.stepLength);
    EXPECT_FLOAT_EQ(client->bypassFadeStep, 1.0f / 512.0f);
    EXPECT_EQ(client->sysInfo.client, client);
    ASSERT_NE(client->getClientEditor(), nullptr);
    EXPECT_EQ(client->sysInfo.editor, client->getClientEditor());
    EXPECT_EQ(client->engine.guiHelper, &client->getClientEditor()->guiHelper);

    char text[kT2ProgramNameSize] = {};
    client->getProgramName(text);
    EXPECT_STREQ(text, "Default");
    // Every automation slot starts at -1.
    for (float v : client->automationValues) EXPECT_EQ(v, -1.0f);

    char name[kVstMaxProductStrLen + 1] = {};
    EXPECT_TRUE(client->getEffectName(name));
    EXPECT_STREQ(name, "Tessaly2");
    EXPECT_TRUE(client->getProductString(name));
    EXPECT_STREQ(name, "Tessaly2");
    EXPECT_TRUE(client->getVendorString(name));
    EXPECT_STREQ(name, "Quorvix");
    EXPECT_EQ(client->getVendorVersion(), 2010);
    EXPECT_EQ(client->fxIdle(), 0);
}

// Name and label both give the full name, and any index outside 0..122 gives "unused".
TEST_F(PluginQueries, ParameterTableNamesEveryIndex) {
    const std::vector<std::string> names = expectedNames();
    ASSERT_EQ(names.size(), 123u);
    char text[kT2ParameterTextSize];
    for (int i = 0; i < 123; ++i) {
        client->getParameterName(i, text);
        EXPECT_EQ(names[i], text) << "index " << i;
        client->getParameterLabel(i, text);
        EXPECT_EQ(names[i], text) << "index " << i;
    }
    for (int i : {-1, 123, 124, 1000}) {
        client->getParameterName(i, text);
        EXPECT_STREQ(text, "unused");
    }

    const int firsts[14] = {4, 13, 22, 30, 38, 46, 55, 64, 72, 81, 89, 98, 107, 116};
    for (int t = 0; t < 14; ++t) EXPECT_EQ(client->getFirstParameterIndex(t), firsts[t]);
    // type is the effect's place in the group list, and sub its place after the switch. Index 12
    // is Looper A's Dry/Wet and 106 is Delay's eighth parameter, both sub 7; index 5, Looper A's
    // first parameter, is sub 0.
    EXPECT_EQ(client->parameterMap[12].type, 0);
    EXPECT_EQ(client->parameterMap[12].sub, 7);
    EXPECT_EQ(client->parameterMap[106].type, 11);
    EXPECT_EQ(client->parameterMap[106].sub, 7);
    EXPECT_EQ(client->parameterMap[5].sub, 0);
}

// Only StartStop and the fourteen On/Off entries are switches. reserved is set to 7 first to show
// the call zeroes it. Out-of-range indices and a null pointer return false and leave the struct as
// it was.
TEST_F(PluginQueries, PropertiesMarkOnlyTheSwitches) {
    const std::vector<std::string> names = expectedNames();
    const std::vector<int> switches = {0, 4, 13, 22, 30, 38, 46, 55, 64, 72, 81, 89, 98, 107, 116};
    for (int i = 0; i < 123; ++i) {
        VstParameterProperties props;
        props.reserved = 7;
        ASSERT_TRUE(client->getParameterProperties(i, &props));
        const bool isSwitch = std::find(switches.begin(), switches.end(), i) != switches.end();
        EXPECT_EQ(props.flags, isSwitch ? kVstParameterIsSwitch : 0) << "index " << i;
        EXPECT_EQ(props.reserved, 0);
        EXPECT_EQ(names[i], props.label);
    }
    VstParameterProperties untouched;
    untouched.flags = 42;
    EXPECT_FALSE(client->getParameterProperties(123, &untouched));
    EXPECT_FALSE(client->getParameterProperties(-1, &untouched));
    EXPECT_EQ(untouched.flags, 42);
    EXPECT_FALSE(client->getParameterProperties(0, nullptr));
}

// Matches are exact and case-sensitive, so the lowercased text gives 0, as empty and unknown texts
// do. Some capabilities are refused with -1.
TEST_F(PluginQueries, CanDoAnswers) {
    const std::pair<const char*, VstInt32> table[] = {
        {"receiveVstEvents", 1},       {"receiveVstMidiEvent", 1}, {"plugAsSend", 1},
        {"supportsViewDpiScaling", 1}, {"LiveWithoutToolbar", -1}, {"sendVstEvents", -1},
        {"sendVstTimeInfo", -1},       {"sizeWindow", 0},          {"", 0},
        {"receivevstevents", 0},
    };
    for (const auto& [text, answer] : table) EXPECT_EQ(client->canDo(text), answer) << text;
    EXPECT_EQ(client->canDo(nullptr), 0);
    // through the dispatcher, as the adapter asks
    EXPECT_EQ(client->dispatcher(effCanDo, 0, 0, const_cast<char*>("plugAsSend"), 0), 1);
}

// The table is searched in order. Case and the hyphenated spelling still match, while empty,
// unknown and null texts give 0.
TEST_F(PluginConstruction, VendorDetection) {
    const std::pair<const char*, int32_t> table[] = {
        {"Avid Technology", 9},
        {"AVID", 9},
        {"Native Instruments GmbH", 2},
        {"native-instruments", 2},
        {"Steinberg Media", 6},
        {"PreSonus", 7},
        {"Ableton AG", 8},
        {"FXpansion", 4},
        {"Atomix Productions", 5},
        {"Quorvix", 1},
        {"Quorvix for Avid", 1}, // the first text of the table wins
        {"", 0},
        {"Unknown House", 0},
    };
    for (const auto& [vendor, id] : table) EXPECT_EQ(QxPluginBase::vendorIdFor(vendor), id) << vendor;
    EXPECT_EQ(QxPluginBase::vendorIdFor(nullptr), 0);

    // A 64-character vendor without a terminator is read within its buffer.
    EXPECT_EQ(QxPluginBase::vendorIdFor(std::string(70, 'x').c_str()), 0);

    // A host naming the maker's vendor in capitals gets id 1 and counts as the maker host. A host
    // that does not answer the vendor query leaves the id at 0 and makerHost false.
    host.vendor = "QUORVIX";
    auto own = make();
    EXPECT_EQ(own->hostVendor, 1);
    EXPECT_TRUE(own->makerHost);
    host.answerVendor = false;
    auto silent = make();
    EXPECT_EQ(silent->hostVendor, 0);
    EXPECT_FALSE(silent->makerHost);
}

// The client keeps any positive rate it is given, but the system information ignores 8000 Hz. The
// fade step is one over a hundredth of the rate: 8000 gives 80 samples and 48000 gives 480. At 50
// Hz that would be half a sample, so the step is held at 1.
TEST_F(PluginConstruction, SampleRateChanges) {
    auto client = make();
    client->setSampleRate(44100.0f); // unchanged: nothing happens
    EXPECT_FLOAT_EQ(client->bypassFadeStep, 1.0f / 512.0f);

    client->setSampleRate(8000.0f); // below the range the system information takes
    EXPECT_FLOAT_EQ(client->getSampleRate(), 8000.0f);
    EXPECT_FLOAT_EQ(client->bypassFadeStep, 1.0f / 80.0f);
    EXPECT_FLOAT_EQ(client->sysInfo.sampleRate, 44100.0f);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerBeatD, 22050.0);

    client->setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(client->sysInfo.sampleRate, 48000.0f);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerBeatD, 24000.0);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerStep, 24000.0 / client->sysInfo.stepLength);
    EXPECT_FLOAT_EQ(client->bypassFadeStep, 1.0f / 480.0f);

    // No number, or a rate too small to give one fade sample, never divides by zero.
    client->setSampleRate(std::nanf(""));
    client->setSampleRate(-1.0f);
    EXPECT_FLOAT_EQ(client->getSampleRate(), 48000.0f);
    client->setSampleRate(50.0f);
    EXPECT_FLOAT_EQ(client->bypassFadeStep, 1.0f);
}

// A larger block grows the work and dry buffers, while a smaller one changes only the block size;
// 0 and negative sizes are ignored. resume asks the host for MIDI once.
TEST_F(PluginConstruction, BlockSizeGrowsBuffersAndTellsListeners) {
    auto client = make();
    client->setBlockSize(4096);
    EXPECT_EQ(client->getBlockSize(), 4096);
    EXPECT_EQ(client->sysInfo.blockSize, 4096);
    EXPECT_GE(client->workL.capacity, 4096u);
    EXPECT_GE(client->workR.capacity, 4096u);
    EXPECT_EQ(client->dryCapacity, 4096);
    client->setBlockSize(256); // smaller: the buffers stay
    EXPECT_EQ(client->sysInfo.blockSize, 256);
    EXPECT_EQ(client->dryCapacity, 4096);
    client->setBlockSize(0);
    client->setBlockSize(-5);
    EXPECT_EQ(client->getBlockSize(), 256);

    host.clearCalls();
    client->resume();
    EXPECT_EQ(host.callsWith(audioMasterWantMidi).size(), 1u);
}

// The values are written before make, and the inner scope closes that registry first, so the
// client reads them while it is built. update starts at 7 so that reading 0 shows the key was
// really set.
TEST_F(PluginConstruction, SettingsComeFromThePreferencesAndPathsAreSetUp) {
    {
        QxRegistry registry("Tessaly2");
        registry.setkeyvalue("PatternTrig", 5);
        registry.setkeyvalue("Random", 3);
        registry.setkeyvalue("RetrigManualClock", 0);
    }
    auto client = make();
    EXPECT_EQ(client->patternTrig, 5);
    EXPECT_EQ(client->randomRuns, 3);
    EXPECT_EQ(client->retrigManualClock, 0);
    EXPECT_EQ(client->ccRecallLock, 1); // missing keys keep the defaults
    EXPECT_EQ(client->linkLoopbar, 1);

    QxRegistry registry("Tessaly2");
    char text[QxRegistry::kTextSize] = {};
    ASSERT_TRUE(registry.getkeyvalue("contentpath", text));
    EXPECT_EQ(std::string(text), home.root + "/Documents/Quorvix/Tessaly2/");
    ASSERT_TRUE(registry.getkeyvalue("installpath", text));
    EXPECT_EQ(std::string(text), home.root + "/install/share/quorvix/Tessaly2/");
    ASSERT_TRUE(registry.getkeyvalue("presetsavepath", text));
    EXPECT_EQ(std::string(text), home.root + "/Documents/Quorvix/Tessaly2/Presets/User/");
    ASSERT_TRUE(registry.getkeyvalue("samplePath", text));
    EXPECT_EQ(std::string(text), home.root + "/install/share/quorvix/Tessaly2/Demo Sounds/Straight Beat.wav");
    int update = 7;
    ASSERT_TRUE(registry.getkeyvalue("updatePathes", &update));
    EXPECT_EQ(update, 0);
}

// StubState replaces save and load to watch what the chunk entries pass through. Seven words come
// back as 28 bytes, and the last word written is 6.
TEST_F(PluginConstruction, ChunkEntriesReportTheirRealResult) {
    struct StubState : QxUniClient {
        StubState() : QxUniClient(RecordingHost::callback(), 0, false) {}
        void saveToChunk(QxChunk& chunk, bool, bool) override {
            for (int i = 0; i < words; ++i) chunk.addInt(i);
        }
        bool load(QxChunk& chunk, bool takeHostValues, bool, bool) override {
            // Capacity counts 32-bit words, so 16 bytes arrive as 4 words and are reported back as
            // 16.
            lastBytes = chunk.getCapacity() * 4;
            lastTakeHost = takeHostValues;
            return accept;
        }
        using QxUniClient::load;
        int words = 7;
        bool accept = false;
        uint32_t lastBytes = 0;
        bool lastTakeHost = false;
    };
    std::unique_ptr<StubState> client(new StubState);

    void* data = nullptr;
    EXPECT_EQ(client->getChunk(&data), 28);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<uint32_t*>(data)[6], 6u);
    // With no place to put the pointer, nothing is reported and the result is 0.
    EXPECT_EQ(client->getChunk(nullptr), 0);

    uint32_t bytes[4] = {1, 2, 3, 4};
    // setChunk returns the load's own answer and passes takeHostValues as true.
    EXPECT_EQ(client->setChunk(bytes, 16), 0); // the load refused it
    EXPECT_EQ(client->lastBytes, 16u);
    EXPECT_TRUE(client->lastTakeHost);
    client->accept = true;
    EXPECT_EQ(client->dispatcher(effSetChunk, 0, 16, bytes, 0), 1);
    client->lastBytes = 0;
    // Null data and zero or negative sizes return 0 before any load runs.
    EXPECT_EQ(client->setChunk(nullptr, 16), 0);
    EXPECT_EQ(client->setChunk(bytes, 0), 0);
    EXPECT_EQ(client->setChunk(bytes, -4), 0);
    EXPECT_EQ(client->lastBytes, 0u); // nothing reached the load

    // A writer that writes nothing: an empty chunk, reported as such.
    client->words = 0;
    EXPECT_EQ(client->getChunk(&data), 0);
}

// The holder clears programChangePending and sets released before it drops busyCounter. So
// released being true after delete shows the destructor waited for the counter; the 30 ms sleep
// lets delete start first.
TEST_F(PluginConstruction, DestructorWaitsForBusyHolders) {
    QxUniClient* client = new QxUniClient(RecordingHost::callback(), 0, false);
    std::atomic<bool> released{false};
    client->busyCounter.store(1);
    client->programChangePending.store(1);
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        client->programChangePending.store(0);
        released.store(true);
        client->busyCounter.fetch_sub(1);
    });
    delete client;
    EXPECT_TRUE(released.load());
    holder.join();
}

// The key grab is set back to false because the client is shared with other tests. The launch hook
// is swapped for a captureless lambda, which can reach the result only through a static pointer.
// The hook is restored before any assertion can return early.
TEST_F(PluginQueries, ObjectIsAlignedAndTheEditorEntriesReachTheEditor) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(client) % 32, 0u);
    EXPECT_FALSE(client->grabsAllKeys());
    client->getClientEditor()->grabAllKeys(true);
    EXPECT_TRUE(client->grabsAllKeys());
    client->getClientEditor()->grabAllKeys(false);

    std::vector<std::string> launched;
    auto* saved = QxUniClientEditor::s_launch;
    static std::vector<std::string>* seen;
    seen = &launched;
    QxUniClientEditor::s_launch = [](const std::vector<std::string>& arguments) {
        *seen = arguments;
        return true;
    };
    client->openHelp();
    QxUniClientEditor::s_launch = saved;
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], "xdg-open");
    EXPECT_NE(launched[1].find("/Tessaly2/Manual/"), std::string::npos) << launched[1];
}

// A separate client writes three presets, told apart by swing, into two bank folders, and it is
// destroyed before the reader is built. getNumPresets gives the two programs of the first bank,
// and a name past them reads "empty".
TEST_F(PluginConstruction, ProgramsStepThroughTheBanksAndWrap) {
    namespace fs = std::filesystem;
    const std::string presets = home.root + "/Documents/Quorvix/Tessaly2/Presets/";
    // real presets, told apart by their swing: the load itself sets the program's bookkeeping
    const struct {
        const char* file;
        float swing;
    } files[] = {{"Alpha/a1.qxt2", 0.1f}, {"Alpha/a2.qxt2", 0.4f}, {"Beta/b1.qxt2", 0.7f}};
    {
        auto writer = make();
        for (const auto& f : files) {
            fs::create_directories(fs::path(presets + f.file).parent_path());
            writer->setParameter(kT2Swing, f.swing);
            ASSERT_TRUE(writer->saveGlobalPreset((presets + f.file).c_str()));
        }
    }
    auto client = make();
    ASSERT_EQ(client->getNumPresets(), 2);

    char name[kT2ProgramNameSize] = {};
    EXPECT_TRUE(client->getProgramNameIndexed(0, 1, name));
    EXPECT_STREQ(name, "a2");
    EXPECT_TRUE(client->getProgramNameIndexed(0, 5, name));
    EXPECT_STREQ(name, "empty");

    struct Step {
        VstInt32 program;
        const char* loads;
        float swing;
        int32_t bank;
        VstInt32 current;
    };
    const Step steps[] = {
        {1, "a2.qxt2", 0.4f, 0, 1},  // within the bank
        {2, "b1.qxt2", 0.7f, 1, 0},  // past the end: the next bank with content
        {1, "a1.qxt2", 0.1f, 0, 0},  // past the last bank: back to the first
        {-1, "b1.qxt2", 0.7f, 1, 0}, // before the first: the last program of the last bank
        {-1, "a2.qxt2", 0.4f, 0, 1}, // before the bank: the last program of the bank before
    };
    // Each move loads exactly one file. Past the end of a bank it goes to the next bank with
    // content, past the last bank it wraps to the first, and before the start it goes to the last
    // program of the bank before, or of the last bank.
    for (const Step& s : steps) {
        const int32_t loads = client->loadCounter;
        client->setProgram(s.program);
        EXPECT_EQ(client->loadCounter, loads + 1) << s.program;
        EXPECT_EQ(fs::path(client->currentPresetPath).filename().string(), s.loads);
        EXPECT_FLOAT_EQ(client->engine.swing, s.swing);
        EXPECT_EQ(client->currentBankNow(), s.bank);
        EXPECT_EQ(client->getProgram(), s.current);
        EXPECT_EQ(client->presetNameNow(), fs::path(s.loads).stem().string());
    }
    const int32_t loads = client->loadCounter;
    client->setProgram(1); // the current program: nothing
    EXPECT_EQ(client->loadCounter, loads);
    client->getProgramName(name);
    EXPECT_STREQ(name, "a2");
}

// The saved chunk is a whole number of words. Bytes of 0x5a of the same size and the first 12
// bytes alone are both refused and leave swing as it was. Only the intact copy loads and brings
// back 0.3.
TEST_F(PluginConstruction, HostChunkRoundTripsAndRefusesGarbage) {
    auto source = make();
    source->setParameter(kT2Swing, 0.3f);
    void* data = nullptr;
    const VstInt32 bytes = source->getChunk(&data);
    ASSERT_GT(bytes, 20);
    EXPECT_EQ(bytes % 4, 0);
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);

    auto target = make();
    std::vector<uint8_t> garbage(saved.size(), 0x5a);
    EXPECT_EQ(target->setChunk(garbage.data(), static_cast<VstInt32>(garbage.size())), 0);
    std::vector<uint8_t> truncated(saved.begin(), saved.begin() + 12);
    EXPECT_EQ(target->setChunk(truncated.data(), static_cast<VstInt32>(truncated.size())), 0);
    EXPECT_NE(target->engine.swing.load(), 0.3f);

    std::vector<uint8_t> copy = saved; // the load may inflate in place
    EXPECT_EQ(target->setChunk(copy.data(), static_cast<VstInt32>(copy.size())), 1);
    EXPECT_FLOAT_EQ(target->engine.swing.load(), 0.3f);
}
