#pragma once
// QxPresetDesriptionSaveDialog: the small modal panel in which the user names a new preset and
// fills in its description before it is saved. It offers the description screen's "<<" pick menus
// (added by its owner with the same tags) and hands the save itself to the browser by calling the
// browser's valueChanged with the dialog. GUI thread only.
#include "QxPresetDescription.h"
#include "QxViewContainer.h"

class QxPresetStorage;
class QxPresetBrowserView;

class QxPresetDesriptionSaveDialog : public QxViewContainer, public VSTGUI::CControlListener {
public:
    QxPresetDesriptionSaveDialog(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag,
                                 QxFrame* frame, QxPresetStorage* storage);

    virtual void doSetup();
    void valueChanged(VSTGUI::CControl* control) override;
    void updateMenuEntries();

    QxPresetDescription description; // filled and read by the owner
    QxPresetStorage* storage;
    QxPresetBrowserView* browser = nullptr; // set by the owner
};
