#include "QxGuiPalette.h"

#include "QxLIB.h"

// The runtime keeps its own plain colour record; the bytes are the same.
VSTGUI::CColor qxPaletteColour(int index) {
    const ::CColor& c = QxLIB::getQxColor(static_cast<QxColours>(index));
    return VSTGUI::CColor{c.red, c.green, c.blue, c.alpha};
}
