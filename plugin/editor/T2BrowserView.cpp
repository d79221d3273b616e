/*
 * Runs the editor's preset browser: a folder list and a preset list drawn by one shared row
 * painter, a mover control that drags the browser by its top band, and the browser's scanning,
 * loading and context-menu logic. Calling scanFolder with null rebuilds the folder rows, and
 * calling it with a folder path fills the preset rows and the parallel presetFiles names. List
 * clicks arrive in valueChanged, which selects a folder, loads a preset or opens the context menu.
 * The menu's choice comes back as another valueChanged that runs contextAction on the remembered
 * row. update polls the plug-in's folderIndex and program on each draw, so both lists follow
 * changes made elsewhere, and folderIndex and presetIndex mirror the plug-in's values.
 */
#include "T2BrowserView.h"

#include <algorithm>
#include <cstdio>

#include "QxChunkBankManager.h"
#include "QxCommandRememberChunk.h"
#include "QxDisplay.h"
#include "QxFileio.h"
#include "QxFrame.h"
#include "QxListView.h"
#include "QxOptionMenu.h"
#include "QxSkinDraw.h"
#include "QxString.h"
#include "QxUniClient.h"
#include "T2Button.h"
#include "T2KitColors.h"
#include "T2PanelSupport.h"

using VSTGUI::CBitmap;
using VSTGUI::CControl;
using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using KColor = VSTGUI::CColor;
using KRect = VSTGUI::CRect;

namespace {

constexpr const char* kUser = "User";
constexpr const char* kMidiPrograms = "Midi Programs";

// Presets in these two folders are deleted by the context menu, and presets anywhere else are
// copied into "Midi Programs". The name match is exact and case-sensitive.
bool isOwnFolder(const std::string& name) {
    return name == kUser || name == kMidiPrograms;
}

// Gives both lists the same look and passes the browser as row user data, so drawRow can reach the
// browser's font, bitmaps and menu. Rows are 56 pixels tall, but the selection band that drawRow
// paints is only 44.
void setupList(QxListView* list, QxFrame* frame, T2BrowserView* browser, QxListRowDrawFunc draw) {
    list->styleFlags = kQxStyleFill;
    list->backColor = KColor{36, 32, 40, 255};
    list->scrollbarMarginLeft = 14;
    list->scrollbarMarginRight = 14;
    list->setupScrollBar(10, t2panel::skin(frame, "scroll_bar_handle_top.png"),
                         t2panel::skin(frame, "scroll_bar_handle_center.png"),
                         t2panel::skin(frame, "scroll_bar_handle_bottom.png"));
    list->scrollbarBackground = t2panel::skin(frame, "scroll_bar_bg_center.png");
    list->scrollbarColumnWidth = 9;
    QxListViewDetail* rows = list->rowView;
    rows->setEntryHeight(56);
    rows->font = t2panel::fontLight();
    rows->fontSize = 28;
    rows->fontColor = kitFontColorSelect();
    // added to the list's own bits, which keep its rows drawn at the origin of its image
    rows->listOptions |= kQxListDragScrolls | kQxListTrackHover | kQxListInertia | kQxListOneMoreRow;
    rows->rowDrawCallback = draw;
    rows->rowDrawUserData = browser;
}

// Chooses the folder glyph's vertical source offset from selection and hover: 0 when plain, 24
// when hovered, 48 when selected and 72 when selected and hovered. The font is set only on the
// first row of a pass, and later rows rely on the context still holding it.
void drawRow(CDrawContext* context, KRect& row, const char* text, int index, int32_t state, T2BrowserView* b,
             bool folders) {
    if (!context || !b || !text) return;
    if (state & kQxRowFirst) context->setFont(b->rowFont, 28);
    KRect r(row);
    // Keeps the selection band and the text 14 pixels short of the row's right edge.
    r.right -= 14;
    QxListView* list = folders ? b->folderList : b->presetList;
    bool hovered = (state & kQxRowHovered) != 0;
    // while the context menu is open, its row stays lit
    if (!folders && b->contextMenu && b->contextMenu->isOpen)
        hovered = index == static_cast<int>(b->contextMenu->getAdditionalID());
    long iconRow;
    // The selected row gets a 44-pixel band with left and right margin images around a flat fill,
    // and uses the selected font colour whether hovered or not.
    if (index == list->selectedRow) {
        drawLeftRightColor(context, t2panel::skin(b->frame, "panel_select_margin_left.png"),
                           t2panel::skin(b->frame, "panel_select_margin_right.png"), KColor{31, 26, 34, 255},
                           KRect(r.left, r.top, r.right, r.top + 44));
        context->setFontColor(kitFontColorSelect());
        iconRow = hovered ? 72 : 48;
    } else {
        context->setFontColor(hovered ? kitFontColorMouseOver() : kitFontColorUnSelect());
        iconRow = hovered ? 24 : 0;
    }
    KRect textRect(r);
    // The text sits 4 pixels below the row's top.
    textRect.offset(0, 4);
    if (folders) {
        if (b->folderGlyph)
            b->folderGlyph->draw(context, KRect(r.left + 16, r.top + 10, r.left + 40, r.top + 34),
                                 CPoint(0, iconRow));
        // The glyph spans x 16 to 40, so folder names start at 52, which leaves a 12-pixel gap.
        // Preset names use the same 12-pixel indent with no glyph.
        textRect.left += 52;
    } else {
        textRect.left += 12;
    }
    // a name too long for the row ends in ".." instead of running out of it
    const std::string shown = shortenString(context, std::string(text), static_cast<int>(textRect.width()));
    context->drawString(shown.c_str(), textRect, false, VSTGUI::kLeftText);
}

} // namespace

// Adapts the list's callback signature by casting the user data, which setupList sets to the
// browser.
void entryDrawFolder(CDrawContext* context, KRect& row, const char* text, int index, int32_t state,
                     void* browser) {
    drawRow(context, row, text, index, state, static_cast<T2BrowserView*>(browser), true);
}

void entryDrawPresets(CDrawContext* context, KRect& row, const char* text, int index, int32_t state,
                      void* browser) {
    drawRow(context, row, text, index, state, static_cast<T2BrowserView*>(browser), false);
}

// ---- mover ----

QxContainerMover::QxContainerMover(const KRect& size, VSTGUI::CControlListener* listener, long tag,
                                   QxFrame* frame, QxViewContainer* target)
    : QxControl(size, listener, tag, frame), target(target) {}

// A drag starts only on a visible mover and inside its mouseable area. It records the target's
// size and where the pointer grabbed it relative to the target's top-left corner.
CMouseEventResult QxContainerMover::onMouseDown(CPoint& where, const long&, unsigned) {
    if (!isVisible() || !target || !getMouseableArea().pointInside(where))
        return VSTGUI::kMouseEventNotHandled;
    const KRect& t = target->getViewSize();
    targetSize = CPoint(t.width(), t.height());
    grabOffset = CPoint(where.x - t.left, where.y - t.top);
    dragging = true;
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxContainerMover::onMouseMoved(CPoint& where, const long&, unsigned) {
    if (!dragging || !target) return VSTGUI::kMouseEventNotHandled;
    // The grabbed point stays under the pointer. For example, a target at (100,50) grabbed at
    // (130,60) gives offset (30,10), and a pointer moving to (300,200) puts the target at
    // (270,190). The position is never negative.
    long x = std::max<long>(where.x - grabOffset.x, 0), y = std::max<long>(where.y - grabOffset.y, 0);
    if (frame) {
        const KRect& f = frame->getViewSize();
        // Keeps the whole target inside the frame: x is at most frame width minus target width. If
        // the target is wider than the frame, the limit goes negative and the outer max pins the
        // position to 0.
        x = std::max<long>(std::min<long>(x, f.width() - targetSize.x), 0);
        y = std::max<long>(std::min<long>(y, f.height() - targetSize.y), 0);
    }
    // When set, limitBottom keeps the target's bottom edge at or above that y. The rectangle is
    // rebuilt from targetSize, so the target only moves and never resizes.
    if (limitBottom > 0) y = std::max<long>(std::min<long>(y, limitBottom - targetSize.y), 0);
    KRect r(x, y, x + targetSize.x, y + targetSize.y);
    target->setViewSize(r);
    target->setDirty(true);
    if (frame) frame->invalid();
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxContainerMover::onMouseUp(CPoint&, const long&, unsigned) {
    dragging = false;
    if (frame) frame->invalid();
    return VSTGUI::kMouseEventHandled;
}

// A cancelled drag also clears dragging, so a later mouse move does not drag the target without a
// press.
void QxContainerMover::onMouseCancelled(unsigned) {
    dragging = false;
    if (frame) frame->invalid();
}

// ---- browser ----

T2BrowserView::T2BrowserView(const KRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                             QxUniClient* plugin)
    : QxViewContainer(size, listener, tag, frame), rowFont(t2panel::fontRegular()), plugin(plugin),
      engine(plugin ? &plugin->engine : nullptr) {
    styleFlags = kQxStyleFill;
    folderGlyph = t2panel::skin(frame, "btn_browser_folder.png");
    // Both indices are copied only when there is a plug-in, because the comma expression is the
    // if's single statement.
    if (plugin) folderIndex = plugin->folderIndex, presetIndex = plugin->getProgram();
    const int w = static_cast<int>(size.width());

    // The mover takes the top 100 pixels of the browser except its rightmost 100.
    addControl(new QxContainerMover(KRect(0, 0, w - 100, 100), this, kTagMover, frame, this), 0, 0);
    titleLabel = new QxLabel(KRect(0, 0, 300, 50), this, kTagTitle, frame, "Presets", t2panel::fontRegular(),
                             28, KColor{114, 108, 118, 255}, 0, 0);
    addControl(titleLabel, 24, 22);
    CBitmap* close = t2panel::skin(frame, "btn_close_regular.png");
    // The close bitmap holds four states stacked vertically, so one state is a quarter of its
    // height. Without the bitmap the button is 0 by 0.
    const long cw = close ? close->getWidth() : 0, ch = close ? close->getHeight() / 4 : 0;
    addControl(
        new T2Button(KRect(0, 0, cw, ch), this, kTagClose, frame, close, KRect(2, 2, 2, 2), true, nullptr),
        static_cast<int>(w - cw - 24), 24);

    folderList = new QxListView(KRect(0, 0, 493, 672), this, kTagFolders, frame, false, 8);
    setupList(folderList, frame, this, entryDrawFolder);
    addControl(folderList, 33, 110);
    presetList = new QxListView(KRect(0, 0, 493, 672), this, kTagPresets, frame, false, 8);
    setupList(presetList, frame, this, entryDrawPresets);
    presetList->rowView->notifyTarget = this;
    addControl(presetList, 596, 110);

    hintLabel = new QxLabel(KRect(0, 0, 1056, 140), this, kTagHint, frame, "", t2panel::fontRegular(), 26,
                            kitFontColorUnSelect(), 40, 0);
    hintLabel->setMouseEnabled(false);
    addControl(hintLabel, 57, 134);

    // The menu is placed at 1208,32 with a 0 by 1 size. Where it appears is given to showModal
    // when it opens.
    contextMenu = new QxOptionMenu(KRect(0, 0, 0, 1), this, kTagContextMenu, frame, nullptr, 1);
    t2panel::menuLook(contextMenu, frame, true, false);
    contextMenu->mouseMargins[0] = 8;
    contextMenu->mouseMargins[1] = 16;
    contextMenu->mouseMargins[2] = 8;
    contextMenu->mouseMargins[3] = 16;
    addControl(contextMenu, 1208, 32);

    // The folders are listed first. A stored folderIndex outside the new rows falls back to 0.
    // With no folders at all, getFolderPath then fails, and the preset list stays empty.
    scanFolder(nullptr);
    if (folderIndex < 0 || folderIndex >= static_cast<int>(folderList->rowView->rows.size())) folderIndex = 0;
    folderList->selectedRow = folderIndex;
    std::string folder;
    if (getFolderPath(folder, folderIndex)) scanFolder(folder.c_str());
    presetList->moveScrollToSelected();
}

// Without a plug-in this is empty, which makes getFolderPath fail and the null scan find no
// folders.
std::string T2BrowserView::presetRoot() const {
    return plugin ? plugin->getPresetDir(-1) : std::string();
}

// Joins the root, the folder row's name and a slash; for example, root ".../Presets/" and row
// "Bass" give ".../Presets/Bass/". It fails on an out-of-range index or an empty root.
bool T2BrowserView::getFolderPath(std::string& out, int index) const {
    const std::vector<std::string>& rows = folderList->rowView->rows;
    if (index < 0 || index >= static_cast<int>(rows.size())) return false;
    const std::string root = presetRoot();
    if (root.empty()) return false;
    out = root + rows[index] + "/";
    return true;
}

std::string T2BrowserView::selectedFolderName() const {
    const std::vector<std::string>& rows = folderList->rowView->rows;
    const int i = folderList->selectedRow;
    return i >= 0 && i < static_cast<int>(rows.size()) ? rows[i] : std::string();
}

bool T2BrowserView::getListRelatedPath(std::string& out, int index) const {
    std::string folder;
    if (!getFolderPath(folder, folderList->selectedRow)) return false;
    const std::vector<std::string>& rows = presetList->rowView->rows;
    const int row = index < 0 ? presetList->selectedRow : index;
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    // A row backed by presetFiles uses the file name as it is on disk, so an extension such as
    // ".QXT2" keeps its case.
    if (row < static_cast<int>(presetFiles.size())) {
        out = folder + presetFiles[size_t(row)];
        return true;
    }
    char path[2048];
    // Otherwise the row text plus the extension is used. Writing at most the buffer size minus 8
    // leaves room for catextensionifnotthere to append the extension.
    std::snprintf(path, sizeof(path) - 8, "%s%s", folder.c_str(), rows[row].c_str());
    catextensionifnotthere(path, kExtension);
    out = path;
    return true;
}

// The null branch rebuilds only the folder rows and leaves the preset list as it was.
void T2BrowserView::scanFolder(const char* path) {
    if (!path) {
        // the selection follows its folder's name: folders made since may come before it
        const std::string rememberedName = selectedFolderName();
        const int remembered = folderList->selectedRow;
        folderList->rowView->rows.clear();
        std::vector<std::string> names;
        const std::string root = presetRoot();
        if (!root.empty()) Qx_ScanFolder(root.c_str(), names, kQxFoldersOnly);
        sortCaseInsensitiveFolders_MidiUserLastString(names);
        for (const std::string& n : names) folderList->addEntry(n.c_str());
        hintLabel->text = root.empty() ? std::string("No preset folders: no content folder is set.")
                                       : "No preset folders yet.\nPresets (." + std::string(kExtension) +
                                             " files) go in folders inside\n" + root;
        hintLabel->setVisible(names.empty());
        hintLabel->setDirty(true);
        const auto named = std::find(names.begin(), names.end(), rememberedName);
        // The selection goes by name first, then by the old row if it is still in range, and
        // otherwise to none. For example, with "Drums" selected at row 2, a new "Bass" folder
        // sorting before it moves the selection to row 3.
        folderList->selectedRow =
            !rememberedName.empty() && named != names.end() ? static_cast<int>(named - names.begin())
            : remembered >= 0 && remembered < static_cast<int>(names.size()) ? remembered
                                                                             : -1;
        folderList->checkScrollbarVisibility();
        folderList->dirty = true;
        folderList->setDirty(true);
        setDirty(true);
        return;
    }
    // A folder scan starts the preset list at the top with no selection. presetFiles then gets one
    // entry per listed row, and files without the extension are left out of both.
    presetList->rowView->rows.clear();
    presetList->rowView->scrollPosition = 0;
    presetList->selectedRow = -1;
    presetList->checkScrollbarVisibility();
    presetFiles.clear();
    std::vector<std::string> names;
    Qx_ScanFolder(path, names, kQxFilesOnly);
    sortCaseInsensitive(names);
    for (const std::string& n : names)
        if (compareextension(n.c_str(), kExtension)) {
            presetList->addEntry(getFileNameWithoutExtension(n).c_str());
            presetFiles.push_back(n);
        }
    presetList->checkScrollbarVisibility();
    // The plug-in's current preset is selected only while the list shows the folder that preset
    // came from.
    if (folderList->selectedRow == folderIndex) presetList->selectedRow = presetIndex;
    presetList->dirty = true;
    presetList->setDirty(true);
    setDirty(true);
}

void T2BrowserView::selectFolder(int row) {
    folderList->selectedRow = row;
    std::string folder;
    if (getFolderPath(folder, row)) scanFolder(folder.c_str());
}

bool T2BrowserView::loadCurrentSelectedPreset() {
    std::string path;
    if (!plugin || !getListRelatedPath(path, -1)) return false;
    // The undo command is added before the load is tried, so it is added even when the load fails.
    plugin->undoManager.addCommand(new QxCommandRememberChunk(plugin));
    const bool loaded = plugin->load(path.c_str(), false);
    // On success the browser's indices and the plug-in's folder and program indices all move to
    // the selection. On failure the preset selection returns to the list's previous row.
    if (loaded) {
        presetIndex = presetList->selectedRow;
        plugin->setProgramVar(presetIndex);
        folderIndex = folderList->selectedRow;
        plugin->folderIndex = folderIndex;
    } else {
        presetList->selectedRow = presetList->previousRow;
    }
    presetList->dirty = true;
    presetList->setDirty(true);
    return loaded;
}

void T2BrowserView::doLayout() {
    // presets saved and folders made since the last opening are listed
    scanFolder(nullptr);
    const int folders = static_cast<int>(folderList->rowView->rows.size());
    // If the rescan lost the folder selection, it falls back to folderIndex when that is in range,
    // otherwise to row 0.
    if (folderList->selectedRow < 0 && folders > 0)
        folderList->selectedRow = folderIndex >= 0 && folderIndex < folders ? folderIndex : 0;
    std::string folder;
    if (getFolderPath(folder, folderList->selectedRow)) scanFolder(folder.c_str());
    presetList->moveScrollToSelected();
    setDirty(true);
}

// True only when index is in range and that row's text equals name, so a row is never selected
// just because its number matches.
bool T2BrowserView::validateIndexEntry(const std::vector<std::string>& rows, const std::string& name,
                                       int index) {
    return index >= 0 && index < static_cast<int>(rows.size()) && rows[index] == name;
}

void T2BrowserView::contextAction(int row) {
    std::string path;
    if (!getListRelatedPath(path, row)) return;
    // The file is deleted without checking the result, then the folder is rescanned and the
    // selection cleared, so the list shows what remains on disk.
    if (isOwnFolder(selectedFolderName())) {
        std::remove(path.c_str());
        std::string folder;
        if (getFolderPath(folder, folderList->selectedRow)) scanFolder(folder.c_str());
        presetList->selectedRow = -1;
        return;
    }
    // The copy keeps the file name after the last slash; for example, ".../Factory/Pad.qxt2"
    // becomes root + "Midi Programs/Pad.qxt2". The current bank is rescanned only when the copy
    // succeeds.
    const std::string target = presetRoot() + kMidiPrograms + "/" + path.substr(path.find_last_of('/') + 1);
    QxFileio io;
    if (io.copyFile(path.c_str(), target.c_str()) && plugin && plugin->bankManager)
        plugin->bankManager->rescanBank(static_cast<unsigned long>(plugin->currentBank));
}

void T2BrowserView::valueChanged(CControl* control) {
    switch (control->getTag()) {
    case kTagFolders:
        selectFolder(folderList->selectedRow);
        folderIndex = folderList->selectedRow;
        if (plugin) plugin->folderIndex = folderIndex;
        break;
    case kTagPresets:
        // A right click builds a one-entry menu that fits the folder. It opens at the mouse, or at
        // the list's top-left when the mouse location is not available, and carries the clicked
        // row as its id. The selection is cleared afterwards, while drawRow keeps that row lit
        // through the id as long as the menu is open.
        if (presetList->rowView->contextClick) {
            contextMenu->removeAllEntry();
            contextMenu->addEntry(isOwnFolder(selectedFolderName()) ? "Delete"
                                                                    : "Copy to Midi Programs folder");
            CPoint where;
            if (!frame || !frame->getCurrentMouseLocation(where))
                where = presetList->getViewSize().getTopLeft();
            contextMenu->showModal(kQxModalCloseOutside, &where, presetList->selectedRow, nullptr, false);
            presetList->selectedRow = -1;
        } else {
            loadCurrentSelectedPreset();
        }
        break;
    case kTagClose:
        looseFocus();
        break;
    case kTagContextMenu:
        // The row comes from the id given at showModal, because the list's selection was cleared
        // when the menu opened.
        contextAction(static_cast<int>(contextMenu->getAdditionalID()));
        break;
    default:
        break;
    }
    setDirty(true);
}

// Polled on every update while visible. A folder change made in the plug-in reselects both lists.
// A program change alone rescans only if another folder is shown, and it selects the row only when
// the row's name matches the plug-in's current preset.
void T2BrowserView::update(CDrawContext* context) {
    if (plugin && isVisible()) {
        bool follow = false;
        if (plugin->folderIndex != folderIndex) {
            folderIndex = plugin->folderIndex;
            presetIndex = plugin->getProgram();
            selectFolder(folderIndex);
            presetList->selectedRow = presetIndex;
            folderList->moveScrollToSelected();
            follow = true;
        } else if (presetIndex != plugin->getProgram()) {
            if (folderList->selectedRow != folderIndex) selectFolder(folderIndex);
            presetIndex = plugin->getProgram();
            presetList->selectedRow =
                validateIndexEntry(presetList->rowView->rows, plugin->presetNameNow(), presetIndex)
                    ? presetIndex
                    : -1;
            follow = true;
        }
        if (follow) {
            presetList->moveScrollToSelected();
            presetList->dirty = true;
            presetList->setDirty(true);
        }
    }
    QxViewContainer::update(context);
}

// Hides the editor's dimming overlay before the base class takes focus away.
void T2BrowserView::looseFocus() {
    if (dimOverlay) dimOverlay->setVisible(false);
    QxViewContainer::looseFocus();
}

void T2BrowserView::onMouseCancelled(unsigned mouseIndex) {
    QxViewContainer::onMouseCancelled(mouseIndex);
    setDirty(true);
}

// Returns the view insets by 15 pixels on each side; for example, a view at 0,0 sized 1000 by 800
// gives 15,15 to 985,785.
KRect T2BrowserView::getSizeForClose() {
    KRect r(size);
    r.left += 15;
    r.top += 15;
    r.right -= 15;
    r.bottom -= 15;
    return r;
}
