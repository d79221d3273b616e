// The editor's shared state: selection, listener broadcast, the GUI part of the state chunk and the
// editor object's small services, all without a window.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "QxChunk.h"
#include "QxRegistry.h"
#include "QxUniClientEditor.h"
#include "T2Colors.h"

namespace {

// Logs the kind of each broadcast from the manager it is attached to, so a test can check how many
// notifications a change produced and of what kind.
struct CountingListener : QxInfoListener {
    explicit CountingListener(QxInformManager* m) : QxInfoListener(m) {}
    void onInformation(int kind, void*) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

// Builds an editor without a host object over the fixture's engine; helper is that editor's
// guiHelper, which the first test shows the engine links to.
struct EditorStateFixture : EngineFixture {
    std::unique_ptr<QxUniClientEditor> editor;
    T2GuiHelper* helper = nullptr;
    void SetUp() override {
        EngineFixture::SetUp();
        editor = std::make_unique<QxUniClientEditor>(nullptr, engine.get());
        helper = &editor->guiHelper;
    }
};

// A memory chunk of `words` words, ready for writing.
void makeWritable(QxChunk& chunk, uint32_t words) {
    chunk.adoptBuffer(QxChunk::allocateWords(words), words);
    chunk.setCounting(false);
}

// Receives the arguments of the last launch intercepted by recordLaunch, which returns true like a
// successful launch, so openHelp can be checked without starting a process.
std::vector<std::string> s_lastLaunch;
bool recordLaunch(const std::vector<std::string>& arguments) {
    s_lastLaunch = arguments;
    return true;
}

} // namespace

// Building the editor links the engine, the helper and the editor to each other; destroying it
// sets engine->guiHelper back to null, so the engine keeps no pointer to a freed helper.
TEST_F(EditorStateFixture, EditorLinksItsSharedStateIntoTheEngine) {
    EXPECT_EQ(engine->guiHelper, helper);
    EXPECT_EQ(helper->engine, engine.get());
    EXPECT_EQ(helper->editor, editor.get());
    EXPECT_FALSE(editor->isTimerRunning());
    editor->update(); // no frame: nothing to refresh
    EXPECT_FALSE(editor->isRefreshRequested());
    editor->grabAllKeys(true);
    EXPECT_TRUE(editor->isGrabbingAllKeys());
    editor.reset();
    EXPECT_EQ(engine->guiHelper, nullptr);
}

// setEffectColor raises colorsChanged only for a colour that differs from the lane's default:
// palette entry 3 on lane 2 leaves it false, entry 9 sets it.
TEST_F(EditorStateFixture, LaneColoursComeFromThePaletteDefaults) {
    EXPECT_EQ(helper->getEffectColor(0), s_T2AllColors[32]);
    EXPECT_EQ(helper->getEffectColor(13), s_T2AllColors[27]);
    EXPECT_EQ(T2GuiHelper::getEffectColorAll(45), (CColor{135, 23, 69, 255}));
    EXPECT_EQ(s_T2AllColors[44], (CColor{0x76, 0x6b, 0x5e, 255}));
    EXPECT_FALSE(helper->colorsChanged);
    helper->setEffectColor(2, s_T2AllColors[3]); // lane 2's default
    EXPECT_FALSE(helper->colorsChanged);
    helper->setEffectColor(2, s_T2AllColors[9]);
    EXPECT_TRUE(helper->colorsChanged);
}

// Setting the selection that is already current returns true but broadcasts nothing; each real
// change broadcasts kind 0.
TEST_F(EditorStateFixture, SetSelectionTellsListenersOnlyOfChanges) {
    CountingListener listener(helper);
    T2ZoneData& z = addZone(4, 1, 2);
    T2SelectDefinition s;
    helper->getSelection(s);
    EXPECT_TRUE(helper->setSelection(s));
    EXPECT_TRUE(listener.kinds.empty());

    s.lane = 4;
    s.zone = &z;
    s.parameter = 6;
    EXPECT_TRUE(helper->setSelection(s));
    EXPECT_EQ(listener.kinds, (std::vector<int>{0}));
    EXPECT_EQ(helper->selectedParamData, &z.params[6]);
    EXPECT_EQ(helper->lastZone[4], &z);
    EXPECT_EQ(helper->getSelectedZoneOrDefault(), &z);

    // Selecting pattern 2 also makes it current, and its step rate index of 3 gives a step length
    // of 4 steps per beat.
    engine->stepRate[2] = 3.0f;
    s.pattern = 2;
    EXPECT_TRUE(helper->setSelection(s));
    EXPECT_EQ(engine->currentPattern.load(), 2);
    EXPECT_EQ(info.stepLength, 4.0);
    EXPECT_EQ(listener.kinds.size(), 2u);

    // Parameter 8 and lane 14 are out of range, so setSelection returns false and broadcasts
    // nothing.
    s.parameter = 8;
    EXPECT_FALSE(helper->setSelection(s));
    s.parameter = 0;
    s.lane = 14;
    EXPECT_FALSE(helper->setSelection(s));
    EXPECT_EQ(listener.kinds.size(), 2u);

    // With no zone chosen, slot 31 of the lane stands as the default zone and no parameter data is
    // selected.
    s.lane = 0;
    s.zone = nullptr;
    EXPECT_TRUE(helper->setSelection(s));
    EXPECT_EQ(helper->getSelectedZoneOrDefault(), &engine->patterns[2][0].zones[31]);
    EXPECT_EQ(helper->selectedParamData, nullptr);
}

TEST_F(EditorStateFixture, GuiChunkRoundTripsAndRefusesATruncatedOne) {
    T2ZoneData& z = addZone(5, 3, 4);
    addZone(2, 0, 0);
    T2SelectDefinition s{0, 5, &z, 3};
    helper->setSelection(s);
    helper->selectedParam[9] = 2;

    QxChunk chunk;
    makeWritable(chunk, 64);
    helper->write(chunk);
    // 29 words = 14 lanes × (selected parameter + zone slot) + the current lane, the layout the
    // next test writes by hand.
    EXPECT_EQ(chunk.getCursor(), 29u);

    auto other = std::make_unique<QxUniClientEditor>(nullptr, engine.get());
    CountingListener listener(&other->guiHelper);
    chunk.setCursor(0);
    // A second editor over the same engine reads back the lane, zone, parameter and per-lane
    // memory, and broadcasts exactly once.
    EXPECT_TRUE(other->guiHelper.read(chunk, false, false));
    EXPECT_EQ(other->guiHelper.currentLane, 5);
    EXPECT_EQ(other->guiHelper.selectedZone, &z);
    EXPECT_EQ(other->guiHelper.selectedParamData, &z.params[3]);
    EXPECT_EQ(other->guiHelper.selectedParam[9], 2);
    EXPECT_EQ(other->guiHelper.lastZone[2], nullptr); // never selected there
    EXPECT_EQ(listener.kinds, (std::vector<int>{0}));

    // 28 words only: refused, nothing changed, nobody told
    QxChunk shortChunk;
    // One word short of the 29 needed: read fails before applying anything.
    makeWritable(shortChunk, 28);
    for (int i = 0; i < 28; ++i) shortChunk.addInt(1);
    shortChunk.setCursor(0);
    EXPECT_FALSE(other->guiHelper.read(shortChunk, false, false));
    EXPECT_EQ(other->guiHelper.currentLane, 5);
    EXPECT_EQ(listener.kinds.size(), 1u);
}

// Each value is checked against its array: lane 77 falls back to 0, parameter 99 to 0, slot 40 to
// no zone, and the negative entries of the other lanes are handled the same way.
TEST_F(EditorStateFixture, GuiChunkWithWildIndicesStaysInsideTheArrays) {
    QxChunk chunk;
    makeWritable(chunk, 29);
    for (int i = 0; i < 14; ++i) {
        chunk.addInt(i == 2 ? 99 : -5); // selected parameters out of range
        chunk.addInt(i == 2 ? 40 : -1); // a slot beyond the lane
    }
    chunk.addInt(77); // lane out of range
    chunk.setCursor(0);
    EXPECT_TRUE(helper->read(chunk, false, false));
    EXPECT_EQ(helper->currentLane, 0);
    EXPECT_EQ(helper->selectedParam[2], 0);
    EXPECT_EQ(helper->lastZone[2], nullptr);
    // no used zone in lane 0: the default slot is selected and remembered
    EXPECT_EQ(helper->selectedZone, &engine->patterns[0][0].zones[31]);
    EXPECT_EQ(helper->selectedParamData, &engine->patterns[0][0].zones[31].params[0]);
}

// The ID is the lane's first index in the host table plus parameter plus 1: lane 0 gives 4+0+1 =
// 5. Lane 2's Dry/Wet lane 7 lands right after its six parameters (22+6+1), Delay keeps 98+7+1,
// and Level's lane 7 gives 116+5+1 = 122.
TEST_F(EditorStateFixture, AutomationIdsFollowTheHostTable) {
    EXPECT_EQ(helper->getAutomationID(0, 0), 5);
    EXPECT_EQ(helper->getAutomationID(2, 7), 22 + 6 + 1);  // Grain has six parameters
    EXPECT_EQ(helper->getAutomationID(11, 7), 98 + 7 + 1); // Delay's own Wet
    EXPECT_EQ(helper->getAutomationID(13, 7), 122);
}

// The help command is built as separate arguments, adding Manual/ once whether or not the path
// ends in a slash, so shell characters stay literal; an empty path or one starting with '-' yields
// no command.
TEST(EditorObject, HelpOpensTheManualFolderWithoutAShell) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(QxUniClientEditor::helpArguments("/opt/q"), (Args{"xdg-open", "/opt/q/Manual/"}));
    EXPECT_EQ(QxUniClientEditor::helpArguments("/opt/q/"), (Args{"xdg-open", "/opt/q/Manual/"}));
    // quotes and spaces are only characters of the one argument
    EXPECT_EQ(QxUniClientEditor::helpArguments("/it's $(x)"), (Args{"xdg-open", "/it's $(x)/Manual/"}));
    // a path the opener would read as an option opens nothing
    EXPECT_EQ(QxUniClientEditor::helpArguments("-x"), Args{});
    EXPECT_EQ(QxUniClientEditor::helpArguments(""), Args{});
    // The launcher and the registry's installpath are swapped for this test and put back at its
    // end.
    auto* saved = QxUniClientEditor::s_launch;
    QxUniClientEditor::s_launch = recordLaunch;
    s_lastLaunch.clear();
    QxUniClientEditor editor(nullptr, nullptr);
    QxRegistry registry("Tessaly2");
    char before[QxRegistry::kTextSize] = {};
    const bool hadPath = registry.getkeyvalue("installpath", before);
    registry.setkeyvalue("installpath", "/opt/it's");
    // openHelp takes the install path from the registry and hands the helpArguments result to
    // s_launch.
    editor.openHelp();
    EXPECT_EQ(s_lastLaunch, (Args{"xdg-open", "/opt/it's/Manual/"}));
    if (hadPath) registry.setkeyvalue("installpath", before);
    QxUniClientEditor::s_launch = saved;
}
