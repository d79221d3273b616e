/*
 * Keeps one process-wide table of skin bitmaps, indexed by id minus kFirstId, in the order of the
 * file-name list above. addRef and release count editors. The first addRef creates every bitmap
 * from its file name, and the release that brings the count back to zero gives each one up and
 * empties the table. get, fileName and idOf only read the list and the table, so get returns null
 * before the first addRef and after the last release. A name's position in the list is its id, so
 * inserting a name shifts every later id, and a list longer than kNumBitmaps fails to compile.
 */
#include "QxBitmapFactory.h"

#include <cstring>

namespace {

// File names by id, from kFirstId up. The pictures are drawn at build time by
// resources/make_skins.py.
constexpr const char* kSkinNames[QxBitmapFactory::kNumBitmaps] = {
    "abdunklung_full_1024x720.png",
    "about_logo.png",
    "about_strip_hover.png",
    "ani_count_32.png",
    "background.bmp",
    "browser_bg.png",
    "btn_arrow_down.png",
    "btn_arrow_up.png",
    "btn_browser_folder.png",
    "btn_checkbox.png",
    "btn_checkbox_color.png",
    "btn_close.png",
    "btn_close_regular.png",
    "btn_tessaly2_logo_hover.png",
    "btn_fx_lane_head_led.png",
    "btn_global_actions.png",
    "btn_host.png",
    "btn_init.png",
    "btn_knob_setting.png",
    "btn_link.png",
    "btn_more.png",
    "btn_next.png",
    "btn_play.png",
    "btn_play_inactive.png",
    "btn_prev.png",
    "btn_redo.png",
    "btn_rnd.png",
    "btn_save.png",
    "btn_settings.png",
    "btn_undo.png",
    "dragger_left.png",
    "dragger_left_active.png",
    "dragger_left_active_hover.png",
    "dragger_left_hover.png",
    "dragger_left_off.png",
    "dragger_mid.png",
    "dragger_mid_active.png",
    "dragger_mid_active_hover.png",
    "dragger_mid_hover.png",
    "dragger_mid_off.png",
    "dragger_right.png",
    "dragger_right_active.png",
    "dragger_right_active_hover.png",
    "dragger_right_hover.png",
    "dragger_right_off.png",
    "fader_micro_left_default.png",
    "fader_micro_left_hover.png",
    "fader_micro_mid_default.png",
    "fader_micro_mid_hover.png",
    "fader_micro_right_default.png",
    "fader_micro_right_hover.png",
    "fx_lane_drag.png",
    "fx_lane_drag_colorchange.png",
    "fx_lane_head_active.png",
    "fx_lane_head_active_hover.png",
    "fx_lane_head_default.png",
    "fx_lane_head_hover.png",
    "grid_column_playposition.png",
    "grid_row_colorchange.png",
    "knob_active_underlay_colorchange.png",
    "knob_big_bi127_ring_colorchange.png",
    "knob_big_hover_underlay.png",
    "knob_big_uni127_body.png",
    "knob_big_uni127_ring_colorchange.png",
    "knob_small_bi127.png",
    "knob_small_hover_underlay.png",
    "knob_small_uni127.png",
    "knob_spacer.png",
    "knob_uni_marker.png",
    "loop_dragger_left.png",
    "loop_dragger_left_hover.png",
    "loop_dragger_mid.png",
    "loop_dragger_right.png",
    "loop_dragger_right_hover.png",
    "meter_clip.png",
    "meter_left.png",
    "meter_mid.png",
    "meter_right.png",
    "mod_icon_attrel.png",
    "mod_icon_envfol.png",
    "mod_icon_fromto.png",
    "mod_icon_lfornd.png",
    "mod_icon_lfosaw.png",
    "mod_icon_lfosin.png",
    "mod_icon_lfosqu.png",
    "mod_icon_lfotri.png",
    "mod_icon_mini_attrel.png",
    "mod_icon_mini_envfol.png",
    "mod_icon_mini_fromto.png",
    "mod_icon_mini_lfornd.png",
    "mod_icon_mini_lfosaw.png",
    "mod_icon_mini_lfosin.png",
    "mod_icon_mini_lfosqu.png",
    "mod_icon_mini_lfotri.png",
    "mod_icon_mini_step.png",
    "mod_icon_mini_steptrain.png",
    "mod_icon_mini_value.png",
    "mod_icon_step.png",
    "mod_icon_steptrain.png",
    "mod_icon_value.png",
    "mod_step_bg_fill_colorchange.png",
    "mod_step_corner_bottom_left.png",
    "mod_step_corner_bottom_right.png",
    "mod_step_corner_top_left.png",
    "mod_step_corner_top_right.png",
    "mod_step_selection_left.png",
    "mod_step_selection_mid.png",
    "mod_step_selection_right.png",
    "panel_bg_corner_bottom_left.png",
    "panel_bg_corner_bottom_right.png",
    "panel_bg_corner_top_left.png",
    "panel_bg_corner_top_right.png",
    "panel_select_margin_left.png",
    "panel_select_margin_right.png",
    "pattern_key_black.png",
    "pattern_key_c.png",
    "pattern_key_d.png",
    "pattern_key_e.png",
    "pattern_key_f.png",
    "pattern_key_h.png",
    "scroll_bar_bg_bottom.png",
    "scroll_bar_bg_center.png",
    "scroll_bar_bg_top.png",
    "scroll_bar_handle_bottom.png",
    "scroll_bar_handle_center.png",
    "scroll_bar_handle_top.png",
    "settings_bg.png",
    "settings_column_divider.png",
    "swatches_grid.png",
    "swatch_box_deactivated_check.png",
    "text_btn_bright_left.png",
    "text_btn_bright_mid.png",
    "text_btn_bright_right.png",
    "tweak_area_tab_colorchange_l.png",
    "tweak_area_tab_colorchange_r.png",
};

} // namespace

// Number of addRef calls not yet matched by a release; release never lets it drop below zero.
int32_t QxBitmapFactory::references = 0;
// Zero-initialised as a static, so every entry reads null until the first addRef.
VSTGUI::CBitmap* QxBitmapFactory::bitmaps[kNumBitmaps] = {};

void QxBitmapFactory::addRef() {
    // Post-increment means only the call that finds zero loads; with two editors open, the second
    // call just counts to 2.
    if (references++ != 0) return;
    // A missing file still gives a bitmap object, one that draws nothing.
    for (int i = 0; i < kNumBitmaps; ++i)
        bitmaps[i] = new VSTGUI::CBitmap(VSTGUI::CResourceDescription(kSkinNames[i]), 0, nullptr);
}

void QxBitmapFactory::release() {
    // A release without a matching addRef stops at the first test; otherwise only the call that
    // takes the count from 1 to 0 empties the table.
    if (references <= 0 || --references != 0) return;
    // the factory's own reference; a view that still holds one keeps its bitmap alive
    for (auto*& bitmap : bitmaps) {
        bitmap->forget();
        // Cleared so get returns null until a later first addRef loads the table again.
        bitmap = nullptr;
    }
}

VSTGUI::CBitmap* QxBitmapFactory::get(int id) {
    // Example: id 1001 reads bitmaps[1], the bitmap of about_logo.png; 999 or kLastId + 1 give
    // null without touching the table.
    return id >= kFirstId && id <= kLastId ? bitmaps[id - kFirstId] : nullptr;
}

VSTGUI::CBitmap* QxBitmapFactory::get(const char* name) {
    // An unknown or null name gives -1, which is below kFirstId, so this returns null.
    return get(idOf(name));
}

const char* QxBitmapFactory::fileName(int id) {
    // Uses the same range test as get but reads the constant list, so it answers whether or not
    // the bitmaps are loaded.
    return id >= kFirstId && id <= kLastId ? kSkinNames[id - kFirstId] : nullptr;
}

int QxBitmapFactory::idOf(const char* name) {
    if (!name) return -1;
    // Linear, exact, case-sensitive match; the first equal entry's position plus kFirstId is the
    // id, so "about_logo.png" gives 1001.
    for (int i = 0; i < kNumBitmaps; ++i)
        if (std::strcmp(kSkinNames[i], name) == 0) return kFirstId + i;
    return -1;
}
