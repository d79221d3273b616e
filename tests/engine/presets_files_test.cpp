// Preset files, single-effect presets and controller maps on disk, with their dialogs scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "CNewFileSelector.h"
#include "QxChunkBankManager.h"
#include "QxDynamicWriteChunk.h"
#include "QxFileChooser.h"
#include "QxLIB.h"
#include "QxRegistry.h"
#include "SysAlerts.h"
#include "T2StateBody.h"
#include "state_test_support.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file as native-endian 32-bit words. Trailing bytes that do not fill a word are
// dropped, so a 15-byte file gives three words. A file that cannot be opened reads nothing and
// gives an empty vector.
std::vector<uint32_t> fileWords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Writes the words back as raw bytes and truncates any earlier content, so a changed copy of
// fileWords' result replaces the file exactly. The tests pair the two to change one word of a
// saved file.
void writeWords(const std::string& path, const std::vector<uint32_t>& words) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

// One home, host and client serve every test in the suite, so state a test leaves in the client
// (bank scan, selection, controller maps) is seen by the next. Each test gets its own
// ScriptedAlerts member, which records the messages the code would show.
class PresetFiles : public ::testing::Test {
protected:
    // Runs once before the first test. The registry paths, the application name and the preset
    // version are set before makeClient, so they are in place when the client is built.
    static void SetUpTestSuite() {
        home = new PluginTestHome;
        host = new RecordingHost;
        content = fs::path(home->root) / "content";
        fs::create_directories(content / "Presets" / "Bank A");
        QxRegistry registry("Tessaly2");
        // The content path is stored with a trailing slash; later tests expect dialogs to open at
        // content plus "/".
        registry.setkeyvalue("contentpath", (content.string() + "/").c_str());
        registry.setkeyvalue("presetpath", (content / "Presets").string().c_str());
        // as the host adapter sets them up
        QxLIB::setApplicationName("Tessaly2");
        // 24 is the value later tests expect in each written file's second word; a file with 25
        // there is refused as newer.
        QxLIB::setPresetVersion(24);
        // release hands ownership to the raw static pointer, which TearDownTestSuite deletes.
        client = makeClient().release();
    }
    // Deletes in reverse order of creation: the client before the host and home that were set up
    // ahead of it.
    static void TearDownTestSuite() {
        delete client;
        delete host;
        delete home;
    }
    // Builds a file path directly under the content folder, outside any bank.
    std::string path(const std::string& name) const { return (content / name).string(); }

    // A non-static member, so each test starts with an empty record of messages, unlike the shared
    // statics below.
    qxsys::ScriptedAlerts alerts;
    static PluginTestHome* home;
    static RecordingHost* host;
    static fs::path content;
    static QxUniClient* client;
};
// Out-of-class definitions of the statics; all stay null until SetUpTestSuite runs.
PluginTestHome* PresetFiles::home = nullptr;
RecordingHost* PresetFiles::host = nullptr;
fs::path PresetFiles::content;
QxUniClient* PresetFiles::client = nullptr;

// Saves a populated state as a preset in Bank A, checks its header, then loads it into the shared
// client and expects the same name, bank, program and state.
TEST_F(PresetFiles, PresetRoundTripSelectsItsBankAndProgram) {
    auto source = makeClient();
    populate(*source);
    const std::string file = (content / "Presets" / "Bank A" / "Warm Pad.qxt2").string();
    ASSERT_TRUE(source->saveGlobalPreset(file.c_str()));
    EXPECT_EQ(source->currentPresetName, "Warm Pad");

    // Word 0 holds the file length in words, word 1 the preset version set in setup, and word 4
    // the compressed magic. The size check above 7 keeps these indexes inside the vector.
    const std::vector<uint32_t> words = fileWords(file);
    ASSERT_GT(words.size(), 7u);
    EXPECT_EQ(words[0], words.size());
    EXPECT_EQ(words[1], 24u);
    EXPECT_EQ(words[4], kQxMagicCompressed);
    // a preset carries no settings block: the engine's patterns, not the user's settings
    auto body = std::make_unique<T2StateBody>();
    // The whole file, header included, goes to the state parser, and its settings block must be
    // absent.
    ASSERT_EQ(t2ParseStateBytes(words.data(), words.size() * 4, *body), T2StateResult::ok);
    EXPECT_FALSE(body->settings.present);

    // The rescan makes Bank A known before the load, so currentBank and the program can be
    // resolved. The file is the only preset in Bank A, hence program 0.
    client->bankManager->scanFolder((content / "Presets").string().c_str(), true);
    client->ccRecallLock = 0; // so that the controller map is taken as well
    ASSERT_TRUE(client->load(file.c_str(), true));
    EXPECT_EQ(client->currentPresetName, "Warm Pad");
    EXPECT_EQ(client->currentPresetPath, file);
    EXPECT_EQ(client->currentBank, client->bankManager->getBankIndex("Bank A"));
    EXPECT_EQ(client->getProgram(), 0);
    // Comparing the saved words of both objects shows that everything the preset carries arrived.
    EXPECT_EQ(savedState(*client, false, true), savedState(*source, false, true));
    EXPECT_TRUE(alerts.requests().empty());
}

// A refused load the user asked for said nothing for a missing, empty or too old file, and the
// branch that made them speak replaced the loader's own words (format, newer version, product).
TEST_F(PresetFiles, NewerOrForeignFilesAreRefusedWithAMessage) {
    // A plain state keeps its body uncompressed, so single words such as the one at index 8 can be
    // overwritten directly.
    auto source = makeClient();
    const std::string file = path("refused.qxt2");
    // a plain state, so that its body's words can be changed in place
    const std::vector<uint32_t> words = savedState(*source, false, false);
    // Words 4 and 8 are checked first, so the table below overwrites the fields it means to.
    ASSERT_EQ(words[4], kQxMagicPlain);
    ASSERT_EQ(words[8], uint32_t(kT2StateProductId));
    // A snapshot taken before any refused load; at the end it must still match, so no refusal
    // changed the client.
    const std::vector<uint32_t> before = hostState(*client);

    // A case either overwrites one word or, with index equal to words.size(), writes a file of
    // value bytes of 'x'. For example, value 15 gives a 15-byte file, shorter than the 20-byte
    // header, and value 0 gives an empty file.
    const struct {
        size_t index; // the word changed, or words.size() for a file of `bytes` bytes
        uint32_t value;
        std::string shown;
    } cases[] = {
        {1, 25, "preset was written with a newer version of Tessaly2"},
        {4, kQxMagicUnset, "\t This is no valid Tessaly2 format!"},
        {8, 554535, "Wrong Preset Format!"},
        {6, 16,
         "The preset \"refused\" cannot be loaded: made by a version too old to read (body version 16, "
         "the oldest read is 17)"},
        {words.size(), 0,
         "The preset \"refused\" cannot be loaded: too short: 0 bytes, where the header alone takes 20"},
        {words.size(), 15,
         "The preset \"refused\" cannot be loaded: too short: 15 bytes, where the header alone takes 20"},
    };
    // With false as its second argument, a load must show exactly one message in the loader's own
    // words. Loading the same file with true must add none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A fresh recorder per case, so the counts start from zero each round.
        qxsys::ScriptedAlerts local;
        if (c.index < words.size()) {
            std::vector<uint32_t> changed = words;
            changed[c.index] = c.value;
            writeWords(file, changed);
        } else {
            // The temporary stream writes its bytes and is closed at the end of the statement,
            // before the load reads the file.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(c.value, 'x');
        }
        EXPECT_FALSE(client->load(file.c_str(), false));
        const auto shown = local.requests();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, c.shown);
        // a silent load tells nothing
        EXPECT_FALSE(client->load(file.c_str(), true));
        EXPECT_EQ(local.requests().size(), 1u);
    }
    {
        qxsys::ScriptedAlerts local;
        // A missing file is told too, naming the path that could not be read.
        EXPECT_FALSE(client->load(path("missing.qxt2").c_str(), false));
        ASSERT_EQ(local.requests().size(), 1u);
        EXPECT_EQ(local.requests()[0].message,
                  "The preset \"missing\" cannot be loaded: cannot read '" + path("missing.qxt2") + "'");
    }
    EXPECT_EQ(hostState(*client), before);
}

// Stepping to a program whose file the bank lists but the loader refuses said nothing.
TEST_F(PresetFiles, AProgramStepsToThatCannotLoadIsTold) {
    // A separate bank. It is removed at the end and the folder rescanned, so later scans do not
    // list its presets.
    const fs::path bank = content / "Presets" / "Steps";
    fs::create_directories(bank);
    auto source = makeClient();
    ASSERT_TRUE(source->saveGlobalPreset((bank / "A Good.qxt2").string().c_str()));
    // the header of a preset, its body not a compressed state
    std::vector<uint32_t> words = fileWords((bank / "A Good.qxt2").string());
    // Keeps the first five header words and overwrites the rest with one repeated pattern. The
    // bank lists B Bad like any preset, but its body does not parse.
    for (size_t i = 5; i < words.size(); ++i) words[i] = 0x5a5a5a5a;
    writeWords((bank / "B Bad.qxt2").string(), words);
    client->bankManager->scanFolder((content / "Presets").string().c_str(), true);
    // Loads A Good; stepping one program on from it is expected to reach B Bad.
    ASSERT_TRUE(client->load((bank / "A Good.qxt2").string().c_str(), false));
    client->setProgram(client->getProgram() + 1);
    const auto shown = alerts.requests();
    ASSERT_EQ(shown.size(), 1u);
    // rfind at position 0 tests that the message begins with the prefix and leaves the loader's
    // reason after it free. The failed step must leave A Good as the current preset.
    EXPECT_EQ(shown[0].message.rfind("The preset \"B Bad\" cannot be loaded: ", 0), 0u) << shown[0].message;
    EXPECT_EQ(client->currentPresetName, "A Good");
    fs::remove_all(bank);
    client->bankManager->scanFolder((content / "Presets").string().c_str(), true);
}

// The folder is not yet scanned as a bank. After saving, currentBank must name it and must not be
// negative, which shows the client rescanned.
TEST_F(PresetFiles, SavingOutsideTheBanksRescansAndAFailedWriteIsReported) {
    const std::string file = (content / "Presets" / "Fresh Bank" / "One.qxt2").string();
    fs::create_directories(content / "Presets" / "Fresh Bank");
    ASSERT_TRUE(client->saveGlobalPreset(file.c_str()));
    EXPECT_EQ(client->currentBank, client->bankManager->getBankIndex("Fresh Bank"));
    EXPECT_GE(client->currentBank, 0);

    // the writer's reason follows the path, which is not told twice
    const fs::path missing = content / "no such folder";
    // A save into a folder that does not exist fails with exactly one message: the path first,
    // then the writer's reason naming the folder.
    EXPECT_FALSE(client->saveGlobalPreset((missing / "x.qxt2").string().c_str()));
    const auto shown = alerts.requests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "saving preset to '" + (missing / "x.qxt2").string() +
                                    "' failed: its folder '" + missing.string() + "' does not exist");
}

// Bass.v2 has a dot but not the preset extension, so .qxt2 is appended rather than replacing .v2,
// and the preset name keeps the .v2 part. A null path opens the dialog.
TEST_F(PresetFiles, SaveDialogRemembersItsFolderAndRepairsOnlyTheLastExtension) {
    ScriptedFileSelector selector;
    const std::string folder = content.string() + "/Presets/Bank A/";
    selector.choose(folder + "Bass.v2");
    ASSERT_TRUE(client->saveGlobalPreset(nullptr));
    EXPECT_TRUE(fs::exists(folder + "Bass.v2.qxt2"));
    EXPECT_EQ(client->currentPresetName, "Bass.v2");

    selector.cancel();
    EXPECT_FALSE(client->saveGlobalPreset(nullptr));
    const auto requests = selector.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request shows what the save dialog offers: style, title, and a single extension
    // with its description.
    EXPECT_EQ(requests[0].style, CNewFileSelector::kSelectSaveFile);
    EXPECT_EQ(requests[0].title, "Save File");
    ASSERT_EQ(requests[0].extensions.size(), 1u);
    EXPECT_EQ(requests[0].extensions[0].getExtension(), "qxt2");
    EXPECT_EQ(requests[0].extensions[0].getDescription(), "Tessaly2 Preset");
    // The second save dialog opens in the folder the first one chose, even though it was
    // cancelled.
    EXPECT_EQ(requests[1].initialDirectory, folder); // remembered under "presetsavepath"

    // an open dialog that is cancelled loads nothing and is no failure
    selector.cancel();
    // Returns true: a cancelled open dialog counts as no failure.
    EXPECT_TRUE(client->load(nullptr, false));
}

// Saves one zone of lane 8 through a dialog and loads it into the selected zone. The test works on
// the shared client and resets its zones and selection at the end.
TEST_F(PresetFiles, SingleEffectPresetsCarryOneZone) {
    ScriptedFileSelector selector;
    T2GuiHelper& gui = client->getClientEditor()->guiHelper;
    const int lane = 8;
    T2ZoneContainer& k = client->engine.patterns[client->engine.playingPattern()][lane];
    // Two zones, the first given marked values in params 0 and 7 and in attribute 0, so a loaded
    // copy can be told from defaults.
    k.zones[0] = T2ZoneData(0, 3, 1);
    k.zones[1] = T2ZoneData(4, 7, 2);
    k.zones[0].params[0].value = 0.625f;
    k.zones[0].params[7].value = 0.375f;
    k.zones[0].attributes[0] = 2;
    // The selection picks zone 0 of the playing pattern's lane; save writes the selected zone.
    ASSERT_TRUE(gui.setSelection({client->engine.playingPattern(), lane, &k.zones[0], 0}));

    const std::string file = path("Filter One.qxts");
    selector.choose(path("Filter One"));
    // The chosen name has no extension; the file appears as Filter One.qxts and save returns the
    // bare name.
    EXPECT_EQ(client->save(lane), "Filter One");
    const std::vector<uint32_t> words = fileWords(file);
    // 6 header words, one more word, then 8 runs of 46 words: 6 + 1 + 368 = 375.
    ASSERT_EQ(words.size(), 6u + 1 + 8 * 46);
    EXPECT_EQ(words[0], words.size());
    EXPECT_EQ(words[1], 24u);
    EXPECT_EQ(words[4], kQxMagicPlain);
    EXPECT_EQ(words[5], 1001u);
    {
        T2ZoneData probe;
        bool has = false;
        EXPECT_TRUE(t2ParseSingleEffectPresetBytes(words.data(), words.size() * 4, probe, has));
        EXPECT_TRUE(has);
    }
    // The save dialog opened in the Effect Presets folder named after the lane's effect.
    EXPECT_EQ(selector.requests()[0].initialDirectory,
              content.string() + "/Effect Presets/" + client->engine.getFXName(lane) + "/");

    // into the second zone, in link mode also into the others, first n lanes only
    client->linkMode = 1.0f;
    k.zones[1].params[7].value = 0.0f;
    ASSERT_TRUE(gui.setSelection({client->engine.playingPattern(), lane, &k.zones[1], 0}));
    k.zones[0].params[0].value = 0.0f;
    EXPECT_EQ(client->load(lane, file.c_str()), "Filter One");
    EXPECT_FLOAT_EQ(k.zones[1].params[0].value, 0.625f);
    EXPECT_FLOAT_EQ(k.zones[1].params[7].value, 0.375f);
    EXPECT_EQ(k.zones[1].attributes[0], 2);
    EXPECT_FLOAT_EQ(k.zones[0].params[0].value, 0.625f);

    // without a selected zone the file holds the lane's default zone, which the panel shows then
    gui.selectedZone = nullptr;
    client->linkMode = 0.0f;
    k.getDefaultZone()->params[0].value = 0.25f;
    selector.choose(path("Default"));
    EXPECT_EQ(client->save(lane), "Default");
    EXPECT_EQ(fileWords(path("Default.qxts")).size(), words.size());
    // Link mode is off now, so loading Default changes zone 1 only, and zone 0 keeps 0.625.
    ASSERT_TRUE(gui.setSelection({client->engine.playingPattern(), lane, &k.zones[1], 0}));
    EXPECT_EQ(client->load(lane, path("Default.qxts").c_str()), "Default");
    EXPECT_FLOAT_EQ(k.zones[1].params[0].value, 0.25f);
    EXPECT_FLOAT_EQ(k.zones[0].params[0].value, 0.625f);
    // a file that ends after its version word loads and changes nothing
    std::vector<uint32_t> empty(words.begin(), words.begin() + 6);
    empty[0] = 6;
    writeWords(path("Empty.qxts"), empty);
    EXPECT_EQ(client->load(lane, path("Empty.qxts").c_str()), "Empty");
    EXPECT_FLOAT_EQ(k.zones[1].params[0].value, 0.25f);
    client->linkMode = 1.0f;

    // another valid magic, an unknown one or a newer version (which loaded unnoticed): nothing
    // applied, and the reason told in the words of the whole-state load
    const struct {
        size_t index;
        uint32_t value;
        std::string shown;
    } refused[] = {
        {4, kQxMagicPlainWithDescription,
         "The effect preset \"Other\" cannot be loaded: a compressed or described state, not an effect "
         "preset"},
        {4, 1, "\t This is no valid Tessaly2 format!"},
        {1, 25, "preset was written with a newer version of Tessaly2"},
    };
    // Writes the whole lane to a chunk, so a change in any zone shows up as a difference.
    const auto laneWords = [&k] {
        QxDynamicWriteChunk chunk;
        k.write(chunk);
        return std::vector<uint32_t>(chunk.data(), chunk.data() + chunk.wordCount());
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.shown);
        std::vector<uint32_t> other = words;
        other[r.index] = r.value;
        writeWords(path("Other.qxts"), other);
        const std::vector<uint32_t> before = laneWords();
        qxsys::ScriptedAlerts local;
        EXPECT_EQ(client->load(lane, path("Other.qxts").c_str()), "Load Preset");
        ASSERT_EQ(local.requests().size(), 1u);
        EXPECT_EQ(local.requests()[0].message, r.shown);
        EXPECT_EQ(laneWords(), before);
    }

    // truncated zone records are refused whole
    for (size_t n = 7; n < words.size(); n += 7) {
        std::vector<uint32_t> cut(words.begin(), words.begin() + static_cast<long>(n));
        cut[0] = static_cast<uint32_t>(n);
        writeWords(path("Cut.qxts"), cut);
        k.zones[1].params[0].value = 0.5f;
        EXPECT_EQ(client->load(lane, path("Cut.qxts").c_str()), "Load Preset") << n;
        EXPECT_FLOAT_EQ(k.zones[1].params[0].value, 0.5f);
    }
    // A cancelled dialog returns "Load Preset". The selection and both zones are then reset for
    // the tests that follow.
    selector.cancel();
    EXPECT_EQ(client->load(lane, nullptr), "Load Preset");
    gui.setSelection({client->engine.playingPattern(), 0, nullptr, 0});
    k.zones[0] = T2ZoneData();
    k.zones[1] = T2ZoneData();
}

// Three entries in lists 7 and 1 are exported, and the file is compared word for word.
TEST_F(PresetFiles, ControllerMapFilesRoundTripAndRefuseWhatTheyCannotTake) {
    for (auto& list : client->midiRemotes) list.clear();
    client->midiRemotes[7].push_back({-1, -1, -1, 98, -1});
    client->midiRemotes[7].push_back({2, 4, 1, 2, 3});
    client->midiRemotes[1].push_back({-1, 6, -1, 1, -1});
    const std::string file = path("map.qxm");
    ASSERT_TRUE(client->exportMidiCCMap(file.c_str()));
    const std::vector<uint32_t> words = fileWords(file);
    // After the five header words come 101 and 0, then each entry as its list index followed by
    // its five fields, then -2. List 1 comes before list 7 even though it was filled later, and
    // the two entries of list 7 keep their order. That makes 5 + 2 + 3 × 6 + 1 = 26 words,
    // matching word 0.
    const std::vector<uint32_t> expected = {26,
                                            24,
                                            0x42F00000,
                                            0x472C4400,
                                            kQxMagicPlain,
                                            101,
                                            0,
                                            1,
                                            static_cast<uint32_t>(-1),
                                            6,
                                            static_cast<uint32_t>(-1),
                                            1,
                                            static_cast<uint32_t>(-1),
                                            7,
                                            static_cast<uint32_t>(-1),
                                            static_cast<uint32_t>(-1),
                                            static_cast<uint32_t>(-1),
                                            98,
                                            static_cast<uint32_t>(-1),
                                            7,
                                            2,
                                            4,
                                            1,
                                            2,
                                            3,
                                            static_cast<uint32_t>(-2)};
    EXPECT_EQ(words, expected);

    // Import replaces the whole map: the entry put in list 50 beforehand is gone.
    for (auto& list : client->midiRemotes) list.clear();
    client->midiRemotes[50].push_back({-1, -1, -1, 5, -1});
    ASSERT_TRUE(client->importMidiCCMap(file.c_str()));
    EXPECT_TRUE(client->midiRemotes[50].empty());
    ASSERT_EQ(client->midiRemotes[7].size(), 2u);
    EXPECT_EQ(client->midiRemotes[7][1], (T2RemoteConnection{2, 4, 1, 2, 3}));

    struct Case {
        const char* what;
        size_t index;
        uint32_t value;
        const char* message; // null: refused silently
    };
    // Each case overwrites one word. Word 7 is the first entry's list index, word 5 the 101 after
    // the header, and the last word the -2 end mark. Only the version and magic cases show a
    // message.
    const Case cases[] = {
        {"newer preset version", 1, 25, "midi map was written with a newer version of Tessaly2"},
        {"unknown magic", 4, 7, "\t This is no valid Tessaly2 format!"},
        {"controller above 127", 7, 128, nullptr},
        {"record version 102", 5, 102, nullptr},
        {"no end mark", words.size() - 1, 9, nullptr},
    };
    for (const Case& c : cases) {
        qxsys::ScriptedAlerts local;
        std::vector<uint32_t> bad = words;
        bad[c.index] = c.value;
        writeWords(file, bad);
        // A refused import keeps the previous map: list 7 still holds both entries.
        EXPECT_FALSE(client->importMidiCCMap(file.c_str())) << c.what;
        EXPECT_EQ(client->midiRemotes[7].size(), 2u) << c.what;
        const auto shown = local.requests();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.what;
            EXPECT_EQ(shown[0].message, c.message);
        } else {
            EXPECT_TRUE(shown.empty()) << c.what;
        }
    }

    // an empty map is three words; a failed write is reported
    for (auto& list : client->midiRemotes) list.clear();
    ASSERT_TRUE(client->exportMidiCCMap(file.c_str()));
    const std::vector<uint32_t> empty = fileWords(file);
    EXPECT_EQ(std::vector<uint32_t>(empty.begin() + 5, empty.end()),
              (std::vector<uint32_t>{101, 0, static_cast<uint32_t>(-2)}));
    // The first message in this test, so the shared recorder holds only it: the path, then the
    // missing folder.
    EXPECT_FALSE(client->exportMidiCCMap(path("no/such/dir/map.qxm").c_str()));
    ASSERT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, "saving midi map to '" + path("no/such/dir/map.qxm") +
                                                "' failed: its folder '" + path("no/such/dir") +
                                                "' does not exist");
}

// ---- the dialogs themselves ----

TEST_F(PresetFiles, ChooserStartsWhereItShouldAndRemembersChosenFolders) {
    // load and dir fill a caller's string. Their key names where the chosen folder is remembered
    // for the next dialog.
    ScriptedFileSelector selector;
    QxFileChooser chooser(client, "Some type", "qxt2");

    std::string file = content.string();
    selector.choose("/a/b/c.qxt2");
    // With no preference key, the dialog opens at the string's current value plus a slash, and the
    // string receives the chosen path.
    ASSERT_TRUE(chooser.load(file, kQxNoPreferenceKey));
    EXPECT_EQ(file, "/a/b/c.qxt2");

    selector.choose("/x/y/z.qxt2");
    // The first use of the key has nothing stored, so the dialog opens at "". Choosing /x/y/z.qxt2
    // stores /x/y/ for the next dialog. A cancel returns false and empties the string.
    ASSERT_TRUE(chooser.load(file, "chooser test key"));
    selector.cancel();
    EXPECT_FALSE(chooser.load(file, "chooser test key"));
    EXPECT_EQ(file, "");

    std::string folder = "unchanged";
    selector.choose("/f/g/");
    // dir drops the chosen folder's trailing slash but remembers it with the slash. A cancel
    // leaves the string as it was.
    ASSERT_TRUE(chooser.dir(folder, "chooser dir key", "Pick"));
    EXPECT_EQ(folder, "/f/g");
    selector.cancel();
    EXPECT_FALSE(chooser.dir(folder, "chooser dir key", "Pick"));
    EXPECT_EQ(folder, "/f/g");

    const auto r = selector.requests();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].initialDirectory, content.string() + "/");
    EXPECT_EQ(r[0].title, "Choose a file to load");
    EXPECT_EQ(r[1].initialDirectory, ""); // nothing stored under the key yet
    EXPECT_EQ(r[2].initialDirectory, "/x/y/");
    EXPECT_EQ(r[3].style, CNewFileSelector::kSelectDirectory);
    EXPECT_EQ(r[4].initialDirectory, "/f/g/");

    // The extension is added unless the last part already ends in it, in any case of letters. A
    // dot in a folder name does not count.
    EXPECT_EQ(QxFileChooser::repairExtension("/p/Bass.v2", "qxt2"), "/p/Bass.v2.qxt2");
    EXPECT_EQ(QxFileChooser::repairExtension("/p/Bass.QXT2", "qxt2"), "/p/Bass.QXT2");
    EXPECT_EQ(QxFileChooser::repairExtension("/p.d/Bass", "qxt2"), "/p.d/Bass.qxt2");
}

// The buffer forms fill a char array of kQxDialogPathSize. A chosen path of 301 characters is
// refused, and the buffer keeps its previous path whole. The second argument picks the offered
// types: five for "wav", one for "qxt2".
TEST_F(PresetFiles, BufferFormsOfferTheirTypesAndNeverCutAPath) {
    ScriptedFileSelector selector;
    QxFileChooser chooser(client);
    char buffer[kQxDialogPathSize] = "/start";
    selector.choose("/s/take.wav");
    ASSERT_TRUE(chooser.load(buffer, "wav"));
    EXPECT_STREQ(buffer, "/s/take.wav");
    selector.choose("/s/p.qxt2");
    ASSERT_TRUE(chooser.load(buffer, "qxt2"));
    selector.choose("/" + std::string(300, 'x'));
    EXPECT_FALSE(chooser.load(buffer, "qxt2"));
    EXPECT_STREQ(buffer, "/s/p.qxt2");
    char folder[kQxDialogPathSize] = "";
    selector.choose("/dir");
    // With a null title, the directory dialog is titled "Select Directory".
    ASSERT_TRUE(chooser.dir(folder, nullptr));
    EXPECT_STREQ(folder, "/dir");

    const auto r = selector.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].extensions.size(), 5u);
    EXPECT_EQ(r[0].initialDirectory, "/start");
    EXPECT_EQ(r[1].extensions.size(), 1u);
    EXPECT_EQ(r[1].extensions[0].getDescription(), "Preset file");
    EXPECT_EQ(r[3].title, "Select Directory");
}

// A small object that saves itself, for the dialog forms of the chunk routines.
struct TwoInts : QxChunkableClass {
    int a = 0, b = 0;
    std::string name;
    // Returns 0 when the chunk ran out, so a file too short for both ints counts as a failed load.
    int read(QxChunk& chunk, bool) override {
        a = chunk.getInt();
        b = chunk.getInt();
        return chunk.hasOverrun() ? 0 : 1;
    }
    void write(QxChunk& chunk) override {
        chunk.addInt(a);
        chunk.addInt(b);
    }
    // The test expects the chosen file's name without its extension here.
    void setPresetName(const char* n) override { name = n; }
};

// Two ints and the header make a file of seven words. The load dialog, found as the second
// request, opens at the content folder where the save went, and a cancelled load returns false.
TEST_F(PresetFiles, ChunkRoutinesSaveAndLoadThroughTheirDialogs) {
    ScriptedFileSelector selector;
    TwoInts out;
    out.a = 3;
    out.b = 4;
    selector.choose(path("pair"));
    ASSERT_TRUE(saveClass(&out, client, "Pair", "qxp", "pair key"));
    EXPECT_EQ(fileWords(path("pair.qxp")).size(), 7u);
    TwoInts in;
    selector.choose(path("pair.qxp"));
    ASSERT_TRUE(loadClass(&in, client, "Pair", "qxp", "pair key"));
    EXPECT_EQ(in.a, 3);
    EXPECT_EQ(in.b, 4);
    EXPECT_EQ(in.name, "pair");
    selector.cancel();
    EXPECT_FALSE(loadClass(&in, client, "Pair", "qxp", "pair key"));
    EXPECT_EQ(selector.requests()[1].initialDirectory, content.string() + "/");
}

} // namespace
