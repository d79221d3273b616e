// The option menu's opening, layout, drawing, mouse, wheel and listener handling.
#include "QxFrame.h"
#include "QxMSGBOX.h"
#include "QxMenuHelper.h"
#include "QxOptionMenu.h"
#include "QxOptionMenuText.h"
#include "QxPictureFont.h"
#include "QxRegistry.h"
#include "QxScrollbar.h"
#include "QxSkinDraw.h"
#include "QxString.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

using namespace VSTGUI;

using qxgui::insideInclusive;
using qxoptionmenu::withoutExtension;

namespace {

// Prefixes the row index and a dot to the text, so index 3 and "Lead" give "3. Lead". The index is
// taken as passed, and the list passes row indices from 0, so the first row reads "0. …". Text
// longer than the 1100-character buffer allows is cut by snprintf.
std::string numbered(int index, const std::string& text) {
    char buffer[1100];
    std::snprintf(buffer, sizeof buffer, "%d. %s", index, text.c_str());
    return buffer;
}

// One wheel step per 330 ms at most, across all menus (and a second clock for preset steps).
constexpr int64_t kWheelStepMs = 330;
// The clocks start at INT64_MIN / 2, so the first "now - last" neither overflows nor falls inside
// the 330 ms window, and the first wheel step is always taken. Both clocks live at namespace
// scope, so a step on one menu holds back wheel steps on every other menu for 330 ms.
int64_t lastWheelStep = INT64_MIN / 2;
int64_t lastPresetWheelStep = INT64_MIN / 2;

} // namespace

// Maps scrollPosition, which runs from 0 to 1, onto the rows that do not fit. With a height of
// 204, pads of 2 and 2 and rows of 20, the integer division gives 10 visible rows. With 30
// entries, 20 are hidden, and a position of 0.5 yields row 10. Without a visible scrollbar, or
// with a row height of zero or less, the list starts at row 0. The max clamps the case where every
// row fits.
int QxOptionMenu::getFirstVisibleRow() const {
    if (!scrollbar || !scrollbar->visible) return 0;
    const int rowHeight = getRowHeight();
    if (rowHeight <= 0) return 0;
    const int visibleRows = static_cast<int>((openRect.height() - padTop - padBottom) / rowHeight);
    return std::max(0, static_cast<int>(scrollPosition * static_cast<float>(entryCount - visibleRows)));
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool QxOptionMenu::prepareMenu() {
    // A recent-files menu is rebuilt on each opening: every row is removed, then the list read
    // under the caption is added in its order, each at its own position.
    if (has(kQxMenuRecentFiles)) {
        removeAllEntry();
        std::vector<std::string> recent;
        getQxRecentList(caption.c_str(), &recent, recentCount);
        for (size_t i = 0; i < recent.size(); ++i) addEntry(recent[i].c_str(), static_cast<int>(i));
    }
    // With rescanOnOpen set, the folder is scanned again with no folder given, the menu's
    // extension and clearing set, before the prepare callback sees the rows.
    if (rescanOnOpen) ScanFolder(nullptr, extension.c_str(), -1, true);
    // With no callback the opening goes on. A callback that returns false stops open() before any
    // layout, so the list is not shown.
    return prepareCallback ? prepareCallback(this, prepareUserData) : true;
}

// Lays out openRect from the point in a fixed order: width, vertical placement inside the frame's
// shown area inset by 2, a scrollbar when the list is too tall, horizontal clamping, and an
// optional move to the left of the point. It then installs the helper as the modal view that draws
// the list. The context and area arguments are not used.
void QxOptionMenu::open(CDrawContext*, CPoint& point, CRect*, bool leftOfPoint) {
    if (currentEntry == -1) currentEntry = 0;
    // Cleared so that this opening can select again. A press that chooses a row sets it, so that
    // the following release does not choose a second time.
    selectionDone = false;
    // prepareMenu may rebuild the rows, so every measurement below comes after it.
    if (!prepareMenu()) return;
    if (closedStripBitmap) closedStripBitmap->checkInitialization();
    if (rowBackgroundBitmap) rowBackgroundBitmap->checkInitialization();
    const int rowHeight = getRowHeight();

    // width: the widest row (in the picture font or the list font), paddings and the arrow
    long textWidth = 0, arrowWidth = 0;
    // A menu with a hover strip bitmap draws its rows from bitmap strips instead of text, so its
    // width is the strip's width and no text is measured.
    const bool pictureMenu = hoverStripBitmap != nullptr;
    if (pictureMenu && hoverStripBitmap->checkInitialization()) {
        listWidth = hoverStripBitmap->getWidth();
    } else {
        // A measuring context is created only when there is no picture font, and it is released
        // with forget() once the widths are known.
        CDrawContext* measure = (!pictureFont && frame) ? frame->createDrawContext() : nullptr;
        if (measure) measure->setFont(font, fontSizeOfList());
        auto widthOf = [&](const char* text) -> long {
            if (pictureFont) return pictureFont->getStringWidth(text);
            return measure ? measure->getStringWidth(text) : 0;
        };
        // A compact list starts from zero width and may be narrower than the closed control. Any
        // other list is at least as wide as the control.
        textWidth = has(kQxMenuCompact) ? 0 : size.width();
        for (int i = 0; i < entryCount; ++i) {
            const std::string& text = entries[i].text;
            // In a compact, numbered menu the prefix is measured with the text. A numbered menu
            // that is not compact gets a flat 16 instead, added in the next step.
            const std::string shown = has(kQxMenuNumbered) && has(kQxMenuCompact) ? numbered(i, text) : text;
            textWidth = std::max(textWidth, widthOf(shown.c_str()));
        }
        // With a widest text of 100, padLeft 5 and padRight 0, the width is 100 + 5 + 0 + 8 = 113,
        // or 129 when the rows are numbered.
        listWidth = textWidth + padLeft + padRight + 8 + (has(kQxMenuNumbered) ? 16 : 0);
        if (subMenuArrowBitmap && subMenuArrowBitmap->checkInitialization()) {
            arrowWidth = subMenuArrowBitmap->getWidth();
            listWidth += arrowWidth;
        } else if (hasSubmenu()) {
            const long w = widthOf(">  ");
            listWidth += w;
            arrowWidth = w + arrowGap;
        }
        if (measure) measure->forget();
    }

    // the current preset's folder, as the plug-in object knows it
    if (userPathIndex == 0 && has(kQxMenuFolder) && has(kQxMenuMarkPreset) && s_currentFolderAndPath &&
        frame) {
        int folder = 0, preset = 0;
        if (s_currentFolderAndPath(frame->plugin, folder, preset)) {
            const int r = folder + getFirstValidIndex();
            if (r >= 0 && r < entryCount) {
                if (QxOptionMenu* sub = entries[r].subMenu) {
                    // When the mark moves to another row, the old folder's submenu loses its mark,
                    // so only one folder shows a marked preset. markedEntry is set even when the
                    // reported row has no submenu.
                    if (markedEntry != r && validIndex(markedEntry) && entries[markedEntry].subMenu)
                        entries[markedEntry].subMenu->markedEntry = -1;
                    sub->markedEntry = preset;
                }
                markedEntry = r;
            }
        }
    }

    // What the window shows of the frame at the current zoom: a list never opens past its edge.
    const CRect shown = frame ? frame->getShownRect() : CRect(0, 0, 0, 0);
    CRect inner = shown;
    // The inset keeps the list 2 pixels inside every edge of the shown area.
    inner.inset(2, 2);
    if (has(kQxMenuCompact)) {
        // A compact width is rebuilt from the text, the arrow, the paddings and 12, and it
        // replaces the width found above. When all the rows would reach past the inner bottom,
        // room for the gap and the scrollbar is added.
        listWidth = padRight + padLeft + textWidth + arrowWidth + 12;
        if (inner.bottom < padTop + padBottom + static_cast<long>(rowHeight) * entryCount)
            listWidth += arrowGap + scrollbarWidth;
    }
    // The maximum is applied before the minimum, so a minimum larger than the maximum wins.
    if (maxWidth) listWidth = std::min<int64_t>(listWidth, maxWidth);
    if (minWidth) listWidth = std::max<int64_t>(listWidth, minWidth);

    // The list starts at the point when it fits to its right, else it is aligned to the inner
    // right edge. With inner.right 798, point.x 700 and width 150, it starts at 648. A list still
    // past the left edge is handled further down.
    const long x = listWidth <= inner.right - point.x ? point.x : inner.right - listWidth;
    // For example, 12 rows of 18 with pads of 2 and 2 give a height of 220.
    const long height = static_cast<long>(entryCount) * rowHeight + padTop + padBottom;
    openRect = CRect(0, 0, listWidth, height);
    if (pictureMenu && getBackground() && getBackground()->checkInitialization())
        openRect = CRect(0, 0, getBackground()->getWidth(), getBackground()->getHeight());
    // The top never goes above 1, even with a negative offset.
    openRect.moveTo(x + offsetX, std::max<long>(1, point.y + offsetY));
    // The scrollbar is hidden first and shown again below only when the list has to scroll.
    if (scrollbar) scrollbar->visible = false;

    if (has(kQxMenuRowBackground) && listBackground.topEdge && listBackground.bottomEdge) {
        const long least = listBackground.topEdge->getHeight() + listBackground.bottomEdge->getHeight();
        // With row backgrounds and both edge bitmaps present, a list shorter than the two edges
        // together is raised to their combined height less 25.
        if (openRect.height() < least) openRect.bottom = openRect.top + least - 25;
    }
    // The list at its final height, moved up inside the inner bottom edge, so that its padding and
    // corners are drawn whole even at the window's last row.
    if (openRect.bottom > inner.bottom) openRect.offset(0, inner.bottom - openRect.bottom);

    // a list that does not fit scrolls
    if (openRect.top < inner.top && scrollbar) {
        const float before = static_cast<float>(openRect.height());
        scrollPosition = 0;
        scrollHidden = before > 0 ? 1.0f - static_cast<float>(inner.bottom - inner.top) / before : 0.0f;
        openRect.top = inner.top;
        // A nonzero fixedHeight replaces the inner height as the clipped height.
        openRect.bottom = inner.top + (fixedHeight ? fixedHeight : inner.bottom - inner.top);
        // A non-compact list grows by the scrollbar's width. A compact list already counted the
        // scrollbar in its width, so instead its height is cut to whole rows: 596 less 4 of
        // padding is 592, which with rows of 20 becomes 580, and the list ends at top + 2 + 580 +
        // 2.
        if (!has(kQxMenuCompact)) {
            openRect.right += scrollbarWidth;
        } else if (rowHeight > 0) {
            long rows = openRect.height() - padTop - padBottom;
            rows -= rows % rowHeight;
            openRect.bottom = openRect.top + padTop + rows + padBottom;
        }
        // The default scrollbar sits 3 pixels in from the right edge and 2 pixels in from the top
        // and bottom. The cases after it override it in turn: a background with caps, then
        // compact, then row backgrounds. The last one that applies wins.
        scrollbarRect = CRect(openRect.right - 3 - scrollbarWidth, openRect.top + 2, openRect.right - 3,
                              openRect.bottom - 2);
        if (listBackground.isUsable() && listBackground.topRight) {
            const long capW = listBackground.topRight->getWidth(),
                       capH = listBackground.topRight->getHeight();
            const long bottomH = listBackground.bottomRight ? listBackground.bottomRight->getHeight() : 0;
            // With a resizable background, the scrollbar moves left by the cap's width less 3 and
            // down by the cap's height, and it is shortened by both caps and 4 more pixels.
            scrollbarRect.offset(3 - capW, capH);
            scrollbarRect.bottom -= capH + bottomH + 4;
        }
        if (has(kQxMenuCompact)) {
            const long left = openRect.right - scrollbarWidth - padRight;
            scrollbarRect = CRect(left, openRect.top + padTop, left + scrollbarWidth,
                                  openRect.bottom - rowSpacing - padBottom);
        }
        if (has(kQxMenuRowBackground)) {
            const long left = openRect.right - padRight;
            // With row backgrounds, the scrollbar is 16 wide just inside padRight, and its top is
            // padTop itself rather than an offset from the list's top.
            scrollbarRect = CRect(left, padTop, left + 16, openRect.bottom - padBottom);
        }
        scrollbar->setViewRect(scrollbarRect);
        scrollbar->visible = true;
        scrollbar->backColor = scrollbarColor;
        scrollbar->thumbColor = scrollbarFrameColor;
    }

    // Across at its final width (a list that scrolls is wider by its scrollbar); one opened left of
    // its point (a negative offset) stops at the inner left edge as well.
    long across = 0;
    // The right edge is pulled in first. When the left edge would then pass the inner left, the
    // left edge wins. With a left of 10, a right of 900 and an inner area from 2 to 798, the shift
    // is first -102 and then -8, so the right edge stays past the inner right.
    if (openRect.right > inner.right) across = inner.right - openRect.right;
    if (openRect.left + across < inner.left) across = inner.left - openRect.left;
    if (across != 0) {
        openRect.offset(across, 0);
        // A visible scrollbar moves with the list, and its view rectangle is reset.
        if (scrollbar && scrollbar->visible) {
            scrollbarRect.offset(across, 0);
            scrollbar->setViewRect(scrollbarRect);
        }
    }

    // When the list covers the closed control, the release that ends the opening click would fall
    // on a row. onMouseUp uses this flag to swallow that one release.
    coversOpener = openRect.rectOverlap(size);
    isOpen = true;
    hoveredEntry = -1;
    // A folder-tree menu forgets the last chosen file on each opening, so an old path does not
    // carry over to a new choice.
    if (has(kQxMenuFolderTree)) selectedPath = "none";
    // The move to the left applies only when the placement has left the list starting left of the
    // point. The list then ends 2 pixels left of the point but does not pass the inner left edge,
    // and a visible scrollbar follows it.
    if (leftOfPoint && openRect.left < point.x) {
        const CCoord from = openRect.left;
        openRect.moveTo(std::max(inner.left, point.x - 2 - openRect.width()), openRect.top);
        if (scrollbar && scrollbar->visible) {
            scrollbarRect.offset(openRect.left - from, 0);
            scrollbar->setViewRect(scrollbarRect);
        }
    }

    // The helper takes the list's rectangle. It is added to the frame only once, thanks to the
    // isChild check, and becomes modal with closing on an outside click. With no frame the menu is
    // marked open but nothing is shown.
    helper->setViewRect(openRect);
    if (frame) {
        if (!frame->isChild(helper)) frame->addView(helper);
        helper->showModal(kQxModalCloseOutside);
    }
    // The open callback runs only after the layout and the helper are in place.
    if (extraCallBack) extraCallBack->onMenuOpen(this);
}

// The id goes into additionalID. The list opens one pixel below and right of the given point, or
// at the control's top-left. The mode and area are not used.
void QxOptionMenu::showModal(QxModalMode, CPoint* where, long id, CRect*, bool leftOfPoint) {
    additionalID = id;
    setVisible(true);
    CPoint at = where ? CPoint(where->x + 1, where->y + 1) : size.getTopLeft();
    open(nullptr, at, nullptr, leftOfPoint);
}

// The open submenu is closed first, which recurses down the cascade, and is then removed from the
// frame. After that this menu's own helper is taken down.
void QxOptionMenu::close() {
    if (openSubMenu) {
        openSubMenu->close();
        if (frame) frame->removeView(openSubMenu, true);
    }
    openSubMenu = nullptr;
    isOpen = false;
    hoveredEntry = -1;
    if (frame) {
        // The previous modal view is restored only while this helper is the modal one, so closing
        // a list that is not modal leaves the frame's modal view alone.
        if (frame->modalView == helper) {
            frame->modalView = helper->previousModal;
            helper->previousModal = nullptr;
            frame->setDirty(true);
        }
        frame->removeView(helper, false);
        frame->redrawAll = true;
    }
    // The close callback runs after the helper has left the frame.
    if (extraCallBack) extraCallBack->onMenuClose(this);
}

// Closing starts at the top menu, so that close() walks down through every open submenu. Submenus
// get rootMenu when they are opened from update().
void QxOptionMenu::closeChain() {
    (rootMenu ? rootMenu : this)->close();
}

void QxOptionMenu::looseFocus() {
    closeChain();
}

void QxOptionMenu::setViewSize(CRect& r, bool invalid) {
    CRect rect(r);
    CBitmap* background = getBackground();
    // While a picture menu is open, the view takes the background bitmap's size and is pulled left
    // until its right edge is 5 pixels inside the frame's width. Without a frame, LONG_MAX means
    // it is never pulled.
    if (hoverStripBitmap && isOpen && background && background->checkInitialization()) {
        rect = CRect(r.left, r.top, r.left + background->getWidth(), r.top + background->getHeight());
        const long frameWidth = frame ? frame->getViewSize().width() : LONG_MAX;
        if (rect.right > frameWidth - 5) rect.offset(frameWidth - 5 - rect.right, 0);
    }
    QxControl::setViewSize(rect, invalid);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void QxOptionMenu::draw(CDrawContext* context) {
    if (!isVisible() || !context) return;
    context->setFontColor(highlightTextColor);
    CRect textRect(size);
    textRect.left += textOffsetX;
    if (textRect.width() <= 0) return;
    // The alignment code is 1 by default. Align3 takes precedence over Align2, which takes
    // precedence over AlignLeft, which gives 0.
    unsigned align = 1;
    if (has(kQxMenuAlign3))
        align = 3;
    else if (has(kQxMenuAlign2))
        align = 2;
    else if (has(kQxMenuAlignLeft))
        align = 0;
    // The text moves right for the left arrow only when the arrow bitmap is initialized. The
    // arrow's width is still read from any bitmap that is set.
    const bool arrowLeft = has(kQxMenuArrowLeft) && arrowBitmap && arrowBitmap->checkInitialization();
    const long arrowWidth = arrowBitmap ? arrowBitmap->getWidth() : 0;

    // The closed text uses the picture font when there is one. Otherwise it uses the closed font
    // or the list font at fontSize - fontShrink, in the mouse-over colour while hovered, else the
    // closed colour, else highlightTextColor, each only when set. The font spacing is reset to 0
    // afterwards, so later drawing is unaffected.
    auto closedText = [&](const CRect& r, const char* text, int pictureCut) {
        if (closedPictureFont) {
            closedPictureFont->draw(context, r, text, align, true, pictureCut);
            return;
        }
        context->setFont(closedFont ? closedFont : font, fontSize - fontShrink);
        CColor colour = highlightTextColor;
        if (!(mouseOverTextColor == kQxInvalidColor) && mouseOver)
            colour = mouseOverTextColor;
        else if (!(closedTextColor == kQxInvalidColor))
            colour = closedTextColor;
        context->setFontColor(colour);
        context->setFontSpace(closedFontSpace);
        drawStringAligned(context, r, text, align);
        context->setFontSpace(0);
    };

    if (has(kQxMenuShowCurrent) && currentEntry >= 0) {
        context->setFontColor(fontColor);
        if (closedStripBitmap && closedStripBitmap->checkInitialization()) {
            // The closed strip is read at currentEntry × closedStripHeight, so entry 3 with a
            // height of 20 reads from y = 60.
            closedStripBitmap->draw(
                context, CRect(size.left, size.top, size.left + closedStripBitmap->getWidth(), size.bottom),
                CPoint(0, static_cast<long>(currentEntry) * closedStripHeight));
        } else if (hoverStripBitmap && getBackground()) {
            CRect r(size.left, size.top, size.left + getBackground()->getWidth(), size.bottom);
            if (arrowLeft) r.offset(arrowWidth, 0);
            // The picture-menu form reads the background at currentEntry × fontSize, the same
            // pitch as the open strips, and it moves right when the arrow is on the left.
            getBackground()->drawAlphaBlend(context, r, CPoint(0, static_cast<long>(currentEntry) * fontSize),
                                            alpha);
        } else {
            // The text moves right for the arrow only while the list is closed and the control is
            // decorated.
            if (has(kQxMenuArrowLeft) && arrowBitmap && !isOpen && !has(kQxMenuNoDecoration))
                textRect.left += arrowWidth;
            // the value counts the rows of submenus as rows of their own
            const char* text = nullptr;
            // The value counts only the rows of plain rows and of submenus, not the submenu rows
            // themselves. For rows [A, submenu of 3, B], value 4 walks 4→3 at A, passes the
            // submenu (3 is not below 3, leaving 0), and lands on B. Value 2 ends on the submenu's
            // row 1. A value past all rows draws no text.
            int remaining = currentEntry;
            for (int i = 0; i < entryCount && !text; ++i) {
                const QxOptionMenu* sub = entries[i].subMenu;
                if (!sub) {
                    if (remaining-- == 0) text = entries[i].text.c_str();
                } else if (remaining < sub->entryCount) {
                    text = sub->entries[remaining].text.c_str();
                } else {
                    remaining -= sub->entryCount;
                }
            }
            if (text) closedText(textRect, text, 1);
        }
    } else if (has(kQxMenuFixedText) && fixedText) {
        if (getBackground()) getBackground()->draw(context, size, CPoint(0, 0));
        if (arrowLeft) textRect.left += arrowWidth;
        // With a second line set and enabled, the upper half shows the second line and the lower
        // half shows the fixed text. A single fixed text is drawn with a picture-font argument of
        // 2 instead of 1.
        if (fixedSecondLine && showSecondLine) {
            CRect upper(textRect), lower(textRect);
            upper.bottom = upper.top + textRect.height() / 2;
            lower.top = upper.bottom;
            closedText(upper, fixedSecondLine->c_str(), 1);
            closedText(lower, fixedText->c_str(), 1);
        } else {
            closedText(textRect, fixedText->c_str(), 2);
        }
    } else if (has(kQxMenuRowBackground) || has(kQxMenuNoDecoration)) {
        // only the arrow, or nothing
    } else {
        context->setFontColor(fontColor);
        context->setFont(font, fontSize - fontShrink);
        // A closed menu without a title shows the word "MENU", in the closed picture font when
        // there is one.
        if (hasTitle)
            drawStringAligned(context, textRect, title.c_str(), align);
        else if (closedPictureFont)
            closedPictureFont->draw(context, textRect, "MENU", align, true, 1);
        else
            drawStringAligned(context, textRect, "MENU", align);
    }

    // The arrow takes its control-height-wide slot at the left or right edge. While the list is
    // open it is read from y = control height, so the bitmap holds a closed frame above an open
    // one.
    if (!has(kQxMenuNoDecoration) && arrowBitmap && arrowBitmap->checkInitialization()) {
        const CRect r = has(kQxMenuArrowLeft)
                            ? CRect(size.left, size.top, size.left + arrowWidth, size.bottom)
                            : CRect(size.right - arrowWidth, size.top, size.right, size.bottom);
        arrowBitmap->draw(context, r, CPoint(0, isOpen ? size.height() : 0));
    }
}

// Called by the helper. The background is chosen in order: the resizable background, then the
// control's background bitmap when it is at least as large as the list, then a fill in listColor.
void QxOptionMenu::drawOpen(CDrawContext* context) {
    if (!isOpen || !context) return;
    const bool pictureMenu = hoverStripBitmap != nullptr;
    CBitmap* background = getBackground();
    if (listBackground.isUsable()) {
        listBackground.draw(openRect, context);
    } else if (background && background->checkInitialization() &&
               background->getWidth() >= openRect.width() && background->getHeight() >= openRect.height()) {
        background->drawAlphaBlend(context, openRect, CPoint(0, 0), alpha);
    } else {
        context->setFillColor(listColor);
        context->drawRect(openRect, kDrawFilled);
    }
    // The highlight colour is set as the fill here, and drawList's filled hover rectangles use it
    // unless row backgrounds change it.
    context->setFillColor(highlightColor);
    context->setFontColor(fontColor);

    const bool scrolling = scrollbar && scrollbar->visible;
    // Rows of a picture menu start at the list's left edge, others at padLeft. The right edge is
    // narrowed for a background cap and for the scrollbar. The compact and row-background settings
    // then replace that value, and the last one that applies wins.
    CRect row(openRect.left + (pictureMenu ? 0 : padLeft), openRect.top + padTop, openRect.right - 1,
              openRect.top + padTop + getRowHeight());
    if (listBackground.isUsable() && listBackground.topRight)
        row.right = openRect.right - listBackground.topRight->getWidth();
    if (scrolling) row.right -= scrollbarWidth;
    if (has(kQxMenuCompact))
        row.right = openRect.right - padRight - (scrolling ? scrollbarWidth + arrowGap : 0);
    if (has(kQxMenuRowBackground)) row.right = openRect.right - padRight + 2;

    context->setFont(font, fontSizeOfList());
    drawList(context, row, hoveredEntry, false);
    if (scrolling) scrollbar->draw(context);
    if (drawBorder) {
        context->setFrameColor(borderColor);
        context->drawRect(openRect, kDrawStroked);
    }
    // The shadow is drawn only while no submenu is open.
    if (!openSubMenu && (styleFlags & kQxStyleShadow)) drawShadow(context, &openRect);
}

// The row pitch is fontSize for picture menus, fontSize - 2 for row backgrounds and the row height
// otherwise. Rows start at the first visible one, and the loop stops at the first row whose bottom
// passes the inner bottom edge, so a partial row is not drawn.
void QxOptionMenu::drawList(CDrawContext* context, const CRect& firstRow, int hovered, bool) {
    const bool pictureMenu = hoverStripBitmap != nullptr;
    const bool rowBackgrounds = has(kQxMenuRowBackground) && rowBackgroundBitmap;
    const int pitch = pictureMenu ? fontSize : (rowBackgrounds ? fontSize - 2 : getRowHeight());
    if (pitch <= 0) return;
    CRect row(firstRow);
    if (rowBackgrounds) {
        // With row backgrounds, the caption is drawn 15 pixels above the first row, and the hover
        // fill colour becomes blue.
        if (highlightPictureFont) {
            CRect captionRow(row);
            captionRow.offset(0, -15);
            highlightPictureFont->draw(context, captionRow, caption.c_str(), 0, true, 1);
        }
        context->setFillColor(kBlueCColor);
    }
    // The whole-number value is compared with each row's index to pick the current-value colour.
    const long value = static_cast<long>(getValue());
    for (int i = getFirstVisibleRow(); i < entryCount; ++i, row.offset(0, pitch)) {
        if (row.bottom > openRect.bottom - padBottom) break;
        QxOptionMenuEntryInfo& entry = entries[i];
        CRect r(row);
        // Even rows are tiled with the row bitmap from 3 pixels left of the row. The last tile is
        // cut at the row's right edge, and the row's content moves down 2 pixels.
        if (rowBackgrounds && i % 2 == 0) {
            const long w = rowBackgroundBitmap->getWidth();
            for (long x = r.left - 3; w > 0 && x < r.right; x += w)
                rowBackgroundBitmap->draw(context, CRect(x, r.top, std::min(x + w, r.right), r.bottom));
            r.offset(0, 2);
        }
        // Picture rows show the selected strip for the current row, the hover strip for the
        // hovered row, else the background. Each is read at i × fontSize + padTop, so all rows sit
        // stacked at the fontSize pitch in each bitmap. Picture rows get no text and no submenu
        // arrow.
        if (pictureMenu) {
            CBitmap* strip = getBackground();
            if (i == currentEntry && selectedStripBitmap)
                strip = selectedStripBitmap;
            else if (i == hovered)
                strip = hoverStripBitmap;
            if (strip)
                strip->drawAlphaBlend(context, r, CPoint(0, static_cast<long>(i) * fontSize + padTop), alpha);
            continue;
        }
        // The callback replaces the menu's text and arrow drawing for that row.
        if (entryDrawCallback) {
            entryDrawCallback(this, context, r, &entry, i == hovered, i);
            continue;
        }
        // The extension is removed before numbering. Separators use the text without the number.
        const std::string text = has(kQxMenuNoExtension) ? withoutExtension(entry.text) : entry.text;
        const std::string shown = has(kQxMenuNumbered) ? numbered(i, text) : text;
        // Hovered and marked rows are drawn alike, unless they are separators. NoHoverFill keeps
        // the highlight colour for the text but skips the fill. The normal colour is restored
        // afterwards.
        if (!entry.separator && (i == hovered || i == markedEntry)) {
            context->setFontColor(highlightTextColor);
            if (!has(kQxMenuNoHoverFill))
                context->drawRect(CRect(r.left + 1, r.top, r.right, r.bottom), kDrawFilled);
            if (highlightPictureFont)
                highlightPictureFont->draw(context, r, shown.c_str(), 0, true, 1);
            else
                context->drawString(shown.c_str(), r, false, kLeftText);
            context->setFontColor(fontColor);
        } else {
            context->setFontColor(fontColor);
            if (entry.separator) {
                if (disabledPictureFont)
                    disabledPictureFont->draw(context, r, text.c_str(), 1, false, 0);
                else
                    context->drawString(text.c_str(), r, false, kCenterText);
            } else {
                if (has(kQxMenuCurrentValueColour) && i == value)
                    context->setFontColor(currentValueTextColor);
                QxPictureFont* face = pictureFont;
                // The disabled picture font is used for disabled rows only in numbered menus.
                if (has(kQxMenuNumbered) && !entry.enabled && disabledPictureFont) face = disabledPictureFont;
                if (face) {
                    // The first row is centred only when both the save-preset and bracket-header
                    // options are set.
                    const bool centred = i == 0 && has(kQxMenuSavePreset) && has(kQxMenuBracketHeaders);
                    face->draw(context, r, shown.c_str(), centred ? 1 : 0, true, 1);
                } else {
                    context->drawString(shown.c_str(), r, false, kLeftText);
                }
                context->setFontColor(fontColor);
            }
        }
        // Arrows are drawn only for submenus that have rows. update() does not open empty ones
        // either.
        if (entry.subMenu && entry.subMenu->entryCount > 0) {
            if (!subMenuArrowBitmap) {
                const bool compact = has(kQxMenuCompact);
                const char* arrow = compact ? ">" : ">  ";
                CRect a(r);
                // The text arrow is right-aligned and is kept padRight away from the edge, except
                // in compact menus or over a resizable background.
                if (!compact && !listBackground.isUsable()) a.right -= padRight;
                QxPictureFont* face =
                    (i == hovered && highlightPictureFont) ? highlightPictureFont : pictureFont;
                if (face) {
                    face->draw(context, a, arrow, 3, true, 0);
                } else {
                    context->setFontColor(fontColor);
                    context->drawString(arrow, a, false, kRightText);
                }
            } else {
                const long w = subMenuArrowBitmap->getWidth();
                // The bitmap arrow moves 13 pixels left while the scrollbar shows. Its hovered
                // frame is read fontSize lower in the bitmap.
                const long right = r.right - (scrollbar && scrollbar->visible ? 13 : 0);
                subMenuArrowBitmap->draw(context, CRect(right - w, r.top + 1, right, r.top + 1 + fontSize),
                                         CPoint(0, i == hovered ? fontSize : 0));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Idle

void QxOptionMenu::update(CDrawContext* context) {
    // Idle work is skipped while a mouse event is being handled or the listener is being told, so
    // the bound value cannot overwrite a choice in the middle of reporting it.
    if (!isVisible() || inMouseHandling || notifying) return;
    // The self-comparison rejects NaN, and the 1e9 limit keeps the int conversion in range. A
    // changed bound value becomes the current value and clears the preset mark.
    if (boundValue && *boundValue == *boundValue && std::fabs(*boundValue) < 1e9f) {
        const int bound = static_cast<int>(*boundValue);
        if (bound != currentEntry) {
            setValue(static_cast<float>(bound));
            markedEntry = -1;
        }
    }
    if (pollPrepare && prepareUserData) {
        // the user data begins with three 32-bit words and then the one-byte change flag
        auto* changed = static_cast<unsigned char*>(prepareUserData) + 12;
        // The flag is cleared before the callback runs, so a change made during the callback is
        // seen on the next poll. The callback's return value is not used here.
        if (*changed) {
            *changed = 0;
            if (prepareCallback) prepareCallback(this, prepareUserData);
        }
    }
    updateInfo();

    CPoint mouse;
    const bool known = frame && frame->getCurrentMouseLocation(mouse);
    // When the mouse is not over the open list (or its position is unknown, or the list is closed,
    // or the scrollbar is being dragged), an open submenu gets the idle call instead, or
    // hover-opening is tried. Otherwise the hovered row is tracked.
    if (!known || !isOpen || !insideInclusive(openRect, mouse) || scrollbarDragging) {
        if (openSubMenu) {
            // Submenus get their idle calls through their parent, so a submenu tracks its rows
            // only while the mouse is outside this list.
            openSubMenu->update(context);
        } else if (has(kQxMenuOpenOnHover) && !isOpen && known && insideInclusive(size, mouse)) {
            // The opening fires on the idle call where the countdown passes zero: a start of 0
            // opens at once, and a positive start waits that many calls. A refused attempt leaves
            // the count negative, so it does not fire again until it is reset.
            if (hoverCountdown-- == 0) {
                bool allowed = true;
                QxControl* modal = frame->modalView;
                QxOptionMenu* other = nullptr;
                if (modal && modal->kind == kQxControlMenuHelper)
                    other = static_cast<QxMenuHelper*>(modal)->menu;
                else if (modal && modal->kind == kQxControlOptionMenu)
                    other = static_cast<QxOptionMenu*>(modal);
                // When another menu's list is modal, this one opens only if that menu also opens
                // on hover. That menu is then closed first. Any other modal list blocks the
                // opening.
                if (modal && (modal->kind == kQxControlMenuHelper || modal->kind == kQxControlOptionMenu)) {
                    if (!other || !other->has(kQxMenuOpenOnHover))
                        allowed = false;
                    else
                        other->looseFocus();
                }
                if (allowed) {
                    hoverCountdown = 0;
                    open(context, mouse);
                    openedByHover = true;
                }
            }
        }
    } else {
        const bool scrolling = scrollbar && scrollbar->visible;
        long limit = openRect.right;
        if (scrolling) {
            limit -= scrollbarWidth + 3;
            if (listBackground.isUsable() && listBackground.topRight)
                limit -= listBackground.topRight->getWidth();
        }
        const int rowHeight = getRowHeight();
        // Hit-testing stops left of the scrollbar and of any background cap, so moves over the
        // scrollbar do not change the hovered row.
        if (mouse.x >= openRect.left && mouse.x <= limit && rowHeight > 0) {
            for (int i = getFirstVisibleRow(), k = 0; i < entryCount; ++i, ++k) {
                // Row k on screen covers openRect.top + padTop + k × rowHeight up to one pixel
                // less than the next row. With rows of 20 and padTop 2, row 0 covers y 2 to 21
                // from the top.
                const long top = openRect.top + padTop + static_cast<long>(k) * rowHeight;
                const long last = top + rowHeight - 1;
                if (mouse.y < top || mouse.y > last) continue;
                // Staying on the same row does nothing, so an open submenu is not reopened on
                // every idle call.
                if (i == hoveredEntry) break;
                QxOptionMenu* sub = entries[i].subMenu;
                auto closeOpenSubMenu = [&] {
                    if (!openSubMenu) return;
                    openSubMenu->close();
                    frame->removeView(openSubMenu, true);
                    setDirty(true);
                    openSubMenu = nullptr;
                };
                // A plain row closes any open submenu. So does a row whose submenu is already the
                // open one.
                if (!sub || sub == openSubMenu) {
                    closeOpenSubMenu();
                } else {
                    closeOpenSubMenu();
                    openSubMenu = sub;
                    if (sub->entryCount > 0) {
                        // Submenus learn the top menu, so their clicks, moves and wheel steps are
                        // forwarded there, and closeChain() closes the cascade from the top.
                        sub->rootMenu = rootMenu ? rootMenu : this;
                        // The submenu's own view is a small rectangle beside this list at the
                        // mouse's height. Its list opens subMenuGap + 2 right of this list, at the
                        // row's last pixel line less padTop.
                        sub->setViewAndMouseSize(
                            CRect(openRect.right + 2, mouse.y, openRect.right + 20, mouse.y + 5));
                        frame->addView(sub);
                        sub->remember();
                        CPoint at(openRect.right + subMenuGap + 2, last - padTop);
                        sub->open(context, at, nullptr, false);
                        // The row of the open submenu is kept, so that valueChanged can mark that
                        // folder when a preset is chosen from it.
                        openSubMenuEntry = i;
                    } else {
                        // An empty submenu is not opened and is not kept as open.
                        openSubMenu = nullptr;
                    }
                }
                // The return skips the mouse-over update below while a row changes.
                hoveredEntry = i;
                helper->setDirty(true);
                return;
            }
        }
    }

    // The hover state of the closed control matters only when a mouse-over colour is set. A change
    // redraws the control.
    const bool over =
        !(mouseOverTextColor == kQxInvalidColor) && known && insideInclusive(mouseableArea, mouse) && !isOpen;
    if (over != mouseOver) {
        mouseOver = over;
        setDirty(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and wheel

bool QxOptionMenu::rowAt(int y, int& row, bool inclusiveBottom) const {
    // With inclusiveBottom, each row also takes the pixel line below it. Since the first match
    // wins, y = 22 with rows of 20 starting at 2 gives row 0, where exclusive testing gives row 1.
    // Inclusive testing also skips separators.
    const int rowHeight = getRowHeight();
    if (rowHeight <= 0) return false;
    for (int i = getFirstVisibleRow(), k = 0; i < entryCount; ++i, ++k) {
        const long top = openRect.top + padTop + static_cast<long>(k) * rowHeight;
        const long bottom = inclusiveBottom ? top + rowHeight : top + rowHeight - 1;
        if (y >= top && y <= bottom && !(inclusiveBottom && entries[i].separator)) {
            row = i;
            return true;
        }
    }
    return false;
}

CMouseEventResult QxOptionMenu::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!isVisible()) return kMouseEventNotHandled;
    // Each press clears the row of the open submenu, so a mark set on a later selection comes only
    // from a submenu opened after this press.
    openSubMenuEntry = -1;
    // The flag holds back update() and onMouseMoved() while the press is handled, because handling
    // it can tell the listener and close lists.
    inMouseHandling = true;
    scrollbarDragging = false;
    CMouseEventResult result = kMouseEventHandled;
    if (!isOpen) {
        if (insideInclusive(mouseableArea, where)) {
            // A right click with a context menu attached shows that menu at the click, carrying
            // this menu's tag as its id. No moves or release follow.
            if ((buttons & kRButton) && contextMenu) {
                CRect r = contextMenu->getViewSize();
                r.moveTo(where);
                contextMenu->setViewRect(r);
                contextMenu->showModal(kQxModalCloseOutside, &where, tag, nullptr, false);
                contextMenu->setAdditionalID(tag);
                result = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
            } else {
                // A left click opens the list at the control's top-left, not at the click.
                CPoint at = size.getTopLeft();
                open(nullptr, at);
                hideInfo();
            }
        } else {
            result = kMouseEventNotHandled;
        }
    } else if (scrollbar && scrollbar->visible && insideInclusive(scrollbarRect, where)) {
        // A press on the scrollbar starts a drag, and onMouseMoved forwards the moves to the
        // scrollbar.
        scrollbarDragging = true;
        scrollbar->onMouseDown(where, buttons, mouseIndex);
    } else if (insideInclusive(openRect, where)) {
        int row = -1;
        // A press on a row sets it as the raw value at once. Only enabled rows that do not keep
        // the list open are reported and closed, and selectionDone then stops the release from
        // reporting the same row again.
        if (rowAt(static_cast<int>(where.y), row, true)) {
            currentEntry = row;
            CControl::setValue(static_cast<float>(row));
            const QxOptionMenuEntryInfo& entry = entries[row];
            if (entry.enabled && !entry.keepOpen) {
                selectionDone = true;
                if (has(kQxMenuMarkPreset)) markedEntry = row;
                valueChanged(this);
                closeChain();
            }
        }
    } else if (rootMenu) {
        // Outside a submenu's list the press goes to the top menu. The flag is cleared first,
        // because this return skips the reset at the end.
        inMouseHandling = false;
        return rootMenu->onMouseDown(where, buttons, mouseIndex);
    } else {
        closeChain();
    }
    inMouseHandling = false;
    return result;
}

CMouseEventResult QxOptionMenu::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // When the list opened over the control, the release of the opening click is swallowed once.
    if (coversOpener) {
        coversOpener = false;
        return kMouseEventHandled;
    }
    if (scrollbarDragging) {
        scrollbarDragging = false;
        if (scrollbar) scrollbar->onMouseUp(where, buttons, mouseIndex);
        return kMouseEventHandled;
    }
    inMouseHandling = true;
    CMouseEventResult result = kMouseEventHandled;
    if (insideInclusive(openRect, where)) {
        const int first = getFirstVisibleRow();
        int row = -1;
        // A release selects only when the press chose nothing. Its rows end one pixel above the
        // next row.
        bool found = validIndex(first) && !selectionDone && rowAt(static_cast<int>(where.y), row, false);
        // When the first row keeps the list open, a release anywhere above that row's bottom, the
        // top padding included, still picks row 0.
        if (!found && validIndex(first) && !selectionDone && first == 0 && entries[0].keepOpen &&
            where.y <= openRect.top + padTop + getRowHeight() - 1) {
            row = 0;
            found = true;
        }
        if (found) {
            currentEntry = row;
            CControl::setValue(static_cast<float>(row));
            // The row is copied, so the fields read after telling the listener stay valid even if
            // the listener adds or removes rows.
            const QxOptionMenuEntryInfo entry = entries[row];
            // Separators, submenu rows and disabled rows only set the value on release. A keepOpen
            // row is reported, but the list stays open and selectionDone stays false, so the next
            // release can select again.
            if (!entry.separator && !entry.subMenu && entry.enabled) {
                valueChanged(this);
                selectionDone = !entry.keepOpen;
                if (!entry.keepOpen) closeChain();
            }
        }
    } else {
        // A release outside the list steps the value when asked to. Back wraps 0 to the last row,
        // and forward wraps the last row to 0, so with 5 rows, back from 0 gives 4. With both set,
        // the two steps cancel. The listener is told directly, without the notifying guard.
        if (stepBackOnClick || stepOnClick) {
            int v = static_cast<int>(getValue());
            if (stepBackOnClick) v = v <= 0 ? entryCount - 1 : v - 1;
            if (stepOnClick) v = v + 1 >= entryCount ? 0 : v + 1;
            setValue(static_cast<float>(v));
            if (listener) listener->valueChanged(this);
        }
        result = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    inMouseHandling = false;
    return result;
}

CMouseEventResult QxOptionMenu::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Moves are ignored during press handling, and a submenu hands them to the top menu.
    if (inMouseHandling) return kMouseEventHandled;
    if (rootMenu) return rootMenu->onMouseMoved(where, buttons, mouseIndex);
    if (scrollbarDragging && scrollbar) {
        // With no button held the drag has ended without a release seen here, so it stops.
        if (!(buttons & (kLButton | kMButton | kRButton))) {
            scrollbarDragging = false;
        } else {
            const float before = scrollPosition;
            scrollbar->onMouseMoved(where, buttons, mouseIndex);
            // The list is redrawn only when the move has changed scrollPosition.
            if (scrollPosition != before && frame) {
                frame->invalidRect(openRect);
                helper->setDirty(true);
            }
        }
    }
    return kMouseEventHandled;
}

void QxOptionMenu::onMouseCancelled(unsigned) {
    scrollbarDragging = false;
    looseFocus();
    setDirty(true);
}

bool QxOptionMenu::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Without a frame the time is 0. Thanks to the starting clocks, the first step still passes.
    const int64_t now = frame ? frame->now() : 0;
    if (!isOpen) {
        if (!has(kQxMenuFixedText)) {
            if (now - lastWheelStep <= kWheelStepMs) return false;
            lastWheelStep = now;
            // A closed, non-fixed menu moves one row per wheel step. Past the end it wraps to the
            // first row after the save and load headers, and below 0 it wraps to the last row:
            // with 10 rows, both headers and value 9, a step up gives 2.
            int v = static_cast<int>(getValue()) + (distance > 0 ? 1 : -1);
            if (v >= entryCount) v = saveLoadHeaderCount();
            if (v < 0) v = entryCount - 1;
            setValue(static_cast<float>(v));
            if (listener) listener->valueChanged(this);
            setDirty(true);
            return true;
        }
        // A fixed-text folder-tree menu steps presets instead. A negative distance moves forward,
        // on its own 330 ms clock.
        if (distance == 0 || !has(kQxMenuFolderTree)) return false;
        if (now - lastPresetWheelStep <= kWheelStepMs) return false;
        lastPresetWheelStep = now;
        changePreset(distance < 0);
        return true;
    }
    if (scrollbar && scrollbar->visible && insideInclusive(openRect, where)) {
        const int rowHeight = getRowHeight();
        // The step is measured in rows: position × hidden is the first visible row, less 0.4 row
        // per unit of distance, scaled back and clamped. With 20 hidden rows, position 0.5 and
        // distance 1, the result is 9.6 / 20 = 0.48, which shows row 9 first.
        const int visibleRows =
            rowHeight > 0 ? static_cast<int>((openRect.height() - padTop - padBottom) / rowHeight) : 0;
        const int hidden = entryCount - visibleRows;
        if (hidden != 0) {
            scrollPosition = std::clamp((scrollPosition * hidden - distance * 0.4f) / hidden, 0.0f, 1.0f);
            if (frame) {
                frame->invalidRect(openRect);
                frame->setDirty(true);
            }
            helper->setDirty(true);
        }
        return true;
    }
    // A wheel step outside this list goes to the top menu, if there is one.
    return rootMenu ? rootMenu->onWheel(where, distance, buttons) : false;
}

// ---------------------------------------------------------------------------------------------
// Listener

void QxOptionMenu::tellListener(CControl* source) {
    // The flag holds back update() from syncing the bound value while the listener runs.
    notifying = true;
    if (listener) listener->valueChanged(source);
    notifying = false;
}

// Routes by source. The scrollbar only redraws the list. Any source carrying this menu's tag is a
// selection. The stepping buttons are recognised by their own tags, and any other tag raises a
// message box.
void QxOptionMenu::valueChanged(CControl* source) {
    // Any change pushes back the time at which the info display hides.
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    if (!source) return;
    if (source == scrollbar) {
        helper->setDirty(true);
        return;
    }
    if (source->getTag() == tag) {
        auto* menu = dynamic_cast<QxOptionMenu*>(source);
        if (source == this) {
            // In a folder tree only this menu's header rows are reported from here. With 2 save
            // and load headers, values 0 to 2 are reported and higher ones are dropped.
            if (has(kQxMenuFolder) && has(kQxMenuFolderTree)) {
                // only a header row is news; files arrive through the submenus
                if (getValue() < saveLoadHeaderCount() + 1) tellListener(this);
                return;
            }
            if (has(kQxMenuSelectFolder)) {
                tellListener(this);
                return;
            }
        }
        // The value becomes the flat index that draw() walks. For [A, submenu of 3, B], choosing B
        // gives 1 + 3 = 4, and row 1 of the submenu gives 1 + 1 = 2. rowSize supplies each row's
        // count.
        if (!has(kQxMenuFolderTree) && has(kQxMenuFlatIndex)) {
            int flat = 0;
            if (source == this) {
                for (int i = 0; i < currentEntry && i < entryCount; ++i) flat += rowSize(i);
            } else {
                for (int i = 0; i < entryCount; ++i) {
                    if (entries[i].subMenu == source) {
                        flat += static_cast<int>(source->getValue());
                        break;
                    }
                    flat += rowSize(i);
                }
            }
            CControl::setValue(static_cast<float>(flat));
        }
        if (has(kQxMenuFolderTree) && menu && menu != this) {
            const bool custom = menu->has(kQxMenuSampleFolders);
            char path[1024] = {};
            // A sample-folder submenu with a positive value asks for its path with an empty
            // extension, and others use this menu's extension. The path and name change only when
            // getFilePath succeeds.
            const bool customFile = custom && menu->getValue() > 0;
            if (menu->getFilePath(path, customFile ? "" : extension.c_str())) {
                selectedPath = path;
                selectedName = getFileNameWithoutExtension(selectedPath);
            }
            // A sample-folder submenu with no positive value gets the raw value 100.
            if (custom && menu->getValue() <= 0) menu->CControl::setValue(100);
            // This menu's value becomes a code rather than a row: 1, or 2 with select-folder, for
            // sample folders, else the header count + 1.
            setValue(
                static_cast<float>(custom ? (has(kQxMenuSelectFolder) ? 2 : 1) : saveLoadHeaderCount() + 1));
            // Marking clears every other folder's submenu mark and marks the row of the submenu
            // that was open.
            if (has(kQxMenuMarkPreset)) {
                for (int i = 0; i < entryCount; ++i)
                    if (entries[i].subMenu && i != openSubMenuEntry) entries[i].subMenu->markedEntry = -1;
                markedEntry = openSubMenuEntry;
            }
        }
        // For sample folders, or with the notify-with-submenu option, the listener receives the
        // submenu itself, so it can read that submenu's value. Otherwise it receives this menu.
        const bool withSource =
            menu && (menu->has(kQxMenuSampleFolders) || menu->has(kQxMenuNotifyWithSubmenu));
        tellListener(withSource ? source : this);
        setDirty(true);
        return;
    }
    const float sourceValue = source->getValue();
    switch (source->getTag()) {
    case kQxMenuStepNext:
    case kQxMenuStepPrevious: {
        // Stepping buttons act only when their value is 0. A stale bound value is taken over
        // first, so the step starts from what it shows.
        if (sourceValue != 0) return;
        if (boundValue && static_cast<int>(*boundValue) != currentEntry)
            setValue(static_cast<float>(static_cast<int>(*boundValue)));
        const bool forward = source->getTag() == kQxMenuStepNext;
        // Fixed-text menus step presets. Others move one row and wrap like the wheel: forward past
        // the end goes to the first row after the headers, and back below 0 goes to the last row.
        if (has(kQxMenuFixedText)) {
            changePreset(forward);
            return;
        }
        int v = static_cast<int>(getValue()) + (forward ? 1 : -1);
        if (forward && v >= entryCount) v = saveLoadHeaderCount();
        if (!forward && v < 0) v = entryCount - 1;
        setValue(static_cast<float>(v));
        tellListener(this);
        return;
    }
    case kQxMenuStepSave:
        if (sourceValue != 0) return;
        // a command code, not a row: the current row stays
        CControl::setValue(static_cast<float>(kQxMenuStepSave));
        tellListener(this);
        return;
    case kQxMenuStepRandom:
        // A value of 0 reports the random command code as the raw value. A value of 1 changes to a
        // random preset straight away, with folder -1 and without notifying.
        if (sourceValue == 0) {
            CControl::setValue(static_cast<float>(kQxMenuStepRandom));
            tellListener(this);
        } else if (sourceValue == 1) {
            changePresetRandom(-1, false);
        }
        return;
    default:
        // Tags that fall outside the menu's own tag and the four stepping tags raise a message box
        // and are otherwise ignored.
        QxMSGBOX("unknown value in QxOptionMenu::valueChanged : val:%ld", source->getTag());
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void QxOptionMenu::onDragEnter(CDragContainer* drag, const CPoint&) {
    // Drops are allowed only with the accept-drop option and when at least one item is being
    // dragged.
    if (has(kQxMenuAcceptDrop) && drag && drag->getCount() > 0) drag->setDropAllowed(true);
}

bool QxOptionMenu::onDrop(CDragContainer* drag, const CPoint&) {
    if (!has(kQxMenuAcceptDrop) || !drag) return false;
    long itemSize = 0, type = 0;
    const void* item = drag->first(itemSize, type);
    if (!item) return false;
    // The first item is read as a C string, and the raw value 5 is reported. The path is cleared
    // after the listener returns, so it holds only for the length of that call.
    droppedPath = static_cast<const char*>(item);
    CControl::setValue(5);
    if (listener) listener->valueChanged(this);
    droppedPath.clear();
    return true;
}
