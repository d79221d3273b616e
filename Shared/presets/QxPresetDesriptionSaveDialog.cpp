/*
 * Builds a blue, filled panel with a save button centred near the bottom and a name field centred
 * near the top. It fills whatever pick menus its owner added through the screen's shared helper.
 * Control events set the dialog's own value: edits set it to 0, while a save press sets it to 1
 * and hands the dialog to the browser's valueChanged before the tag cloud is rebuilt.
 */
#include "QxPresetDesriptionSaveDialog.h"

#include "QxButton.h"
#include "QxOptionMenu.h"
#include "QxPresetBrowserView.h"
#include "QxPresetDescriptionScreen.h"
#include "QxTextEdit.h"

using namespace VSTGUI;

QxPresetDesriptionSaveDialog::QxPresetDesriptionSaveDialog(const CRect& size, CControlListener* listener,
                                                           int tag, QxFrame* frame, QxPresetStorage* storage)
    : QxViewContainer(size, listener, tag, frame), storage(storage) {}

void QxPresetDesriptionSaveDialog::doSetup() {
    styleFlags = kQxStyleFill;
    backColor = kBlueCColor;
    // Both controls are 120 wide and centred, so with w = 300 they sit at x 90. The 25-pixel
    // button placed at h - 35 leaves 10 pixels below it.
    const int w = static_cast<int>(size.width()), h = static_cast<int>(size.height());
    addControl(new QxButton(CRect(0, 0, 120, 25), this, kQxDescUpdate, frame, "save", false, 0),
               (w - 120) / 2, h - 35);
    addControl(new QxTextEdit(CRect(0, 0, 120, 25), this, kQxDescName, frame, nullptr, 0), (w - 120) / 2, 25);
}

void QxPresetDesriptionSaveDialog::updateMenuEntries() {
    qxFillDescriptionMenus(this, storage);
}

void QxPresetDesriptionSaveDialog::valueChanged(CControl* control) {
    if (!control) return;
    const long tag = control->getTag();
    switch (tag) {
    case kQxDescAuthorMenu:
    case 7:
    case 8:
    case 9:
    case 10:
        qxCopyMenuChoiceToField(this, static_cast<QxOptionMenu*>(control), tag);
        setValue(0);
        break;
    case kQxDescAuthorField:
    case kQxDescRatingMenu:
    case 11:
    case 12:
    case 13:
    case 14:
        setValue(0);
        break;
    case kQxDescUpdate:
        if (control->getValue() == 0) {
            updateMenuEntries();
            setValue(1.0f);
            if (browser) {
                browser->valueChanged(this);
                qxRefreshTagCloud(browser);
            }
        }
        break;
    default:
        break;
    }
    qxReleaseKeys(frame);
}
