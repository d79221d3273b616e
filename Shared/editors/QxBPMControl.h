#pragma once
// Small controls: a tempo field that shows the plug-in's tempo with two decimals and writes a typed
// tempo into the system information (QxBPMControl), and two clickable pictures that open a web
// address (QxWebLink) or the application's installed manual (QxLocalLink). GUI thread only.
#include "QxControl.h"

#include <string>

class QxSystemInfo;

class QxBPMControl : public QxControl, public VSTGUI::CControlListener {
public:
    QxBPMControl(QxSystemInfo& sysInfo, const VSTGUI::CRect& size, int tag, QxFrame* frame,
                 VSTGUI::CBitmap* background);
    ~QxBPMControl() override = default;

    // Typing happens in the inner field while the control holds the focus; presses are not taken.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotHandled;
    }
    void valueChanged(VSTGUI::CControl* control) override;
    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool editControlRect(VSTGUI::CDrawContext* context, VSTGUI::CPoint& delta, long& mode);

    // The inner field stands in for the control's background, dirty state, area and focus.
    void setBackground(VSTGUI::CBitmap* background) override { textEdit.setBackground(background); }
    VSTGUI::CBitmap* getBackground() const override { return textEdit.getBackground(); }
    VSTGUI::CRect& getMouseableArea(VSTGUI::CRect& rect) const override {
        return textEdit.getMouseableArea(rect);
    }
    const VSTGUI::CRect& getMouseableArea() const override { return textEdit.getMouseableArea(); }
    void takeFocus() override { textEdit.takeFocus(); }
    void looseFocus() override { textEdit.looseFocus(); }
    bool isDirty() const override { return textEdit.isDirty(); }
    void setDirty(bool state = true) override {
        QxControl::setDirty(state);
        textEdit.setDirty(state);
    }

    VSTGUI::CTextEdit& getTextEdit() { return textEdit; }
    double getShownTempo() const { return shownTempo; }
    // 1: the picture font's alignment mode 1, else mode 0
    void setFontAlignment(int32_t alignment) { fontAlignment = alignment; }

private:
    QxSystemInfo* sysInfo;
    VSTGUI::CTextEdit textEdit;
    double shownTempo = 0.0;
    int32_t fontAlignment = 0;
};

enum eWeblinkType { kWeblinkGiven = 0, kWeblinkHomePage = 1 };

class QxWebLink : public QxControl {
public:
    // An empty or missing address stands for the maker's home page.
    QxWebLink(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
              const char* url);
    ~QxWebLink() override = default;

    void setType(eWeblinkType type);
    void setMOver();
    void setOverBitmap(VSTGUI::CBitmap* bitmap) { overBitmap = bitmap; }
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    void draw(VSTGUI::CDrawContext* context) override;

    const std::string& getUrl() const { return url; }
    int32_t getMouseOver() const { return mouseOver; }

    static const char* const kHomePage;

private:
    VSTGUI::CBitmap* overBitmap = nullptr;
    std::string url;
    int32_t mouseOver = 0;
};

class QxLocalLink : public QxControl {
public:
    // Without a path the link holds the manual's installed address (its folder only when
    // folderOnly is set); the release opens the manual of the running application either way.
    QxLocalLink(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                const char* path, bool folderOnly);
    ~QxLocalLink() override = default;

    void setOverBitmap(VSTGUI::CBitmap* bitmap) { overBitmap = bitmap; }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void draw(VSTGUI::CDrawContext* context) override;

    const std::string& getPath() const { return path; }
    bool isPressedLook() const { return pressedLook; }
    int32_t mouseOver = 0;

private:
    VSTGUI::CBitmap* overBitmap = nullptr;
    std::string path;
    bool pressedLook = false;
};
