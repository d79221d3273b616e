#pragma once
// Skin bitmaps by file name through the frame's table.
#include <cstring>

#include "T2Skin.h"

// null without a frame or table, or for a name the table does not hold
inline VSTGUI::CBitmap* t2SkinByName(const QxFrame* frame, const char* fileName) {
    if (!fileName) return nullptr;
    for (int id = kT2FirstSkinId; id <= kT2LastSkinId; ++id)
        if (VSTGUI::CBitmap* b = t2SkinBitmap(frame, id))
            if (b->getResourceDescription().getName() == fileName) return b;
    return nullptr;
}
