// The editor object with its window: opening and closing, the play cursor, program stepping by
// arrow keys, the MIDI-learn menu, skins by id, the GUI tick, and the menu look of the editor.
#include "EditorTestSupport.h"
#include "QxBitmapFactory.h"
#include "QxDisplay.h"
#include "QxImage.h"
#include "QxMSGBOX.h"
#include "QxUniClient.h"
#include "QxViewContainer.h"
#include "SysAlerts.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2KitColors.h"
#include "T2MenuLook.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

using editortest::near;
using VSTGUI::CPoint;

namespace {

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        T2EditorGui::install();
        home = new PluginTestHome;
        host = new RecordingHost;
        shared = makePlugin().release();
    }
    static void TearDownTestSuite() {
        delete shared;
        delete host;
        delete home;
    }
    void SetUp() override {
        editor = client->getClientEditor();
        ASSERT_NE(editor, nullptr);
        gui = dynamic_cast<T2EditorGui*>(editor->getWindow());
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(editor->open(nullptr));
        frame = gui->getQxFrame();
        ASSERT_NE(frame, nullptr);
        frame->clockSource = [] { return guitest::fakeClock(); };
    }
    void TearDown() override {
        editor->close();
        client->engine.currentStep = -1;
    }
    static VstKeyCode key(unsigned char virt) {
        VstKeyCode k{};
        k.virt = virt;
        return k;
    }

    static inline PluginTestHome* home = nullptr;
    static inline RecordingHost* host = nullptr;
    static inline QxUniClient* shared = nullptr;
    QxUniClient* const client = shared;
    QxUniClientEditor* editor = nullptr;
    T2EditorGui* gui = nullptr;
    QxFrame* frame = nullptr;
};

} // namespace

TEST_F(WindowTest, OpensOnceAndCloseDeletesTheViewsButKeepsTheEditorState) {
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(frame->getViewSize(), VSTGUI::CRect(0, 0, 2048, 1440));
    EXPECT_EQ(T2EditorGui::of(frame), gui);
    EXPECT_EQ(client->getClientEditor()->guiHelper.frame, frame);
    EXPECT_EQ(QxBitmapFactory::references, 1);
    EXPECT_EQ(frame->bitmaps, QxBitmapFactory::bitmaps);
    // the views work in base coordinates, the window shows them at the editor's zoom
    auto* zoomable = dynamic_cast<VSTGUI::QxAEffGUIEditor*>(frame->getEditor());
    ASSERT_NE(zoomable, nullptr);
    EXPECT_EQ(zoomable->resizeHelper.originalWidth, 2048);
    EXPECT_EQ(zoomable->resizeHelper.originalHeight, 1440);
    ERect* r = nullptr;
    ASSERT_TRUE(editor->getRect(&r));
    EXPECT_EQ(r->right, zoomable->resizeHelper.width);
    EXPECT_EQ(r->bottom, zoomable->resizeHelper.height);
    EXPECT_EQ(r->right * 1440, r->bottom * 2048);
    // the editor's own views
    ASSERT_NE(gui->midiLearnMenu, nullptr);
    EXPECT_EQ(gui->midiLearnMenu->getTag(), 1008);
    EXPECT_FALSE(gui->midiLearnMenu->isVisible());
    EXPECT_EQ(gui->midiLearnMenu->getNbEntries(), 2);
    EXPECT_EQ(gui->popupContainer->getViewSize(), VSTGUI::CRect(307, 930, 567, 994));
    EXPECT_FALSE(gui->popupContainer->isVisible());
    EXPECT_EQ(gui->playCursor->getTag(), 1002);
    EXPECT_EQ(frame->getView(frame->getNbViews() - 2), gui->dimOverlay)
        << "the overlay lies above everything but the message box";
    EXPECT_FALSE(gui->dimOverlay->isVisible());
    EXPECT_EQ(frame->getView(frame->getNbViews() - 1), static_cast<VSTGUI::CView*>(gui->noticeView));
    EXPECT_FALSE(gui->noticeView->isVisible());
    // a second open builds nothing
    EXPECT_TRUE(editor->open(nullptr));
    EXPECT_EQ(gui->getQxFrame(), frame);
    EXPECT_EQ(QxBitmapFactory::references, 1);
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_FALSE(editor->hasFrame());
    EXPECT_EQ(QxBitmapFactory::references, 0);
    EXPECT_EQ(client->getClientEditor()->guiHelper.frame, nullptr);
    EXPECT_FALSE(editor->onTimer() && editor->hasFrame()) << "the timer keeps ticking with nothing to do";
    EXPECT_TRUE(editor->open(nullptr));
    EXPECT_TRUE(editor->hasFrame());
}

TEST_F(WindowTest, ANoticeShowsInTheWindowUntilAClick) {
    // the default responder, which prints a notice and hands it to the open window
    const qxsys::AlertResponder previous = qxsys::setAlertResponder({});
    qxsys::displayNotice("Tessaly2", "saving preset to /a/b failed");
    qxsys::setAlertResponder(previous);
    EXPECT_FALSE(gui->noticeView->isVisible()) << "shown at the next idle, on the window's thread";
    editor->idle();
    ASSERT_TRUE(gui->noticeView->isVisible());
    EXPECT_EQ(gui->noticeView->message, "saving preset to /a/b failed");
    EXPECT_EQ(frame->getView(frame->getNbViews() - 1), static_cast<VSTGUI::CView*>(gui->noticeView));
    // A press elsewhere closed the notice and went on to what it pressed, so the click that closed
    // the browser closed a notice shown over it too: now any press is the notice's, and goes no
    // further, whatever panel is open.
    ASSERT_NE(gui->browserView, nullptr);
    gui->browserView->showModal(kQxModalCloseOutside, nullptr, 0, nullptr, false);
    EXPECT_EQ(frame->getView(frame->getNbViews() - 1), static_cast<VSTGUI::CView*>(gui->noticeView))
        << "a panel opened later lies below the notice";
    for (CPoint where : {CPoint(1450, 20), CPoint(1024, 720), CPoint(2040, 1430)}) {
        gui->showNotice("again");
        ASSERT_EQ(frame->modalView, gui->browserView);
        EXPECT_EQ(frame->onMouseDown(where, VSTGUI::kLButton, 0),
                  VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(frame->onMouseUp(where, VSTGUI::kLButton, 0), VSTGUI::kMouseEventHandled);
        EXPECT_FALSE(gui->noticeView->isVisible());
        EXPECT_EQ(frame->modalView, gui->browserView) << "the press closed the panel under the notice";
    }
    gui->browserView->looseFocus();
}

// The box wrapped at 70 bytes, inside two-byte characters, and cut its fourth line whatever it
// cut: a long path ate the reason after it. Lines are measured now, end on characters, and a path
// gives up its middle before anything after it is cut.
TEST(NoticeText, LinesFitByWidthEndOnCharactersAndPathsGiveWayToTheReason) {
    // one unit a character
    const auto width = [](const std::string& s) {
        double n = 0;
        for (const char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        return n;
    };
    const std::string ae = "\u00c4", tenAe = ae + ae + ae + ae + ae + ae + ae + ae + ae + ae;
    // a failed save to a path of twelve folders, the first of them `folder`
    const auto sessions = [](const std::string& folder) {
        std::string path = "/d/" + folder;
        for (int i = 0; i < 11; ++i) path += "/Session Folder Number " + std::to_string(100 + i).substr(1);
        return "saving preset to '" + path + "/Take.qxt2' failed: its folder '" + path + "' does not exist";
    };
    // the program-change news: presets refused, one line each
    const auto refused = [](const std::vector<std::string>& presets) {
        std::string news;
        for (size_t i = 0; i < presets.size(); ++i)
            news += (i ? "\n" : "") + ("Program change " + std::to_string(5 + i)) + ": the preset \"" +
                    presets[i] + "\" was refused: cannot read '/home/someone/Music/Tessaly2/MIDI Programs/" +
                    presets[i] + ".qxt2'";
        return news;
    };
    const struct {
        std::string message, shown;
        double available = 10;
    } exact[] = {
        {"short", "short"},
        {"  tabs\tand\nbreaks  run ", "tabs and\nbreaks run"},
        {tenAe + ae + ae, tenAe + "\n" + ae + ae},
        // nothing to shorten: the last line ends in an ellipsis
        {std::string(50, 'x'), std::string(10, 'x') + "\n" + std::string(10, 'x') + "\n" +
                                   std::string(10, 'x') + "\n" + std::string(9, 'x') + "\u2026"},
        // a quoted name keeps a third of what fits from its start and the rest from its end
        {"a \"" + std::string(15, 'x') + std::string(30, 'y') + "\" is bad",
         "a\n\"xxxxxxx\u2026y\nyyyyyyyyyy\nyy\" is bad"},
        // a quote inside a word, or one not closed, holds no name
        {"it's " + std::string(40, 'x') + " bad", "it's\n" + std::string(10, 'x') + "\n" +
                                                      std::string(10, 'x') + "\n" + std::string(9, 'x') +
                                                      "\u2026"},
        {"'" + std::string(40, 'x') + " bad", "'" + std::string(9, 'x') + "\n" + std::string(10, 'x') + "\n" +
                                                  std::string(10, 'x') + "\n" + std::string(9, 'x') +
                                                  "\u2026"},
        // A closing quote was taken for the opening of a name whenever another quote came later:
        // the words between two names lost their middle, and an apostrophe in a path cut it into
        // names that could not give way enough for the reason. A name opens at a quote that begins
        // a word and closes at the next same quote that ends one (before a space or a stop).
        {"'" + std::string(30, 'a') + "' failed: its folder, named below, '" + std::string(30, 'b') +
             "' is gone",
         "'aaaa\u2026aaaaaaaaa' failed:\nits folder, named below,\n'bbbb\u2026bbbbbbbbb' is gone", 24},
        {"saving '/d/it's_a_folder/it's_a_folder/it's_a_folder/it's_a_folder/it's_a_folder/Mine' failed: "
         "its folder is gone",
         "saving\n'/d/it's_a_fo\u2026folder/it'\ns_a_folder/Mine' failed:\nits folder is gone", 24},
        {"cannot write '" + std::string(90, 'c') + "': no space left",
         "cannot write\n'" + std::string(18, 'c') + "\u2026cccc\n" + std::string(24, 'c') + "\n" +
             std::string(8, 'c') + "': no space left",
         24},
        {"\"" + std::string(30, 'q') + "\" or \"" + std::string(30, 'r') + "\"; 'rock'n'roll' stays",
         "\"qqqqqqqq\u2026qqqqqqqqqqqqqq\nqq\" or\n\"rrrrrrrr\u2026rrrrrrrrrrrrrr\nrr\"; 'rock'n'roll' stays",
         24},
        // An apostrophe that ends a word in a folder's name closed the path there: what followed,
        // never shortened, pushed out "failed" and the reason. A quoted path runs to the last quote
        // that ends a word before the next quoted path.
        {sessions("Artists' Presets"),
         "saving preset to '/d/Artists' Pres\u2026ssion\nFolder Number 10/Take.qxt2' failed: its\nfolder "
         "'/d/Artists' Pres\u2026mber 09/Session\nFolder Number 10' does not exist",
         40},
        {sessions("Rock 'n' Roll"),
         "saving preset to '/d/Rock 'n' Roll\u2026ssion\nFolder Number 10/Take.qxt2' failed: its\nfolder "
         "'/d/Rock 'n' Roll\u2026mber 09/Session\nFolder Number 10' does not exist",
         40},
        {sessions("Guns N' Roses"),
         "saving preset to '/d/Guns N' Roses\u2026ssion\nFolder Number 10/Take.qxt2' failed: its\nfolder "
         "'/d/Guns N' Roses\u2026mber 09/Session\nFolder Number 10' does not exist",
         40},
        // A quoted path ran to the last apostrophe ending a word before the next quoted path, lines
        // later: the first refusal's path took in the start of the next line, and shortened, lost
        // "Program change 6: the preset". No name runs past the end of its line.
        {refused({"Bass", "Guns N' Roses", "Strings"}),
         "Program change 5: the preset \"Bass\" was refused: cannot read\n"
         "'/hom\u2026ss.qxt2' Program change 6: the preset \"Guns\u2026' Roses\"\n"
         "was refused: cannot read '/hom\u2026es.qxt2' Program change 7:\n"
         "the preset \"Strings\" was refused: cannot read '/hom\u2026gs.qxt2'",
         60},
    };
    for (const auto& c : exact)
        EXPECT_EQ(T2NoticeView::wrapped(c.message, width, c.available), c.shown) << c.message;

    // paths of every length, plain and quoted with spaces, before reasons that must stay whole
    const std::string reason = "does not exist";
    std::vector<std::pair<std::string, std::string>> cases; // message, what must be shown whole
    for (size_t depth = 0; depth < 12; ++depth) {
        // a path with spaces in it is quoted (the writer's reasons quote theirs)
        std::string spaced = "/home", plain = "/home";
        for (size_t i = 0; i < depth; ++i) {
            spaced += "/Live Set " + std::to_string(2020 + i) + ae + ae + ae;
            plain += "/LiveSet" + std::to_string(2020 + i) + ae + ae + ae;
        }
        // a failed save as it is told: the path, then the writer's reason, naming the folder
        cases.push_back({"saving preset to '" + spaced + "/Ambient Pad.qxt2' failed: its folder '" + spaced +
                             "' " + reason,
                         reason});
        cases.push_back(
            {"cannot write " + plain + "/x.qxt2 failed: its folder " + plain + " " + reason, reason});
    }
    // A name with no spaces filled the four lines and the loader's or writer's reason after it was
    // cut: quoted names lose their middle as paths do.
    std::string aes;
    for (int i = 0; i < 120; ++i) aes += ae;
    cases.push_back({"The preset \"" + std::string(245, 'P') + "\" cannot be loaded: too short: 15 bytes",
                     "too short: 15 bytes"});
    cases.push_back({"The effect preset \"" + aes + aes + "\" cannot be loaded: too short: 0 bytes",
                     "too short: 0 bytes"});
    cases.push_back({"saving preset to '" + std::string(600, 'n') + ".qxt2' failed: File name too long",
                     "File name too long"});
    for (const double available : {24.0, 40.0, 60.0})
        for (const auto& [message, whole] : cases) {
            const std::string shown = T2NoticeView::wrapped(message, width, available);
            std::vector<std::string> lines(1);
            for (const char c : shown)
                if (c == '\n')
                    lines.emplace_back();
                else
                    lines.back() += c;
            EXPECT_LE(lines.size(), size_t(T2NoticeView::kLines)) << shown;
            for (const std::string& line : lines) {
                EXPECT_LE(width(line), available) << line;
                EXPECT_TRUE(qxsys::isValidUtf8(line)) << line;
            }
            // the reason is there, whole, at the end (lines break at spaces or inside a word)
            const auto squeezed = [](std::string s) {
                std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
                return s;
            };
            const std::string all = squeezed(shown), tail = squeezed(whole);
            EXPECT_TRUE(all.size() >= tail.size() &&
                        all.compare(all.size() - tail.size(), tail.size(), tail) == 0)
                << available << ": " << shown;
            // a message that fits is shown as it is
            if (width(message) <= available) {
                EXPECT_EQ(shown, message);
            }
        }
}

// A notice with a long name took seconds to show: every shorter beginning of a word too wide for
// a line was measured again for every line. What is measured now grows as the message does.
TEST(NoticeText, WhatIsMeasuredGrowsAsTheMessageDoes) {
    const auto measured = [](const std::string& message) {
        size_t count = 0;
        T2NoticeView::wrapped(
            message,
            [&count](const std::string& s) {
                count += s.size();
                return double(s.size());
            },
            60);
        return count;
    };
    const auto failedSave = [](size_t length) {
        return "saving preset to '/home/user/missing/" + std::string(length, 'n') +
               ".qxt2' failed: its folder '/home/user/missing' does not exist";
    };
    const auto word = [](size_t length) { return "cannot read " + std::string(length, 'n') + " at all"; };
    for (const auto& message : {+failedSave, +word}) {
        const size_t shorter = measured(message(500)), longer = measured(message(4000));
        EXPECT_LT(longer, 12 * shorter)
            << "eight times the characters, " << double(longer) / shorter << " times the measuring";
    }
}

// A message over the message box's 8,191 bytes lost its end, and with it the reason after a long
// name. Its names give up their middle, each keeping as much as lets it fit, before anything is cut.
TEST(NoticeText, ATooLongMessageGivesUpItsNamesBeforeItsReason) {
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "\u00e9";
    const std::string paths = "/" + std::string(9000, 'p');
    // a path whose folder names end words with apostrophes
    std::string apostrophes = "/Artists' Presets/Rock 'n' Roll/Guns N' Roses";
    while (apostrophes.size() < 8600) apostrophes += "/Session Folder Number 00";
    const struct {
        std::string name, other;
    } cases[] = {
        {std::string(20000, 'n'), "/short"}, {wide, "/short"}, {paths, paths}, {"Take", apostrophes}};
    for (const auto& c : cases) {
        qxsys::ScriptedAlerts alerts;
        QxMSGBOX("copying \"%s\" to '%s' failed: the disk is full (%d bytes)", c.name.c_str(),
                 c.other.c_str(), 12);
        ASSERT_EQ(alerts.count(), 1u);
        const std::string message = alerts.requests()[0].message;
        EXPECT_LE(message.size(), 8191u);
        EXPECT_GT(message.size(), 8000u) << "the names keep what fits";
        EXPECT_TRUE(qxsys::isValidUtf8(message));
        EXPECT_EQ(message.rfind("copying \"" + c.name.substr(0, 30), 0), 0u) << message.substr(0, 100);
        EXPECT_TRUE(message.ends_with("' failed: the disk is full (12 bytes)"))
            << message.substr(message.size() - 100);
        EXPECT_NE(message.find("\u2026"), std::string::npos);
        if (c.other.size() < 100) {
            EXPECT_NE(message.find("\" to '" + c.other + "' failed"), std::string::npos);
        }
    }
}

TEST_F(WindowTest, PlayCursorFollowsTheEngineStepAndHidesWhileStopped) {
    client->engine.currentStep = -1;
    editor->idle();
    EXPECT_FALSE(gui->playCursor->isVisible());
    client->engine.currentStep = 3;
    editor->idle();
    editor->idle();
    EXPECT_TRUE(gui->playCursor->isVisible());
    EXPECT_FLOAT_EQ(gui->playCursorX, 156.0f);
    EXPECT_EQ(gui->playCursor->getViewSize().left, 308 + 156);
    client->engine.currentStep = -1;
    editor->idle();
    EXPECT_FALSE(gui->playCursor->isVisible());
}

TEST_F(WindowTest, ArrowsAreTakenOnKeyDownAndStepTheProgramOnKeyUpWithOneUndoStepEach) {
    UndoManager& undo = client->undoManager;
    const uint32_t before = undo.position;
    VstKeyCode right = key(QxUniClientEditor::kKeyRight), letter = key(0);
    letter.character = 'a';
    EXPECT_TRUE(editor->onKeyDown(right));
    EXPECT_EQ(undo.position, before);
    EXPECT_TRUE(editor->onKeyUp(right));
    ASSERT_EQ(undo.position, before + 1);
    EXPECT_STREQ(undo.top()->getName(), "Full Chunk");
    VstKeyCode left = key(QxUniClientEditor::kKeyLeft);
    EXPECT_TRUE(editor->onKeyUp(left));
    EXPECT_EQ(undo.position, before + 2);
    EXPECT_FALSE(editor->onKeyDown(letter)) << "other keys go to the frame, which has no taker";
    ASSERT_TRUE(frame->grabKeysHook);
    frame->grabKeysHook(true); // a text field opened
    EXPECT_TRUE(editor->isGrabbingAllKeys());
    EXPECT_FALSE(editor->onKeyDown(right));
    EXPECT_FALSE(editor->onKeyUp(right));
    EXPECT_EQ(undo.position, before + 2);
    editor->grabAllKeys(false);
}

// A zone made, a failed save told, Right pressed: the next preset loaded under the message box and
// the zone was lost. While the box shows, the editor takes no key and leaves each to the host.
TEST_F(WindowTest, NoKeyIsTakenWhileANoticeShows) {
    UndoManager& undo = client->undoManager;
    const uint32_t before = undo.position;
    const int program = client->getProgram();
    gui->showNotice("saving preset to '/a/b.qxt2' failed");
    VstKeyCode letter = key(0);
    letter.character = 'a';
    for (VstKeyCode k :
         {key(QxUniClientEditor::kKeyRight), key(QxUniClientEditor::kKeyLeft), key(QxUniClientEditor::kKeyUp),
          key(QxUniClientEditor::kKeyDown), key(VKEY_DELETE), key(VKEY_BACK), letter}) {
        EXPECT_FALSE(editor->onKeyDown(k)) << int(k.virt);
        EXPECT_FALSE(editor->onKeyUp(k)) << int(k.virt);
    }
    EXPECT_EQ(undo.position, before);
    EXPECT_EQ(client->getProgram(), program);
    EXPECT_TRUE(gui->noticeView->isVisible()) << "a key closed the notice";
    gui->noticeView->hide();
    VstKeyCode right = key(QxUniClientEditor::kKeyRight);
    EXPECT_TRUE(editor->onKeyDown(right));
    EXPECT_TRUE(editor->onKeyUp(right));
    EXPECT_EQ(undo.position, before + 1);
    EXPECT_NE(client->getProgram(), program);
}

TEST_F(WindowTest, MidiLearnMenuTextsArmingAndClearing) {
    auto& remotes = client->midiRemotes;
    const T2RemoteConnection seven{-1, -1, -1, 7, -1}, eight{-1, -1, -1, 8, -1}, zoned{2, 3, -1, 7, -1};
    remotes[5].push_back(seven);
    remotes[9].push_back(eight);
    remotes[2].push_back(zoned);
    QxOptionMenu* menu = gui->midiLearnMenu;
    const struct {
        long id;
        const char *row0, *row1;
    } cases[] = {{7, "Midi Learn", "Clear Midi (CC:5)"},
                 {8, "Midi Learn", "Clear Midi (CC:9)"},
                 {124, "Midi Learn Randomize", "Clear Midi"}};
    for (auto c : cases) {
        menu->setAdditionalID(c.id);
        ASSERT_TRUE(midiLearnPrepareGeneric(menu, gui));
        EXPECT_EQ(menu->getEntry(0)->text, c.row0);
        EXPECT_EQ(menu->getEntry(1)->text, c.row1);
    }
    menu->setAdditionalID(7);
    menu->setValue(1); // "Clear"
    gui->valueChanged(menu);
    EXPECT_TRUE(remotes[5].empty());
    EXPECT_EQ(remotes[9].size(), 1u);
    EXPECT_EQ(editor->midiControllerOf(7), -1);
    menu->setValue(0); // "Midi Learn"
    gui->valueChanged(menu);
    EXPECT_EQ(client->learnArmed.load(), 7);
    EXPECT_EQ(client->learnConnection.parameter, 7);
    client->learnArmed.store(-1);
    for (auto& list : remotes) list.clear();
}

TEST_F(WindowTest, SkinsByIdAndTheGuiTick) {
    EXPECT_EQ(gui->getBmp(999), nullptr);
    EXPECT_EQ(gui->getBmp(1135), nullptr);
    EXPECT_NE(gui->getBmp(1000), nullptr);
    EXPECT_EQ(gui->dimOverlay->bitmap, gui->getBmp(1000));
    const unsigned long ticks = frame->getTickCount();
    EXPECT_TRUE(editor->onTimer());
    EXPECT_EQ(frame->getTickCount(), ticks + 1);
    editor->update();
    EXPECT_TRUE(frame->redrawAll);
    gui->dimOverlay->setVisible(true);
    editor->idle();
    EXPECT_FALSE(gui->dimOverlay->isVisible()) << "a full redraw without a modal view lifts the overlay";
}

TEST_F(WindowTest, LaneColourChangeIsHandledOnceAtTheNextTick) {
    T2GuiHelper& helper = editor->guiHelper;
    const ::CColor old = helper.getEffectColor(2);
    static int calls = 0;
    calls = 0;
    gui->colorsChangedHook = [](T2EditorGui&) { ++calls; };
    helper.setEffectColor(2, ::CColor{1, 2, 3, 255});
    EXPECT_TRUE(helper.colorsChanged);
    editor->idle();
    editor->idle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(helper.colorsChanged);
    gui->colorsChangedHook = nullptr;
    helper.setEffectColor(2, old);
    helper.colorsChanged = false;
}

// ---- menu look ----

TEST_F(WindowTest, OutlookMenuSettingsAreStableAndMarginsNeedAWideMenu) {
    auto* menu = new QxOptionMenu(VSTGUI::CRect(100, 100, 300, 140), nullptr, 5, frame);
    frame->addView(menu);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(prepareOutlookMenu(menu, gui, true, false), menu);
        EXPECT_EQ(menu->entryDrawCallback, drawMenuFunction);
        EXPECT_EQ(menu->font, &gui->fontMedium);
        EXPECT_EQ(menu->fontSize, 28);
        EXPECT_EQ(menu->getRowHeight(), 52);
        EXPECT_EQ(menu->offsetY, 18);
        EXPECT_EQ(menu->listColor, (VSTGUI::CColor{29, 29, 27, 255}));
        EXPECT_EQ(menu->scrollbarFrameColor, (VSTGUI::CColor{111, 219, 162, 255}));
        EXPECT_EQ(menu->mouseOverTextColor, kitFontColorMouseOver());
        EXPECT_EQ(menu->getMouseableArea(), VSTGUI::CRect(84, 92, 308, 148));
    }
    auto* narrow = new QxOptionMenu(VSTGUI::CRect(0, 0, 2, 0), nullptr, 6, frame);
    frame->addView(narrow);
    narrow->mouseMargins[0] = 3;
    prepareOutlookMenu(narrow, gui, false, true);
    EXPECT_EQ(narrow->entryDrawCallback, drawMenuFunctionWithoutSelected);
    EXPECT_EQ(narrow->mouseMargins[0], 3);
    EXPECT_EQ(narrow->mouseOverTextColor, VSTGUI::kQxInvalidColor);
}

TEST_F(WindowTest, CurrentEntrySitsOnASelectionBarUnlessDrawnWithoutSelection) {
    auto* menu = new QxOptionMenu(VSTGUI::CRect(0, 0, 200, 40), nullptr, 5, frame);
    frame->addView(menu);
    menu->addEntry("One");
    menu->addEntry("Two");
    menu->setValue(1);
    QxOptionMenuEntryInfo* two = menu->getEntry(1);
    const auto render = [&](QxOptionMenuEntryDrawFunc f, bool hovered, int index) {
        VSTGUI::COffscreenContext ctx(frame, 320, 60, VSTGUI::kBlackCColor);
        f(menu, &ctx, VSTGUI::CRect(20, 0, 300, 52), two, hovered, index);
        std::vector<VSTGUI::CColor> px;
        for (long y = 0; y < 60; y += 2)
            for (long x = 0; x < 320; x += 2) px.push_back(ctx.getPixel(x, y));
        return px;
    };
    {
        VSTGUI::COffscreenContext ctx(frame, 320, 60, VSTGUI::kBlackCColor);
        drawMenuFunction(menu, &ctx, VSTGUI::CRect(20, 0, 300, 52), two, false, 1);
        EXPECT_TRUE(near(ctx.getPixel(290, 40), VSTGUI::CColor{43, 40, 47, 255}));
        EXPECT_TRUE(near(ctx.getPixel(290, 46), VSTGUI::kBlackCColor)) << "the bar is 44 rows high";
    }
    // without selection the current entry looks like any other row, hovered or not
    EXPECT_EQ(render(drawMenuFunctionWithoutSelected, false, 1), render(drawMenuFunction, false, 0));
    EXPECT_EQ(render(drawMenuFunctionWithoutSelected, true, 1), render(drawMenuFunction, true, 0));
    EXPECT_NE(render(drawMenuFunction, true, 0), render(drawMenuFunction, false, 0));
}

TEST_F(WindowTest, MidiLearnRowStaysDimWhenThereIsNothingToClear) {
    QxOptionMenu* menu = gui->midiLearnMenu;
    QxOptionMenuEntryInfo entry;
    const auto render = [&](const char* text, bool hovered, int index) {
        entry.text = text;
        VSTGUI::COffscreenContext ctx(frame, 300, 60, VSTGUI::kBlackCColor);
        drawMenuMidiLearnMenuGeneric(menu, &ctx, VSTGUI::CRect(0, 0, 300, 52), &entry, hovered, index);
        std::vector<VSTGUI::CColor> px;
        for (long y = 0; y < 60; ++y)
            for (long x = 0; x < 300; x += 2) px.push_back(ctx.getPixel(x, y));
        return px;
    };
    EXPECT_EQ(render("Clear Midi", true, 1), render("Clear Midi", false, 1));
    EXPECT_NE(render("Clear Midi (CC:5)", true, 1), render("Clear Midi (CC:5)", false, 1));
    EXPECT_NE(render("Clear Midi", true, 0), render("Clear Midi", false, 0));
}

TEST_F(WindowTest, PanelsStandInOrderAndPagesWaitOutsideTheFrameUntilShown) {
    const struct {
        QxControl* view;
        long tag;
        VSTGUI::CRect rect;
    } panels[] = {{gui->head, 1001, {0, 0, 2048, 95}},
                  {gui->mainView, 1003, {0, 95, 2048, 980}},
                  {gui->browserView, 1015, {464, 190, 1584, 990}},
                  {gui->settingsView, 1014, {464, 320, 1584, 960}},
                  {gui->aboutView, 1012, {464, 320, 1584, 1120}},
                  {gui->specialMenu, 1016, {0, 0, 464, 900}}};
    for (const auto& p : panels) {
        ASSERT_NE(p.view, nullptr) << p.tag;
        EXPECT_EQ(p.view->getTag(), p.tag);
    }
    EXPECT_TRUE(frame->isChild(gui->head));
    EXPECT_TRUE(frame->isChild(gui->mainView));
    EXPECT_TRUE(frame->isChild(gui->aboutView));
    EXPECT_FALSE(frame->isChild(gui->browserView));
    EXPECT_FALSE(frame->isChild(gui->settingsView));
    EXPECT_FALSE(frame->isChild(gui->specialMenu));
    EXPECT_FALSE(gui->browserView->isVisible());
    T2GuiHelper& helper = editor->guiHelper;
    ASSERT_NE(helper.modulationView, nullptr);
    ASSERT_NE(helper.genericFXView, nullptr);
    EXPECT_NE(helper.modulationSequencer, nullptr);
    // a page shown in the frame when the window closes goes with the frame, once
    frame->addView(gui->settingsView);
    gui->settingsView->setVisible(true);
    helper.setEffectColor(4, ::CColor{9, 9, 9, 255});
    editor->idle(); // re-tints the lanes and the step editor
    helper.setEffectColor(4, helper.getEffectColorAll(s_T2DefaultLaneColors[4]));
    editor->idle();
    editor->close();
    EXPECT_EQ(helper.modulationView, nullptr) << "the panels unregistered themselves";
}

TEST_F(WindowTest, APressOnTheDimmingOverlayTellsTheMainView) {
    gui->dimOverlay->setVisible(true);
    CPoint p(1000, 700);
    EXPECT_NE(gui->dimOverlay->onMouseDown(p, VSTGUI::kLButton, 0), VSTGUI::kMouseEventNotHandled);
    EXPECT_EQ(gui->dimOverlay->notifyTarget, gui->mainView);
}
