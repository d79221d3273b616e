#pragma once
// A font by family name (at most 127 bytes kept), size in pixels and style bits (CTxtFace).
// Families are resolved by fontconfig; one it does not know falls back to its default sans face.
#include "VSTGUITypes.h"

namespace VSTGUI {

class CFontDesc : public CBaseObject {
public:
    constexpr explicit CFontDesc(const char* newName = nullptr, CCoord size = 0, long style = 0)
        : size(size), style(style) {
        setName(newName);
    }

    const char* getName() const { return name; }
    constexpr void setName(const char* newName) {
        unsigned long i = 0;
        for (; newName && newName[i] && i < sizeof(name) - 1; ++i) name[i] = newName[i];
        name[i] = 0;
    }
    CCoord getSize() const { return size; }
    void setSize(CCoord newSize) { size = newSize; }
    long getStyle() const { return style; }
    void setStyle(long newStyle) { style = newStyle; }

private:
    char name[128] = {};
    CCoord size = 0;
    long style = 0;
};

using CFontRef = CFontDesc*;

// Arial, 12 pixels; usable from other static initialisers.
extern const CFontRef kNormalFont;

// Font names that only the resources know (the bundle's own families) reach installed faces
// through a fontconfig file "fonts.conf" in the resource root, whose rules join fontconfig's
// own. The kit calls this before it selects a font, so the rules apply before the first text
// is laid out; each root's file is read once. True when the current root has such a file.
bool loadFontMapping();

} // namespace VSTGUI
