/*
 * Paints a row of coloured boxes, one per lane in the engine's effect order, into an offscreen
 * image made in the constructor, and draw copies that image onto the screen. The owner calls
 * drawBackground again after the order or colours change.
 */
#include "QxFrame.h"
#include "T2Button.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"

// The shared editor state brings the runtime's plain colour and rectangle records; the kit's are
// named in full here.
using VSTGUI::CControlListener;
using VSTGUI::CDrawContext;
using VSTGUI::COffscreenContext;
using VSTGUI::CPoint;

T2ColorStripe::T2ColorStripe(const VSTGUI::CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                             T2GuiHelper* guiHelper)
    : QxControl(size, listener, tag, frame), guiHelper(guiHelper) {
    // Sized like the view; with no helper it gets a null frame, and drawBackground then returns at
    // once.
    offscreen = new COffscreenContext(guiHelper ? guiHelper->frame : nullptr, size.width(), size.height(),
                                      VSTGUI::kBlackCColor);
    drawBackground();
}

T2ColorStripe::~T2ColorStripe() {
    delete offscreen;
}

void T2ColorStripe::drawBackground() {
    if (!offscreen || !guiHelper) return;
    for (int i = 0; i < T2GuiHelper::kNumLanes; ++i) {
        // Box i shows the colour of the lane at fxOrder[i]; without an engine, box i uses lane i.
        const int lane = guiHelper->engine ? guiHelper->engine->fxOrder[i] : i;
        offscreen->setFillColor(kitColor(guiHelper->getEffectColor(lane)));
        // Box i spans x 15i to 15i+15 and is 4 px tall, so box 2 covers 30 to 45.
        offscreen->drawRect(VSTGUI::CRect(15 * i, 0, 15 * i + 15, 4), VSTGUI::kDrawFilled);
    }
    setDirty(true);
}

void T2ColorStripe::draw(CDrawContext* context) {
    setDirty(false);
    if (context && offscreen) offscreen->copyFrom(context, size, CPoint(0, 0));
}
