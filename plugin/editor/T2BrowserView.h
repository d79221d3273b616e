#pragma once
// T2BrowserView: the editor's modal preset browser. Two lists side by side: the folders below the
// content path's "Presets" and the presets (qxt2 files) of the selected folder. A click loads the
// preset as the whole plug-in state (one undo step); a right click deletes it (in "User" and
// "Midi Programs") or copies it into "Midi Programs". The lists follow the plug-in's current
// preset, also after program changes made elsewhere. QxContainerMover lets the user drag the
// browser by its top band. GUI thread only.
#include "QxViewContainer.h"

#include <cstdint>
#include <string>
#include <vector>

class QxLabel;
class QxListView;
class QxOptionMenu;
class QxUniClient;
class T2Engine;

// Moves its target container with the mouse, inside the frame (and above limitBottom when set).
class QxContainerMover : public QxControl {
public:
    QxContainerMover(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                     QxViewContainer* target);

    void draw(VSTGUI::CDrawContext*) override { setDirty(false); }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;

    int32_t limitBottom = 0;
    VSTGUI::CPoint grabOffset;
    VSTGUI::CPoint targetSize;
    bool dragging = false;
    QxViewContainer* target;
};

class T2BrowserView : public QxViewContainer, public VSTGUI::CControlListener {
public:
    enum Tags : long {
        kTagFolders = 0,
        kTagPresets = 1,
        kTagTitle = 2,
        kTagClose = 3,
        kTagMover = 6,
        kTagContextMenu = 7,
        kTagHint = 8,
    };
    static constexpr const char* kExtension = "qxt2";

    T2BrowserView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                  QxUniClient* plugin);
    ~T2BrowserView() override = default;

    // null: rebuilds the folder list; else the preset list from that folder
    void scanFolder(const char* path);
    bool getFolderPath(std::string& out, int index) const;
    // the selected row when index < 0
    bool getListRelatedPath(std::string& out, int index) const;
    bool loadCurrentSelectedPreset();
    // shows what is on disk now (the folders, then the selected folder's presets) and scrolls to
    // the selection
    void doLayout();
    static bool validateIndexEntry(const std::vector<std::string>& rows, const std::string& name, int index);

    void update(VSTGUI::CDrawContext* context) override;
    void valueChanged(VSTGUI::CControl* control) override;
    void looseFocus() override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool looseFocusWanted(VSTGUI::CPoint&) override { return false; }
    VSTGUI::CRect getSizeForClose() override;
    void undoRedoUpdate() { setDirty(true); }
    CMessageResult notify(CBaseObject*, const char*) override { return kMessageNotified; }

    // the folder that holds the preset folders, ending in '/'
    std::string presetRoot() const;
    // the folder name of the selected folder row, empty when none
    std::string selectedFolderName() const;

    VSTGUI::CFontRef rowFont;
    QxUniClient* plugin;
    T2Engine* engine;
    QxListView* folderList = nullptr;
    QxListView* presetList = nullptr;
    QxLabel* titleLabel = nullptr;
    // shown over the lists while there is no preset folder: where presets go
    QxLabel* hintLabel = nullptr;
    QxOptionMenu* contextMenu = nullptr;
    VSTGUI::CBitmap* folderGlyph = nullptr;
    int32_t folderIndex = 0;
    int32_t presetIndex = 0;
    // the editor's dimming overlay, hidden when the browser closes (set by the editor)
    QxControl* dimOverlay = nullptr;

private:
    // the preset list's files as named on disk (the extension in any case), one per row
    std::vector<std::string> presetFiles;
    void selectFolder(int row);
    void contextAction(int row);
};

// Row drawing of the two lists (the browser is the user data).
void entryDrawFolder(VSTGUI::CDrawContext* context, VSTGUI::CRect& row, const char* text, int index,
                     int32_t state, void* browser);
void entryDrawPresets(VSTGUI::CDrawContext* context, VSTGUI::CRect& row, const char* text, int index,
                      int32_t state, void* browser);
