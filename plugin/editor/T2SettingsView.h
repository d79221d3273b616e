#pragma once
// T2SettingsView: the editor's modal settings page. Six switches and three choices edit setting
// fields of the plug-in object directly and keep them in the preferences, from which the plug-in
// object reads them when it starts; two context menus clear the MIDI assignments and reset the
// automation state. The view holds no setting of its own. GUI thread only.
#include "QxViewContainer.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class QxOptionMenu;
class QxUniClient;
namespace VSTGUI {
class QxAEffGUIEditor;
}

class T2SettingsView : public QxViewContainer, public VSTGUI::CControlListener {
public:
    enum Tags : long {
        kTagClose = 3,
        kTagClearMidi = 19,
        kTagResetAutomation = 20,
        kTagPattern = 25,
        kTagRandom = 30,
        kTagZoom = 35,
    };

    T2SettingsView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                   QxUniClient* plugin);
    ~T2SettingsView() override = default;

    // Brings the switches, the choices and the zoom menu up to date before the page is shown.
    void doLayout();
    void valueChanged(VSTGUI::CControl* control) override;
    void looseFocus() override;

    // the editor whose zoom the page shows (from the frame's editor when it has one)
    VSTGUI::QxAEffGUIEditor* editor = nullptr;
    QxUniClient* plugin;
    QxOptionMenu* patternMenu = nullptr;
    QxOptionMenu* randomMenu = nullptr;
    QxOptionMenu* zoomMenu = nullptr;
    // switch tag -> (the plug-in's setting, its preference key)
    std::map<int, std::pair<int32_t*, std::string>> switchMap;
    // the editor's dimming overlay, hidden when the page closes (set by the editor)
    QxControl* dimOverlay = nullptr;

private:
    void addSwitch(int switchTag, int labelTag, const char* label, const char* key, int x, int& y,
                   int32_t* setting, QxControl* menu);
    void clearMidiAssignments();
    void fillZoomMenu();
};
