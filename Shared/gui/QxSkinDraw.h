#pragma once
// Drawing of resizable skin elements from small bitmaps (bars of a left cap, a tiled middle and a
// right cap, bars filled to a fraction, tiled strips) and of single-line text fitted to a box.
// Every piece is taken from its bitmap at source offset (0, 0) unless said otherwise, so a piece
// narrower than its bitmap shows the bitmap's left part. Null bitmaps draw nothing. GUI thread.
#include "vstgui.h"

// mode 0 left-aligned, 1 centred, 2 centred when it fits (else left-aligned), 3 and above
// right-aligned; a text wider than the rect is shortened to fit (shortenString). Current font and
// colour.
void drawStringAligned(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const char* text,
                       unsigned mode);
// left cap, middle tiles cut where the right cap begins, right cap
void drawLeftMiddleRight(VSTGUI::CDrawContext* context, VSTGUI::CBitmap* left, VSTGUI::CBitmap* middle,
                         VSTGUI::CBitmap* right, const VSTGUI::CRect& rect);
// the two caps with the space between filled in the colour
void drawLeftRightColor(VSTGUI::CDrawContext* context, VSTGUI::CBitmap* left, VSTGUI::CBitmap* right,
                        VSTGUI::CColor colour, const VSTGUI::CRect& rect);
// the bitmap tiled across the rect, the last tile cut at its right edge
void drawContinues(VSTGUI::CDrawContext* context, VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& rect);
// a bar of height rows at the rect's top, every piece taken at (0, offsetY) of its bitmap
void drawRangeWithOffset(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, VSTGUI::CBitmap* left,
                         VSTGUI::CBitmap* right, VSTGUI::CBitmap* middle, int height, int offsetY);
// a bar filled from the left to the fraction (0..1) of the rect's width, as tall as the right cap
void drawRangeWithRelative(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, VSTGUI::CBitmap* left,
                           VSTGUI::CBitmap* right, VSTGUI::CBitmap* middle, float fraction);
