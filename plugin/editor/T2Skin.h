#pragma once
// Skin bitmaps by id through the table the editor hands its frame (ids 1000 to 1134).
#include "QxFrame.h"

constexpr int kT2FirstSkinId = 1000;
constexpr int kT2LastSkinId = 1134;

// null without a frame, before the editor gave the frame its table, or for another id
inline VSTGUI::CBitmap* t2SkinBitmap(const QxFrame* frame, int id) {
    if (!frame || !frame->bitmaps || id < kT2FirstSkinId || id > kT2LastSkinId) return nullptr;
    return frame->bitmaps[id - kT2FirstSkinId];
}
