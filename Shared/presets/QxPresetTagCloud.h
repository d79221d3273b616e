#pragma once
// QxPresetTagCloud: the storage's tags as a cloud of words in five size classes, the most used in
// the middle. A click chooses a tag as a filter (chosen tags combine); the cloud then shows only
// the tags of the remaining presets, sized by how often they occur there, and publishes those
// presets to the result list. Layout changes animate from the old places; the hovered tag
// shimmers. The placements are in QxPresetTagCloudLayouts.cpp. GUI thread only; the layouts use
// the global spThis.
#include "QxControl.h"
#include "QxTagInfo.h"

#include <cstdint>
#include <vector>

class QxPresetStorage;
class QxPresetBrowserView;

class QxPresetTagCloud : public QxControl {
public:
    struct QxTagInfoToDraw {
        int index = 0;      // position in tagInfos
        uint64_t count = 0; // occurrences in the current result
        int sizeClass = 0;  // 0 smallest .. 4 largest, set by the layouts
        long width = 0;     // measured by the last row collection
    };
    struct QxTagHint {
        int count = 0;
        int index = 0; // position in the storage's tagList, numTags when absent
    };
    static constexpr int kClasses = 5;
    static constexpr int kAnimationSteps = 19;

    QxPresetTagCloud(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                     QxPresetStorage* storage, QxPresetBrowserView* browser);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned) override {}
    // per tick: the animation countdown and the hover shimmer
    void update(VSTGUI::CDrawContext* context) override;
    virtual void prepareView() {}

    void initalSetup();
    void applyFilter();
    void setCloudPicFont(QxPictureFont* f0, QxPictureFont* f1, QxPictureFont* f2, QxPictureFont* f3,
                         QxPictureFont* f4);
    void setFont_Col_Sizes(VSTGUI::CFontDesc* font, VSTGUI::CColor colour, int s1, int s2, int s3, int s4,
                           int s5);
    void updateCloud();
    void updateTags() {}
    void setupFolderView() {}

    // Layouts.
    void setupListView();
    void tryToExpand();
    // Fills row from it onwards while the texts fit the width; it stops at the first text that
    // does not fit. Returns the width left.
    int collectTags(std::vector<QxTagInfoToDraw>& row, size_t& it, size_t end, int available,
                    QxPictureFont* font);
    // The spiral layout for owners that place the cloud themselves (layoutMode 2 or more): the
    // largest tag in the middle, the others in turns of four edges around it.
    void setupTextSpiral();

    // the class heights c0..c4
    long classHeight(int sizeClass) const;
    bool isSelectedTag(int tagInfoIndex) const;

    QxPresetStorage* storage;
    QxPresetBrowserView* browser;
    QxPictureFont* cloudFonts[kClasses] = {};
    QxPictureFont* highlightFontLarge = nullptr;
    QxPictureFont* highlightFont = nullptr;
    int classSizes[kClasses] = {};
    VSTGUI::CBitmap* capLeftLarge = nullptr;
    VSTGUI::CBitmap* capRightLarge = nullptr;
    VSTGUI::CBitmap* capLeft = nullptr;
    VSTGUI::CBitmap* capRight = nullptr;
    std::vector<QxTagInfo> tagInfos;
    std::vector<QxTagInfoToDraw> drawList;
    float scrollValue = 0; // bound to the browser's scrollbar, not read here
    int selectedCount = 0;
    int animationSteps = 0;
    int layoutMode = 0; // below 2 the ring layout runs after every change
    int hoveredTag = -1;
    int hoverPhase = 0;
    bool usePictureFonts = true;

private:
    long textWidth(const std::string& text, QxPictureFont* font) const;
    // a spiral tag's width: the text at the class's font and height, plus 5 pixels
    long spiralWidth(const std::string& text, int sizeClass, long height);
    void orderDrawList();
    void relayout();
};

// Largest count first.
bool MyDataSortPredicate(const QxPresetTagCloud::QxTagInfoToDraw& a,
                         const QxPresetTagCloud::QxTagInfoToDraw& b);
// Names of the two entries' tags ascending, through spThis.
bool MyDataSortalpha(const QxPresetTagCloud::QxTagInfoToDraw& a, const QxPresetTagCloud::QxTagInfoToDraw& b);

extern QxPresetTagCloud* spThis;
