#pragma once
// What the parameter panel and the modal pages share: the product's fonts, skin bitmaps by file
// name, and the editor's menu look, which the window side installs. GUI thread only.
#include "CFontDesc.h"
#include "T2SkinNames.h"

class QxOptionMenu;

namespace t2panel {

VSTGUI::CFontRef fontLight();
VSTGUI::CFontRef fontRegular();
VSTGUI::CFontRef fontMedium();

inline VSTGUI::CBitmap* skin(const QxFrame* frame, const char* fileName) {
    return t2SkinByName(frame, fileName);
}

// The editor's menu look (the window side installs it; null: the toolkit's look stays).
extern void (*s_menuLook)(QxOptionMenu* menu, QxFrame* frame, bool mouseOverColors, bool withoutSelected);
inline void menuLook(QxOptionMenu* menu, QxFrame* frame, bool mouseOverColors, bool withoutSelected) {
    if (s_menuLook) s_menuLook(menu, frame, mouseOverColors, withoutSelected);
}

// "unhandled valueChanged in" and the view's name, in a message box.
void unhandled(const char* viewName);

} // namespace t2panel
