#include "CFontDesc.h"

namespace VSTGUI {

namespace {
constinit CFontDesc normalFont("Arial", 12);
} // namespace

const CFontRef kNormalFont = &normalFont;

} // namespace VSTGUI
