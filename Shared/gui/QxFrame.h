#pragma once
// QxFrame: the editor's top-level frame. It keeps the list of every QxControl made on it, the
// framework's modal view and the rules by which mouse events reach it, an idle step that drives
// every control's update() and the timed info views, a millisecond clock, the default font for new
// controls, and hooks through which the editor sees presses and serves system information. GUI
// thread only.
#include "vstgui.h"

#include <cstdint>
#include <functional>
#include <vector>

class QxControl;
class QxSystemInfo;
class AudioEffectX;

class QxFrame : public CFrame {
public:
    // As the kit frame; the editor sets plugin, bitmaps and defaultFont afterwards.
    QxFrame(const VSTGUI::CRect& size, void* systemWindow, VSTGUI::VSTGUIEditorInterface* editor,
            void* windowController = nullptr);
    ~QxFrame() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void looseFocus() override;
    // Every view added goes below the top view.
    using CFrame::addView;
    bool addView(VSTGUI::CView* view) override;
    VSTGUI::CView* getViewAt(const VSTGUI::CPoint& where, bool deep = false) const override;
    // Ticks the clock, then updates the controls (or only the modal view) and redraws.
    void idle() override;
    // the editor's system-information hook (null when none)
    virtual QxSystemInfo* getSystemInfo();

    // Hides the info views of every child (containers' children first).
    void hideInfos();
    // The plug-in's system information for the controls' undo hook; null when not reachable.
    QxSystemInfo* getPluginSysInfo();
    unsigned long getTickCount() const { return tickCount; }

    int64_t clock = 0;
    std::vector<QxControl*> controls;
    QxControl* modalView = nullptr;
    // The window's message box: a child kept last, so drawn above every view (a modal one too);
    // while it shows, every press is meant for it and goes no further, and no wheel, drag or drop
    // reaches what lies under it.
    QxControl* topView = nullptr;
    AudioEffectX* plugin = nullptr;
    // The plug-in base's overlay switch (knob overlays draw while it is set and not 1); null here.
    const float* overlaySwitch = nullptr;
    VSTGUI::CBitmap* shadowBitmap = nullptr;
    VSTGUI::CBitmap** bitmaps = nullptr;
    VSTGUI::CFontRef defaultFont = nullptr;
    int32_t defaultFontSize = 10;
    int32_t infoShowDelay = 2;
    int32_t infoHideDelay = 5;
    int32_t outsideClick[2] = {0, 0};
    int32_t drawCount = 0;
    bool redrawAll = false;
    bool modalOnlyIdle = false;
    bool infosOff = false;
    bool hoverTracking = true;

    // Hooks of the editor (null: nothing). clockSource replaces the wall clock (tests).
    std::function<void(VSTGUI::CPoint&, const long&, unsigned)> mouseDownHook;
    std::function<void(VSTGUI::CPoint&, const long&, unsigned)> mouseMovedHook;
    std::function<QxSystemInfo*()> systemInfoHook;
    // the editor's grabAllKeys: while set, key presses reach an open text field, not shortcuts
    std::function<void(bool)> grabKeysHook;
    QxSystemInfo* (*pluginSysInfo)(AudioEffectX* plugin) = nullptr;
    int64_t (*clockSource)() = nullptr;

    int64_t now() const;

private:
    bool modalIsDirectChild() const;
    bool topViewShown() const;
    VSTGUI::CMouseEventResult endPressUnderTop(unsigned mouseIndex);
    // a press the top view took, whose moves and release reach nothing below
    bool topPress[2] = {false, false};
};
