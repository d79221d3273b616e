#pragma once
#include "QxKitTypes.h"

constexpr int kT2NumPaletteColors = 45;

// The product's fixed colours, shared by every instance; never changed after load.
extern const CColor s_T2AllColors[kT2NumPaletteColors];
extern const CColor s_FontColorSelect;
extern const CColor s_FontColorUnSelect;
extern const CColor s_FontColorMouseOver;

// Default palette index of each effect lane.
extern const int s_T2DefaultLaneColors[14];

// Palette entry i, entry 0 for an index outside the palette.
const CColor& t2PaletteColor(int i);
