// Bitmaps read from image files that Python's zlib wrote (tests/vstgui/make_fixtures.py).
#include "KitTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace kittest;

namespace {

// Sizes the buffer at four bytes per pixel and lets CopyRawData fill it; a failed copy leaves the
// vector empty, so callers can tell "not loaded" apart from real pixels.
std::vector<unsigned char> rawData(CBitmap& bitmap) {
    std::vector<unsigned char> data(static_cast<size_t>(bitmap.getWidth() * bitmap.getHeight() * 4));
    if (!bitmap.CopyRawData(data.data())) data.clear();
    return data;
}

// straight colour of pixel i of CopyRawData's premultiplied bytes
CColor straight(const std::vector<unsigned char>& raw, size_t i) {
    // Undoes premultiplication with rounding: each channel becomes (v * 255 + a / 2) / a. For
    // example, blue 128 at alpha 128 gives (32640 + 64) / 128 = 255. Alpha 0 returns transparent
    // black, so there is never a division by zero.
    const unsigned char* p = &raw[i * 4];
    if (p[3] == 0) return CColor{0, 0, 0, 0};
    auto c = [&](int v) { return static_cast<unsigned char>((v * 255 + p[3] / 2) / p[3]); };
    return CColor{c(p[0]), c(p[1]), c(p[2]), p[3]};
}

// Each test in this fixture sees the fixture folder as its resource root; the ResourceRoot
// destructor resets the root to empty when the test ends.
class KitBitmap : public ::testing::Test {
protected:
    ResourceRoot root{fixtures()};
};

} // namespace

TEST_F(KitBitmap, CopyRawDataOfTwoPixelsGivesEightBytesInRGBAOrderPremultiplied) {
    CBitmap bitmap(CResourceDescription("two_pixels.png"));
    ASSERT_TRUE(bitmap.isLoaded());
    ASSERT_EQ(bitmap.getWidth(), 2);
    ASSERT_EQ(bitmap.getHeight(), 1);
    // Twelve bytes filled with 0xab for a two-pixel image: the last four must still read 0xab
    // afterwards, which proves CopyRawData writes only width * height * 4 bytes.
    std::vector<unsigned char> buffer(12, 0xab);
    ASSERT_TRUE(bitmap.CopyRawData(buffer.data()));
    // opaque red; blue at alpha 128 premultiplied to 128
    EXPECT_EQ(buffer, (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 128, 128, 0xab, 0xab, 0xab, 0xab}));
    EXPECT_FALSE(bitmap.getNoAlpha());
}

TEST_F(KitBitmap, TintKeepsTheAlphaAndReplacesEveryColourTheLastTintWins) {
    CBitmap original(CResourceDescription("mask.png"));
    const std::vector<unsigned char> before = rawData(original);
    // 64 bytes is 16 pixels, the count the loop below walks.
    ASSERT_EQ(before.size(), 64u);
    // deferred: nothing loaded until it is needed; tint loads it first
    CBitmap bitmap(CResourceDescription("mask.png"), 1, nullptr);
    EXPECT_FALSE(bitmap.isLoaded());
    EXPECT_TRUE(rawData(bitmap).empty());
    // Two tints are applied in turn to the same bitmap, so the second must replace the first
    // rather than mix with it.
    for (const CColor tint : {CColor{37, 33, 41, 255}, CColor{200, 10, 120, 255}}) {
        bitmap.tint(tint);
        const std::vector<unsigned char> after = rawData(bitmap);
        ASSERT_EQ(after.size(), 64u);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(after[i * 4 + 3], before[i * 4 + 3]) << "alpha of pixel " << i;
            // A fully transparent pixel keeps no colour after premultiplication, so only its alpha
            // can be checked.
            if (before[i * 4 + 3] == 0) continue;
            CColor expected = tint;
            expected.alpha = before[i * 4 + 3];
            // A tolerance of 2 absorbs the rounding of premultiplying and then dividing back out
            // in straight().
            EXPECT_TRUE(near(straight(after, i), expected, 2)) << "pixel " << i;
        }
    }
    // a tint given at construction loads at once and tints
    const CColor tint{37, 33, 41, 255};
    CBitmap tinted(CResourceDescription("mask.png"), 1, &tint);
    EXPECT_TRUE(tinted.isLoaded());
    EXPECT_TRUE(near(straight(rawData(tinted), 3), tint, 2));
}

TEST_F(KitBitmap, DrawTakesThePartAtTheSourceOffsetIntoTheRect) {
    CBitmap grid(CResourceDescription("grid.png"));
    // The fixture's colours: red is 40x + 10 and green is 40y + 10, so a wrong source offset shows
    // up as a wrong channel value.
    auto gridPixel = [](long x, long y) {
        return CColor{static_cast<unsigned char>(40 * x + 10), static_cast<unsigned char>(40 * y + 10), 200,
                      255};
    };
    COffscreenContext off(nullptr, 8, 8, kBlackCColor);
    grid.draw(&off, CRect(2, 2, 4, 5), CPoint(1, 1));
    const CRect r(2, 2, 4, 5);
    EXPECT_EQ(firstMismatch(
                  8, 8, [&](long x, long y) { return off.getPixel(x, y); },
                  [&](long x, long y) {
                      // With offset (1, 1) and a rect starting at (2, 2), destination (x, y) shows
                      // source (x - 2 + 1, y - 2 + 1), which is gridPixel(x - 1, y - 1); pixels
                      // outside the rect stay at the black clear colour.
                      return r.pointInside(CPoint(x, y)) ? gridPixel(x - 1, y - 1) : kBlackCColor;
                  }),
              "");
    // a rect past the bitmap's end shows nothing there; an empty one draws nothing
    grid.draw(&off, CRect(6, 0, 8, 8), CPoint(3, 0));
    // Destination column 6 reads source column 3; column 7 would read column 4, which the test
    // expects to find beyond the grid, so it stays black.
    EXPECT_EQ(off.getPixel(6, 0), gridPixel(3, 0));
    EXPECT_EQ(off.getPixel(7, 0), kBlackCColor);
    // A zero-width rect must not touch (0, 0).
    grid.draw(&off, CRect(0, 0, 0, 8));
    EXPECT_EQ(off.getPixel(0, 0), kBlackCColor);
    // a deferred bitmap loads when it is first drawn
    CBitmap deferred(CResourceDescription("grid.png"), 1);
    EXPECT_FALSE(deferred.isLoaded());
    EXPECT_EQ(deferred.getWidth(), 0);
    deferred.draw(&off, CRect(0, 7, 1, 8));
    EXPECT_TRUE(deferred.isLoaded());
    EXPECT_EQ(off.getPixel(0, 7), gridPixel(0, 0));
    // alpha-blended at 128 over black: about half the colour
    COffscreenContext blend(nullptr, 1, 1, kBlackCColor);
    grid.drawAlphaBlend(&blend, CRect(0, 0, 1, 1), CPoint(3, 3), 128);
    // Grid pixel (3, 3) is (130, 130, 200); blending it at 128 over black gives about (65, 65,
    // 100).
    EXPECT_TRUE(near(blend.getPixel(0, 0), CColor{65, 65, 100, 255}, 1));
}

TEST_F(KitBitmap, BmpAndRgbImagesLoadWithoutAlpha) {
    CBitmap bmp(CResourceDescription("pattern.bmp"));
    ASSERT_TRUE(bmp.isLoaded());
    EXPECT_TRUE(bmp.getNoAlpha());
    // Both formats come back opaque with alpha 255 in RGBA order, so nothing is premultiplied.
    EXPECT_EQ(rawData(bmp),
              (std::vector<unsigned char>{255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                                          10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  255}));
    CBitmap rgb(CResourceDescription("rgb.png"));
    ASSERT_TRUE(rgb.isLoaded());
    EXPECT_TRUE(rgb.getNoAlpha());
    EXPECT_EQ(straight(rawData(rgb), 4), (CColor{40, 50, 60, 255}));
}

TEST_F(KitBitmap, MissingOrBrokenResourcesGiveABitmapThatIsNotLoaded) {
    // Broken files are written to a scratch folder and removed at the end, so the fixture folder
    // stays untouched.
    const auto dir = std::filesystem::temp_directory_path() / "qx_kit_broken";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, std::vector<unsigned char> bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // A PNG signature followed by the first bytes of an IHDR chunk that stops mid-header.
    write("cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'});
    std::vector<unsigned char> bmp(54, 0);
    // BMP header fields: pixel data offset 54, info header size 40, width 100, height 100, 1
    // plane, 24 bits per pixel.
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 100, bmp[22] = 100, bmp[26] = 1,
    bmp[28] = 24;
    write("short.bmp", bmp); // promises 100 x 100 pixels and holds none
    write("text.png", {'h', 'e', 'l', 'l', 'o'});
    ResourceRoot broken(dir.string());
    COffscreenContext off(nullptr, 4, 4, kBlackCColor);
    // Covers a missing file, truncated data, a non-image file and an empty name.
    for (const char* name : {"none.png", "cut.png", "short.bmp", "text.png", ""}) {
        CBitmap bitmap{CResourceDescription(name)};
        EXPECT_FALSE(bitmap.isLoaded()) << name;
        EXPECT_FALSE(bitmap.checkInitialization()) << name;
        EXPECT_EQ(bitmap.getWidth(), 0);
        // Drawing and tinting an unloaded bitmap must paint nothing; the check after the loop
        // confirms the canvas is still black.
        bitmap.draw(&off, CRect(0, 0, 4, 4));
        bitmap.tint(kRedCColor);
        unsigned char raw[4];
        EXPECT_FALSE(bitmap.CopyRawData(raw));
    }
    EXPECT_EQ(off.getPixel(1, 1), kBlackCColor);
    std::filesystem::remove_all(dir);
}

TEST(KitResources, TheExplicitRootWinsOverTheEnvironment) {
    // The variable is saved so it can be set back after the test changes it.
    const char* old = std::getenv("QX_RESOURCE_DIR");
    const std::string saved = old ? old : "";
    setenv("QX_RESOURCE_DIR", fixtures().c_str(), 1);
    // With no explicit root set, the environment variable decides where resources are read from.
    EXPECT_EQ(getResourceRoot(), fixtures());
    EXPECT_TRUE(CBitmap(CResourceDescription("grid.png")).isLoaded());
    {
        ResourceRoot root("/nowhere");
        EXPECT_EQ(getResourceRoot(), "/nowhere");
        EXPECT_FALSE(CBitmap(CResourceDescription("grid.png")).isLoaded());
    }
    unsetenv("QX_RESOURCE_DIR");
    EXPECT_NE(getResourceRoot(), fixtures()); // beside the module now
    if (!saved.empty()) setenv("QX_RESOURCE_DIR", saved.c_str(), 1);
    // A numeric resource ID maps to a five-digit, zero-padded file name.
    EXPECT_EQ(CResourceDescription(42L).getFileName(), "bmp00042.png");
    EXPECT_EQ(CResourceDescription(nullptr).getFileName(), "");
}

TEST(KitBitmapPlatform, ABitmapShowsTheImageOfItsOffscreen) {
    COffscreenContext image(nullptr, 3, 2, kBlueCColor, true);
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.isLoaded());
    bitmap.setPlatformBitmap(&image);
    EXPECT_TRUE(bitmap.isLoaded());
    EXPECT_EQ(bitmap.getWidth(), 3);
    EXPECT_EQ(bitmap.getHeight(), 2);
    // Byte 0 is the red channel of pixel 0. The bitmap draws this change made after
    // setPlatformBitmap, so it reads the offscreen's memory directly.
    static_cast<unsigned char*>(image.getPixelMemory())[0] = 255; // pixel 0 becomes magenta
    bitmap.tint(kRedCColor);                                      // a platform bitmap is not tinted
    COffscreenContext dest(nullptr, 3, 2, kBlackCColor);
    bitmap.draw(&dest, CRect(0, 0, 3, 2));
    EXPECT_EQ(dest.getPixel(0, 0), kMagentaCColor);
    EXPECT_EQ(dest.getPixel(2, 1), kBlueCColor);
    unsigned char raw[24];
    ASSERT_TRUE(bitmap.CopyRawData(raw));
    // Byte 6 is the blue channel of pixel 1, which is still the offscreen's blue.
    EXPECT_EQ(raw[4 + 2], 255);
}
