/*
 * Defines the palette, the three font colours and the default lane palette indices as
 * constant-initialised tables, along with a palette lookup that falls back to entry 0.
 */
#include "T2Colors.h"

namespace {
// Splits a 24-bit value into red (bits 16–23), green (8–15) and blue (0–7) with full alpha:
// 0x102030 gives {16, 32, 48, 255}.
constexpr CColor rgb(uint32_t hex) {
    return CColor{static_cast<uint8_t>(hex >> 16), static_cast<uint8_t>((hex >> 8) & 0xff),
                  static_cast<uint8_t>(hex & 0xff), 255};
}
} // namespace

// constant-initialised, so usable from other static initialisers
constinit const CColor s_T2AllColors[kT2NumPaletteColors] = {
    rgb(0x871745), rgb(0xcd1868), rgb(0xfc446f), rgb(0xf95699), rgb(0xf5778d), rgb(0xd8643d), rgb(0xf18c6c),
    rgb(0xd8b14d), rgb(0x7fcd62), rgb(0x858734), rgb(0x5e883c), rgb(0x118844), rgb(0x37a15a), rgb(0x22552a),
    rgb(0x497558), rgb(0x1bcb8c), rgb(0x08877c), rgb(0x0db2ac), rgb(0x2592b3), rgb(0x07657a), rgb(0x256d64),
    rgb(0x446464), rgb(0x075b89), rgb(0x5e82a4), rgb(0x0071ca), rgb(0x304dd3), rgb(0x6e3ff4), rgb(0x8948dc),
    rgb(0x2b347f), rgb(0x636686), rgb(0x482a80), rgb(0x613882), rgb(0x8c169f), rgb(0x822882), rgb(0xaa48a6),
    rgb(0xc823a4), rgb(0x8f0b5f), rgb(0x65155c), rgb(0x630f0f), rgb(0x881719), rgb(0xa93121), rgb(0x883f1e),
    rgb(0x875925), rgb(0x573735), rgb(0x766b5e),
};

constinit const CColor s_FontColorSelect{233, 223, 249, 255};
constinit const CColor s_FontColorUnSelect{128, 122, 132, 255};
constinit const CColor s_FontColorMouseOver{255, 255, 255, 255};

// Each entry indexes s_T2AllColors and lies below kT2NumPaletteColors.
constinit const int s_T2DefaultLaneColors[14] = {32, 35, 3, 4, 6, 7, 8, 15, 17, 18, 24, 25, 26, 27};

// Indices such as -1 or 45 return entry 0.
const CColor& t2PaletteColor(int i) {
    return s_T2AllColors[i >= 0 && i < kT2NumPaletteColors ? i : 0];
}
