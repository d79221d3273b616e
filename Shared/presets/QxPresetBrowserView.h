#pragma once
// QxPresetBrowserView: the container of the framework's preset browser. It lays out the result
// list, the tag cloud, the description screen and the program change list side by side on one
// storage, listens to all of them and to the buttons and smart list its owner adds, and turns
// their messages into sorting, filtering, program-list file operations and a load request to its
// own listener. It shows the name of a dragged preset and closes itself. GUI thread only.
#include "QxViewContainer.h"

#include <cstdint>
#include <string>

class QxPresetStorage;
class QxPresetResultList;
class QxPresetTagCloud;
class QxPresetDescriptionScreen;
class QxSmartListView;
class QxPrgChangeList;
class QxUndoManager;
class QxDisplay;
class QxScrollbarX;

// Tags of the browser's children and of the owner's controls it reacts to.
enum QxPresetBrowserTags : int {
    kQxBrowserDescription = 0,
    kQxBrowserResultList = 1,
    kQxBrowserResultScrollbar = 2,
    kQxBrowserSortName = 3,
    kQxBrowserSortAuthor = 4,
    kQxBrowserSortRating = 5,
    kQxBrowserPrgChangeList = 6,
    kQxBrowserPrgListButton = 8,
    kQxBrowserLoadPrgList = 9,
    kQxBrowserSavePrgList = 10,
    kQxBrowserFillPrgList = 12,
    kQxBrowserSmartList = 13,
    kQxBrowserTagCloud = 14,
    kQxBrowserCloudScrollbar = 15,
    kQxBrowserShowCloud = 16,
    kQxBrowserShowTags = 17,
    kQxBrowserShowAuthors = 18,
    kQxBrowserShowFolders = 19,
    kQxBrowserReset = 20,
    kQxBrowserDragDisplay = 22,
    kQxBrowserClose = 23,
};

class QxPresetBrowserView : public QxViewContainer, public VSTGUI::CControlListener {
public:
    // build false leaves the view empty.
    QxPresetBrowserView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag,
                        QxFrame* frame, QxPresetStorage* storage, bool build);

    void valueChanged(VSTGUI::CControl* control) override;
    virtual void setFont_Col_Sizes(VSTGUI::CFontDesc* font, VSTGUI::CColor colour, int s1, int s2, int s3,
                                   int s4, int s5);
    // after the storage was refilled
    virtual void rebuild();
    // hook for the owner
    virtual void doSetup() {}
    void update(VSTGUI::CDrawContext* context) override;
    // Backspace and Delete free the selected program slot; 1 when one was freed.
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode&) override { return 1; }

    void resetFilter();
    // Writes the program list to the path (the hook of an asynchronous save dialog); false when
    // it could not be written.
    bool saveCallback(const char* path);

    QxPresetStorage* storage;
    QxPresetResultList* resultList = nullptr;
    QxPresetTagCloud* tagCloud = nullptr;
    QxPresetDescriptionScreen* descriptionScreen = nullptr;
    QxSmartListView* smartList = nullptr; // the owner's
    QxPrgChangeList* prgChangeList = nullptr;
    QxUndoManager* undoManager = nullptr;
    QxDisplay* dragDisplay = nullptr;
    QxScrollbarX* resultScrollbar = nullptr;
    int lastAction = 0; // 1 the description screen reported, 2 a preset is to be loaded
    int lastPresetIndex = 0;
    int sortKey = 0; // 0 name, 1 author, 2 rating
    int64_t rowHeight = 14;
    int textOffset = 0;
    int listStyle = 0;
    bool descriptionHint = true;
    bool showDragName = false;

private:
    void sortBy(int key);
    void showTagCloud();
    void showSmartList(int mode);
    void loadProgramList();
    void saveProgramList();
    void fillProgramList();
    void setOwnerButtons(int first, int last, int on);
    void showDragText(const std::string& text);
    QxControl* smartListControl();
};
