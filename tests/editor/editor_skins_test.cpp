// The skin bitmaps as the build draws them into the bundle: every file the factory names loads at
// the size its views need, the factory shares one set per process, tinting keeps the shapes, and
// the pictures agree with the editor's own tables. Also the font mapping the bundle carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "QxBitmapFactory.h"
#include "T2Colors.h"
#include "vstgui.h"

// fontconfig keeps process-wide caches once text is drawn
extern "C" const char* __lsan_default_suppressions() {
    // Tells LeakSanitizer to ignore leaks reported inside libfontconfig.so.
    return "leak:libfontconfig.so\n";
}

namespace VSTGUI {
// Lets gtest print colours in failure messages as four numbers; it is found by argument-dependent
// lookup because it sits in the VSTGUI namespace.
inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
} // namespace VSTGUI

namespace {

using VSTGUI::CBitmap;
using VSTGUI::COffscreenContext;
using VSTGUI::CResourceDescription;
using KitColor = VSTGUI::CColor; // the editor's tables keep the runtime's plain colour records

// Copies a global-namespace colour record field by field into the kit's colour type, so the
// editor's table entries compare directly with pixels read from bitmaps.
KitColor kit(const ::CColor& c) {
    return KitColor{c.red, c.green, c.blue, c.alpha};
}

// Points the kit's resource lookup at the skin directory for each test, and clears it afterwards
// so that later tests do not inherit the root.
struct SkinRoot : ::testing::Test {
    void SetUp() override { VSTGUI::setResourceRoot(QX_SKIN_DIR); }
    void TearDown() override { VSTGUI::setResourceRoot(std::string()); }
};

// The pixels of a bitmap as straight-alpha colours.
struct Pixels {
    // `raw` is sized from `w` and `h`, which works only because they are declared before it.
    // Reordering the fields would size it from uninitialised values. `ok` records whether the copy
    // succeeded, and tests assert it before reading.
    explicit Pixels(CBitmap& b) : w(long(b.getWidth())), h(long(b.getHeight())), raw(size_t(w * h * 4)) {
        ok = b.CopyRawData(raw.data());
    }
    // Undoes premultiplied alpha, rounding and clamping each channel to 255; for example a = 128
    // and c = 64 give (16320 + 64) / 128 = 128. A fully transparent pixel reads as all zeros.
    KitColor at(long x, long y) const {
        const unsigned char* p = raw.data() + (y * w + x) * 4;
        const int a = p[3];
        auto un = [a](int c) { return uint8_t(a ? std::min(255, (c * 255 + a / 2) / a) : 0); };
        return KitColor{un(p[0]), un(p[1]), un(p[2]), uint8_t(a)};
    }
    int alpha(long x, long y) const { return raw[size_t((y * w + x) * 4 + 3)]; }
    // Sums alpha over the half-open rectangle [x0, x1) x [y0, y1), a measure of how much ink a
    // region carries.
    long alphaSum(long x0, long y0, long x1, long y1) const {
        long sum = 0;
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) sum += alpha(x, y);
        return sum;
    }
    // Compares `h` whole rows starting at y0 with `h` rows starting at y1, byte for byte, across
    // the full width.
    bool sameBand(long y0, long y1, long h) const {
        return std::memcmp(raw.data() + y0 * w * 4, raw.data() + y1 * w * 4, size_t(h * w * 4)) == 0;
    }
    long w, h;
    std::vector<unsigned char> raw;
    bool ok = false;
};

// The size one skin file must load at; a zero leaves that dimension unchecked.
struct SkinSize {
    const char* name;
    long width, height; // 0: the views leave it free
};

// What the views that draw each picture require of it: full-window and panel pictures at their
// view's size, strips of 127 sub-images, stacked states as high as their control times the
// number of states, caps and tiles as high as their bars, cells as wide as a step.
const SkinSize kSizes[QxBitmapFactory::kNumBitmaps] = {
    {"abdunklung_full_1024x720.png", 2048, 1440},
    {"about_logo.png", 0, 0},
    {"about_strip_hover.png", 80, 142 + 384},
    {"ani_count_32.png", 32 * 52, 24},
    {"background.bmp", 2048, 1440},
    {"browser_bg.png", 1120, 800},
    {"btn_arrow_down.png", 24, 32},
    {"btn_arrow_up.png", 24, 32},
    {"btn_browser_folder.png", 24, 4 * 24},
    {"btn_checkbox.png", 48, 4 * 48},
    {"btn_checkbox_color.png", 48, 3 * 48},
    {"btn_close.png", 0, 0},
    {"btn_close_regular.png", 0, 0},
    {"btn_tessaly2_logo_hover.png", 0, 0},
    {"btn_fx_lane_head_led.png", 0, 0},
    {"btn_global_actions.png", 0, 0},
    {"btn_host.png", 74, 4 * 48},
    {"btn_init.png", 32, 4 * 32},
    {"btn_knob_setting.png", 116, 32},
    {"btn_link.png", 32, 4 * 32},
    {"btn_more.png", 0, 0},
    {"btn_next.png", 16, 4 * 32},
    {"btn_play.png", 74, 4 * 48},
    {"btn_play_inactive.png", 74, 2 * 48},
    {"btn_prev.png", 16, 4 * 32},
    {"btn_redo.png", 32, 4 * 32},
    {"btn_rnd.png", 32, 4 * 32},
    {"btn_save.png", 24, 4 * 24},
    {"btn_settings.png", 32, 4 * 32},
    {"btn_undo.png", 32, 4 * 32},
    {"dragger_left.png", 0, 0},
    {"dragger_left_active.png", 0, 0},
    {"dragger_left_active_hover.png", 0, 0},
    {"dragger_left_hover.png", 0, 0},
    {"dragger_left_off.png", 0, 0},
    {"dragger_mid.png", 0, 0},
    {"dragger_mid_active.png", 0, 0},
    {"dragger_mid_active_hover.png", 0, 0},
    {"dragger_mid_hover.png", 0, 0},
    {"dragger_mid_off.png", 0, 0},
    {"dragger_right.png", 0, 0},
    {"dragger_right_active.png", 0, 0},
    {"dragger_right_active_hover.png", 0, 0},
    {"dragger_right_hover.png", 0, 0},
    {"dragger_right_off.png", 0, 0},
    {"fader_micro_left_default.png", 0, 32},
    {"fader_micro_left_hover.png", 0, 32},
    {"fader_micro_mid_default.png", 0, 32},
    {"fader_micro_mid_hover.png", 0, 32},
    {"fader_micro_right_default.png", 0, 32},
    {"fader_micro_right_hover.png", 0, 32},
    {"fx_lane_drag.png", 1944, 4},
    {"fx_lane_drag_colorchange.png", 0, 0},
    {"fx_lane_head_active.png", 0, 0},
    {"fx_lane_head_active_hover.png", 0, 0},
    {"fx_lane_head_default.png", 0, 0},
    {"fx_lane_head_hover.png", 0, 0},
    {"grid_column_playposition.png", 48, 0},
    {"grid_row_colorchange.png", 0, 0},
    {"knob_active_underlay_colorchange.png", 0, 0},
    {"knob_big_bi127_ring_colorchange.png", 127 * 88, 106},
    {"knob_big_hover_underlay.png", 0, 0},
    {"knob_big_uni127_body.png", 127 * 88, 106},
    {"knob_big_uni127_ring_colorchange.png", 127 * 88, 106},
    {"knob_small_bi127.png", 127 * 64, 88},
    {"knob_small_hover_underlay.png", 0, 0},
    {"knob_small_uni127.png", 127 * 64, 88},
    {"knob_spacer.png", 4, 64},
    {"knob_uni_marker.png", 0, 0},
    {"loop_dragger_left.png", 0, 48},
    {"loop_dragger_left_hover.png", 0, 48},
    {"loop_dragger_mid.png", 0, 48},
    {"loop_dragger_right.png", 0, 48},
    {"loop_dragger_right_hover.png", 0, 48},
    {"meter_clip.png", 0, 4},
    {"meter_left.png", 0, 4},
    {"meter_mid.png", 0, 4},
    {"meter_right.png", 0, 4},
    {"mod_icon_attrel.png", 48, 4 * 48},
    {"mod_icon_envfol.png", 48, 4 * 48},
    {"mod_icon_fromto.png", 48, 4 * 48},
    {"mod_icon_lfornd.png", 48, 4 * 48},
    {"mod_icon_lfosaw.png", 48, 4 * 48},
    {"mod_icon_lfosin.png", 48, 4 * 48},
    {"mod_icon_lfosqu.png", 48, 4 * 48},
    {"mod_icon_lfotri.png", 48, 4 * 48},
    {"mod_icon_mini_attrel.png", 32, 4 * 32},
    {"mod_icon_mini_envfol.png", 32, 4 * 32},
    {"mod_icon_mini_fromto.png", 32, 4 * 32},
    {"mod_icon_mini_lfornd.png", 32, 4 * 32},
    {"mod_icon_mini_lfosaw.png", 32, 4 * 32},
    {"mod_icon_mini_lfosin.png", 32, 4 * 32},
    {"mod_icon_mini_lfosqu.png", 32, 4 * 32},
    {"mod_icon_mini_lfotri.png", 32, 4 * 32},
    {"mod_icon_mini_step.png", 32, 4 * 32},
    {"mod_icon_mini_steptrain.png", 32, 4 * 32},
    {"mod_icon_mini_value.png", 32, 4 * 32},
    {"mod_icon_step.png", 48, 4 * 48},
    {"mod_icon_steptrain.png", 48, 4 * 48},
    {"mod_icon_value.png", 48, 4 * 48},
    {"mod_step_bg_fill_colorchange.png", 48, 188},
    {"mod_step_corner_bottom_left.png", 8, 8},
    {"mod_step_corner_bottom_right.png", 8, 8},
    {"mod_step_corner_top_left.png", 8, 8},
    {"mod_step_corner_top_right.png", 8, 8},
    {"mod_step_selection_left.png", 0, 3 * 188},
    {"mod_step_selection_mid.png", 0, 3 * 188},
    {"mod_step_selection_right.png", 0, 3 * 188},
    {"panel_bg_corner_bottom_left.png", 0, 0},
    {"panel_bg_corner_bottom_right.png", 0, 0},
    {"panel_bg_corner_top_left.png", 0, 0},
    {"panel_bg_corner_top_right.png", 0, 0},
    {"panel_select_margin_left.png", 0, 44},
    {"panel_select_margin_right.png", 0, 44},
    {"pattern_key_black.png", 36, 8 * 24},
    {"pattern_key_c.png", 44, 8 * 48},
    {"pattern_key_d.png", 44, 8 * 48},
    {"pattern_key_e.png", 44, 8 * 48},
    {"pattern_key_f.png", 44, 8 * 48},
    {"pattern_key_h.png", 44, 8 * 48},
    {"scroll_bar_bg_bottom.png", 9, 0},
    {"scroll_bar_bg_center.png", 9, 0},
    {"scroll_bar_bg_top.png", 9, 0},
    {"scroll_bar_handle_bottom.png", 8, 0},
    {"scroll_bar_handle_center.png", 8, 0},
    {"scroll_bar_handle_top.png", 8, 0},
    {"settings_bg.png", 1120, 640},
    {"settings_column_divider.png", 4, 458},
    {"swatches_grid.png", 1028, 188},
    {"swatch_box_deactivated_check.png", 0, 0},
    {"text_btn_bright_left.png", 0, 2 * 48},
    {"text_btn_bright_mid.png", 0, 2 * 48},
    {"text_btn_bright_right.png", 0, 2 * 48},
    {"tweak_area_tab_colorchange_l.png", 16, 188},
    {"tweak_area_tab_colorchange_r.png", 16, 188},
};

// Holds one factory reference through each test so that lookups return loaded bitmaps. It releases
// the reference before clearing the resource root, the reverse of SetUp.
struct Factory : SkinRoot {
    void SetUp() override {
        SkinRoot::SetUp();
        QxBitmapFactory::addRef();
    }
    void TearDown() override {
        QxBitmapFactory::release();
        SkinRoot::TearDown();
    }
    // Looks a bitmap up by file name and records a failure naming the file when the lookup returns
    // null.
    static CBitmap& bmp(const char* name) {
        CBitmap* b = QxBitmapFactory::get(name);
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }
};

// Entry i of kSizes belongs to id kFirstId + i. For every id, the name and id must map both ways,
// the file must exist in the skin directory and load, and the size must match where the table
// gives one.
TEST_F(Factory, EveryNamedFileIsBuiltAndLoadsAtItsSize) {
    for (int i = 0; i < QxBitmapFactory::kNumBitmaps; ++i) {
        const int id = QxBitmapFactory::kFirstId + i;
        const SkinSize& want = kSizes[i];
        SCOPED_TRACE(want.name);
        // kSizes is matched by position, so a name mismatch means the table and the factory
        // disagree in order; the loop stops there.
        ASSERT_STREQ(QxBitmapFactory::fileName(id), want.name) << id;
        EXPECT_EQ(QxBitmapFactory::idOf(want.name), id);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(QX_SKIN_DIR) / want.name));
        CBitmap* b = QxBitmapFactory::get(id);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isLoaded());
        EXPECT_GT(b->getWidth(), 0);
        EXPECT_GT(b->getHeight(), 0);
        if (want.width) EXPECT_EQ(b->getWidth(), want.width);
        if (want.height) EXPECT_EQ(b->getHeight(), want.height);
    }
    // the pictures the Parts state in rows of a height the views take from the picture itself
    for (const char* name : {"btn_close.png", "btn_close_regular.png", "btn_more.png",
                             "btn_global_actions.png", "btn_fx_lane_head_led.png"}) {
        CBitmap& b = bmp(name);
        EXPECT_EQ(long(b.getHeight()) % 4, 0) << name << ": four states stacked";
    }
    // The LED's four states are square: its height is four times its width.
    EXPECT_EQ(bmp("btn_fx_lane_head_led.png").getHeight(), 4 * bmp("btn_fx_lane_head_led.png").getWidth())
        << "square states";
    EXPECT_EQ(bmp("btn_global_actions.png").getHeight(), bmp("btn_more.png").getHeight());
    EXPECT_EQ(bmp("btn_global_actions.png").getWidth(), bmp("btn_more.png").getWidth());
    // The background file loads with getNoAlpha set.
    EXPECT_TRUE(bmp("background.bmp").getNoAlpha());
}

// Loading follows the reference count: nothing is loaded before the first addRef, later references
// share the same objects, and everything is gone after the last release.
TEST_F(SkinRoot, FactoryLoadsOnceSharesAndUnloadsWithTheLastEditor) {
    EXPECT_EQ(QxBitmapFactory::get(1000), nullptr) << "nothing loaded before the first editor";
    QxBitmapFactory::addRef(); // first editor
    CBitmap* play = QxBitmapFactory::get(1057);
    ASSERT_NE(play, nullptr);
    // Lookup by id and lookup by file name return the same object, and its resource description
    // carries that file name.
    EXPECT_EQ(play, QxBitmapFactory::get("grid_column_playposition.png"));
    EXPECT_EQ(play->getResourceDescription().getName(), "grid_column_playposition.png");
    QxBitmapFactory::addRef(); // second editor: the same objects
    EXPECT_EQ(QxBitmapFactory::get(1057), play);
    QxBitmapFactory::release();
    EXPECT_EQ(QxBitmapFactory::get(1057), play) << "one editor still open";
    QxBitmapFactory::release();
    // After the last release every id in [kFirstId, kLastId] returns null.
    for (int id = QxBitmapFactory::kFirstId; id <= QxBitmapFactory::kLastId; ++id)
        EXPECT_EQ(QxBitmapFactory::get(id), nullptr) << id;
    EXPECT_EQ(QxBitmapFactory::references, 0);
    QxBitmapFactory::release(); // one release too many changes nothing
    EXPECT_EQ(QxBitmapFactory::references, 0);

    // A new first reference loads everything again.
    QxBitmapFactory::addRef(); // loads anew
    // Ids outside the factory's range, including negative ones, unknown names and a null name all
    // give null, and fileName of an out-of-range id is null too.
    for (int id : {999, 1135, -1}) EXPECT_EQ(QxBitmapFactory::get(id), nullptr) << id;
    EXPECT_EQ(QxBitmapFactory::get("no_such_skin.png"), nullptr);
    EXPECT_EQ(QxBitmapFactory::get(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(QxBitmapFactory::fileName(1135), nullptr);
    ASSERT_NE(QxBitmapFactory::get(1000), nullptr);
    EXPECT_EQ(QxBitmapFactory::get(1000)->getWidth(), 2048) << "the dimming overlay";
    QxBitmapFactory::release();
}

// Tinting must change colour but not shape: every pixel keeps its untinted alpha, and every fully
// opaque pixel becomes exactly the lane colour.
TEST_F(SkinRoot, TintPaintsTheLaneColourThroughTheShape) {
    const CResourceDescription ring("knob_big_uni127_ring_colorchange.png");
    CBitmap plain(ring);
    Pixels before(plain);
    ASSERT_TRUE(before.ok);

    const KitColor lane = kit(s_T2AllColors[26]);
    // This bitmap is not loaded at construction; the test expects tints set before loading to take
    // effect when the pixels are first read.
    CBitmap deferred(ring, 1, nullptr);
    EXPECT_FALSE(deferred.isLoaded());
    deferred.tint(KitColor{10, 200, 30, 255});
    deferred.tint(lane);            // the last colour wins
    CBitmap atOnce(ring, 0, &lane); // as the editor makes its tinted copies
    for (CBitmap* b : {&deferred, &atOnce}) {
        Pixels after(*b);
        ASSERT_TRUE(after.ok);
        ASSERT_EQ(after.raw.size(), before.raw.size());
        long opaque = 0;
        for (long y = 0; y < after.h; ++y)
            for (long x = 0; x < after.w; ++x) {
                ASSERT_EQ(after.alpha(x, y), before.alpha(x, y)) << x << ", " << y;
                if (after.alpha(x, y) == 255) {
                    ++opaque;
                    ASSERT_EQ(after.at(x, y), lane) << x << ", " << y;
                }
            }
        // Requires more than 1000 opaque pixels so that the colour check cannot pass with almost
        // nothing to check.
        EXPECT_GT(opaque, 1000);
    }
}

// Sub-image k of a strip shows value k / 126: the arc of a unipolar ring grows from nothing, a
// bipolar one grows both ways from the middle.
TEST_F(Factory, KnobStripsStepThroughTheirValues) {
    // `frame` is the width of one sub-image, and `bipolar` picks which growth rule applies.
    struct Strip {
        const char* name;
        long frame;
        bool bipolar;
    };
    for (const Strip s : {Strip{"knob_big_uni127_ring_colorchange.png", 88, false},
                          Strip{"knob_big_bi127_ring_colorchange.png", 88, true}}) {
        SCOPED_TRACE(s.name);
        Pixels p(bmp(s.name));
        ASSERT_TRUE(p.ok);
        std::vector<long> ink;
        // The ink of each sub-image is the alpha sum over its column, frame pixels wide and the
        // full height.
        for (long k = 0; k < 127; ++k) ink.push_back(p.alphaSum(k * s.frame, 0, (k + 1) * s.frame, p.h));
        if (!s.bipolar) {
            // Unipolar: the first sub-image is empty, ink never shrinks from one sub-image to the
            // next, and the last carries more than 1.5 times the middle one's ink.
            EXPECT_EQ(ink[0], 0);
            for (size_t k = 1; k < ink.size(); ++k) EXPECT_GE(ink[k], ink[k - 1]) << k;
            EXPECT_GT(ink[126], ink[63] * 3 / 2);
        } else {
            // Bipolar: sub-image 63, the middle, is empty; ink shrinks towards it from the left,
            // and each k mirrors 126 - k within 2% plus 255, the alpha of one opaque pixel.
            EXPECT_EQ(ink[63], 0);
            for (long k = 0; k < 63; ++k) {
                EXPECT_GE(ink[size_t(k)], ink[size_t(k + 1)]) << k;
                EXPECT_NEAR(ink[size_t(k)], ink[size_t(126 - k)], ink[size_t(k)] / 50 + 255) << k;
            }
        }
    }
    // the body's pointer turns: no two neighbouring sub-images alike
    Pixels body(bmp("knob_big_uni127_body.png"));
    ASSERT_TRUE(body.ok);
    Pixels small(bmp("knob_small_uni127.png"));
    ASSERT_TRUE(small.ok);
    for (const Pixels* p : {&body, &small}) {
        // Each sub-image is a 127th of the width; for the big body that is 127 x 88 / 127 = 88.
        const long frame = p->w / 127;
        for (long k = 1; k < 127; ++k) {
            bool differs = false;
            // Compares sub-images one row at a time and stops at the first row that differs.
            for (long y = 0; y < p->h && !differs; ++y)
                differs = std::memcmp(p->raw.data() + (y * p->w + (k - 1) * frame) * 4,
                                      p->raw.data() + (y * p->w + k * frame) * 4, size_t(frame * 4)) != 0;
            EXPECT_TRUE(differs) << "sub-images " << k - 1 << " and " << k;
        }
    }
}

// Stacked states must look different from each other, or a state change would show nothing.
TEST_F(Factory, StackedStatesAreDistinct) {
    struct Stacked {
        const char* name;
        int states;
    };
    const Stacked stacked[] = {
        {"btn_checkbox.png", 4},
        {"btn_play.png", 4},
        {"btn_host.png", 4},
        {"btn_link.png", 4},
        {"btn_fx_lane_head_led.png", 4},
        {"btn_more.png", 4},
        {"btn_undo.png", 4},
        {"btn_close.png", 4},
        {"btn_play_inactive.png", 2},
        {"btn_checkbox_color.png", 3},
        {"btn_browser_folder.png", 4},
        {"pattern_key_c.png", 8},
        {"pattern_key_black.png", 8},
        {"mod_icon_lfosin.png", 4},
        {"mod_step_selection_mid.png", 3},
        {"text_btn_bright_mid.png", 2},
        {"btn_arrow_down.png", 2},
    };
    for (const auto& s : stacked) {
        Pixels p(bmp(s.name));
        ASSERT_TRUE(p.ok) << s.name;
        // Each state is an equal band of the height; every pair of bands must differ somewhere.
        const long h = p.h / s.states;
        for (int a = 0; a < s.states; ++a)
            for (int b = a + 1; b < s.states; ++b)
                EXPECT_FALSE(p.sameBand(a * h, b * h, h)) << s.name << ": states " << a << " and " << b;
    }
}

// The pictures agree with the tables and colours the editor draws them with.
TEST_F(Factory, PicturesMatchTheEditorsColours) {
    Pixels grid(bmp("swatches_grid.png"));
    ASSERT_TRUE(grid.ok);
    for (int i = 0; i < kT2NumPaletteColors; ++i) {
        // box i of the about box lies at 45 + 70 k, 470 + 70 row; the grid at 46/470
        const long x = 45 + 70 * (i % 15) - 46 + 24, y = 70 * (i / 15) + 24;
        EXPECT_EQ(grid.at(x, y), kit(s_T2AllColors[i])) << "swatch " << i;
    }

    // panel corners carry the light panel's fill, so that the nine-slice pieces join
    const KitColor light{58, 52, 62, 255}, mid{37, 33, 41, 255};
    const struct {
        const char* name;
        bool left, top;
    } corners[] = {{"panel_bg_corner_top_left.png", true, true},
                   {"panel_bg_corner_top_right.png", false, true},
                   {"panel_bg_corner_bottom_left.png", true, false},
                   {"panel_bg_corner_bottom_right.png", false, false}};
    for (const auto& c : corners) {
        CBitmap& b = bmp(c.name);
        Pixels p(b);
        const long w = p.w, h = p.h;
        // the pixel nearest the panel's inside is filled, the outermost one is not
        EXPECT_EQ(p.at(c.left ? w - 1 : 0, c.top ? h - 1 : 0), light) << c.name;
        EXPECT_EQ(p.alpha(c.left ? 0 : w - 1, c.top ? 0 : h - 1), 0) << c.name;
        // Tinting a corner with the mid colour must carry that colour to the inner pixel as well.
        CBitmap tinted(b.getResourceDescription(), 0, &mid);
        Pixels t(tinted);
        EXPECT_EQ(t.at(c.left ? w - 1 : 0, c.top ? h - 1 : 0), mid) << c.name;
    }

    // the step corners cover the sequencer's background, which the frame's background provides
    Pixels back(bmp("background.bmp"));
    ASSERT_TRUE(back.ok);
    const KitColor underSequencer = back.at(307 + 26, 992 + 94);
    Pixels stepCorner(bmp("mod_step_corner_top_left.png"));
    EXPECT_EQ(stepCorner.at(0, 0), underSequencer);
    // The far corner of the step corner image, (7, 7), is transparent.
    EXPECT_EQ(stepCorner.alpha(7, 7), 0);
}

// Draws text in a family and returns its pixels.
std::vector<KitColor> render(const char* family, long style) {
    VSTGUI::CFontDesc font(family, 28, style);
    COffscreenContext off(nullptr, 260, 40, VSTGUI::kBlackCColor);
    off.setFont(&font);
    off.setFontColor(VSTGUI::kWhiteCColor);
    off.drawString("Tessaly 2 Dry/Wet", VSTGUI::CRect(4, 0, 256, 40), false, VSTGUI::kLeftText);
    std::vector<KitColor> px;
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 260; ++x) px.push_back(off.getPixel(x, y));
    return px;
}

// Sums the red channel; with white text on black, heavier strokes give a larger sum.
long ink(const std::vector<KitColor>& px) {
    long sum = 0;
    for (const auto& c : px) sum += c.red;
    return sum;
}

// The face fontconfig picks for a name, asked as the kit asks for a normal face.
struct Face {
    std::vector<std::string> families;
    int weight = -1;
    std::string file;
};

// Builds a pattern with the family name and medium weight, applies the configuration and default
// substitutions, then reads every matched family, the weight and the file. Both patterns are
// destroyed, and `weight` stays -1 when nothing matches.
Face matchFace(const char* name) {
    Face face;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_MEDIUM);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* text = nullptr;
        // Family values are indexed; the loop reads them until fontconfig has no value at the next
        // index.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &text) == FcResultMatch; ++i)
            face.families.emplace_back(reinterpret_cast<const char*>(text));
        FcPatternGetInteger(match, FC_WEIGHT, 0, &face.weight);
        if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
            face.file = reinterpret_cast<const char*>(text);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return face;
}

// Without the family installed fontconfig would quietly hand out another one, whose wider letters
// no longer fit the editor's boxes: each name must reach its own face of Inter Display.
TEST_F(SkinRoot, EditorFontNamesReachTheirInterDisplayFaces) {
    // The bundle's fonts.conf must exist and the mapping must load before any name is matched.
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(QX_SKIN_DIR) / "fonts.conf"));
    ASSERT_TRUE(VSTGUI::loadFontMapping());
    const struct {
        const char* name;
        int weight;
    } faces[] = {{"QuorvixFont-Light", FC_WEIGHT_LIGHT},
                 {"QuorvixFont-Regular", FC_WEIGHT_REGULAR},
                 {"QuorvixFont-Medium", FC_WEIGHT_MEDIUM},
                 {"QuorvixFont-DemiBold", FC_WEIGHT_DEMIBOLD}};
    // The faces run from light to demibold, so each one must draw more ink than the one before;
    // starting at 0 only requires the first to draw something.
    long lastInk = 0;
    for (const auto& f : faces) {
        const Face face = matchFace(f.name);
        EXPECT_NE(std::find(face.families.begin(), face.families.end(), "Inter Display"), face.families.end())
            << f.name << " reaches " << (face.families.empty() ? "nothing" : face.families[0])
            << ": is fonts-inter installed (scripts/deps)?";
        // The matched weight must equal the weight the name stands for, exactly.
        EXPECT_EQ(face.weight, f.weight) << f.name << " in " << face.file;
        // and the kit draws with it: each face darker than the one before
        const long dark = ink(render(f.name, 0));
        EXPECT_GT(dark, lastInk) << f.name;
        lastInk = dark;
    }
}

} // namespace
