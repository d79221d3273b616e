/*
 * Supplies alpha stamps: a fixed 14 x 14 map, used by QxAIView, and two 70 x 70 images for discs
 * of radius 3 and 2. Each image is a 10 x 10 grid of 7 x 7 tiles in which the disc's centre moves
 * in tenths of a pixel. The images are computed when this file's statics are initialised.
 */
#include "QxAlphaMaps.h"

#include <array>
#include <cstddef>

// clang-format off
const unsigned char s_AlphaMap[14 * 14] = {
    0, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0, 0,   0,  29, 112, 183, 234, 234, 183, 112,  29,   0,   0,   0,
    0, 0,  57, 176, 255, 255, 255, 255, 255, 255, 176,  57,   0,   0,
    0, 29, 176, 255, 255, 255, 255, 255, 255, 255, 255, 176,  29,   0,
    0, 112, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 112, 0,
    0, 183, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 183, 0,
    0, 234, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 234, 0,
    0, 234, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 234, 0,
    0, 183, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 183, 0,
    0, 112, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 112, 0,
    0, 29, 176, 255, 255, 255, 255, 255, 255, 255, 255, 176,  29,   0,
    0, 0,  57, 176, 255, 255, 255, 255, 255, 255, 176,  57,   0,   0,
    0, 0,   0,  29, 112, 183, 234, 234, 183, 112,  29,   0,   0,   0,
    0, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
};
// clang-format on

namespace {

using DotImage = std::array<unsigned char, 70 * 70>;

// Coverage of every pixel by the disc, sampled 16 x 16 times per pixel. The masks without offset
// are the fixed pictures the cables were tuned with.
DotImage makeDots(float radius, const unsigned char (&plain)[49]) {
    DotImage image{};
    constexpr int kSamples = 16;
    for (int fy = 0; fy < 10; ++fy)
        for (int fx = 0; fx < 10; ++fx) {
            // Tile (fx, fy) places the centre at 3 + fx/10, 3 + fy/10 in its own pixel
            // coordinates, so tile (2, 1) is centred at (3.2, 3.1).
            const float cx = 3.0f + fx / 10.0f, cy = 3.0f + fy / 10.0f;
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 7; ++c) {
                    int inside = 0;
                    for (int sy = 0; sy < kSamples; ++sy)
                        for (int sx = 0; sx < kSamples; ++sx) {
                            const float x = c + (sx + 0.5f) / kSamples - cx;
                            const float y = r + (sy + 0.5f) / kSamples - cy;
                            // Counts the samples in pixel (c, r) that fall within the radius; the
                            // comparison adds 0 or 1.
                            inside += x * x + y * y <= radius * radius;
                        }
                    // Coverage is scaled to 0..255 as inside * 255 / 256: all 256 samples give
                    // 255, and half of them give 127.
                    const unsigned char v =
                        fx == 0 && fy == 0 ? plain[r * 7 + c]
                                           : static_cast<unsigned char>(inside * 255 / (kSamples * kSamples));
                    // This is row 7 * fy + r and column 7 * fx + c of the 70-wide image, so pixel
                    // (0, 0) of tile (2, 1) is index 504.
                    image[static_cast<size_t>((7 * fy + r) * 70 + 7 * fx + c)] = v;
                }
        }
    return image;
}

// clang-format off
constexpr unsigned char kOutlinePlain[49] = {
    0,   117, 235, 242, 150, 7,   0,
    117, 255, 255, 255, 255, 142, 0,
    233, 255, 255, 255, 255, 237, 0,
    240, 255, 255, 255, 255, 243, 0,
    134, 255, 255, 255, 255, 156, 0,
    3,   130, 237, 243, 161, 13,  0,
    0,   0,   0,   0,   0,   0,   0,
};
constexpr unsigned char kCorePlain[49] = {
    0, 0,   0,   0,   0,   0,  0,
    0, 69,  227, 232, 77,  0,  0,
    0, 227, 255, 255, 242, 9,  0,
    0, 237, 255, 255, 250, 11, 0,
    0, 90,  232, 236, 100, 0,  0,
    0, 0,   0,   0,   0,   0,  0,
    0, 0,   0,   0,   0,   0,  0,
};
// clang-format on

const DotImage outlineDots = makeDots(3.0f, kOutlinePlain);
const DotImage coreDots = makeDots(2.0f, kCorePlain);

} // namespace

// These point at the built images, whose contents are valid once this file's statics have been
// initialised.
const unsigned char* const s_AlphaMap3 = outlineDots.data();
const unsigned char* const s_AlphaMap2 = coreDots.data();
