#pragma once
// QxPresetDescriptionScreen: the browser's panel in which the user edits the current preset's
// author, four tags and rating. Each change is written at once into the preset file and into the
// storage's tag and author lists, and the smart list and tag cloud follow. The panel listens to
// its own controls. GUI thread only.
#include "QxViewContainer.h"

class QxPresetStorage;
class QxPresetBrowserView;
class QxPresetDescription;
class QxOptionMenu;

// Tags of the description controls, shared with the save dialog.
enum QxPresetDescriptionTags : int {
    kQxDescName = 0,
    kQxDescNameLabel = 1,
    kQxDescAuthorMenu = 2,
    kQxDescAuthorField = 3,
    kQxDescAuthorLabel = 4,
    kQxDescRatingLabel = 5,
    kQxDescRatingMenu = 6,
    kQxDescTagMenu1 = 7,   // .. 10
    kQxDescTagField1 = 11, // .. 14
    kQxDescTagLabel1 = 15, // .. 18
    kQxDescAuthorOpener = 19,
    kQxDescUpdate = 24,
    kQxDescAuthorHint = 30,
    kQxDescFolder = 100,
};

class QxPresetDescriptionScreen : public QxViewContainer, public VSTGUI::CControlListener {
public:
    QxPresetDescriptionScreen(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag,
                              QxFrame* frame, QxPresetBrowserView* browser, QxPresetStorage* storage);

    void valueChanged(VSTGUI::CControl* control) override;
    virtual void doSetup();

    void updateMenuEntries();
    void setCurrentPresetID(QxPresetDescription* description);

    QxPresetBrowserView* browser;
    QxPresetStorage* storage;

private:
    void changeAuthor(QxPresetDescription& preset);
    void changeTag(QxPresetDescription& preset, int k);
    void showIndicator(int tag);
    void releaseKeys();
};

// Shared by the screen and the save dialog: the author menu in author-list order, the four tag
// menus with the tag names ascending byte-wise. Menus the container lacks are skipped.
void qxFillDescriptionMenus(QxViewContainer* container, const QxPresetStorage* storage);
// Shared too: the chosen entry of the author menu or a tag menu (given with its tag) written into
// the text field beside it.
void qxCopyMenuChoiceToField(QxViewContainer* container, QxOptionMenu* menu, long tag);
// The browser's tag cloud set up anew after its tags changed.
void qxRefreshTagCloud(QxPresetBrowserView* browser);
// Gives the keyboard back to the host.
void qxReleaseKeys(QxFrame* frame);
