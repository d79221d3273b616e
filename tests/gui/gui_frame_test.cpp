// The frame: routing of presses beside modal popups, drawing of modal views on top, the idle step
// and tear-down with popups open.
#include "GuiControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// Counts update calls while still running Probe's own update, so the idle test can see which
// children the frame stepped.
struct Counting : Probe {
    using Probe::Probe;
    void update(CDrawContext* context) override {
        ++updates;
        Probe::update(context);
    }
    int updates = 0;
};

// The popup is nested in a container rather than added to the frame, so routing is tested for a
// modal view inside a container. The item fills the popup's top 20 rows, which in frame
// coordinates is 100..180 by 20..40, so (110, 25) lands on it and (10, 10) lands only on below.
struct FrameFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = makeFrame();
    Probe* below = nullptr;
    QxViewContainer* popup = nullptr;
    Probe* item = nullptr;
    void SetUp() override {
        below = new Probe(CRect(0, 0, 90, 150), frame.get());
        frame->addView(below);
        auto* holder = new QxViewContainer(CRect(0, 0, 1, 1), nullptr, 0, frame.get());
        frame->addView(holder);
        popup = new QxViewContainer(CRect(100, 20, 180, 80), nullptr, 0, frame.get());
        item = new Probe(CRect(0, 0, 80, 20), frame.get());
        popup->addControl(item, 0, 0);
        holder->addControl(popup, -10000, 0);
    }
};

} // namespace

// In keep-outside mode a press outside the popup goes to the view underneath, together with its
// move and release. The popup stays modal and visible, and its item sees nothing until a press
// falls inside.
TEST_F(FrameFixture, KeepOpenModeLetsOutsidePressesThrough) {
    popup->showModal(kQxModalKeepOutside);
    EXPECT_EQ(frame->platformOnMouseDown(CPoint(10, 10), kLButton), kMouseEventHandled);
    frame->platformOnMouseMoved(CPoint(12, 10), kLButton);
    frame->platformOnMouseUp(CPoint(12, 10), kLButton);
    EXPECT_EQ(below->log, (std::vector<std::string>{"down 0 2", "move 0", "up 0"}));
    EXPECT_EQ(frame->modalView, popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(item->log.empty());

    frame->platformOnMouseDown(CPoint(110, 25), kLButton); // inside: to the popup
    frame->platformOnMouseUp(CPoint(110, 25), kLButton);
    EXPECT_EQ(item->log, (std::vector<std::string>{"down 0 2", "up 0"}));
}

// Close-and-pass mode ends the modal state and hides the popup on the outside press, yet the same
// press still reaches the view below.
TEST_F(FrameFixture, CloseAndPassModeClosesAndStillDeliversThePress) {
    popup->showModal(kQxModalCloseAndPass);
    frame->platformOnMouseDown(CPoint(10, 10), kLButton);
    EXPECT_EQ(frame->modalView, nullptr);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(below->log, (std::vector<std::string>{"down 0 2"}));
}

// Pass-outside mode sends the press through but keeps the popup modal until the release. The
// release closes it and is reported as handled, without being passed to below.
TEST_F(FrameFixture, PassOutsideModeClosesOnTheOutsideRelease) {
    popup->showModal(kQxModalPassOutside);
    frame->platformOnMouseDown(CPoint(10, 10), kLButton);
    EXPECT_EQ(frame->modalView, popup);
    EXPECT_EQ(frame->platformOnMouseUp(CPoint(10, 10), kLButton), kMouseEventHandled);
    EXPECT_EQ(frame->modalView, nullptr);
    EXPECT_EQ(below->log, (std::vector<std::string>{"down 0 2"})); // the release stays with the popup
}

// In close-outside mode the frame does not route the press to below; the popup consumes it and
// closes itself. With no modal view left, mouseDownHook receives the button flags of the next
// press, here the right button.
TEST_F(FrameFixture, OtherModesLeaveTheCloseRuleToThePopup) {
    popup->showModal(kQxModalCloseOutside);
    frame->platformOnMouseDown(CPoint(10, 10), kLButton);
    EXPECT_EQ(frame->modalView, nullptr);
    EXPECT_TRUE(below->log.empty()); // the popup took the press to close
    long seen = -1;
    frame->mouseDownHook = [&seen](CPoint&, const long& buttons, unsigned) { seen = buttons; };
    frame->platformOnMouseDown(CPoint(10, 10), kRButton);
    EXPECT_EQ(seen, kRButton);
}

// The wheel event at (50, 50) lies outside the 10x10 view, yet the modal view takes it. After
// looseFocus clears the modal view, nothing takes the wheel and the call returns false.
TEST_F(FrameFixture, WheelAndFocusGoToTheModalView) {
    struct Wheel : Probe {
        using Probe::Probe;
        bool onWheel(const CPoint&, const float&, const long&) override { return ++wheels, true; }
        int wheels = 0;
    };
    auto* w = new Wheel(CRect(0, 0, 10, 10), frame.get());
    w->showModal(kQxModalKitAdd);
    EXPECT_TRUE(frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, 1.0f, 0));
    EXPECT_EQ(w->wheels, 1);
    frame->looseFocus();
    EXPECT_EQ(frame->modalView, nullptr);
    EXPECT_FALSE(frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, 1.0f, 0));
}

// cover is added after modal in the same place, so it is normally drawn over it and (30, 30) is
// blue. Once modal is shown it is painted last, both on a full render and on a partial render
// whose rectangle contains (30, 30). Each render adds one to drawCount, and a direct draw through
// a fresh context keeps it on top without hiding it.
TEST(QxFrameTest, ModalChildOfAContainerIsDrawnOnTop) {
    auto frame = makeFrame();
    auto* panel = new QxViewContainer(CRect(0, 0, 200, 150), nullptr, 0, frame.get());
    frame->addView(panel);
    auto* modal = new Probe(CRect(10, 10, 60, 60), frame.get(), 0, kRedCColor);
    auto* cover = new Probe(CRect(10, 10, 60, 60), frame.get(), 0, kBlueCColor);
    panel->addControl(modal, 10, 10);
    panel->addControl(cover, 10, 10);
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 30), kBlueCColor);

    modal->showModal(kQxModalKitAdd);
    const int before = frame->drawCount;
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 30), kRedCColor);
    cover->colour = kGreenCColor;
    frame->render(CRect(20, 20, 40, 40));
    EXPECT_EQ(frame->getPixel(30, 30), kRedCColor);
    EXPECT_EQ(frame->drawCount, before + 2);

    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    frame->draw(context.get());
    EXPECT_EQ(frame->getPixel(30, 30), kRedCColor);
    EXPECT_TRUE(modal->isVisible());
}

// The plain child has no layer mask and is updated. The two masked children share one mask: the
// layer-5 child is skipped and the layer-100 child is updated. Each idle call also copies the fake
// clock into the frame and advances the tick count.
TEST(QxFrameTest, IdleUpdatesChildrenByTheirLayerAndModalOnlyMode) {
    auto frame = makeFrame();
    uint32_t mask[4] = {0xffffffffu, 0, 0, 0x80000000u};
    auto* plain = new Counting(CRect(0, 0, 10, 10), frame.get());
    auto* hidden = new Counting(CRect(0, 0, 10, 10), frame.get());
    auto* hundred = new Counting(CRect(0, 0, 10, 10), frame.get());
    hidden->layerMask = hundred->layerMask = mask;
    hidden->layer = 5;
    hundred->layer = 100;
    for (auto* c : {plain, hidden, hundred}) frame->addView(c);
    fakeClock() += 10;
    frame->idle();
    EXPECT_EQ(frame->clock, fakeClock());
    EXPECT_EQ(frame->getTickCount(), 1u);
    EXPECT_EQ(plain->updates, 1);
    EXPECT_EQ(hidden->updates, 0);
    EXPECT_EQ(hundred->updates, 1);

    // A modal view that belongs to no container is still updated by idle. With modalOnlyIdle set,
    // only the modal view advances: it reaches 2 while plain stays at the 2 it had after the
    // previous idle.
    auto* modal = new Counting(CRect(0, 0, 10, 10), frame.get()); // not attached anywhere
    modal->showModal(kQxModalKitAdd);
    frame->idle();
    EXPECT_EQ(modal->updates, 1);
    frame->modalOnlyIdle = true;
    frame->idle();
    EXPECT_EQ(modal->updates, 2);
    EXPECT_EQ(plain->updates, 2);
}

// getViewAt looks inside the panel and returns inner at (65, 65). At (20, 20) the panel has no
// child, so the search falls through to plain, which lies under the later-added panel. Outside
// every view it returns null.
TEST(QxFrameTest, GetViewAtLooksIntoContainers) {
    auto frame = makeFrame();
    auto* plain = new Probe(CRect(0, 0, 50, 50), frame.get());
    auto* panel = new QxViewContainer(CRect(0, 0, 100, 100), nullptr, 0, frame.get());
    auto* inner = new Probe(CRect(0, 0, 10, 10), frame.get());
    frame->addView(plain);
    frame->addView(panel);
    panel->addControl(inner, 60, 60);
    EXPECT_EQ(frame->getViewAt(CPoint(65, 65)), inner);
    EXPECT_EQ(frame->getViewAt(CPoint(20, 20)), plain); // no child of the panel there
    EXPECT_EQ(frame->getViewAt(CPoint(150, 20)), nullptr);
}

TEST(QxFrameTest, TearDownClosesNestedPopupsBeforeDeletingViews) {
    auto frame = makeFrame();
    auto* panel = new QxViewContainer(CRect(0, 0, 200, 150), nullptr, 0, frame.get());
    frame->addView(panel);
    float open[3] = {0, 0, 0};
    QxViewContainer* popups[3];
    // Each popup reports whether it is open through its own float. All three are children of the
    // panel, placed at an x offset of -10000.
    for (int i = 0; i < 3; ++i) {
        popups[i] = new QxViewContainer(CRect(10 * i, 0, 10 * i + 50, 40), nullptr, 0, frame.get());
        popups[i]->addControl(new Probe(CRect(0, 0, 5, 5), frame.get()), 0, 0);
        popups[i]->openIndicator = &open[i];
        panel->addControl(popups[i], -10000, 0);
    }
    // Showing them one after another chains them through previousModal, and all three indicators
    // read 1. Resetting the frame must close each of them, dropping every indicator back to 0,
    // before any view is deleted.
    for (auto* p : popups) p->showModal(kQxModalCloseOutside);
    EXPECT_EQ(popups[2]->previousModal, popups[1]);
    EXPECT_EQ(open[0] + open[1] + open[2], 3.0f);
    // a stray popup that nobody owns goes with the frame's control list
    new QxViewContainer(CRect(0, 0, 5, 5), nullptr, 0, frame.get());
    frame.reset();
    EXPECT_EQ(open[0] + open[1] + open[2], 0.0f);
}

// The wheel turned a knob under the window's message box. While the top view shows nothing under
// it changes: no wheel on either axis, no drag or drop, and a press made before it ends there as
// cancelled, its moves and release going nowhere. Hidden, it lets each through again.
TEST(QxFrameTest, NothingUnderTheTopViewChangesWhileItShows) {
    // Logs wheel, drag and drop events and allows the drop, so the frame's onDrop result shows
    // whether the drop reached the view underneath.
    struct Taker : Probe {
        using Probe::Probe;
        bool onWheel(const CPoint&, const float&, const long&) override {
            log.push_back("wheel");
            return true;
        }
        void onDragEnter(CDragContainer* drag, const CPoint&) override {
            log.push_back("drag");
            drag->setDropAllowed(true);
        }
        void onDragMove(CDragContainer*, const CPoint&) override { log.push_back("drag"); }
        bool onDrop(CDragContainer*, const CPoint&) override {
            log.push_back("drop");
            return true;
        }
    };
    auto frame = makeFrame();
    auto* under = new Taker(CRect(0, 0, 200, 150), frame.get());
    frame->addView(under);
    auto* top = new Probe(CRect(50, 50, 150, 100), frame.get());
    frame->addView(top);
    frame->topView = top;
    // Tries both the plain wheel entry and the axis form and reports true if either one was taken;
    // (10, 10) is outside top but inside under.
    const auto wheel = [&] {
        const bool plain = frame->onWheel(CPoint(10, 10), 1.0f, 0);
        const bool axis = frame->platformOnWheel(CPoint(10, 10), kMouseWheelAxisX, 1.0f, 0);
        return plain || axis;
    };
    const auto dragAndDrop = [&] {
        CDragContainer drag(CDragContainer::kFile, {"/tmp/preset.qxts"});
        frame->onDragEnter(&drag, CPoint(10, 10));
        frame->onDragMove(&drag, CPoint(12, 10));
        return frame->onDrop(&drag, CPoint(12, 10));
    };
    // a press on the view, then the box, then the press's drag and release
    const auto pressThenBox = [&](bool box) {
        // The box is hidden first so the press reaches under, then shown or left hidden before the
        // move and release.
        top->setVisible(false);
        frame->platformOnMouseDown(CPoint(10, 10), kLButton);
        top->setVisible(box);
        frame->platformOnMouseMoved(CPoint(30, 10), kLButton);
        frame->platformOnMouseUp(CPoint(30, 10), kLButton);
    };

    // While top shows, neither wheel form nor the drag and drop reaches under. The press made
    // before it was shown ends with a cancel instead of a move and release, and top itself
    // receives nothing.
    top->setVisible(true);
    EXPECT_FALSE(wheel());
    EXPECT_FALSE(dragAndDrop());
    EXPECT_TRUE(under->log.empty());
    pressThenBox(true);
    EXPECT_EQ(under->log, (std::vector<std::string>{"down 0 2", "cancel 0"}));
    EXPECT_TRUE(top->log.empty());

    // Once hidden, every event passes again: one wheel per entry point, the drag enter and drag
    // move, the drop, and then the full press.
    under->log.clear();
    top->setVisible(false);
    EXPECT_TRUE(wheel());
    EXPECT_TRUE(dragAndDrop());
    pressThenBox(false);
    EXPECT_EQ(under->log, (std::vector<std::string>{"wheel", "wheel", "drag", "drag", "drop", "down 0 2",
                                                    "move 0", "up 0"}));
}
