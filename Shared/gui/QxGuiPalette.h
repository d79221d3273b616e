#pragma once
// The library-wide palette (QxLIB) as kit colours, for files that draw with the kit's types.
#include "CColor.h"

VSTGUI::CColor qxPaletteColour(int index);
