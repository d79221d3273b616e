#pragma once
// The product's colours as the GUI kit's colour type: the shared editor state keeps the runtime's
// plain colour records (it builds without a GUI library), the views draw with the kit's.
#include "T2Colors.h"
#include "vstgui.h"

inline VSTGUI::CColor kitColor(const ::CColor& c) {
    return VSTGUI::CColor{c.red, c.green, c.blue, c.alpha};
}

inline VSTGUI::CColor kitFontColorSelect() {
    return kitColor(s_FontColorSelect);
}
inline VSTGUI::CColor kitFontColorUnSelect() {
    return kitColor(s_FontColorUnSelect);
}
inline VSTGUI::CColor kitFontColorMouseOver() {
    return kitColor(s_FontColorMouseOver);
}
