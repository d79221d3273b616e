// Text entry (field opening, reports, key grab, margins), the mouse area's reports and the bare
// dialog.
#include "GuiControlsTestSupport.h"
#include "QxMouseArea.h"
#include "QxTextEdit.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// Counts value changes and, for a mouse area, snapshots its position, buttons, wheel and inside
// flag at the moment of each report.
struct Recorder : CControlListener {
    void valueChanged(CControl* c) override {
        ++changes;
        if (auto* area = dynamic_cast<QxMouseArea*>(c))
            reports.push_back(
                {area->posX, area->posY, area->leftDown, area->rightDown, area->wheel, area->inside});
    }
    struct Report {
        float x, y, left, right, wheel;
        bool inside;
    };
    int changes = 0;
    std::vector<Report> reports;
};

} // namespace

TEST(QxTextEditTest, PressOpensTheFieldAndClosingAlwaysReports) {
    auto frame = makeFrame();
    Recorder listener;
    std::vector<bool> grabs;
    frame->grabKeysHook = [&grabs](bool grab) { grabs.push_back(grab); };
    auto* edit = new QxTextEdit(CRect(10, 10, 90, 30), &listener, 4, frame.get(), nullptr, 0);
    frame->addView(edit);
    // A new edit starts with a fixed text. A float is written with nine decimals and an int
    // plainly.
    EXPECT_STREQ(edit->getText(), "textedit");
    edit->setText(0.5f);
    EXPECT_STREQ(edit->getText(), "0.500000000");
    edit->setText(42);
    EXPECT_STREQ(edit->getText(), "42");

    // The press at (20, 20) reaches the edit through the frame, opens the field with the current
    // text and asks for the keys.
    EXPECT_EQ(frame->platformOnMouseDown(CPoint(20, 20), kLButton), kMouseEventHandled);
    EXPECT_TRUE(edit->getTextEdit().isEditing());
    EXPECT_EQ(edit->getTextEdit().getEditText(), "42");
    EXPECT_STREQ(edit->getText(), "invalid");
    // Taking focus away closes the field. The old text comes back and the listener is told once
    // even though nothing was typed.
    frame->setFocusView(nullptr); // closed without typing
    EXPECT_FALSE(edit->getTextEdit().isEditing());
    EXPECT_STREQ(edit->getText(), "42");
    EXPECT_EQ(listener.changes, 1);
    // Keys are grabbed twice while opening and released once on close.
    EXPECT_EQ(grabs, (std::vector<bool>{true, true, false}));

    CPoint p(20, 20);
    long left = kLButton;
    edit->onMouseDown(p, left, 0);
    // Typed text replaces the text on close and makes a second report.
    edit->getTextEdit().setEditText("typed");
    frame->setFocusView(nullptr);
    EXPECT_STREQ(edit->getText(), "typed");
    EXPECT_EQ(listener.changes, 2);
}

TEST(QxTextEditTest, MarginsAndOffsetPlaceTheEmbeddedEdit) {
    auto frame = makeFrame();
    auto* edit = new QxTextEdit(CRect(0, 0, 10, 10), nullptr, 0, frame.get(), nullptr, 0);
    edit->mouseMargins[0] = 5;
    edit->textOffset = 3;
    // textOffset moves the embedded edit's top down by 3, from 40 to 43, and the mouseable area
    // keeps that top while the left margin widens it to 35.
    edit->setViewRect(CRect(40, 40, 80, 60));
    EXPECT_EQ(edit->getTextEdit().getViewSize(), CRect(40, 43, 80, 60));
    EXPECT_EQ(edit->getMouseableArea(), CRect(35, 43, 80, 60));
    CPoint margin(36, 50), outside(30, 50);
    long left = kLButton;
    // x 30 lies left of the 5-pixel margin, so that press is refused; x 36 lies inside it and
    // opens the field.
    EXPECT_EQ(edit->onMouseDown(outside, left, 0), kMouseEventNotHandled);
    EXPECT_EQ(edit->onMouseDown(margin, left, 0), kMouseEventHandled);
    EXPECT_TRUE(edit->getTextEdit().isEditing());
}

TEST(QxTextEditTest, DrawsItsTextInTheEditsColour) {
    auto frame = makeFrame(100, 30);
    auto* edit = new QxTextEdit(CRect(0, 0, 100, 30), nullptr, 0, frame.get(), nullptr, 0);
    edit->getTextEdit().setFontColor(kRedCColor);
    edit->setText("MMMM");
    frame->addView(edit);
    frame->render();
    bool red = false;
    for (long y = 0; y < 30 && !red; ++y)
        for (long x = 0; x < 100 && !red; ++x) {
            const CColor c = frame->getPixel(x, y); // antialiased text over black
            red = c.red > 100 && c.green == 0 && c.blue == 0;
        }
    EXPECT_TRUE(red);
    // Rendering clears the dirty flag, and a new text sets it again.
    EXPECT_FALSE(edit->isDirty());
    edit->setText("other");
    EXPECT_TRUE(edit->isDirty());
}

TEST(QxMouseAreaTest, PressDragAndClamp) {
    auto frame = makeFrame();
    Recorder listener;
    auto* area = new QxMouseArea(CRect(0, 0, 100, 50), &listener, 0, frame.get());
    CPoint edge(100, 25);
    long right = kRButton;
    // (100, 25) in a 100 by 50 area gives posX 100 / 100 = 1 and posY 25 / 50 = 0.5; the value
    // follows posX.
    EXPECT_EQ(area->onMouseDown(edge, right, 0), kMouseEventHandled);
    EXPECT_EQ(area->posX, 1.0f);
    EXPECT_EQ(area->posY, 0.5f);
    EXPECT_EQ(area->getValue(), 1.0f);
    CPoint beyond(150, 25);
    // 150 / 100 = 1.5 is clamped to 1 until clampPosition is switched off.
    area->onMouseMoved(beyond, right, 0);
    EXPECT_EQ(area->posX, 1.0f);
    area->clampPosition = false;
    area->onMouseMoved(beyond, right, 0);
    EXPECT_EQ(area->posX, 1.5f);
    area->onMouseUp(beyond, right, 0);
    EXPECT_EQ(area->rightDown, 1.0f); // kept until the next press, move or wheel
    CPoint after(10, 10);
    long none = 0;
    EXPECT_EQ(area->onMouseMoved(after, none, 0), kMouseEventHandled); // not pressed: nothing
    EXPECT_EQ(area->rightDown, 1.0f);

    // The listener sees the wheel step of -3; after the report the area resets the wheel to 0 and
    // clears the right button it kept.
    EXPECT_TRUE(area->onWheel(CPoint(50, 25), -3.0f, 0));
    EXPECT_EQ(listener.reports.back().wheel, -3.0f);
    EXPECT_EQ(area->wheel, 0.0f);
    EXPECT_EQ(area->rightDown, 0.0f);
    area->wheelEnabled = false;
    EXPECT_FALSE(area->onWheel(CPoint(50, 25), -3.0f, 0));
    CPoint out(150, 25);
    EXPECT_EQ(area->onMouseDown(out, right, 0), kMouseEventNotHandled);
}

TEST(QxMouseAreaTest, HoverReportsUntilOneCheckOutside) {
    auto frame = makeFrame();
    Recorder listener;
    auto* area = new QxMouseArea(CRect(0, 0, 100, 50), &listener, 0, frame.get());
    area->hoverReport = true;
    frame->addView(area);
    // While the mouse stays inside, each idle reports once, so two idles give two reports.
    frame->platformOnMouseMoved(CPoint(50, 25), 0);
    frame->idle();
    frame->idle();
    EXPECT_EQ(listener.changes, 2);
    frame->platformOnMouseMoved(CPoint(150, 80), 0);
    frame->idle();
    // After leaving there is exactly one more report, with inside false and x clamped to 1, since
    // 150 / 100 is above 1; later idles report nothing.
    ASSERT_EQ(listener.changes, 3);
    EXPECT_FALSE(listener.reports.back().inside);
    EXPECT_EQ(listener.reports.back().x, 1.0f);
    frame->idle();
    frame->idle();
    EXPECT_EQ(listener.changes, 3);
}

TEST(QxDialogTest, DrawsItsPanelAndRoutesToItsControls) {
    auto frame = makeFrame(100, 100);
    CRect r(10, 10, 90, 90);
    auto* dialog = new QxDialog(r, nullptr, 0, frame.get());
    auto* child = new Probe(CRect(20, 20, 40, 40), frame.get(), 0, kBlueCColor);
    // The null entry is counted in dialogControlCount and skipped when drawing and routing.
    dialog->dialogControls = {nullptr, child};
    dialog->dialogControlCount = 2;
    frame->addView(dialog);
    frame->render();
    // (10, 50) lies on the dialog's left edge and shows red, while the inner point (50, 50) shows
    // green.
    EXPECT_EQ(frame->getPixel(10, 50), kRedCColor);
    EXPECT_EQ(frame->getPixel(50, 50), kGreenCColor);
    EXPECT_EQ(frame->getPixel(30, 30), kBlueCColor);
    CPoint p(30, 30), miss(60, 60);
    long left = kLButton;
    EXPECT_EQ(dialog->onMouseDown(p, left, 0), kMouseEventHandled);
    EXPECT_EQ(child->last(), "down 0 2");
    // (60, 60) hits no dialog control, so the press is not handled.
    EXPECT_EQ(dialog->onMouseDown(miss, left, 0), kMouseEventNotHandled);
}
