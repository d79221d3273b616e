/*
 * Builds and drives the preset browser's description panel: labels, text fields and "<<" pick
 * menus for the author and four tags, plus a rating menu, an update button and a folder label.
 * setCurrentPresetID copies a preset's description into the controls and shows the panel. The
 * panel is its own listener, so each edit comes back through valueChanged. That method writes the
 * change into the storage's current preset and its author or tag list, then rebuilds the smart
 * list, tag cloud and pick menus as needed. The free helpers are also used by the save dialog,
 * which pairs menus and fields through the same tag numbers.
 */
#include "QxPresetDescriptionScreen.h"

#include "QxButton.h"
#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxOptionMenu.h"
#include "QxPresetBrowserView.h"
#include "QxPresetStorage.h"
#include "QxPresetTagCloud.h"
#include "QxSmartListView.h"
#include "QxString.h"
#include "QxTagInfo.h"
#include "QxTextEdit.h"

#include <algorithm>
#include <cctype>

using namespace VSTGUI;

namespace {

// Tag row k (0..3) uses label 15 + k, menu 7 + k and field 11 + k; kTagHints is indexed by the
// same k.
constexpr int kTagRows = 4;
// indicator controls an owner may add for tag fields 11 to 14
constexpr int kTagHints[kTagRows] = {27, 28, 25, 26};
constexpr long kMenuFontSize = 16;

// Every option menu on the panel gets the same normal font, size 16 and white text.
QxOptionMenu* makeMenu(const CRect& r, CControlListener* listener, int tag, QxFrame* frame, const char* title,
                       unsigned long long options) {
    auto* menu = new QxOptionMenu(r, listener, tag, frame, title, options);
    menu->font = kNormalFont;
    menu->fontSize = kMenuFontSize;
    menu->fontColor = kWhiteCColor;
    return menu;
}

QxDisplay* makeLabel(const CRect& r, CControlListener* listener, int tag, QxFrame* frame, const char* text) {
    auto* label = new QxDisplay(r, listener, tag, frame, text, false);
    label->fontColor = kWhiteCColor;
    return label;
}

// Only ASCII a to z are mapped; every other byte, including those of multi-byte UTF-8 characters,
// is kept, so "Pad ä" becomes "PAD ä".
std::string upperCased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

// If either pointer is null, every menu is left untouched. Each list is bounded by the smaller of
// the stored count and the vector size, so a count larger than the vector reads no further than
// the vector's end.
void qxFillDescriptionMenus(QxViewContainer* container, const QxPresetStorage* storage) {
    if (!container || !storage) return;
    if (auto* authors = dynamic_cast<QxOptionMenu*>(container->getControlByTag(kQxDescAuthorMenu))) {
        authors->removeAllEntry();
        for (uint32_t i = 0; i < storage->numAuthors && i < storage->authorList.size(); ++i)
            authors->addEntry(storage->authorList[i].name.c_str());
    }
    // Tag names are sorted once, and the same list goes into all four tag menus; duplicate names
    // are kept.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < storage->numTags && i < storage->tagList.size(); ++i)
        names.push_back(storage->tagList[i].name);
    std::sort(names.begin(), names.end(), qxPresetTextLess);
    for (int k = 0; k < kTagRows; ++k) {
        auto* menu = dynamic_cast<QxOptionMenu*>(container->getControlByTag(kQxDescTagMenu1 + k));
        if (!menu) continue;
        menu->removeAllEntry();
        for (const std::string& name : names) menu->addEntry(name.c_str());
    }
}

void qxCopyMenuChoiceToField(QxViewContainer* container, QxOptionMenu* menu, long tag) {
    char text[1024] = {0};
    menu->getCurrent(text, true);
    // Author menu 2 maps to field 3, and tag menus 7..10 map to fields 11..14 by adding 4, so menu
    // 9 fills field 13. Any other tag also gets 4 added.
    const int fieldTag = tag == kQxDescAuthorMenu ? kQxDescAuthorField : static_cast<int>(tag) + 4;
    if (auto* field = dynamic_cast<QxTextEdit*>(container->getControlByTag(fieldTag))) field->setText(text);
}

// The full setup and the filter run first; for layout modes below 2 the list view is then rebuilt
// and expanded, and finally the cloud is redrawn.
void qxRefreshTagCloud(QxPresetBrowserView* browser) {
    QxPresetTagCloud* cloud = browser ? browser->tagCloud : nullptr;
    if (!cloud) return;
    cloud->initalSetup();
    cloud->applyFilter();
    if (cloud->layoutMode < 2) {
        cloud->setupListView();
        cloud->tryToExpand();
    }
    cloud->setDirty(true);
}

// Calls the frame's hook with false when one is set; otherwise it does nothing.
void qxReleaseKeys(QxFrame* frame) {
    if (frame && frame->grabKeysHook) frame->grabKeysHook(false);
}

QxPresetDescriptionScreen::QxPresetDescriptionScreen(const CRect& size, CControlListener* listener, int tag,
                                                     QxFrame* frame, QxPresetBrowserView* browser,
                                                     QxPresetStorage* storage)
    : QxViewContainer(size, listener, tag, frame), browser(browser), storage(storage) {}

// Positions come from addControl's offsets. Labels sit at x 0, fields at 55 (100 wide) and "<<"
// menus at 155. Rows lie at y 14 and 40, then at 66 + 26k for tag row k (66, 92, 118, 144), with
// rating at 170, update at 196 and folder at 222.
void QxPresetDescriptionScreen::doSetup() {
    styleFlags = kQxStyleNone;
    addControl(makeLabel(CRect(0, 0, 55, 15), this, kQxDescNameLabel, frame, "PresetName"), 0, 14);
    addControl(makeLabel(CRect(0, 0, 100, 15), this, kQxDescName, frame, "Invalid"), 60, 14);
    addControl(makeLabel(CRect(0, 0, 55, 15), this, kQxDescAuthorLabel, frame, "Author"), 0, 40);
    addControl(new QxTextEdit(CRect(0, 0, 100, 15), this, kQxDescAuthorField, frame, nullptr, 0), 55, 40);
    addControl(makeMenu(CRect(0, 0, 20, 15), this, kQxDescAuthorMenu, frame, "<<", 0), 155, 40);
    for (int k = 0; k < kTagRows; ++k) {
        const int y = 66 + 26 * k;
        addControl(makeLabel(CRect(0, 0, 55, 15), this, kQxDescTagLabel1 + k, frame, "Tag"), 0, y);
        addControl(new QxTextEdit(CRect(0, 0, 100, 15), this, kQxDescTagField1 + k, frame, nullptr, 0), 55,
                   y);
        addControl(makeMenu(CRect(0, 0, 20, 15), this, kQxDescTagMenu1 + k, frame, "<<", 0), 155, y);
    }
    addControl(makeLabel(CRect(0, 0, 55, 15), this, kQxDescRatingLabel, frame, "Rating"), 0, 170);
    // The rating menu has no title and five entries; valueChanged reads its value back as the
    // integer rating.
    QxOptionMenu* rating = makeMenu(CRect(0, 0, 100, 15), this, kQxDescRatingMenu, frame, nullptr, 2);
    for (const char* stars : {"*", "**", "***", "****", "*****"}) rating->addEntry(stars);
    addControl(rating, 55, 170);
    addControl(new QxButton(CRect(0, 0, 100, 15), this, kQxDescUpdate, frame, "UPDATE", false, 0), 55, 196);
    addControl(makeLabel(CRect(0, 0, 165, 15), this, kQxDescFolder, frame, "Folder"), 0, 222);
    // The panel starts hidden and is shown only by setCurrentPresetID.
    updateMenuEntries();
    setVisible(false);
}

void QxPresetDescriptionScreen::updateMenuEntries() {
    qxFillDescriptionMenus(this, storage);
}

// A null description leaves the panel as it is, hidden if it was hidden.
void QxPresetDescriptionScreen::setCurrentPresetID(QxPresetDescription* d) {
    if (!d) return;
    if (auto* name = dynamic_cast<QxDisplay*>(getControlByTag(kQxDescName)))
        name->setstr(qxPresetDisplayName(d->name).c_str());
    if (auto* field = dynamic_cast<QxTextEdit*>(getControlByTag(kQxDescAuthorField)))
        field->setText(d->author.c_str());
    for (int k = 0; k < kTagRows; ++k)
        if (auto* field = dynamic_cast<QxTextEdit*>(getControlByTag(kQxDescTagField1 + k)))
            field->setText(d->tags[k].c_str());
    if (QxControl* rating = getControlByTag(kQxDescRatingMenu))
        rating->setValue(static_cast<float>(d->rating));
    setVisible(true);
    // Editing depends on the storage having a current preset, not on d. Without one, the author
    // and tag fields (3, 11–14) ignore the mouse, and the author, tag and rating menus (2, 7–10,
    // 6) are hidden.
    const bool editable = storage && storage->currentPreset;
    for (int tag : {3, 11, 12, 13, 14})
        if (QxControl* field = getControlByTag(tag)) field->setMouseEnabled(editable);
    for (int tag : {2, 7, 8, 9, 10, 6})
        if (QxControl* menu = getControlByTag(tag)) menu->setVisible(editable);
}

// Acts only when the browser turns description hints on; a tag with no matching control is
// ignored.
void QxPresetDescriptionScreen::showIndicator(int tag) {
    if (browser && browser->descriptionHint)
        if (QxControl* hint = getControlByTag(tag)) hint->setVisible(true);
}

void QxPresetDescriptionScreen::releaseKeys() {
    qxReleaseKeys(frame);
}

// Requires a non-null storage, which valueChanged checks before calling. The preset leaves the
// author list under its old author before the new text is stored, and is then added under the new
// one.
void QxPresetDescriptionScreen::changeAuthor(QxPresetDescription& preset) {
    auto* field = dynamic_cast<QxTextEdit*>(getControlByTag(kQxDescAuthorField));
    if (!field) return;
    const std::string text = field->getText() ? field->getText() : "";
    showIndicator(kQxDescAuthorHint);
    const bool removed = storage->removeAuthorPreset(&preset);
    preset.author = text; // authors keep their case
    storage->updatePreset(&preset);
    const bool created = storage->addTagToAuthorList(preset.index, text.c_str());
    // The smart list's tag map is rebuilt and its result reset to all presets; removing an author
    // entry also clears its selection in list mode 1.
    if (QxSmartListView* smart = browser ? browser->smartList : nullptr) {
        smart->setupTagMap();
        if (removed && smart->listMode == 1) smart->setValue(-1);
        smart->setResult(nullptr);
    }
    if (browser) browser->setDirty(true);
    // The pick menus are refilled only when an author entry disappeared or appeared.
    if (removed || created) updateMenuEntries();
}

void QxPresetDescriptionScreen::changeTag(QxPresetDescription& preset, int k) {
    auto* field = dynamic_cast<QxTextEdit*>(getControlByTag(kQxDescTagField1 + k));
    if (!field) return;
    std::string text = field->getText() ? field->getText() : "";
    showIndicator(kTagHints[k]);
    // The old tag leaves the storage's list only if no other slot of this preset still holds it.
    // With tags BASS, PAD, BASS and empty, changing slot 0 keeps BASS listed because slot 2 still
    // uses it.
    const std::string old = preset.tags[k];
    bool removed = false;
    bool sharedWithOtherTag = false;
    for (int other = 0; other < kTagRows; ++other)
        if (other != k && preset.tags[other] == old) sharedWithOtherTag = true;
    if (!sharedWithOtherTag) removed = storage->removeTagPreset(&preset, old);
    // Without keepCase, typed tags are stored upper-cased, so "pad" is stored as "PAD".
    if (!storage->keepCase) text = upperCased(text);
    preset.tags[k] = text;
    storage->updatePreset(&preset);
    const bool created = storage->addTagToList(preset.index, text.c_str(), false);
    QxSmartListView* smart = browser ? browser->smartList : nullptr;
    if (smart) {
        smart->setupTagMap();
        // Tag changes clear the smart list's selection in list mode 0, whereas author changes use
        // mode 1.
        if (removed && smart->listMode == 0) smart->setValue(-1);
        smart->setResult(nullptr);
    }
    qxRefreshTagCloud(browser);
    if (browser) browser->setDirty(true);
    // Unlike changeAuthor, a removed tag alone does not refill the menus; only a newly created one
    // does.
    if (created) updateMenuEntries();
}

void QxPresetDescriptionScreen::valueChanged(CControl* control) {
    // Nothing is edited without a current preset. Each handled edit applies to that preset, not to
    // the description last passed to setCurrentPresetID.
    if (!control || !storage || !storage->currentPreset) return;
    QxPresetDescription& preset = *storage->currentPreset;
    const long tag = control->getTag();
    switch (tag) {
    case kQxDescAuthorMenu:
    case 7:
    case 8:
    case 9:
    case 10: {
        // A pick is first copied into its field and then handled exactly like a typed edit of that
        // field; menu 7 maps to tag row 0.
        qxCopyMenuChoiceToField(this, static_cast<QxOptionMenu*>(control), tag);
        if (tag == kQxDescAuthorMenu)
            changeAuthor(preset);
        else
            changeTag(preset, static_cast<int>(tag) - kQxDescTagMenu1);
        break;
    }
    case kQxDescAuthorField:
        changeAuthor(preset);
        break;
    case 11:
    case 12:
    case 13:
    case 14:
        changeTag(preset, static_cast<int>(tag) - kQxDescTagField1);
        break;
    case kQxDescRatingMenu: {
        // The menu's value is truncated to an int. The preset is written and the browser redrawn
        // only if that value differs from the stored rating.
        const int rating = static_cast<int>(control->getValue());
        if (rating != preset.rating) {
            preset.rating = rating;
            storage->updatePreset(&preset);
            if (browser) browser->setDirty(true);
        }
        break;
    }
    // Value 0 opens the author menu at its top-left corner. Any other value closes the menu and
    // sends a left click to the author field's corner, which starts text entry there.
    case kQxDescAuthorOpener: {
        auto* menu = dynamic_cast<QxOptionMenu*>(getControlByTag(kQxDescAuthorMenu));
        QxControl* field = getControlByTag(kQxDescAuthorField);
        if (control->getValue() == 0) {
            if (menu) {
                CPoint corner = menu->getViewSize().getTopLeft();
                menu->open(nullptr, corner);
            }
        } else {
            if (menu && menu->isOpen) menu->close();
            if (field) {
                CPoint corner = field->getViewSize().getTopLeft();
                field->onMouseDown(corner, kLButton, 0);
            }
        }
        return; // the field keeps the keyboard
    }
    // On value 0, each preset in the current result gets the author field's text. Only the records
    // returned by getPreset are set: no updatePreset or list rebuild follows, and the keyboard is
    // not released. Other values fall through to releaseKeys.
    case kQxDescUpdate:
        if (control->getValue() == 0) {
            auto* field = dynamic_cast<QxTextEdit*>(getControlByTag(kQxDescAuthorField));
            const std::string text = field && field->getText() ? field->getText() : "";
            for (uint32_t index : storage->result)
                if (QxPresetDescription* p = storage->getPreset(index)) p->author = text;
            return;
        }
        break;
    default:
        break;
    }
    // Every other handled or unknown tag ends by giving the keyboard back.
    releaseKeys();
}
