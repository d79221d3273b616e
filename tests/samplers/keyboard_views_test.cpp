// The three keyboards: keys under the pointer, velocities, the note queues a press, a latch, a
// glide and a release leave in the state record, listener mode, octave buttons, the drawn keys and
// the handshake with an audio side that empties the queues meanwhile. Keys are 10 pixels wide.
#include "QxKeyboardView.h"
#include "QxMappingEditor.h"
#include "SamplerViewsTestSupport.h"
#include "SysAlerts.h"
#include "gui/GuiControlsTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using samplertest::sameRgb;
using VSTGUI::CBitmap;
using VSTGUI::CColor;
using VSTGUI::CControl;
using VSTGUI::CControlListener;
using VSTGUI::COffscreenContext;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::kLButton;
using VSTGUI::kRButton;

// A key strip: frames stacked vertically, frame f in colour (40 f + 20, base, 200).
struct Strip {
    // Builds a vertical strip of frames, each h pixels tall. Frame f fills rows f*h to (f+1)*h
    // with colourOf(f, base). The offscreen then becomes the bitmap's pixels, so a pixel read from
    // a drawn key tells which frame was used. For example, the white strip has h 40, so frame 1
    // covers rows 40 to 80.
    Strip(VSTGUI::CFrame* frame, long w, long h, int frames, uint8_t base) : off(frame, w, h * frames) {
        for (int f = 0; f < frames; ++f) {
            off.setFillColor(colourOf(f, base));
            off.drawRect(CRect(0, f * h, w, (f + 1) * h), VSTGUI::kDrawFilled);
        }
        bitmap.setPlatformBitmap(&off);
    }
    // Red carries the frame: 20 for frame 0, 60 for frame 1 and 100 for frame 2. Green carries
    // base, so the white strip (90) and the black strip (30) never match each other.
    static CColor colourOf(int f, uint8_t base) { return CColor{uint8_t(40 * f + 20), base, 200, 255}; }
    COffscreenContext off;
    CBitmap bitmap;
};

// One object plays both roles. It collects control values from valueChanged and note events from
// the keyboard receiver. The defaulted == lets whole event lists be compared in one expectation.
struct Recorder : CControlListener, QxKeyboardReceiver {
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void noteEvent(int note, int velocity, bool latch) override { events.push_back({note, velocity, latch}); }
    std::vector<float> values;
    struct Event {
        int note, velocity;
        bool latch;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
};

// A 1 x 1 control that only carries a tag and a value, so the tests can hand octave, toggle and
// unknown messages straight to valueChanged.
struct Octave : CControl {
    Octave(long tag, float v) : CControl(CRect(0, 0, 1, 1), nullptr, tag) { value = v; }
    void draw(VSTGUI::CDrawContext*) override {}
};

// A one-press keyboard over the strips, added to the frame.
QxKeyboardView2* addKeyboard2(QxFrame& frame, Strip& white, Strip& black, float& start, float& selected,
                              QxKeyboardState& state) {
    // All three white bitmap slots point at the same strip, so every white key is drawn from the
    // same frames.
    auto* kb = new QxKeyboardView2(CRect(0, 0, 280, 40), nullptr, 1, &frame);
    kb->bmpWhiteCF = kb->bmpWhiteDGA = kb->bmpWhiteEB = &white.bitmap;
    kb->bmpBlack = &black.bitmap;
    kb->startNotePtr = &start;
    kb->selectedNotePtr = &selected;
    kb->state = &state;
    frame.addView(kb);
    return kb;
}

// The keyboard is 280 by 40 pixels, which gives 28 white keys of 10 pixels, starting at note 48.
// Black keys are 25 pixels tall.
class Keyboard : public ::testing::Test {
protected:
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(300, 60);
    Strip white{frame.get(), 10, 40, 3, 90};
    Strip black{frame.get(), 6, 25, 2, 30};
    QxKeyboardState state;
    Recorder owner;
    float start = 48.0f;
    QxKeyboardView* kb = nullptr;

    void SetUp() override {
        kb = new QxKeyboardView(CRect(0, 0, 280, 40), &owner, 5, frame.get(), false);
        kb->bmpWhiteCF = kb->bmpWhiteDGA = kb->bmpWhiteEB = &white.bitmap;
        kb->bmpBlack = &black.bitmap;
        // These are the five black-key left edges within one 70-pixel octave, each 6 pixels wide.
        // For example, C sharp covers 7 to 13, across the C/D edge at 10. F sharp of the fourth
        // octave therefore sits at 210 + 37.
        const long lefts[5] = {7, 17, 37, 47, 57};
        for (int j = 0; j < 5; ++j) kb->blackRects[j] = CRect(lefts[j], 0, lefts[j] + 6, 25);
        kb->startNotePtr = &start;
        kb->state = &state;
        kb->receiver = &owner;
        frame->addView(kb);
    }
    VSTGUI::CMouseEventResult down(long x, long y, long buttons = kLButton, unsigned index = 0) {
        CPoint p(x, y);
        return kb->onMouseDown(p, buttons, index);
    }
    void move(long x, long y, unsigned index = 0) {
        CPoint p(x, y);
        kb->onMouseMoved(p, kLButton, index);
    }
    // The release point is (0, 0), yet the tests expect the note held by that pointer index to be
    // freed. So the release goes by the remembered note, not by the key under the point.
    void up(unsigned index = 0) {
        CPoint p(0, 0);
        kb->onMouseUp(p, 0, index);
    }
};

// Case (275, 35) is white key 27, the sixth white key of the fourth octave: 48 + 36 + 11 = 95. A
// point left of the keyboard gives -1. isBlack starts true, so every white case proves the flag is
// cleared.
TEST_F(Keyboard, KeysAndVelocitiesUnderThePointer) {
    struct Case {
        long x, y;
        int key;
        bool black;
    } cases[] = {
        {5, 35, 48, false},  {10, 35, 48, false} /* shared edge: the lower key */,
        {15, 35, 50, false}, {10, 10, 49, true},
        {75, 35, 60, false}, {275, 35, 95, false},
        {-1, 35, -1, false},
    };
    for (const Case& c : cases) {
        CPoint p(c.x, c.y);
        bool isBlack = true;
        EXPECT_EQ(kb->mouseToKey(p, &isBlack), c.key) << c.x << "," << c.y;
        EXPECT_EQ(isBlack, c.black) << c.x << "," << c.y;
    }
    // Velocity grows with depth into the key: row 0 gives 27 and row 39 gives 124. The press at
    // row 20 in the next tests gives 77, which lies between them.
    EXPECT_EQ(kb->velocityAt(0, false), 27);
    EXPECT_EQ(kb->velocityAt(39, false), 124);
}

TEST_F(Keyboard, PressesGlidesAndReleasesQueueNotes) {
    // A left press queues its note-on; a drag glides with velocity 100; the release frees the last.
    down(5, 20);
    // Each queue entry packs velocity * 65536 + note. A left press at row 20 on the first key is
    // therefore 77 * 65536 + 48.
    EXPECT_EQ(state.noteOnQueue, (std::vector<int32_t>{77 * 65536 + 48}));
    // The glide to D first queues the old note's note-off, then D's note-on at a fixed 100. Row 35
    // alone would give a higher velocity.
    move(15, 35);
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{48}));
    EXPECT_EQ(state.noteOnQueue.back(), 100 * 65536 + 50);
    up();
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{48, 50}));
    // Only the press reaches the receiver; the glide sends no event.
    EXPECT_EQ(owner.events, (std::vector<Recorder::Event>{{48, 77, false}}));

    // A press on a key whose note-on waits queues nothing and does not glide.
    state.noteOnQueue = {90 * 65536 + 52};
    // The queue is preloaded with a pending note-on for 52 (E, at x 25), so the press finds its
    // note-on still waiting.
    state.noteOffQueue.clear();
    down(25, 20);
    EXPECT_EQ(state.noteOnQueue.size(), 1u);
    EXPECT_FALSE(kb->noteSent[0]);
    // Because pointer 0 sent nothing, the move to F (x 35) queues nothing. The release still
    // queues the note-off for 52.
    move(35, 20);
    EXPECT_EQ(state.noteOnQueue.size(), 1u);
    up();
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{52}));
}

TEST_F(Keyboard, RightPressesLatch) {
    // A right press queues a note-on just like a left press, but its release leaves the note
    // sounding.
    down(5, 20, kRButton);
    EXPECT_EQ(state.noteOnQueue, (std::vector<int32_t>{77 * 65536 + 48}));
    up();
    EXPECT_TRUE(state.noteOffQueue.empty()) << "a latched note keeps sounding";
    state.noteOnQueue.clear();
    // Marking 48 as sounding models the audio side. A second right press on it then ends the
    // latch: no note-on, and a note-off at the release.
    state.setSounding(48, true);
    down(5, 20, kRButton);
    EXPECT_TRUE(state.noteOnQueue.empty());
    up();
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{48}))
        << "a latch on a sounding key ends at the release";
    EXPECT_EQ(owner.events.back(), (Recorder::Event{48, 77, true}));
    // With ignoreRightClick set, a right press is declined, so the frame may offer it to other
    // views.
    kb->ignoreRightClick = true;
    EXPECT_EQ(down(5, 20, kRButton), VSTGUI::kMouseEventNotHandled);
}

TEST_F(Keyboard, TwoPressesAtOnceAndListenerMode) {
    // Pointer indices 0 and 1 each hold their own key, so each release frees only its own note, in
    // release order.
    down(5, 20, kLButton, 0);
    down(75, 20, kLButton, 1);
    up(0);
    up(1);
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{48, 60}));

    // In listener mode a press reports its key through valueChanged (50 for D), the release
    // reports -1, and no notes are queued.
    kb->listenerMode = true;
    state.noteOnQueue.clear();
    state.noteOffQueue.clear();
    down(15, 35);
    up();
    EXPECT_EQ(owner.values, (std::vector<float>{50.0f, -1.0f}));
    EXPECT_TRUE(state.noteOnQueue.empty());
}

TEST_F(Keyboard, TheFrameHandsASecondPressOnlyToKeyboardsThatTakeOne) {
    // The bitmap and drawn keyboards play two keys at once; the one-press keyboard and the plain
    // control base take one pointer only.
    const QxKeyboardView3 three(CRect(0, 0, 10, 10), nullptr, 1, frame.get());
    const QxControl plain(CRect(0, 0, 10, 10), nullptr, 1, frame.get());
    EXPECT_TRUE(kb->supportsMultiTouchMousing());
    EXPECT_TRUE(three.supportsMultiTouchMousing());
    EXPECT_FALSE(plain.supportsMultiTouchMousing());

    CPoint first(5, 20), second(75, 20);
    // The frame hands the second pointer to the keyboard only because supportsMultiTouchMousing is
    // true. The low 16 bits of each entry hold the note.
    ASSERT_EQ(frame->onMouseDown(first, kLButton, 0), VSTGUI::kMouseEventHandled);
    ASSERT_EQ(frame->onMouseDown(second, kLButton, 1), VSTGUI::kMouseEventHandled);
    ASSERT_EQ(state.noteOnQueue.size(), 2u);
    EXPECT_EQ(state.noteOnQueue[0] & 0xFFFF, 48);
    EXPECT_EQ(state.noteOnQueue[1] & 0xFFFF, 60);
    frame->onMouseUp(first, 0, 0);
    frame->onMouseUp(second, 0, 1);
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{48, 60}));

    auto otherFrame = guitest::makeFrame(300, 60);
    QxKeyboardState otherState;
    float selected = -1.0f;
    QxKeyboardView2* two = addKeyboard2(*otherFrame, white, black, start, selected, otherState);
    EXPECT_FALSE(two->supportsMultiTouchMousing());
    ASSERT_EQ(otherFrame->onMouseDown(first, kLButton, 0), VSTGUI::kMouseEventHandled);
    // The one-press keyboard declines pointer 1, so only the first press queues a note-on.
    EXPECT_EQ(otherFrame->onMouseDown(second, kLButton, 1), VSTGUI::kMouseEventNotHandled);
    EXPECT_EQ(otherState.noteOnQueue.size(), 1u);
    otherFrame->onMouseUp(first, 0, 0);
}

// By these cases, tag 10056 lowers the start by an octave but not below 12, and tag 10055 raises
// it but not above 72.
TEST_F(Keyboard, OctaveButtons) {
    struct Case {
        float from;
        long tag;
        float to;
    } cases[] = {{24, 10056, 12}, {12, 10056, 12}, {60, 10055, 72}, {72, 10055, 72}};
    for (const Case& c : cases) {
        start = c.from;
        Octave button(c.tag, 1.0f);
        kb->valueChanged(&button);
        EXPECT_EQ(start, c.to) << c.from << " tag " << c.tag;
    }
    start = 24;
    // Only a button value of 1 moves the octave; value 0 is ignored.
    Octave released(10056, 0.0f);
    kb->valueChanged(&released);
    EXPECT_EQ(start, 24) << "the button's release moves nothing";
}

TEST_F(Keyboard, DrawsSoundingKeysAndLeavesOutTheTop) {
    // Removing five keys from the top of the range takes B, A sharp, A, G sharp and G: three white
    // keys and two black.
    kb->setSubFromRight(5);
    EXPECT_EQ(kb->subWhite, 3);
    EXPECT_EQ(kb->subBlack, 2);
    state.setSounding(50, true); // D of the first octave
    // The sounding D is drawn from frame 1 and idle keys from frame 0. White key 25 spans x 240 to
    // 250 and is still drawn; white key 26 (250 to 260) is not.
    frame->idle();
    EXPECT_TRUE(sameRgb(frame->getPixel(15, 35), Strip::colourOf(1, 90)));
    EXPECT_TRUE(sameRgb(frame->getPixel(5, 35), Strip::colourOf(0, 90)));
    EXPECT_TRUE(sameRgb(frame->getPixel(245, 35), Strip::colourOf(0, 90))) << "white key 25 of 25";
    EXPECT_FALSE(sameRgb(frame->getPixel(255, 35), Strip::colourOf(0, 90))) << "white key 26 left out";
    EXPECT_TRUE(sameRgb(frame->getPixel(210 + 39, 10), Strip::colourOf(0, 30)))
        << "F sharp of the last octave";
    EXPECT_FALSE(sameRgb(frame->getPixel(210 + 49, 10), Strip::colourOf(0, 30))) << "G sharp left out";

    // The audio side ends the note: the next idle shows it.
    state.setSounding(50, false);
    // The view reads the sounding flags on each idle, so a note ended by the audio side redraws as
    // released.
    frame->idle();
    EXPECT_TRUE(sameRgb(frame->getPixel(15, 35), Strip::colourOf(0, 90)));
}

TEST_F(Keyboard, HandshakeWithAnAudioSideThatEmptiesTheQueues) {
    std::atomic<bool> stop{false};
    std::atomic<int> offs{0};
    // This thread drains both queues through audioVisit while the test thread presses and releases
    // keys. audioVisit hands it the live vectors to count and clear.
    std::thread audio([&] {
        while (!stop.load()) {
            state.audioVisit([&](std::vector<int32_t>& on, std::vector<int32_t>& off) {
                offs += int(off.size());
                on.clear();
                off.clear();
            });
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        // There are 200 press-release pairs across 20 white keys. Each release queues one note-off
        // whether or not its note-on was still waiting.
        down(5 + 10 * (i % 20), 30);
        up();
    }
    stop = true;
    audio.join();
    // Each of the 200 note-offs is either counted by the audio thread or still queued. A lost or
    // doubled entry would break the sum.
    EXPECT_EQ(offs.load() + int(state.noteOffQueue.size()), 200);
}

TEST(Keyboard2, SelectedNoteIsDrawnPressed) {
    auto frame = guitest::makeFrame(300, 60);
    Strip white(frame.get(), 10, 40, 3, 90);
    Strip black(frame.get(), 6, 25, 2, 30);
    QxKeyboardState state;
    float selected = 52.0f, start = 48.0f;
    // The selected note is read through the pointer on every idle. Note 52 (E, x 20 to 30) is
    // drawn from frame 1, and moving the selection to 53 moves the pressed look to F.
    QxKeyboardView2* kb = addKeyboard2(*frame, white, black, start, selected, state);
    frame->idle();
    EXPECT_TRUE(sameRgb(frame->getPixel(25, 35), Strip::colourOf(1, 90)));
    selected = 53.0f;
    frame->idle();
    EXPECT_TRUE(sameRgb(frame->getPixel(25, 35), Strip::colourOf(0, 90)));
    EXPECT_TRUE(sameRgb(frame->getPixel(35, 35), Strip::colourOf(1, 90)));
    // A left press queues a note only for a silent key; a latch needs allowLatch.
    CPoint p(35, 35);
    // With F already sounding, a left press queues nothing. Cancelling pointer 0 then queues no
    // note-off either.
    state.setSounding(53, true);
    kb->onMouseDown(p, kLButton, 0);
    EXPECT_TRUE(state.noteOnQueue.empty());
    kb->onMouseCancelled(0);
    EXPECT_TRUE(state.noteOffQueue.empty()) << "a cancel only forgets the note";
    CPoint q(5, 35);
    kb->onMouseDown(q, kRButton, 0);
    EXPECT_TRUE(state.noteOnQueue.empty());
}

TEST(Keyboard3, KeysByGeometryOctavesAndToggleMode) {
    auto frame = guitest::makeFrame(300, 60);
    QxKeyboardState state;
    // Without bitmaps, keys come from geometry. By the cases, white keys are 10 pixels wide, and a
    // black height and width of 0.6 give black keys about the white-key edges in the upper rows.
    // So x 9 and 11 are both C sharp and x 21 is D sharp, while x 1 and x 29 stay on white keys.
    auto* kb = new QxKeyboardView3(CRect(0, 0, 250, 40), nullptr, 1, frame.get());
    kb->blackHeight = 0.6f;
    kb->blackWidth = 0.6f;
    kb->state = &state;
    frame->addView(kb);
    struct Case {
        long x, y;
        int key;
        bool black;
    } cases[] = {{5, 30, 36, false}, {1, 10, 36, false}, {9, 10, 37, true},
                 {11, 10, 37, true}, {21, 10, 39, true}, {29, 10, 40, false}};
    for (const Case& c : cases) {
        CPoint p(c.x, c.y);
        // isBlack starts at the opposite of the expected value, so each case proves mouseToKey
        // writes it.
        bool isBlack = !c.black;
        EXPECT_EQ(kb->mouseToKey(p, &isBlack), c.key) << c.x;
        EXPECT_EQ(isBlack, c.black) << c.x;
    }
    // Marking note 36 colours the white key yellow low down and red in the upper rows. Black key
    // 39 at x 20 shows green.
    state.marks[36] = 1;
    frame->idle();
    EXPECT_TRUE(sameRgb(frame->getPixel(5, 35), VSTGUI::kYellowCColor));
    EXPECT_TRUE(sameRgb(frame->getPixel(10, 10), VSTGUI::kRedCColor)) << "the mark of the white key's note";
    EXPECT_TRUE(sameRgb(frame->getPixel(20, 10), VSTGUI::kGreenCColor));

    struct Octave3 {
        int from;
        long tag;
        int to;
    } octaves[] = {{12, 10056, 12}, {13, 10056, 1}, {60, 10055, 72}, {84, 10055, 84}};
    for (const Octave3& o : octaves) {
        kb->startNote = o.from;
        Octave button(o.tag, 0.0f);
        kb->valueChanged(&button);
        EXPECT_EQ(kb->startNote, o.to) << o.from;
    }
    kb->startNote = 36;
    // Sixty white keys would run past the top from 36, so the start drops to 12.
    kb->setNumWhiteKeys(60.0f);
    EXPECT_EQ(kb->startNote, 12);

    Octave on(QxKeyboardView3::kTagToggle, 1.0f), off(QxKeyboardView3::kTagToggle, 0.0f);
    // In toggle mode every press latches, so the release queues nothing. The start is now 12, so x
    // 5 is note 12.
    kb->valueChanged(&on);
    kb->setNumWhiteKeys(25.0f);
    CPoint p(5, 35);
    kb->onMouseDown(p, kLButton, 0);
    kb->onMouseUp(p, 0, 0);
    EXPECT_EQ(state.noteOnQueue.size(), 1u) << "every press latches";
    EXPECT_TRUE(state.noteOffQueue.empty());
    state.setSounding(12, true);
    // Leaving toggle mode empties the pending note-ons and queues a note-off for each latched note
    // that is sounding, here 12.
    kb->valueChanged(&off);
    EXPECT_TRUE(state.noteOnQueue.empty());
    EXPECT_EQ(state.noteOffQueue, (std::vector<int32_t>{12}));
}

TEST(KeyboardMessages, UnknownTagsAreReported) {
    auto frame = guitest::makeFrame(300, 60);
    QxKeyboardView one(CRect(0, 0, 10, 10), nullptr, 1, frame.get(), false);
    QxKeyboardView2 two(CRect(0, 0, 10, 10), nullptr, 1, frame.get());
    QxKeyboardView3 three(CRect(0, 0, 10, 10), nullptr, 1, frame.get());
    QxMappingEditor map(CRect(0, 0, 10, 10), nullptr, 1, frame.get(), true);
    Octave stranger(99, 1.0f);
    struct Case {
        CControlListener* view;
        const char* text;
    } cases[] = {{&one, "unknown value in QxKeyboardView::valueChanged : val:"},
                 {&two, "unknown value in QxKeyboardView2::valueChanged : val:"},
                 {&three, "unknown value in QxKeyboardView::valueChanged : val:"},
                 {&map, "unknown value in patternvaluechanged : val:"}};
    // A new ScriptedAlerts per case makes sure each view posts exactly one alert for tag 99.
    // QxKeyboardView3 reports with QxKeyboardView's wording.
    for (const Case& c : cases) {
        qxsys::ScriptedAlerts alerts;
        c.view->valueChanged(&stranger);
        ASSERT_EQ(alerts.count(), 1u) << c.text;
        const auto r = alerts.requests()[0];
        EXPECT_NE((r.header + r.message).find(c.text), std::string::npos) << c.text;
    }
}

} // namespace
