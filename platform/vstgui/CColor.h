#pragma once
// The kit's colour: bytes red, green, blue, alpha (255 opaque, not premultiplied), and the named
// colours. The framework's own named colours carry alpha 0, so drawing with them paints nothing.
namespace VSTGUI {

struct CColor {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;
    constexpr bool operator==(const CColor&) const = default;
};

constexpr CColor MakeCColor(unsigned char red, unsigned char green, unsigned char blue,
                            unsigned char alpha = 255) {
    return CColor{red, green, blue, alpha};
}

inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};
inline constexpr CColor kYellowCColor{255, 255, 0, 255};
inline constexpr CColor kMagentaCColor{255, 0, 255, 255};
inline constexpr CColor kCyanCColor{0, 255, 255, 255};

inline constexpr CColor kYellowCColor3{255, 255, 100, 0};
inline constexpr CColor kDarkOrange{245, 127, 55, 0};
inline constexpr CColor kBrightBlue{69, 95, 220, 0};
inline constexpr CColor kQxYellow{203, 203, 141, 0};
inline constexpr CColor kQxRed{203, 101, 101, 0};
inline constexpr CColor kQxGreen{101, 203, 101, 0};
inline constexpr CColor kQxBlue{128, 179, 179, 0};
// No colour chosen: controls with an optional colour start with it and test against it.
inline constexpr CColor kQxInvalidColor{1, 1, 1, 0};

} // namespace VSTGUI
