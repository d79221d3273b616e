/*
 * Implements a scrolling list of text rows. QxListViewDetail holds the rows and a scroll position
 * kept as a 0..1 fraction of the hidden rows. It draws the visible rows and turns presses, drags
 * and the wheel into selection, drag scrolling with inertia, and row-drag notifications.
 * QxListView creates the row view and, unless told not to, a QxScrollbarX beside it, and listens
 * to both. It keeps a cached offscreen image that any change marks stale through its dirty flag. A
 * click sets the row view's value to the absolute row; QxListView then records selectedRow and
 * passes the change to its own listener.
 */
#include "QxListView.h"

#include "QxFrame.h"
#include "QxPictureFont.h"
#include "QxScrollbar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VSTGUI;
using qxgui::insideInclusive;

// ---------------------------------------------------------------------------------------------
// Row view

QxListViewDetail::QxListViewDetail(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame) {
    // Counts the rows that fit fully; a negative height counts as 0.
    visibleRows = static_cast<uint64_t>(std::max<long>(size.height(), 0)) / entryHeight;
}

// Without a frame, time stays at 0, so inertia steps get dt 0 and do not move.
int64_t QxListViewDetail::now() const {
    return frame ? frame->now() : 0;
}

void QxListViewDetail::tell(const char* message, const CPoint& where) {
    // The point is stored first so the notified target can read where the event happened.
    lastPoint = where;
    if (notifyTarget) notifyTarget->notify(this, message);
}

// The owner draws the rows into its cached image, so its dirty flag must be set too; otherwise the
// old image would be copied again.
void QxListViewDetail::ownerDirty() {
    if (owner) {
        owner->dirty = true;
        owner->setDirty(true);
    }
    setDirty(true);
}

void QxListViewDetail::setEntryHeight(unsigned long height) {
    // The height is clamped to 1 because entryHeight is used as a divisor throughout.
    entryHeight = std::max<unsigned long>(height, 1);
    visibleRows = static_cast<uint64_t>(std::max<long>(size.height(), 0)) / entryHeight;
}

void QxListViewDetail::setViewSize(CRect& rect, bool invalid) {
    QxControl::setViewSize(rect, invalid);
    visibleRows = static_cast<uint64_t>(std::max<long>(size.height(), 0)) / entryHeight;
}

int QxListViewDetail::relToAbs(float position) const {
    // For example, 30 rows with 10 visible leave 20 hidden, and position 0.5 gives first row 10.
    // With no hidden rows the list starts at row 0.
    const long hidden = rowCount() - static_cast<long>(visibleRows);
    if (hidden <= 0) return 0;
    return static_cast<int>(static_cast<float>(hidden) * position);
}

float QxListViewDetail::absToRel(int row) const {
    const long hidden = rowCount() - static_cast<long>(visibleRows);
    if (hidden == 0) return 0;
    // The small bias keeps the round trip through relToAbs exact: row 10 of 20 hidden gives
    // 0.5001, which truncates back to 10.
    return static_cast<float>(row) / static_cast<float>(hidden) + 0.0001f;
}

int QxListViewDetail::ypixtoindex(int y) const {
    // Gives the row relative to the first shown row, not the absolute row. For example, top 100,
    // entryHeight 20 and y 145 give 2.
    return static_cast<int>((y - size.top) / static_cast<long>(entryHeight));
}

void QxListViewDetail::scrollToFirst(long first) {
    // first is clamped between 0 and the rows that do not fit, and to 0 when all rows fit. For
    // example, with 30 rows and 10 fitting, 25 becomes 20, and 1.0001 clamps to 1.
    const long limit = rowCount() - size.height() / static_cast<long>(entryHeight);
    first = std::max(0L, std::min(first, limit));
    const long hidden = rowCount() - static_cast<long>(visibleRows);
    scrollPosition =
        hidden == 0
            ? 0.0f
            : std::clamp(static_cast<float>(first) / static_cast<float>(hidden) + 0.0001f, 0.0f, 1.0f);
}

void QxListViewDetail::draw(CDrawContext* context) {
    if (!isVisible() || !context) return;
    CRect r(size);
    // In this mode the rows go into the owner's offscreen image, whose origin is the list's
    // top-left corner.
    if (listOptions & kQxListAtOrigin) r.moveTo(0, 0);
    const long first = firstShownRow();
    // With whole rows only, the range can run past the last row; those indices become
    // placeholders.
    const long last =
        (listOptions & kQxListOnlyWholeRows) ? first + static_cast<long>(visibleRows) : rowCount();
    if (!rowDrawCallback && !pictureFont) {
        context->setFont(font, fontSize);
        context->setFontColor(fontColor);
    }
    const long pitch = static_cast<long>(entryHeight);
    // The loop stops when the next row would pass limit. The extra pitch lets one more row be
    // drawn, partly clipped.
    const long limit = r.bottom + ((listOptions & kQxListOneMoreRow) ? pitch : 0);
    long y = r.top;
    for (long i = first; i < last && y + pitch <= limit; ++i, y += pitch) {
        CRect row(r.left, y, r.right, y + pitch);
        const bool placeholder = i >= rowCount();
        const char* text = placeholder ? "empty" : rows[i].c_str();
        if (rowDrawCallback) {
            QxState state = 0;
            if (i == first) state |= kQxRowFirst;
            // Last is also set when the following row would not fit, so a callback can mark the
            // bottom visible row.
            if (i == last - 1 || y + 2 * pitch > limit) state |= kQxRowLast;
            if (placeholder) state |= kQxRowPlaceholder;
            // hoveredRow counts from the first shown row, so it is offset by first.
            if (i == first + hoveredRow) state |= kQxRowHovered;
            rowDrawCallback(context, row, text, static_cast<int>(i), state, rowDrawUserData);
        } else if (!placeholder) {
            if (pictureFont)
                pictureFont->draw(context, row, text, 0, false, 0);
            else
                context->drawString(text, row, false, kCenterText);
        }
    }
}

void QxListViewDetail::update(CDrawContext* context) {
    QxControl::update(context);
    if ((listOptions & kQxListTrackHover) && isVisible()) {
        CPoint mouse;
        int hovered = -1;
        // Outside the view, or when the frame gives no mouse location, the hover is -1. Only a
        // change triggers a redraw.
        if (frame && frame->getCurrentMouseLocation(mouse) && insideInclusive(size, mouse))
            hovered = static_cast<int>((mouse.y - size.top) / static_cast<long>(entryHeight));
        if (hovered != hoveredRow) {
            hoveredRow = hovered;
            ownerDirty();
        }
    }
    // Inertia runs only after release. Each update moves the position by dt*0.01*velocity over the
    // content height, then decays velocity by 0.8 and stops it below 3. For example, velocity 100
    // with dt 16 and 600 px of rows adds 0.0267.
    if ((listOptions & kQxListInertia) && !(listOptions & kQxListPressedState) && velocity != 0) {
        const int64_t t = now();
        const int64_t dt = t - lastMoveTime;
        lastMoveTime = t;
        const float content = static_cast<float>(rowCount() * static_cast<long>(entryHeight));
        if (content > 0)
            scrollPosition =
                std::clamp(scrollPosition + static_cast<float>(dt) * 0.01f * velocity / content, 0.0f, 1.0f);
        ownerDirty();
        velocity *= 0.8f;
        if (std::fabs(velocity) < 3) velocity = 0;
    }
}

CMouseEventResult QxListViewDetail::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!isVisible() || !insideInclusive(mouseableArea, where) || !getMouseEnabled())
        return kMouseEventNotHandled;
    // The press time starts both the inertia clock and the short-gesture test in onMouseUp.
    lastMoveTime = pressTime = now();
    velocity = 0;
    lastY = static_cast<int32_t>(where.y);
    pressX = static_cast<int32_t>(where.x);
    pressedRow = ypixtoindex(static_cast<int>(where.y));
    // A press below the last row is still reported as handled but starts no press.
    if (pressedRow >= 0 && pressedRow < rowCount()) {
        // A new press clears the scrolled state left by the previous gesture.
        listOptions = (listOptions & ~(kQxListScrolledState | kQxListPressedState)) | kQxListPressedState;
        tell("onMouseDown", where);
        if (listOptions & kQxListSelectOnPress) {
            // pressedRow is relative, so the first shown row is added to get the absolute index.
            setValue(static_cast<float>(firstShownRow() + pressedRow));
            if (listener) listener->valueChanged(this);
        }
        // the right button, or the Command key
        contextClick = (buttons & kRButton) || (buttons & kControl);
    }
    return kMouseEventHandled;
}

CMouseEventResult QxListViewDetail::onMouseMoved(CPoint& where, const long&, unsigned) {
    // Moves count only during a press that landed on a row.
    if (!(listOptions & kQxListPressedState) || !isVisible() || !getMouseEnabled())
        return kMouseEventNotHandled;
    mouseRow = ypixtoindex(static_cast<int>(where.y));
    tell((listOptions & kQxListRowDragState) ? "onMouseDrag" : "onMouseMoved", where);
    // When the pointer reaches another row and the rows overflow the view, the list scrolls so the
    // pressed row stays under the pointer. For example, pressed row 3 dragged to row 1 moves the
    // first shown row on by 2. pressedRow follows the pointer so the next step is measured from
    // there.
    if (mouseRow != pressedRow && (listOptions & kQxListDragScrolls) &&
        !(listOptions & kQxListRowDragState) && rowCount() * static_cast<long>(entryHeight) > size.height()) {
        const int before = pressedRow;
        pressedRow = mouseRow;
        // Once scrolled, the release is not a click and no row drag can start.
        listOptions |= kQxListScrolledState;
        scrollToFirst(firstShownRow() + (before - mouseRow));
        ownerDirty();
    }
    // Drag scrolling runs first, so a row change in an overflowing list becomes a scroll. A
    // horizontal move of more than 5 px, or a row change where scrolling does not apply, starts a
    // row drag instead.
    if ((listOptions & kQxListRowDrag) && !(listOptions & kQxListScrolledState) &&
        (std::labs(where.x - pressX) > 5 || mouseRow != pressedRow))
        listOptions |= kQxListRowDragState;
    if ((listOptions & kQxListInertia) && (listOptions & kQxListScrolledState)) {
        const int64_t t = now();
        // A move with no vertical change stops any fling.
        if (where.y == lastY) {
            velocity = 0;
        } else {
            // The minimum of 1 avoids dividing by zero.
            const float dt = static_cast<float>(std::max<int64_t>(t - lastMoveTime, 1));
            // The new speed is averaged with the previous one and then scaled. For example, 10 px
            // up in 20 time units gives 500, averaged with 0 to 250 before mouseAccFactor, then
            // clamped to ±500.
            velocity =
                ((static_cast<float>(lastY - where.y) * 1000.0f / dt + velocity) * 0.5f * mouseAccFactor);
            velocity = std::clamp(velocity, -500.0f, 500.0f);
        }
        lastY = static_cast<int32_t>(where.y);
        lastMoveTime = t;
    }
    return kMouseEventHandled;
}

CMouseEventResult QxListViewDetail::onMouseUp(CPoint& where, const long&, unsigned) {
    // A release without a press is swallowed.
    if (!(listOptions & kQxListPressedState) || !isVisible() || !getMouseEnabled()) return kMouseEventHandled;
    if (!(listOptions & kQxListScrolledState)) {
        tell("onMouseUp", where);
        const int row = ypixtoindex(static_cast<int>(where.y));
        // Selects only when the release is on the pressed row and inside the mouse area.
        if (row == pressedRow && insideInclusive(mouseableArea, where)) {
            setValue(static_cast<float>(firstShownRow() + row));
            if (listener) listener->valueChanged(this);
            // This is cleared after the listener has run, so the listener can still read
            // contextClick in valueChanged.
            contextClick = false;
        }
    }
    if (listOptions & kQxListRowDragState) {
        listOptions &= ~kQxListRowDragState;
        tell("onMouseDrop", where);
    }
    // A fling starts only if the pointer stayed still since its last move. The speed is scaled by
    // 0.15 minus 0.0003 per time unit waited, so waiting 100 gives 0.12; after 500 it drops to 0.
    if ((listOptions & kQxListInertia) && (listOptions & kQxListScrolledState) && where.y == lastY) {
        const int64_t dt = now() - lastMoveTime;
        velocity = dt < 500 ? (0.15f - 0.0003f * static_cast<float>(dt)) * velocity : 0.0f;
        // No fling when the last move came less than 50 after the press, or when the speed is
        // under 10.
        if (lastMoveTime - pressTime < 50 || std::fabs(velocity) < 10)
            velocity = 0;
        else
            velocity = std::clamp(velocity, -500.0f, 500.0f);
    }
    // This is cleared last, so update's inertia starts only after release.
    listOptions &= ~kQxListPressedState;
    return kMouseEventHandled;
}

void QxListViewDetail::onMouseCancelled(unsigned) {
    // Cancelling sends no onMouseDrop; the scrolled state and velocity are left as they are.
    listOptions &= ~(kQxListPressedState | kQxListRowDragState);
    setDirty(true);
}

bool QxListViewDetail::onWheel(const CPoint&, const float& distance, const long& buttons) {
    if (!isVisible()) return false;
    // The distance == distance test rules out NaN.
    if (rowCount() * static_cast<long>(entryHeight) > size.height() && distance == distance) {
        // A positive distance moves toward the first row, and Shift moves 20 rows per step.
        const float rowsMoved = (buttons & kShift) ? -20.0f * distance : -distance;
        // Clamped before the cast so huge distances cannot overflow long.
        scrollToFirst(firstShownRow() + static_cast<long>(std::clamp(rowsMoved, -1e6f, 1e6f)));
        ownerDirty();
    }
    // Returns true even when nothing scrolled, so the wheel event is always consumed.
    return true;
}

// ---------------------------------------------------------------------------------------------
// List view

QxListView::QxListView(CRect size, CControlListener* listener, int tag, QxFrame* frame, bool noScrollbar,
                       int scrollbarWidth)
    : QxViewContainer(size, listener, tag, frame) {
    const long w = size.width(), h = size.height();
    // The scrollbar takes scrollbarWidth at the right, and the row view gets the rest.
    if (!noScrollbar) {
        rowView = new QxListViewDetail(CRect(0, 0, w - scrollbarWidth, h), this, 0, frame);
        // Tags 0 and 1 both report to this container through valueChanged.
        scrollbar = new QxScrollbarX(CRect(0, 0, scrollbarWidth, h), this, 1, frame, rowView->scrollPosition,
                                     rowView->scrollPosition);
        scrollbar->scrolledView = rowView;
        addControl(rowView, 0, 0);
        addControl(scrollbar, static_cast<int>(w - scrollbarWidth), 0);
    } else {
        rowView = new QxListViewDetail(CRect(0, 0, w, h), this, 0, frame);
        addControl(rowView, 0, 0);
    }
    rowView->owner = this;
    // Offscreen drawing is on by default, so the rows are drawn from the image's origin.
    rowView->listOptions |= kQxListAtOrigin;
    dirty = true;
    useOffscreen = true;
}

QxListView::~QxListView() {
    delete listOffscreen;
}

void QxListView::setUseOffscreen(bool state) {
    // The row view's origin flag must follow the mode: the offscreen image starts at 0,0, while
    // direct drawing uses the list's position.
    useOffscreen = state;
    if (state)
        rowView->listOptions |= kQxListAtOrigin;
    else
        rowView->listOptions &= ~kQxListAtOrigin;
    dirty = true;
}

void QxListView::setMouseAccFactor(float factor) {
    rowView->mouseAccFactor = factor;
}

void QxListView::addEntry(const char* text) {
    // A null text becomes an empty row.
    rowView->rows.push_back(text ? text : "");
    dirty = true;
    checkScrollbarVisibility();
}

void QxListView::checkScrollbarVisibility() {
    if (!scrollbar) return;
    // Shown when forced or when there are more rows than fit. Nothing changes if the state already
    // matches.
    const bool wanted = (rowView->listOptions & kQxListScrollbarAlways) ||
                        static_cast<long>(rowView->rows.size()) > static_cast<long>(rowView->visibleRows);
    if (wanted == scrollbar->visible) return;
    scrollbar->setVisible(wanted);
    CRect r(size);
    if (wanted)
        r.right -= scrollbar->getViewSize().width();
    else
        rowView->scrollPosition = 0;
    rowView->setViewAndMouseSize(r);
    dirty = true;
    setDirty(true);
}

void QxListView::setViewAndMouseSize(CRect r) {
    QxViewContainer::setViewSize(r, true);
    setMouseableArea(r);
    rowView->setViewAndMouseSize(CRect(r.left, r.top, r.right - 20, r.bottom));
    dirty = true;
}

void QxListView::setupScrollBar(unsigned width, CBitmap* top, CBitmap* middle, CBitmap* bottom) {
    if (!scrollbar) return;
    scrollbar->capTopBitmap = top;
    scrollbar->middleBitmap = middle;
    scrollbar->capBottomBitmap = bottom;
    const long w = static_cast<long>(width);
    // The scrollbar moves to the right edge at the new width, its mouse area extends by the
    // margins, and the row view takes the rest.
    readjustControl(scrollbar, static_cast<int>(size.width() - w), 0);
    scrollbar->setViewRect(CRect(size.right - w, size.top, size.right, size.bottom));
    scrollbar->setMouseableArea(CRect(size.right - w - scrollbarMarginLeft, size.top,
                                      size.right + scrollbarMarginRight, size.bottom));
    rowView->setViewRect(CRect(size.left, size.top, size.right - w, size.bottom));
    rowView->setMouseableArea(rowView->getViewSize());
    dirty = true;
}

void QxListView::moveScrollToIndex(int row) {
    // Does nothing while the scrollbar is hidden.
    if (scrollbar && !scrollbar->visible) return;
    // Stops any fling so it cannot carry the list away from the jump.
    rowView->velocity = 0;
    const int first = rowView->firstShownRow();
    // A row that is already visible causes no scroll.
    if (row >= first && row < first + static_cast<long>(rowView->visibleRows)) return;
    const long hidden = static_cast<long>(rowView->rows.size()) - static_cast<long>(rowView->visibleRows);
    // Otherwise the row becomes the first shown, clamped at the end. For example, with 30 rows and
    // 10 fitting, row 25 gives 1.25, clamped to 1, so rows 20 to 29 show.
    rowView->scrollPosition =
        hidden == 0 ? 0.0f : std::min(static_cast<float>(row) / static_cast<float>(hidden) + 0.0001f, 1.0f);
    dirty = true;
    setDirty(true);
}

void QxListView::valueChanged(CControl* source) {
    // Any change, including a scrollbar move, makes the cached image stale, but only the row view
    // changes the selection.
    dirty = true;
    if (source && source == rowView) {
        previousRow = selectedRow;
        selectedRow = static_cast<int32_t>(rowView->getValue());
        if (listener) listener->valueChanged(this);
    }
    setDirty(true);
}

void QxListView::update(CDrawContext* context) {
    if (isVisible()) QxViewContainer::update(context);
}

void QxListView::drawBackground(CDrawContext* context, const CRect& r) {
    if ((styleFlags & kQxStyleBitmap) && getBackground()) {
        getBackground()->draw(context, r, CPoint(0, 0));
    } else {
        context->setFillColor(backColor);
        context->drawRect(r, kDrawFilled);
    }
}

void QxListView::drawList(CDrawContext* context) {
    rowView->draw(context);
    if (!scrollbar || !scrollbar->visible) return;
    const bool atOrigin = rowView->listOptions & kQxListAtOrigin;
    const CRect list = atOrigin ? CRect(0, 0, size.width(), size.height()) : size;
    // The column background is either one bitmap or a top cap, a tiled middle and a bottom cap.
    const CRect column(list.right - scrollbarColumnWidth, list.top, list.right, list.bottom);
    if (!column.isEmpty()) {
        if (scrollbarBackground) {
            scrollbarBackground->draw(context, column, CPoint(0, 0));
        } else if (scrollbarTop && scrollbarMiddle && scrollbarBottom) {
            const long capTop = scrollbarTop->getHeight(), capBottom = scrollbarBottom->getHeight();
            const long tile = scrollbarMiddle->getHeight();
            const long end = column.bottom - capBottom;
            scrollbarTop->draw(context, CRect(column.left, column.top, column.right, column.top + capTop));
            // The tile > 0 test keeps a zero-height middle bitmap from looping forever. The last
            // tile is cut off at the bottom cap.
            for (long y = column.top + capTop; tile > 0 && y < end; y += tile)
                scrollbarMiddle->draw(context, CRect(column.left, y, column.right, std::min(y + tile, end)));
            scrollbarBottom->draw(context, CRect(column.left, end, column.right, column.bottom));
        }
    }
    if (!atOrigin) {
        scrollbar->draw(context);
        return;
    }
    // into the list's own image: drawn shifted to the origin; its mouse area takes the margins
    const CPoint offset = context->getOffset();
    // Shifting the offset by the list's position makes the scrollbar's frame coordinates land at
    // its place in the image.
    context->setOffset(CPoint(offset.x - size.left, offset.y - size.top));
    scrollbar->draw(context);
    context->setOffset(offset);
    scrollbar->mouseMargins[0] = scrollbarMarginLeft;
    scrollbar->mouseMargins[1] = 2;
    // A right margin of -1000 uses the left margin instead.
    scrollbar->mouseMargins[2] = scrollbarMarginRight == -1000 ? scrollbarMarginLeft : scrollbarMarginRight;
    scrollbar->mouseMargins[3] = 2;
    const CRect placed = scrollbar->getViewSize();
    // The mouse area grows by the side margins and by 2 px above and below.
    scrollbar->setMouseableArea(CRect(placed.left - scrollbar->mouseMargins[0], placed.top - 2,
                                      placed.right + scrollbar->mouseMargins[2], placed.bottom + 2));
}

void QxListView::renderImage() {
    const long w = size.width(), h = size.height();
    // The image is recreated only when it is missing or has a different size.
    if (!listOffscreen || listOffscreen->getWidth() != w || listOffscreen->getHeight() != h) {
        delete listOffscreen;
        listOffscreen = new COffscreenContext(frame, w, h, backColor);
    }
    drawBackground(listOffscreen, CRect(0, 0, w, h));
    drawList(listOffscreen);
    // dirty is cleared only here, after a full repaint.
    dirty = false;
}

void QxListView::draw(CDrawContext* context) {
    if (!isVisible() || !context) return;
    // draw always goes through the image, whatever setUseOffscreen chose.
    useOffscreen = true;
    if (dirty || !listOffscreen || listOffscreen->getWidth() != size.width() ||
        listOffscreen->getHeight() != size.height())
        renderImage();
    listOffscreen->copyFrom(context, size, CPoint(0, 0));
}

void QxListView::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!isVisible() || !context || !checkUpdate(updateRect)) return;
    // The direct path draws straight into the context at the list's position.
    if (!useOffscreen) {
        drawBackground(context, size);
        drawList(context);
        setDirty(false);
        return;
    }
    if (dirty || !listOffscreen || listOffscreen->getWidth() != size.width() ||
        listOffscreen->getHeight() != size.height())
        renderImage();
    // Only the update area is copied. For example, list (100,50)-(300,250) with update
    // (150,0)-(400,100) gives part (150,50)-(300,100), read from (50,0) in the image.
    CRect part(updateRect);
    part.bound(size);
    if (!part.isEmpty())
        listOffscreen->copyFrom(context, part, CPoint(part.left - size.left, part.top - size.top));
    setDirty(false);
    setAllDirty(false);
}
