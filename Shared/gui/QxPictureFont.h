#pragma once
// QxPictureFont: a bitmap font (one picture per character 32..126 stacked in a strip) with widths
// per character, letter spacing, alignment (0 left, 1 centred, 2 centred when it fits, 3 right),
// optional vertical centring, and shortening of texts that do not fit (ellipsis at the end or in
// the middle). Controls whose pictureFont is set draw their texts with it. GUI thread only.
#include "vstgui.h"

#include <cstdint>
#include <string>

class QxPictureFont {
public:
    QxPictureFont();
    virtual ~QxPictureFont() = default;

    long getStringWidth(const char* text) const;
    void draw(VSTGUI::CDrawContext* context, VSTGUI::CRect r, const char* text, unsigned alignment,
              bool centreVertically, int cutMode);
    void drawAlphaBlend(VSTGUI::CDrawContext* context, VSTGUI::CRect r, const char* text, unsigned alpha,
                        bool centre, bool cut);
    void drawMultiLine(VSTGUI::CDrawContext* context, VSTGUI::CRect r, int lineHeight, const char* text,
                       unsigned alignment, bool centreVertically, bool cut);
    // Shortens out (a copy of text, at least 128 bytes) until it fits maxWidth: mode 2 keeps the
    // beginning and the end around "..", other modes end in "..".
    void cutName(const char* text, char* out, unsigned long maxWidth, int mode);

    // the glyph cell of a character; anything outside 32..126 is the underscore
    static int glyphIndex(unsigned char c) { return c < 32 || c > 126 ? '_' - 32 : c - 32; }

    VSTGUI::CBitmap* glyphs = nullptr; // borrowed
    int32_t cellHeight = 10;
    uint8_t widths[95];
    std::string name = "none";
    int32_t spacing = 0;
    int32_t tightening = 0;
    bool transparent = false;
    bool tighteningActive = false;

private:
    void drawGlyphs(VSTGUI::CDrawContext* context, long x, long top, const char* text, bool alphaBlend,
                    unsigned alpha);
    bool fits(const char* text, unsigned long maxWidth) const {
        return getStringWidth(text) <= static_cast<long>(maxWidth);
    }
};
