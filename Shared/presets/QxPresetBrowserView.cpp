/*
 * Builds the browser's child views over one storage and routes every child's and owner's control
 * message through valueChanged. The width is split into quarters: the result list and its
 * scrollbar take the left half, the description screen and the program change list share the top
 * of the right half, and the tag cloud fills its bottom. Owner controls such as the sort and view
 * buttons are reached by tag through getControlByTag and skipped when absent, and each child
 * pointer is checked before use. update runs on every redraw, keeping the drag label under the
 * mouse and tracking which program slot a drag is over.
 */
#include "QxPresetBrowserView.h"

#include "AudioEffectX.h"
#include "QxButton.h"
#include "QxDisplay.h"
#include "QxFileChooser.h"
#include "QxFrame.h"
#include "QxLIB.h"
#include "QxPresetDescriptionScreen.h"
#include "QxPresetResultList.h"
#include "QxPresetStorage.h"
#include "QxPresetTagCloud.h"
#include "QxPrgChangeList.h"
#include "QxScrollbar.h"
#include "QxSmartListView.h"
#include "QxString.h"
#include "QxTagInfo.h"
#include "QxUndoManager.h"

#include <cstring>

using namespace VSTGUI;

namespace {

// What the file dialogs answer for no choice.
constexpr const char* kNoPath = "EMPTY";

// Null-tolerant, since rebuild passes bitmap members that may be unset.
void loadBitmap(CBitmap* bitmap) {
    if (bitmap) bitmap->checkInitialization();
}

} // namespace

QxPresetBrowserView::QxPresetBrowserView(const VSTGUI::CRect& size, CControlListener* listener, int tag,
                                         QxFrame* frame, QxPresetStorage* storage, bool build)
    : QxViewContainer(size, listener, tag, frame), storage(storage) {
    // With build false every child pointer stays null, which the methods below tolerate.
    if (!build) return;
    styleFlags = kQxStyleFill;
    // q is a quarter of the width and h the height below the 20-pixel button row: an 800 by 420
    // view gives q 200 and h 400, so the result list is 380 wide and its scrollbar sits at x 380.
    const int q = static_cast<int>(size.width() / 4);
    const int h = static_cast<int>(size.height() - 20);

    resultList = new QxPresetResultList(VSTGUI::CRect(0, 0, 2 * q - 20, h), this, kQxBrowserResultList, frame,
                                        storage, this);
    resultList->setResult(nullptr);
    resultList->prepareView();
    addControl(resultList, 0, 20);

    resultScrollbar = new QxScrollbarX(VSTGUI::CRect(0, 0, 20, h), this, kQxBrowserResultScrollbar, frame,
                                       resultList->scrollPosition, resultList->scrollPosition);
    resultScrollbar->scrolledView = resultList;
    addControl(resultScrollbar, 2 * q - 20, 20);

    tagCloud = new QxPresetTagCloud(VSTGUI::CRect(0, 0, 2 * q - 5, h / 2), this, kQxBrowserTagCloud, frame,
                                    storage, this);
    addControl(tagCloud, 2 * q, h / 2 + 10);
    tagCloud->initalSetup();
    tagCloud->applyFilter();

    auto* cloudScrollbar = new QxScrollbarX(VSTGUI::CRect(0, 0, 20, h / 2), this, kQxBrowserCloudScrollbar,
                                            frame, tagCloud->scrollValue, tagCloud->scrollValue);
    cloudScrollbar->scrolledView = tagCloud;
    addControl(cloudScrollbar, 4 * q - 20, h / 2 + 10);
    showDragName = false;

    // The description screen and the program change list get the same size and position, (2q, 20),
    // so they overlap.
    descriptionScreen = new QxPresetDescriptionScreen(VSTGUI::CRect(0, 0, 2 * q - 5, h / 2 - 10), this,
                                                      kQxBrowserDescription, frame, this, storage);
    descriptionScreen->doSetup();
    addControl(descriptionScreen, 2 * q, 20);

    prgChangeList = new QxPrgChangeList(VSTGUI::CRect(0, 0, 2 * q - 5, h / 2 - 10), this,
                                        kQxBrowserPrgChangeList, frame, storage, this);
    addControl(prgChangeList, 2 * q, 20);

    addControl(new QxButton(VSTGUI::CRect(0, 0, 70, 15), this, kQxBrowserClose, frame, "CLOSE", false, 0),
               2 * q, 0);
    addControl(
        new QxButton(VSTGUI::CRect(0, 0, 70, 15), this, kQxBrowserPrgListButton, frame, "PrgList", false, 1),
        2 * q + 80, 0);

    // Hidden and with the mouse disabled, the label can follow the cursor during a drag without
    // taking its clicks.
    dragDisplay = new QxDisplay(VSTGUI::CRect(0, 0, 120, 20), this, kQxBrowserDragDisplay, frame, "", false);
    addControl(dragDisplay, 0, 0);
    dragDisplay->setVisible(false);
    dragDisplay->fontColor = kGreenCColor;
    dragDisplay->setstr("hallo");
    dragDisplay->setMouseEnabled(false);
}

// Prefers the child tagged kQxBrowserSmartList and falls back to the smartList pointer, which may
// be null.
QxControl* QxPresetBrowserView::smartListControl() {
    if (QxControl* control = getControlByTag(kQxBrowserSmartList)) return control;
    return smartList;
}

// Radio behaviour over a tag range: the tag equal to on gets 1 and the others 0; tags with no
// control are skipped.
void QxPresetBrowserView::setOwnerButtons(int first, int last, int on) {
    for (int tag = first; tag <= last; ++tag)
        if (QxControl* button = getControlByTag(tag)) button->setValue(tag == on ? 1.0f : 0.0f);
}

// Picking the active key again flips the direction, while a new key keeps the current one; key 1
// lights kQxBrowserSortName + 1, the author button.
void QxPresetBrowserView::sortBy(int key) {
    if (!resultList) return;
    if (sortKey == key) resultList->sortUp = !resultList->sortUp;
    setOwnerButtons(kQxBrowserSortName, kQxBrowserSortRating, kQxBrowserSortName + key);
    sortKey = key;
    resultList->sortList(resultList->sortUp, true);
}

void QxPresetBrowserView::showTagCloud() {
    setOwnerButtons(kQxBrowserShowCloud, kQxBrowserShowFolders, kQxBrowserShowCloud);
    if (tagCloud) {
        tagCloud->setVisible(true);
        tagCloud->applyFilter();
        tagCloud->updateCloud();
    }
    if (QxControl* smart = smartListControl()) smart->setVisible(false);
}

// mode 0 shows tags, 1 authors, 2 folders; the selection is cleared and the tag map rebuilt for
// the new mode before the list is shown.
void QxPresetBrowserView::showSmartList(int mode) {
    setOwnerButtons(kQxBrowserShowCloud, kQxBrowserShowFolders, kQxBrowserShowTags + mode);
    if (tagCloud) tagCloud->setVisible(false);
    if (smartList) {
        smartList->setValue(-1);
        smartList->listMode = mode;
        smartList->setupTagMap();
        smartList->setResult(nullptr);
    }
    if (QxControl* smart = smartListControl()) smart->setVisible(true);
}

void QxPresetBrowserView::loadProgramList() {
    if (!storage) return;
    char path[kQxDialogPathSize] = {0};
    const std::string folder = QxMidiPrgList::getMidiProgramListsFolder();
    // strncpy stops one byte short of the end, so the zeroed buffer stays terminated even for a
    // long folder.
    std::strncpy(path, folder.c_str(), sizeof(path) - 1);
    QxFileChooser chooser(frame ? frame->plugin : nullptr);
    if (!chooser.load(path, kQxMidiPrgListExtension, nullptr, nullptr)) return;
    // The chooser writes the chosen path back into path; kNoPath means nothing was chosen.
    if (std::strcmp(path, kNoPath) == 0) return;
    QxChunk chunk;
    if (chunk.LoadFromFile(path, false)) storage->midiPrgList.read(chunk, false);
}

void QxPresetBrowserView::saveProgramList() {
    QxFileChooser chooser(frame ? frame->plugin : nullptr, kQxMidiPrgListTypeName, kQxMidiPrgListExtension);
    std::string path = QxMidiPrgList::getMidiProgramListsFolder();
    if (!chooser.save(path, "midiprglistpath", "Save File", "Default")) return;
    // A path shorter than two characters counts as no choice; the folder is remembered only after
    // the list was written.
    if (path == kNoPath || path.size() < 2) return;
    if (saveCallback(path.c_str())) QxFileChooser::rememberFolder("midiprglistpath", path);
}

bool QxPresetBrowserView::saveCallback(const char* path) {
    if (!storage || !path) return false;
    QxStreamChunk chunk;
    // The file is opened before the list name is changed, so a path that can't be written leaves
    // the list untouched.
    if (!chunk.WriteToFile(path, false)) return false;
    // the list carries the name of the file it is written to
    storage->midiPrgList.listName = getFileNameWithExtension(path);
    storage->midiPrgList.write(chunk);
    chunk.close();
    return !chunk.hasOverrun();
}

// Copies the presets of the current result, in order, into consecutive slots from 0, after an undo
// snapshot of the list. Entries with no preset, no path or a failed load use no slot: with three
// results of which the second fails, slots 0 and 1 get the first and third.
void QxPresetBrowserView::fillProgramList() {
    if (!storage) return;
    if (undoManager) undoManager->createUndo(&storage->midiPrgList);
    int slot = 0;
    for (uint32_t index : storage->result) {
        const QxPresetDescription* preset = storage->getPreset(index);
        if (!preset) continue;
        char path[kQxPathSize] = {0};
        if (!preset->getFinalPath(path, storage->extension ? storage->extension : "")) continue;
        QxMidiPrgSlot& target = storage->midiPrgList.slots[slot];
        if (!target.program.LoadFromFile(path, false)) continue;
        target.name = preset->name;
        // Checked before the increment, so slot never reaches kQxMidiPrgSlots.
        if (slot == kQxMidiPrgSlots - 1) break;
        ++slot;
    }
}

void QxPresetBrowserView::valueChanged(CControl* control) {
    if (!control) return;
    // Buttons report 0 on release, so file actions fire once per click rather than on press.
    const bool released = control->getValue() == 0;
    switch (control->getTag()) {
    case kQxBrowserDescription:
        lastAction = 1;
        break;
    case kQxBrowserResultList:
        lastAction = 2;
        lastPresetIndex = static_cast<int>(control->getValue());
        // The listener is called after lastAction and lastPresetIndex are set, so it can read them
        // from this view.
        if (listener) listener->valueChanged(this);
        break;
    case kQxBrowserSortName:
    case kQxBrowserPrgListButton:
        sortBy(0);
        break;
    case kQxBrowserSortAuthor:
        sortBy(1);
        break;
    case kQxBrowserSortRating:
        sortBy(2);
        break;
    case kQxBrowserLoadPrgList:
        if (released) loadProgramList();
        break;
    case kQxBrowserSavePrgList:
        if (released) saveProgramList();
        break;
    case kQxBrowserFillPrgList:
        if (released) fillProgramList();
        break;
    case kQxBrowserShowCloud:
        showTagCloud();
        break;
    case kQxBrowserShowTags:
    case kQxBrowserShowAuthors:
    case kQxBrowserShowFolders:
        // The tag difference gives the mode: 17 maps to 0, 18 to 1, 19 to 2.
        showSmartList(static_cast<int>(control->getTag()) - kQxBrowserShowTags);
        break;
    case kQxBrowserReset:
        resetFilter();
        break;
    case kQxBrowserClose:
        if (released) {
            looseFocus();
            setVisible(false);
            // it gets no mouse-exit any more
            if (auto* button = dynamic_cast<QxButton*>(control)) button->hovered = false;
        }
        break;
    default:
        break;
    }
    // Every message, including unknown tags, marks the list and the view for redraw.
    if (resultList) resultList->setDirty(true);
    setDirty(true);
}

void QxPresetBrowserView::setFont_Col_Sizes(CFontDesc* newFont, VSTGUI::CColor colour, int s1, int s2, int s3,
                                            int s4, int s5) {
    if (tagCloud) tagCloud->setFont_Col_Sizes(newFont, colour, s1, s2, s3, s4, s5);
}

// Redoes the cloud's setup and refilters only whichever of cloud or smart list is visible, then
// forces each child's bitmaps to initialise.
void QxPresetBrowserView::rebuild() {
    if (tagCloud) {
        tagCloud->initalSetup();
        if (tagCloud->isVisible()) {
            tagCloud->applyFilter();
            tagCloud->updateCloud();
        } else if (smartList) {
            smartList->setupTagMap();
            smartList->applyFilter();
        }
        for (CBitmap* b :
             {tagCloud->capLeftLarge, tagCloud->capRightLarge, tagCloud->capLeft, tagCloud->capRight})
            loadBitmap(b);
    }
    if (smartList)
        for (CBitmap* b : {smartList->stripeBitmap, smartList->separatorBitmap, smartList->highlightLeft,
                           smartList->highlightMiddle, smartList->highlightRight})
            loadBitmap(b);
    if (prgChangeList)
        for (CBitmap* b : {prgChangeList->stripeBitmap, prgChangeList->highlightLeft,
                           prgChangeList->highlightMiddle, prgChangeList->highlightRight})
            loadBitmap(b);
    if (resultList)
        for (CBitmap* b : {resultList->stripeBitmap, resultList->highlightLeft, resultList->highlightMiddle,
                           resultList->highlightRight})
            loadBitmap(b);
}

// Makes every tag in the cloud's draw list visible again, skipping indexes outside tagInfos,
// deselects all tags and authors, and only then reapplies both filters so they see the cleared
// selection.
void QxPresetBrowserView::resetFilter() {
    if (tagCloud)
        for (const auto& entry : tagCloud->drawList)
            if (entry.index >= 0 && entry.index < static_cast<int>(tagCloud->tagInfos.size()))
                tagCloud->tagInfos[entry.index].visible = true;
    if (storage) {
        for (QxTagEntry& tag : storage->tagList) tag.selected = false;
        for (QxTagEntry& author : storage->authorList) author.selected = false;
    }
    if (smartList) {
        smartList->applyFilter();
        smartList->setValue(-1);
    }
    if (tagCloud) {
        tagCloud->applyFilter();
        tagCloud->updateCloud();
    }
    if (frame) frame->invalidRect(size);
}

void QxPresetBrowserView::showDragText(const std::string& text) {
    if (!dragDisplay) return;
    // The text is set only when the label appears, so one drag keeps its first name, cut to 127
    // characters; the position follows the mouse on every call.
    if (!dragDisplay->isVisible()) {
        dragDisplay->setVisible(true);
        dragDisplay->setstr(text.substr(0, 127).c_str());
    }
    VSTGUI::CPoint where;
    if (frame && frame->getCurrentMouseLocation(where))
        setControlPositionAbsolut(where, kQxBrowserDragDisplay);
    setDirty(true);
}

void QxPresetBrowserView::update(CDrawContext* context) {
    if (dragDisplay && storage) {
        // A result-list drag wins over a program-slot drag, and both need showDragName; dragIndex
        // -1 or a dragSlot outside 0 to kQxMidiPrgSlots - 1 means no drag, and the label is
        // hidden.
        if (resultList && resultList->dragIndex != -1 && showDragName) {
            const QxPresetDescription* preset =
                storage->getPreset(static_cast<uint32_t>(resultList->dragIndex));
            showDragText(preset ? preset->name : std::string());
        } else if (prgChangeList && prgChangeList->dragSlot >= 0 &&
                   prgChangeList->dragSlot < kQxMidiPrgSlots && showDragName) {
            showDragText(storage->midiPrgList.slots[prgChangeList->dragSlot].name);
        } else if (dragDisplay->isVisible()) {
            dragDisplay->setVisible(false);
            if (frame) frame->invalidRect(size);
        }
        VSTGUI::CPoint where;
        if (dragDisplay->isVisible() && prgChangeList && frame && frame->getCurrentMouseLocation(where)) {
            const VSTGUI::CRect& list = prgChangeList->getViewSize();
            if (where.x >= list.left && where.x <= list.right) {
                const long rh = prgChangeList->rowHeight();
                const int first = prgChangeList->firstSlot();

                // The row band under the mouse sets dropSlot to firstSlot plus the band: with row
                // height 14 and the mouse 30 below the top, band 2 matches. The first match wins,
                // so a point on a boundary takes the upper band, and no match leaves dropSlot as
                // it was.
                for (int band = 0; band < kQxMidiPrgSlots; ++band) {
                    const long top = list.top + band * rh;
                    if (where.y >= top && where.y <= top + rh) {
                        prgChangeList->dropSlot = first + band;
                        break;
                    }
                }
            }
        }
    }
    QxViewContainer::update(context);
}

long QxPresetBrowserView::onKeyDown(VstKeyCode& keyCode) {
    // 0 means the key was not handled: any other key, a hidden list or an empty slot.
    if (keyCode.virt != VKEY_BACK && keyCode.virt != VKEY_DELETE) return 0;
    if (!storage || !prgChangeList || !prgChangeList->isVisible()) return 0;
    const int slot = prgChangeList->selectedSlot;
    if (!storage->midiPrgList.hasPrg(slot)) return 0;
    // The snapshot is taken before clearEntry so the removal can be undone.
    if (undoManager) undoManager->createUndo(&storage->midiPrgList);
    storage->midiPrgList.clearEntry(slot);
    setDirty(true);
    if (frame && frame->plugin) frame->plugin->updateDisplay();
    return 1;
}
