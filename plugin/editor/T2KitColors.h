#pragma once
// The product's colours (plain records of the shared state) as the GUI kit's colour type.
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
