// The editor's static tables: the lane palette and font colours, the zone clipboard, and the
// parameter panel's layout groups checked against the effects the engine builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "T2Colors.h"
#include "T2CopyContainer.h"
#include "T2Effects.h"
#include "T2Groups.h"

inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}

namespace {

struct PaletteEntry {
    int index;
    int red, green, blue;
};

// The palette as the product documents it, column by column.
const PaletteEntry kPalette[] = {
    {0, 135, 23, 69},   {1, 205, 24, 104},  {2, 252, 68, 111},  {3, 249, 86, 153},  {4, 245, 119, 141},
    {5, 216, 100, 61},  {6, 241, 140, 108}, {7, 216, 177, 77},  {8, 127, 205, 98},  {9, 133, 135, 52},
    {10, 94, 136, 60},  {11, 17, 136, 68},  {12, 55, 161, 90},  {13, 34, 85, 42},   {14, 73, 117, 88},
    {15, 27, 203, 140}, {16, 8, 135, 124},  {17, 13, 178, 172}, {18, 37, 146, 179}, {19, 7, 101, 122},
    {20, 37, 109, 100}, {21, 68, 100, 100}, {22, 7, 91, 137},   {23, 94, 130, 164}, {24, 0, 113, 202},
    {25, 48, 77, 211},  {26, 110, 63, 244}, {27, 137, 72, 220}, {28, 43, 52, 127},  {29, 99, 102, 134},
    {30, 72, 42, 128},  {31, 97, 56, 130},  {32, 140, 22, 159}, {33, 130, 40, 130}, {34, 170, 72, 166},
    {35, 200, 35, 164}, {36, 143, 11, 95},  {37, 101, 21, 92},  {38, 99, 15, 15},   {39, 136, 23, 25},
    {40, 169, 49, 33},  {41, 136, 63, 30},  {42, 135, 89, 37},  {43, 87, 55, 53},   {44, 118, 107, 94},
};

TEST(EditorColours, PaletteFontColoursAndDefaultLanes) {
    ASSERT_EQ(std::size(kPalette), size_t(kT2NumPaletteColors));
    for (const auto& e : kPalette) {
        const CColor want{uint8_t(e.red), uint8_t(e.green), uint8_t(e.blue), 255};
        EXPECT_EQ(s_T2AllColors[e.index], want) << "palette entry " << e.index;
        EXPECT_EQ(t2PaletteColor(e.index), want);
    }
    // a stored index outside the palette reads as colour 0
    for (int bad : {45, 46, 1000, -1}) EXPECT_EQ(t2PaletteColor(bad), (CColor{135, 23, 69, 255})) << bad;

    EXPECT_EQ(s_FontColorSelect, (CColor{233, 223, 249, 255}));
    EXPECT_EQ(s_FontColorUnSelect, (CColor{128, 122, 132, 255}));
    EXPECT_EQ(s_FontColorMouseOver, (CColor{255, 255, 255, 255}));

    const int lanes[14] = {32, 35, 3, 4, 6, 7, 8, 15, 17, 18, 24, 25, 26, 27};
    for (int lane = 0; lane < 14; ++lane) EXPECT_EQ(s_T2DefaultLaneColors[lane], lanes[lane]) << lane;
}

TEST(EditorCopyTable, FourteenLanesEmptyAtLoad) {
    ASSERT_EQ(std::size(s_CopyContiner), size_t(14));
    for (const auto& lane : s_CopyContiner) EXPECT_TRUE(lane.empty());
}

struct GroupRow {
    const char* effect;
    std::vector<int> gaps;
    std::vector<std::pair<int, int>> menuOffsets;
};

// Gaps follow these parameters; only "Filter" moves attribute menus.
const GroupRow kGroups[14] = {
    {"Looper A", {0}, {}},  {"Looper B", {0, 2}, {}}, {"Grain", {0}, {}},
    {"Ring", {0, 2}, {}},   {"Vinyl", {1}, {}},       {"Spectrum", {1}, {}},
    {"Tonalizer", {4}, {}}, {"Crush", {0, 3}, {}},    {"Filter", {1, 2}, {{0, 66}, {3, 66}}},
    {"Phaser", {2}, {}},    {"Modulation", {4}, {}},  {"Delay", {4}, {}},
    {"Reverb", {4}, {}},    {"Level", {1, 3}, {}},
};

TEST(EditorLayoutGroups, TablesAndLookups) {
    for (int type = 0; type < 14; ++type) {
        SCOPED_TRACE(kGroups[type].effect);
        EXPECT_EQ(s_Groups[type], kGroups[type].gaps);
        EXPECT_EQ(s_MenuOffset[type], kGroups[type].menuOffsets);
        for (int p = -1; p <= 8; ++p) {
            const bool gap = std::find(kGroups[type].gaps.begin(), kGroups[type].gaps.end(), p) !=
                             kGroups[type].gaps.end();
            EXPECT_EQ(getGroupOffset(type, p), gap ? 42 : 0) << "parameter " << p;
            EXPECT_EQ(getMenuOffset(type, p), type == 8 && (p == 0 || p == 3) ? 66 : 0) << "parameter " << p;
        }
    }
    for (int bad : {-1, 14, 1000}) {
        EXPECT_EQ(getGroupOffset(bad, 0), 0);
        EXPECT_EQ(getMenuOffset(bad, 0), 0);
    }
}

// Lays each effect's knobs out as the parameter panel does and checks that every gap falls
// between two knobs the effect shows, that no knob runs into the fixed last knob at 1900, and that
// the moved menus belong to parameters that have one.
TEST(EditorLayoutGroups, FitTheEffectsTheEngineBuilds) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    for (int type = 0; type < 14; ++type) {
        std::unique_ptr<QxEffect> fx(t2CreateEffect(type, info));
        ASSERT_NE(fx, nullptr);
        SCOPED_TRACE(kGroups[type].effect);
        EXPECT_STREQ(fx->name, kGroups[type].effect);
        const int n = fx->numParameters;
        // types 11 and 12 place their eighth parameter at the dry/wet knob's place
        const bool eightOwn = type == 11 || type == 12;
        const int running = eightOwn ? n - 1 : std::min(n, 7);
        ASSERT_GE(running, 1);
        EXPECT_LE(int(s_Groups[type].size()), 2);
        for (int gap : s_Groups[type]) EXPECT_LT(gap, running - 1) << "gap after the last knob";
        int x = 514;
        int last = x;
        for (int p = 0; p < running; ++p) {
            last = x;
            x += 132 + getGroupOffset(type, p);
        }
        EXPECT_LE(last + 132, 1900) << "knob " << running - 1 << " at " << last;
        for (const auto& [p, offset] : s_MenuOffset[type]) {
            std::vector<std::string> options;
            fx->getAttributeOptions(p, options);
            EXPECT_FALSE(options.empty()) << "parameter " << p << " has no attribute menu";
            (void)offset;
        }
    }
}

} // namespace
