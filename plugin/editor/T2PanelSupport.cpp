/*
 * Provides the editor panels' three shared font descriptors, a hook for styling option menus, and
 * a message box for unhandled control changes.
 */
#include "T2PanelSupport.h"

#include "QxMSGBOX.h"

namespace t2panel {

namespace {
VSTGUI::CFontDesc s_light{"QuorvixFont-Light", 0, 0};
VSTGUI::CFontDesc s_regular{"QuorvixFont-Regular", 0, 0};
VSTGUI::CFontDesc s_medium{"QuorvixFont-Medium", 0, 0};
} // namespace

VSTGUI::CFontRef fontLight() {
    return &s_light;
}
VSTGUI::CFontRef fontRegular() {
    return &s_regular;
}
VSTGUI::CFontRef fontMedium() {
    return &s_medium;
}

// Starts null until something assigns it.
void (*s_menuLook)(QxOptionMenu*, QxFrame*, bool, bool) = nullptr;

// Shows a message box naming the view that got a valueChanged it does not handle.
void unhandled(const char* viewName) {
    QxMSGBOX("unhandled valueChanged in %s", viewName);
}

} // namespace t2panel
