#pragma once
// Two small controls for a folder kept in a text preference of the application: a one-line
// display that shortens the folder from the left at a folder boundary, and a selector that shows
// it whole and, when clicked, lets the user pick another folder, stores it and tells its
// listener. GUI thread only.
#include "QxControl.h"

#include <string>

class QxPictureFont;

// The text unchanged when it fits the rect's width; else ".." and the shortest tail that starts
// at a "/" and fits (measured with the one character before the "/"); else unchanged.
std::string cutStringReverseFolder(const char* text, VSTGUI::CDrawContext* context,
                                   const VSTGUI::CRect& rect);
std::string cutStringReverseFolder(const char* text, QxPictureFont* font, const VSTGUI::CRect& rect);

// The key and the shown folder shared by both controls.
class QxRegPathControl : public QxControl {
public:
    // A null key is "none"; the folder reads "not set" until the preference has one.
    QxRegPathControl(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                     const char* key);

    char prefKey[32];
    char path[512];

protected:
    void drawBackground(VSTGUI::CDrawContext* context);
};

class QxRegPathVisualizer : public QxRegPathControl {
public:
    QxRegPathVisualizer(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                        const char* key)
        : QxRegPathControl(size, listener, tag, frame, key) {}

    void draw(VSTGUI::CDrawContext* context) override;
};

class QxFolderSelector : public QxRegPathControl {
public:
    QxFolderSelector(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                     const char* key)
        : QxRegPathControl(size, listener, tag, frame, key) {}

    void draw(VSTGUI::CDrawContext* context) override;
    // A press inside runs the folder dialog ("choose directory") from the shown folder.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
};
