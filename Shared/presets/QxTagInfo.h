#pragma once
// One entry of a tag view (the tag cloud and the smart list), and the text forms the preset views
// share. GUI thread only.
#include "vstgui.h"

#include <cstdint>
#include <string>

struct QxTagInfo {
    std::string name;           // text shown
    uint64_t count = 0;         // presets counted for the entry
    VSTGUI::CRect rect;         // where it is drawn and hit (frame coordinates)
    VSTGUI::CRect previousRect; // where it was before the last layout; the cloud animates from it
    int index = 0;              // position in the storage's tagList or authorList; 0 for folders
    bool visible = true;        // drawn and clickable
};

// A preset name as the lists show it: without folders, cut before the first '.' after its first
// character, at most maxLength characters.
inline std::string qxPresetDisplayName(const std::string& name, size_t maxLength = 127) {
    const size_t slash = name.find_last_of("/\\");
    std::string shown = slash == std::string::npos ? name : name.substr(slash + 1);
    if (shown.size() > 1) {
        const size_t dot = shown.find('.', 1);
        if (dot != std::string::npos) shown.resize(dot);
    }
    if (shown.size() > maxLength) shown.resize(maxLength);
    return shown;
}

inline bool qxAnyButton(long buttons) {
    return (buttons & (VSTGUI::kLButton | VSTGUI::kMButton | VSTGUI::kRButton)) != 0;
}
