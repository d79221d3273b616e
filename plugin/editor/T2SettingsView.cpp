/*
 * Builds the modal settings page and carries its control changes back into the plug-in object. The
 * constructor lays out a title, a close button, a column divider, six checkbox switches in two
 * columns and three labelled choice menus. addSwitch stores each switch tag in switchMap with a
 * pointer to its plug-in field and a preference key. doLayout copies the current values from the
 * plug-in and the editor's resize helper into the controls, and valueChanged writes the other way,
 * to the field and through setkeyvalue. Closing goes through looseFocus, which hides the dimming
 * overlay before the base class gives up focus.
 */
#include "T2SettingsView.h"

#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxImage.h"
#include "QxLIB.h"
#include "QxOptionMenu.h"
#include "QxResizeHelper.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "T2Button.h"
#include "T2KitColors.h"
#include "T2PanelSupport.h"
#include "T2ValueCommands.h"

using VSTGUI::CBitmap;
using VSTGUI::CControl;
using KRect = VSTGUI::CRect;

namespace {

// addSwitch moves its row down by this step on each call, so the three switches of a column sit at
// 122, 206 and 290; the choice rows at 374, 458 and 542 continue the same spacing.
constexpr int kRowStep = 84;
constexpr int kFirstRow = 122;

// Applies the editor's menu look and then overrides the closed text colour, the font size, the
// padding and the popup offsets for the three choice menus. It returns the same menu so that it
// can wrap the constructor call.
QxOptionMenu* choiceLook(QxOptionMenu* m, QxFrame* frame) {
    t2panel::menuLook(m, frame, true, false);
    m->closedTextColor = VSTGUI::CColor{149, 141, 154, 255};
    m->fontSize = 28;
    m->padTop = 10;
    m->padBottom = 2;
    m->padLeft = 24;
    m->padRight = 28;
    m->scrollbarWidth = 11;
    m->offsetX = 14;
    m->offsetY = -64;
    return m;
}

} // namespace

T2SettingsView::T2SettingsView(const KRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                               QxUniClient* plugin)
    : QxViewContainer(size, listener, tag, frame), plugin(plugin) {
    // editor stays null without a frame or when the frame's editor is not a QxAEffGUIEditor;
    // fillZoomMenu, doLayout and the zoom case all check for that.
    if (frame) editor = dynamic_cast<VSTGUI::QxAEffGUIEditor*>(frame->getEditor());
    setBackground(t2panel::skin(frame, "settings_bg.png"));
    styleFlags = kQxStyleBitmap;
    const int w = static_cast<int>(size.width());

    addControl(new QxLabel(KRect(0, 0, 300, 80), this, 1, frame, "Settings", t2panel::fontRegular(), 28,
                           kitFontColorUnSelect(), 0, 0),
               26, 20);
    CBitmap* close = t2panel::skin(frame, "btn_close_regular.png");
    // The button shows one quarter of the close bitmap's height; without that bitmap it is 0 by 0
    // and sits 24 px from the right edge.
    const long cw = close ? close->getWidth() : 0, ch = close ? close->getHeight() / 4 : 0;
    addControl(
        new T2Button(KRect(0, 0, cw, ch), this, kTagClose, frame, close, KRect(8, 6, 8, 6), true, nullptr),
        static_cast<int>(w - cw - 24), 24);
    addControl(
        new QxImage(KRect(0, 0, 4, 458), this, 4, frame, t2panel::skin(frame, "settings_column_divider.png")),
        w / 2 - 2, 134);

    // Each context menu is a hidden one-entry menu at the origin, passed to addSwitch as the
    // switch's menu; its tag routes the choice to valueChanged.
    auto contextMenu = [&](long menuTag, const char* entry) {
        auto* m = new QxOptionMenu(KRect(0, 0, 1, 1), this, menuTag, frame, "", 1);
        t2panel::menuLook(m, frame, true, false);
        m->addEntry(entry);
        m->setVisible(false);
        addControl(m, 0, 0);
        return m;
    };
    QxOptionMenu* clearMenu = contextMenu(kTagClearMidi, "Clear All Midi Assignments");
    QxOptionMenu* resetMenu = contextMenu(kTagResetAutomation, "Reset automation state");

    int32_t dummy = 0;
    // The lambda returns the address of a plug-in member, or of the local dummy when there is no
    // plug-in, so every switch gets a writable pointer while it is built.
    auto field = [&](int32_t QxUniClient::*member) { return plugin ? &(plugin->*member) : &dummy; };
    int y = kFirstRow;
    addSwitch(11, 12, "Assign Midi per step", "Midiperzone", 32, y, field(&QxUniClient::midiPerZone),
              nullptr);
    addSwitch(5, 6, "Midi CC Recall Lock", "CCRecallLock", 32, y, field(&QxUniClient::ccRecallLock),
              clearMenu);
    addSwitch(15, 16, "Ignore Midi Program Change", "ignorePrgChange", 32, y,
              field(&QxUniClient::ignorePrgChange), nullptr);
    // The right column starts 32 px past the middle, matching the left column's 32 px margin
    // beside the divider at w/2 - 2.
    const int right = w / 2 + 32;
    y = kFirstRow;
    addSwitch(13, 14, "Prioritize automation", "prioritizeAutomation", right, y,
              field(&QxUniClient::prioritizeAutomation), resetMenu);
    addSwitch(9, 10, "Link related to Loop bar", "LinkLoopbar", right, y, field(&QxUniClient::linkLoopbar),
              nullptr);
    addSwitch(17, 18, "Mousewheel rastered", "MouseWheelRastered", right, y,
              field(&QxUniClient::mouseWheelRastered), nullptr);
    // Without a plug-in the entries would point at the local dummy, which dies with the
    // constructor, so the map is emptied and the switches are never looked up.
    if (!plugin) switchMap.clear();

    struct ChoiceRow {
        long menuTag, labelTag, highlightTag;
        const char* label;
        int y;
    };
    const ChoiceRow rows[] = {{kTagPattern, 29, 28, "Pattern", 374},
                              {kTagRandom, 34, 33, "Random", 458},
                              {kTagZoom, 36, 37, "Zoom", 542}};
    QxOptionMenu* menus[3] = {};
    for (int i = 0; i < 3; ++i) {
        const ChoiceRow& r = rows[i];
        // as high as the highlight beside it, so that the text centres on it
        addControl(new QxLabel(KRect(0, 0, 150, 48), this, static_cast<int>(r.labelTag), frame, r.label,
                               t2panel::fontMedium(), 24, kitFontColorUnSelect(), 0, 0),
                   32, r.y);
        // The highlight is built from three bitmaps, is never lit and does not follow the mouse;
        // it sits behind its menu.
        auto* h = new T2SimpleHighlight(KRect(0, 0, 278, 48), this, r.highlightTag, frame);
        h->leftCap = t2panel::skin(frame, "text_btn_bright_left.png");
        h->middle = t2panel::skin(frame, "text_btn_bright_mid.png");
        h->rightCap = t2panel::skin(frame, "text_btn_bright_right.png");
        h->lit = false;
        h->trackMouse = false;
        addControl(h, 182, r.y);
        // The menu sits 16 px right of its highlight (198 - 182) and 8 px lower, inside the
        // highlight's 48 px height.
        menus[i] = choiceLook(new QxOptionMenu(KRect(0, 0, 280, 32), this, r.menuTag, frame, nullptr, 0x4002),
                              frame);
        addControl(menus[i], 198, r.y + 8);
    }
    patternMenu = menus[0];
    randomMenu = menus[1];
    zoomMenu = menus[2];
    // The entry index is the value kept in patternTrig: doLayout selects it with setValue and
    // valueChanged stores it back.
    for (const char* t : {"Disable Midi", "Any Octave", "C -2", "C -1", "C 0", "C 1", "C 2"})
        patternMenu->addEntry(t);
    for (const char* t : {"Gentle", "Medium", "Extreme"}) randomMenu->addEntry(t);
    fillZoomMenu();
}

// Rebuilds the entries from the resize helper's factors and their texts. It stops at the shorter
// of the two lists and skips any factor that isValidFactor rejects, and without an editor it
// leaves the menu empty. The popup is then raised by 44 px per entry; for example, five entries
// give offsetY -220.
void T2SettingsView::fillZoomMenu() {
    zoomMenu->removeAllEntry();
    if (editor) {
        VSTGUI::QxResizeHelper& zoom = editor->resizeHelper;
        const std::vector<std::string>& texts = zoom.getStringVec();
        for (size_t i = 0; i < zoom.factors.size() && i < texts.size(); ++i)
            if (zoom.isValidFactor(zoom.factors[i])) zoomMenu->addEntry(texts[i].c_str());
    }
    zoomMenu->offsetX = 270;
    zoomMenu->offsetY = -44 * zoomMenu->getNbEntries();
}

// Places the checkbox at (x, y) and its label 68 px to the right, then advances the caller's y by
// kRowStep. The switch is drawn through entryDrawSwitch with the button as its user data. A
// repeated switchTag would overwrite the earlier map entry.
void T2SettingsView::addSwitch(int switchTag, int labelTag, const char* label, const char* key, int x, int& y,
                               int32_t* setting, QxControl* menu) {
    // the mouse area reaches over the whole label
    auto* button = new T2Button(KRect(0, 0, 48, 48), this, switchTag, frame,
                                t2panel::skin(frame, "btn_checkbox.png"), KRect(6, 6, 360, 6), false, menu);
    button->customDraw = entryDrawSwitch;
    button->customDrawUser = button;
    addControl(button, x, y);
    // as high as the checkbox, so that the text centres on it; wide enough for the longest label
    addControl(new QxLabel(KRect(0, 0, 340, 48), this, labelTag, frame, label, t2panel::fontMedium(), 24,
                           kitFontColorUnSelect(), 0, 0),
               x + 68, y);
    y += kRowStep;
    switchMap[switchTag] = {setting, key};
}

void T2SettingsView::doLayout() {
    // The zoom menu is refilled on each showing before the editor's current zoom text is selected
    // in it.
    if (editor) {
        fillZoomMenu();
        zoomMenu->setCurrent(editor->resizeHelper.currentString.c_str());
    }
    if (plugin) {
        patternMenu->setValue(static_cast<float>(plugin->patternTrig));
        randomMenu->setValue(static_cast<float>(plugin->randomRuns));
    }
    for (auto& [tag, entry] : switchMap)
        if (QxControl* c = getControlByTag(tag)) {
            // Any nonzero setting shows as checked.
            c->setValue(*entry.first != 0 ? 1.0f : 0.0f);
            c->setDirty(true);
        }
    setDirty(true);
}

// Pushes an undo command built from the client editor's gui helper before the lists are emptied,
// and only when a client editor exists. midiMapLock is set to 1 while every midiRemotes list is
// cleared and set back to 0 afterwards.
void T2SettingsView::clearMidiAssignments() {
    if (!plugin) return;
    if (QxUniClientEditor* e = plugin->getClientEditor())
        plugin->undoManager.addCommand(new QxCommandMidiAssignments(&e->guiHelper));
    // the audio thread reads the lists under the map lock
    plugin->midiMapLock.exchange(1);
    for (auto& list : plugin->midiRemotes) list.clear();
    plugin->midiMapLock.exchange(0);
}

void T2SettingsView::valueChanged(CControl* control) {
    const long tag = control->getTag();
    const float value = control->getValue();
    if (auto it = switchMap.find(static_cast<int>(tag)); it != switchMap.end()) {
        *it->second.first = static_cast<int32_t>(value);
        setkeyvalue(it->second.second.c_str(), value > 0 ? 1 : 0);
        setDirty(true);
        // Toggling "Assign Midi per step" (tag 11) in either direction clears all MIDI
        // assignments.
        if (tag == 11) clearMidiAssignments();
        return;
    }
    switch (tag) {
    case kTagClose:
        looseFocus();
        break;
    case kTagClearMidi:
        clearMidiAssignments();
        break;
    case kTagResetAutomation:
        if (plugin)
            for (int i = 4; i < kT2NumHostParameters; ++i) plugin->automationValues[i].store(-1.0f);
        break;
    case kTagPattern:
        if (plugin) plugin->patternTrig = static_cast<int32_t>(value);
        setkeyvalue("PatternTrig", static_cast<int>(value));
        break;
    case kTagRandom:
        if (plugin) plugin->randomRuns = static_cast<int32_t>(value);
        setkeyvalue("Random", static_cast<int>(value));
        break;
    case kTagZoom:
        // A negative menu value selects nothing, and a factor of 0 from the helper leaves the
        // scale unchanged.
        if (editor && value >= 0) {
            const float factor = editor->resizeHelper.getFactorScaleforIndex(static_cast<size_t>(value));
            if (factor != 0.0f) editor->setScaleFactor(factor, false);
        }
        break;
    default:
        t2panel::unhandled("SettingsView");
        break;
    }
    setDirty(true);
}

// The overlay is hidden before the base class gives up focus; without an overlay, only the base
// call runs.
void T2SettingsView::looseFocus() {
    if (dimOverlay) dimOverlay->setVisible(false);
    QxViewContainer::looseFocus();
}
