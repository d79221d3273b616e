/*
 * Gives the editor's option menus one look. prepareOutlookMenu sets a menu's colours, font,
 * paddings and row callback. The two row callbacks share drawRow and differ only in whether the
 * current entry gets a selection bar. Fonts and skin bitmaps come from the editor that owns the
 * menu's frame; without one, drawing falls back to kNormalFont and null bitmaps. prepareScrollBar
 * applies the editor's scrollbar bitmaps to a list view.
 */
#include "T2MenuLook.h"

#include "QxFrame.h"
#include "QxListView.h"
#include "QxScrollbar.h"
#include "QxSkinDraw.h"
#include "T2EditorGui.h"
#include "T2KitColors.h"

using VSTGUI::CDrawContext;

namespace {

constexpr VSTGUI::CColor kListColour{29, 29, 27, 255};
constexpr VSTGUI::CColor kSelectionFill{43, 40, 47, 255};

// The editor's medium font when the menu's frame belongs to the editor, else the kit's.
VSTGUI::CFontRef menuFont(const QxOptionMenu* menu) {
    // A null menu, or a frame that belongs to no editor, falls back to kNormalFont.
    T2EditorGui* editor = menu ? T2EditorGui::of(menu->frame) : nullptr;
    return editor ? &editor->fontMedium : VSTGUI::kNormalFont;
}

void drawRow(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row,
             QxOptionMenuEntryInfo* entry, bool hovered, int index, bool withSelection) {
    if (!menu || !context || !entry) return;
    // Row text is always drawn at size 24, whatever fontSize prepareOutlookMenu put on the menu.
    context->setFont(menuFont(menu), 24);
    // The menu's value is truncated to int and compared with the row index, so a value of 2.0
    // marks the third row.
    if (withSelection && static_cast<int>(menu->getValue()) == index) {
        T2EditorGui* editor = T2EditorGui::of(menu->frame);
        // The bar reaches 14 pixels left of the row and ends 2 before its right edge, 44 pixels
        // high. Without an editor, null bitmaps are passed.
        drawLeftRightColor(context, editor ? editor->getBmp(1112) : nullptr,
                           editor ? editor->getBmp(1113) : nullptr, kSelectionFill,
                           VSTGUI::CRect(row.left - 14, row.top, row.right - 2, row.top + 44));
        context->setFontColor(kitFontColorSelect());
    } else {
        context->setFontColor(hovered ? kitFontColorSelect() : kitFontColorUnSelect());
    }
    VSTGUI::CRect textRect(row);
    textRect.offset(0, 6);
    context->drawString(entry->text.c_str(), textRect, false, VSTGUI::kLeftText);
}

} // namespace

QxOptionMenu* prepareOutlookMenu(QxOptionMenu* menu, T2EditorGui* editor, bool mouseOverColors,
                                 bool withoutSelected) {
    if (!menu) return menu;
    // List and highlight colours are the same, so the hovered row shows only through the text
    // colours the row callback picks.
    menu->entryDrawCallback = withoutSelected ? drawMenuFunctionWithoutSelected : drawMenuFunction;
    menu->offsetX = 0;
    menu->offsetY = 18;
    menu->scrollbarColor = VSTGUI::CColor{46, 47, 50, 255};
    menu->scrollbarFrameColor = VSTGUI::CColor{111, 219, 162, 255};
    menu->font = editor ? &editor->fontMedium : VSTGUI::kNormalFont;
    menu->fontSpace = 0;
    menu->listColor = kListColour;
    menu->highlightColor = kListColour;
    menu->fontColor = kitFontColorSelect();
    menu->highlightTextColor = kitFontColorSelect();
    menu->borderColor = VSTGUI::kBlackCColor;
    menu->fontSize = 28;
    menu->scrollbarWidth = 11;
    menu->padTop = 10;
    menu->padBottom = 2;
    menu->padLeft = 24;
    menu->padRight = 28;
    menu->rowSpacing = 24;
    if (editor) menu->listBackground = editor->backgroundLight;
    // Without mouseOverColors, the menu keeps whatever mouse-over and closed text colours it
    // already had.
    if (mouseOverColors) {
        menu->mouseOverTextColor = kitFontColorMouseOver();
        menu->closedTextColor = kitFontColorUnSelect();
    }
    VSTGUI::CRect r = menu->getViewSize();
    // Margins are set only for views wider than 2 pixels, and after that setViewSize is called
    // again with the unchanged rectangle.
    if (r.width() > 2) {
        menu->mouseMargins[0] = 16;
        menu->mouseMargins[1] = 8;
        menu->mouseMargins[2] = 8;
        menu->mouseMargins[3] = 8;
        menu->setViewSize(r, true);
    }
    return menu;
}

void drawMenuFunction(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row,
                      QxOptionMenuEntryInfo* entry, bool hovered, int index) {
    drawRow(menu, context, row, entry, hovered, index, true);
}

void drawMenuFunctionWithoutSelected(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row,
                                     QxOptionMenuEntryInfo* entry, bool hovered, int index) {
    drawRow(menu, context, row, entry, hovered, index, false);
}

void prepareScrollBar(QxListView* list, T2EditorGui* editor) {
    if (!list || !editor) return;
    list->scrollbarMarginLeft = 14;
    list->scrollbarMarginRight = 14;
    list->setupScrollBar(10, editor->getBmp(1125), editor->getBmp(1124), editor->getBmp(1123));
    list->scrollbarTop = editor->getBmp(1122);
    list->scrollbarMiddle = editor->getBmp(1121);
    list->scrollbarBottom = editor->getBmp(1120);
    list->scrollbarColumnWidth = 9;
    // Null bitmaps are skipped, so a missing skin image leaves that part unset.
    for (VSTGUI::CBitmap* b : {list->scrollbarTop, list->scrollbarMiddle, list->scrollbarBottom})
        if (b) b->checkInitialization();
    if (list->scrollbar) list->scrollbar->twoFrameMiddle = true;
}
