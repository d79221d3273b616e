/*
 * Provides a tempo field and two link pictures. QxBPMControl keeps a CTextEdit the size of the
 * control. Its draw formats the system tempo with two decimals, stores it in shownTempo and writes
 * it into the field. Its update marks the control dirty once the system tempo no longer matches
 * that shown value, and valueChanged parses typed text back into the system tempo. QxWebLink and
 * QxLocalLink draw a background or hover picture and open an address through the frame after a
 * click inside their rectangle.
 */
#include "QxBPMControl.h"

#include "QxFrame.h"
#include "QxLIB.h"
#include "QxPictureFont.h"
#include "QxSystemInfo.h"

#include <cstdio>
#include <cstdlib>

using namespace VSTGUI;

namespace {

// All four edges count as inside, so a point on the right or bottom border still hits.
bool within(const VSTGUI::CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

// --- tempo ---

QxBPMControl::QxBPMControl(QxSystemInfo& info, const VSTGUI::CRect& size, int tag, QxFrame* frame,
                           CBitmap* background)
    : QxControl(size, nullptr, tag, frame), sysInfo(&info), textEdit(size, this, tag, nullptr, nullptr, 0) {
    kind = kQxControlTextEdit;
    textEdit.setBackground(background);
    textEdit.setStyle(0);
    textEdit.setText("textedit");
}

void QxBPMControl::valueChanged(CControl*) {
    float tempo = static_cast<float>(std::strtod(textEdit.getText(), nullptr));
    // The negated test also catches NaN.
    if (!(tempo >= 45.0f)) tempo = 45.0f; // also text that is no number
    // Values of 500 or more are dropped rather than clamped: typing 600 keeps the old tempo, while
    // typing 30 sets 45.
    if (tempo >= 500.0f) return;
    sysInfo->setBPM(static_cast<double>(tempo));
}

void QxBPMControl::update(CDrawContext*) {
    // Comparing with the last drawn value lets a tempo change made elsewhere redraw the field on
    // the next update.
    if (sysInfo->bpm != shownTempo) setDirty(true);
}

void QxBPMControl::draw(CDrawContext* context) {
    if (!isVisible()) return;
    if (CBitmap* background = textEdit.getBackground()) {
        if (getTransparency())
            background->drawTransparent(context, size);
        else
            background->draw(context, size);
    }
    char text[64];
    // The tempo passes through float first, so the digits shown are those of the float value; 120
    // prints as "120.00".
    std::snprintf(text, sizeof text, "%3.2f", static_cast<double>(static_cast<float>(sysInfo->bpm)));
    // Recorded here so that update can tell when the picture is stale.
    shownTempo = sysInfo->bpm;
    textEdit.setText(text);
    if (pictureFont) {
        // Every alignment value other than 1 maps to mode 0.
        pictureFont->draw(context, size, text, fontAlignment == 1 ? 1 : 0, false, 0);
    } else {
        // Falls back to the frame's default font when no font was set.
        context->setFont(font ? font : (frame ? frame->defaultFont : nullptr), fontSize);
        context->setFontColor(textEdit.getFontColor());
        context->drawString(text, size, false, kCenterText);
    }
    setDirty(false);
}

// Mode 2 moves the rectangle by delta, and mode 8 grows its right and bottom edges by delta. Any
// other mode still redraws and resyncs the inner field.
bool QxBPMControl::editControlRect(CDrawContext* context, CPoint& delta, long& mode) {
    if (mode == 2) {
        size.offset(delta.x, delta.y);
    } else if (mode == 8) {
        size.right += delta.x;
        size.bottom += delta.y;
    }
    if (context) draw(context);
    VSTGUI::CRect r(size);
    // Hit testing goes through the inner field, so its size and mouse area must follow the new
    // rectangle.
    textEdit.setViewSize(r, true);
    textEdit.setMouseableArea(size);
    return true;
}

// --- web link ---

const char* const QxWebLink::kHomePage = "https://www.quorvix.com";

QxWebLink::QxWebLink(VSTGUI::CRect size, CControlListener* listener, int tag, QxFrame* frame,
                     const char* address)
    : QxControl(size, listener, tag, frame), url(address && *address ? address : kHomePage) {}

// Only kWeblinkHomePage changes anything; kWeblinkGiven keeps the current address.
void QxWebLink::setType(eWeblinkType type) {
    if (type == kWeblinkHomePage) url = kHomePage;
}

// A repaint is needed only when a hover picture exists, because otherwise draw would show nothing
// different.
void QxWebLink::setMOver() {
    mouseOver = 1;
    if (overBitmap) setDirty(true);
}

CMouseEventResult QxWebLink::onMouseEntered(CPoint&, const long&) {
    mouseOver = 1;
    if (overBitmap) setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxWebLink::onMouseExited(CPoint&, const long&) {
    mouseOver = 0;
    if (overBitmap) setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxWebLink::onMouseDown(CPoint& where, const long&, unsigned) {
    // Acts on the press itself and asks for no follow-up move or up events.
    if (!isVisible() || !within(size, where)) return kMouseEventNotHandled;
    if (frame) frame->openWeblink(url.c_str());
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void QxWebLink::draw(CDrawContext* context) {
    if (!isVisible()) return;
    // With no hover picture, nothing is drawn while the mouse is over the link.
    CBitmap* picture = mouseOver == 0 ? getBackground() : overBitmap;
    if (picture) picture->draw(context, size);
    setDirty(false);
}

// --- local link ---

QxLocalLink::QxLocalLink(VSTGUI::CRect size, CControlListener* listener, int tag, QxFrame* frame,
                         const char* given, bool folderOnly)
    : QxControl(size, listener, tag, frame) {
    if (given && *given) {
        path = given;
    } else {
        path = "file:///Applications/Quorvix/" + QxLIB::getApplicationName() + "/Manual/";
        if (!folderOnly) path += "Manual.htm";
        // the address lives in a fixed array of 265 characters
        if (path.size() > 264) path.resize(264);
    }
}

CMouseEventResult QxLocalLink::onMouseDown(CPoint& where, const long&, unsigned) {
    // A press only switches to the pressed look; the manual opens on release.
    if (!within(size, where) || !getMouseEnabled()) return kMouseEventNotHandled;
    pressedLook = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxLocalLink::onMouseUp(CPoint& where, const long&, unsigned) {
    // Every release drops the pressed look, including one outside the rectangle that opens
    // nothing.
    pressedLook = false;
    setDirty(true);
    if (!isVisible() || !within(size, where)) return kMouseEventNotHandled;
    if (frame) frame->openManual(QxLIB::getApplicationName().c_str());
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void QxLocalLink::onMouseCancelled(unsigned) {
    pressedLook = false;
    setDirty(true);
}

void QxLocalLink::draw(CDrawContext* context) {
    if (!isVisible()) return;
    CBitmap* picture = mouseOver == 0 ? getBackground() : overBitmap;
    // The bitmap holds the normal and pressed pictures stacked. Pressing shifts the source down by
    // the control's height, for example 30 for a link 30 pixels tall.
    if (picture) picture->draw(context, size, CPoint(0, pressedLook ? size.height() : 0));
    setDirty(false);
}
