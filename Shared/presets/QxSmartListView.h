#pragma once
// QxSmartListView: the preset browser's multi-column filter list of the storage's tags (mode 0),
// authors (mode 1) or preset folders (mode 2), each entry shown with its count. Chosen tags
// combine (a preset must carry all of them); an author or folder is a single choice. The filtered
// presets are published to the browser's result list. GUI thread only.
#include "QxControl.h"
#include "QxTagInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class QxPresetStorage;
class QxPresetBrowserView;

// Names ascending (byte strings, the shorter first on a tie).
bool MyTagDataSortalpha(const QxTagInfo& a, const QxTagInfo& b);
// Each entry whose name equals one of the four texts counts one more (once per entry).
void raiseCount(std::vector<QxTagInfo>& entries, const std::string& t1, const std::string& t2,
                const std::string& t3, const std::string& t4);

// The texts that stand for no chosen folder or author.
constexpr const char* kQxSmartListNoFolder = "nOtHing";
constexpr const char* kQxSmartListNoChoice = "NoThInG";

class QxSmartListView : public QxControl {
public:
    QxSmartListView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                    QxPresetStorage* storage, QxPresetBrowserView* browser);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;

    void setupTagMap();
    void applyFilter();
    // null publishes the presets of the current choice; a list only marks the views dirty
    void setResult(const std::vector<std::string>* texts);

    // geometry: rows per column, columns, the cell of entry k
    long rowHeight() const;
    int rowsPerColumn() const;
    int columns() const;
    VSTGUI::CRect cellOf(int k) const;

    QxPresetStorage* storage;
    QxPresetBrowserView* browser;
    std::vector<QxTagInfo> tagInfos;
    std::string selectedName;
    int listMode = 0; // 0 tags, 1 authors, 2 folders
    VSTGUI::CBitmap* stripeBitmap = nullptr;
    VSTGUI::CBitmap* separatorBitmap = nullptr;
    VSTGUI::CBitmap* highlightLeft = nullptr;
    VSTGUI::CBitmap* highlightMiddle = nullptr;
    VSTGUI::CBitmap* highlightRight = nullptr;

private:
    void publish(const std::vector<uint32_t>& candidates);
    bool valueInRange() const;
    void resultListDirty();
};
