/*
 * Draws lines, shapes, bitmaps and text onto a cairo surface. Each drawing call opens a Paint
 * guard, which saves cairo's state, clips to clipRect, translates by offset and calls beginPaint;
 * its destructor restores the state and calls endPaint, so settings made inside a call never leak
 * into the next. Colours, line width and line style are fields read at the moment of drawing. Text
 * is turned into glyphs by cairo and re-read as Latin-1 when it is not valid UTF-8. Characters
 * missing from the font come from fontconfig fallbacks, and drawString can report what it drew to
 * a text observer.
 */
#include "CDrawContext.h"

#include "KitCairo.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace VSTGUI {

namespace {

// Each byte is a code point: bytes below 0x80 are copied, and higher ones become two bytes, so
// 0xE9 becomes 0xC3 0xA9.
std::string latin1ToUtf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else {
            out += static_cast<char>(0xc0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3f));
        }
    }
    return out;
}

// The glyphs of a text starting at (x, y), each moved right by the letter spacing of the
// characters before it; width includes the spacing after the last one. Characters the context's
// font lacks are drawn with fonts the desktop has for them: spans name the font of each stretch
// of glyphs (none: all in the context's font).
struct TextRun {
    // first and count index into glyphs. font holds its own reference, which the destructor
    // releases.
    struct Span {
        cairo_scaled_font_t* font; // referenced
        size_t first, count;
    };
    std::vector<cairo_glyph_t> glyphs;
    std::vector<Span> spans;
    double width = 0;

    TextRun() = default;
    // A copy would release the same font references twice.
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;
    ~TextRun() {
        for (const Span& span : spans) cairo_scaled_font_destroy(span.font);
    }
    // Glyphs in the same font as the last span extend that span. A different font starts a new
    // span and takes a reference.
    void add(cairo_scaled_font_t* font, const cairo_glyph_t* from, int count) {
        if (spans.empty() || spans.back().font != font)
            spans.push_back({cairo_scaled_font_reference(font), glyphs.size(), 0});
        spans.back().count += size_t(count);
        glyphs.insert(glyphs.end(), from, from + count);
    }
};

// The length of the UTF-8 character at p (1 for a stray byte) and its code point.
size_t utf8Character(const unsigned char* p, uint32_t& c) {
    // The lead byte sets the length. For example, 0xC3 0xA9 has length 2, and the code point is
    // (0xC3 & 0x1f) << 6 | 0x29 = 0xE9.
    const size_t length = *p < 0x80 ? 1 : *p >= 0xf0 ? 4 : *p >= 0xe0 ? 3 : *p >= 0xc0 ? 2 : 1;
    c = length == 1 ? *p : *p & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        // A bad continuation byte makes the lead byte a single character. The string's terminating
        // zero also fails this test, so a truncated sequence never reads past it.
        if ((p[i] & 0xc0) != 0x80) return c = *p, 1;
        c = (c << 6) | (p[i] & 0x3f);
    }
    return length;
}

// A face of the desktop's fonts that has the character, chosen by fontconfig as near the family
// and style as it can; null when none has it. Faces are kept for the process (one per file).
cairo_font_face_t* fallbackFace(cairo_scaled_font_t* font, uint32_t c) {
    cairo_font_face_t* face = cairo_scaled_font_get_font_face(font);
    // Only toy faces, as made by cairo_select_font_face, expose the family, weight and slant used
    // in the query.
    if (cairo_font_face_get_type(face) != CAIRO_FONT_TYPE_TOY) return nullptr;
    const std::string family = cairo_toy_font_face_get_family(face);
    const bool bold = cairo_toy_font_face_get_weight(face) == CAIRO_FONT_WEIGHT_BOLD;
    const bool italic = cairo_toy_font_face_get_slant(face) != CAIRO_FONT_SLANT_NORMAL;
    static std::mutex mutex;
    // chosen caches each answer, null included, per family, weight, slant and character, so
    // fontconfig runs once per combination. faces keeps one cairo face per font file and index.
    static std::map<std::tuple<std::string, bool, bool, uint32_t>, cairo_font_face_t*> chosen;
    static std::map<std::pair<std::string, int>, cairo_font_face_t*> faces;
    // The caches are function statics shared by every context, so the whole lookup is under the
    // lock.
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_tuple(family, bold, italic, c);
    if (auto it = chosen.find(key); it != chosen.end()) return it->second;
    cairo_font_face_t* found = nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, c);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // coverage of the character outranks the family in fontconfig's match
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        // The best match must really contain the character; otherwise null is cached.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, c) &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            cairo_font_face_t*& kept = faces[{reinterpret_cast<const char*>(file), index}];
            // The reference from create stays in the map for the life of the process.
            if (!kept) kept = cairo_ft_font_face_create_for_pattern(match);
            found = kept;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    chosen[key] = found;
    return found;
}

// Glyph index 0 is the font's missing-glyph glyph.
bool hasMissingGlyph(const cairo_glyph_t* glyphs, int count) {
    for (int i = 0; i < count; ++i)
        if (glyphs[i].index == 0) return true;
    return false;
}

// Character by character, each in the context's font or, lacking it, a fallback of the same size.
void layoutWithFallbacks(cairo_scaled_font_t* font, const std::string& utf8, double x, double y,
                         TextRun& run) {
    // Fallback fonts copy the context font's matrix, transform and options, so their glyphs come
    // out the same size.
    cairo_matrix_t matrix, ctm;
    cairo_scaled_font_get_font_matrix(font, &matrix);
    cairo_scaled_font_get_ctm(font, &ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(font, options);
    // One scaled font per fallback face for this layout, destroyed at the end. The run keeps its
    // own references to the ones it used.
    std::map<cairo_font_face_t*, cairo_scaled_font_t*> scaled;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
    double pen = x;
    while (*p) {
        uint32_t c = 0;
        const size_t length = utf8Character(p, c);
        const std::string character(reinterpret_cast<const char*>(p), length);
        p += length;
        cairo_scaled_font_t* use = font;
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        // Each character is converted on its own at the pen position. One that cairo cannot
        // convert is skipped without advancing the pen.
        if (cairo_scaled_font_text_to_glyphs(font, pen, y, character.c_str(), -1, &glyphs, &count, nullptr,
                                             nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
            continue;
        // With no fallback face, or a failing fallback, the context font's missing glyph is kept.
        if (hasMissingGlyph(glyphs, count)) {
            if (cairo_font_face_t* face = fallbackFace(font, c)) {
                cairo_scaled_font_t*& other = scaled[face];
                if (!other) other = cairo_scaled_font_create(face, &matrix, &ctm, options);
                cairo_glyph_t* instead = nullptr;
                int insteadCount = 0;
                if (cairo_scaled_font_status(other) == CAIRO_STATUS_SUCCESS &&
                    cairo_scaled_font_text_to_glyphs(other, pen, y, character.c_str(), -1, &instead,
                                                     &insteadCount, nullptr, nullptr,
                                                     nullptr) == CAIRO_STATUS_SUCCESS) {
                    cairo_glyph_free(glyphs);
                    glyphs = instead;
                    count = insteadCount;
                    use = other;
                }
            }
        }
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(use, glyphs, count, &extents);
        run.add(use, glyphs, count);
        cairo_glyph_free(glyphs);
        // Advances by the glyphs actually used, so the next character starts where this one ends.
        pen += extents.x_advance;
    }
    for (auto& [face, other] : scaled) cairo_scaled_font_destroy(other);
    cairo_font_options_destroy(options);
    run.width = pen - x;
}

// Lays out text from (x, y) in the scaled font currently set on cr. False when cairo cannot
// convert it even as Latin-1.
bool layoutText(cairo_t* cr, const char* text, double x, double y, double spacing, TextRun& run) {
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    std::string utf8(text);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_status_t status = cairo_scaled_font_text_to_glyphs(font, x, y, utf8.c_str(), -1, &glyphs, &count,
                                                             nullptr, nullptr, nullptr);
    // Text that is not valid UTF-8 is taken as Latin-1, so both encodings draw.
    if (status == CAIRO_STATUS_INVALID_STRING) {
        utf8 = latin1ToUtf8(text);
        status = cairo_scaled_font_text_to_glyphs(font, x, y, utf8.c_str(), -1, &glyphs, &count, nullptr,
                                                  nullptr, nullptr);
    }
    if (status != CAIRO_STATUS_SUCCESS) return false;
    // The slower per-character layout runs only when some glyph is missing. Otherwise the run has
    // no spans and is all in the context font.
    if (hasMissingGlyph(glyphs, count)) {
        cairo_glyph_free(glyphs);
        layoutWithFallbacks(font, utf8, x, y, run);
    } else {
        run.glyphs.assign(glyphs, glyphs + count);
        cairo_glyph_free(glyphs);
        cairo_text_extents_t extents;
        cairo_scaled_font_text_extents(font, utf8.c_str(), &extents);
        run.width = extents.x_advance;
    }
    const size_t glyphCount = run.glyphs.size();
    // Glyph i moves right by i * spacing. With spacing 2 and three glyphs the shifts are 0, 2 and
    // 4, and width grows by 6. The count is of glyphs, not characters.
    for (size_t i = 0; i < glyphCount; ++i) run.glyphs[i].x += double(i) * spacing;
    run.width += double(glyphCount) * spacing;
    return true;
}

// Calls f(font, glyphs, count) for each font's stretch of the run (the context's font: `font`).
template <typename F> void eachSpan(cairo_scaled_font_t* font, TextRun& run, F f) {
    if (run.spans.empty()) {
        f(font, run.glyphs.data(), int(run.glyphs.size()));
        return;
    }
    for (const TextRun::Span& span : run.spans) f(span.font, run.glyphs.data() + span.first, int(span.count));
}

} // namespace

// One drawing call: cairo's state saved, the clip and offset applied and an offscreen's memory
// brought in; all undone at the end. False when there is nothing to draw on.
class CDrawContext::Paint {
public:
    // Without a cairo context or with an empty clip nothing is set up; the guard then tests false
    // and callers draw nothing.
    explicit Paint(CDrawContext* context) : context(context) {
        if (!context->cr || context->clipRect.isEmpty()) return;
        context->beginPaint();
        cairo_t* c = context->cr;
        // Saving before the clip and the translate lets the destructor's restore undo both, along
        // with any source, dash or font set during the call.
        cairo_save(c);
        const CRect& clip = context->clipRect;
        // clipRect is already in surface coordinates, so it is applied before the translate.
        cairo_rectangle(c, clip.left, clip.top, clip.width(), clip.height());
        cairo_clip(c);
        cairo_translate(c, context->offset.x, context->offset.y);
        cairo_set_antialias(c,
                            context->drawMode == kAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        active = true;
    }
    ~Paint() {
        if (!active) return;
        cairo_restore(context->cr);
        context->endPaint();
    }
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;
    explicit operator bool() const { return active; }

private:
    CDrawContext* context;
    bool active = false;
};

// The target is referenced, not adopted. A failed surface or context leaves cr null, and every
// drawing call then does nothing.
CDrawContext::CDrawContext(CFrame* frame, cairo_surface_t* target) : frame(frame) {
    if (target) {
        surface = cairo_surface_reference(target);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cr = cairo_create(surface);
            if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
                cairo_destroy(cr);
                cr = nullptr;
            }
        }
    }
    // Runs after cr is made, so the clip covers the whole surface. Without cr the clip is 0 by 0.
    resetClipRect();
    setFont(kNormalFont);
}

CDrawContext::~CDrawContext() {
    if (font) font->forget();
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
}

// Resets the clip and the matrix inside save/restore to read the surface's full extent, leaving
// the context's state untouched.
CCoord CDrawContext::getSurfaceWidth() const {
    if (!cr) return 0;
    double x1, y1, x2, y2;
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    return static_cast<CCoord>(x2 - x1);
}

CCoord CDrawContext::getSurfaceHeight() const {
    if (!cr) return 0;
    double x1, y1, x2, y2;
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    return static_cast<CCoord>(y2 - y1);
}

// Stored in surface coordinates: the offset is added here and subtracted again in getClipRect.
// With offset (5, 5), a clip of (0, 0, 10, 10) is stored as (5, 5, 15, 15).
void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip;
    clipRect.offset(offset.x, offset.y);
}

CRect& CDrawContext::getClipRect(CRect& clip) const {
    clip = clipRect;
    clip.offset(-offset.x, -offset.y);
    return clip;
}

void CDrawContext::resetClipRect() {
    clipRect = CRect(0, 0, getSurfaceWidth(), getSurfaceHeight());
}

// The new font is remembered before the old one is forgotten, so passing the current font again
// never deletes it. Size 0 takes the font's size, and a negative style takes its style.
void CDrawContext::setFont(const CFontRef newFont, const long& size, const long& style) {
    if (!newFont) return;
    newFont->remember();
    if (font) font->forget();
    font = newFont;
    fontSize = size ? size : font->getSize();
    fontStyle = style >= 0 ? style : font->getStyle();
}

void CDrawContext::setFontSpace(float space) {
    if (space != fontSpace) fontSpace = space;
}

void CDrawContext::setSourceColor(const CColor& color) {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

void CDrawContext::strokeCurrentPath() {
    // A width of 0 or less strokes one pixel wide.
    const double width = lineWidth > 0 ? static_cast<double>(lineWidth) : 1.0;
    cairo_set_line_width(cr, width);
    // Dashes and gaps are as long as the line is wide. Paint's restore clears the dash after the
    // call.
    if (lineStyle == kLineOnOffDash) {
        const double dash[] = {width, width};
        cairo_set_dash(cr, dash, 2, 0);
    }
    setSourceColor(frameColor);
    cairo_stroke(cr);
}

// Any style other than stroked and filled-and-stroked only fills. fill_preserve keeps the path for
// the stroke that follows.
void CDrawContext::fillAndStroke(CDrawStyle style) {
    if (style == kDrawStroked) {
        strokeCurrentPath();
        return;
    }
    setSourceColor(fillColor);
    if (style == kDrawFilledAndStroked) {
        cairo_fill_preserve(cr);
        strokeCurrentPath();
    } else {
        cairo_fill(cr);
    }
}

void CDrawContext::lineTo(const CPoint& point) {
    const CPoint from = penLoc;
    // The pen moves even when nothing can be drawn.
    penLoc = point;
    Paint paint(this);
    if (!paint) return;
    // Half a pixel across the line's direction puts a one-pixel line on whole pixels.
    const double dx = from.x == point.x ? 0.5 : (from.y == point.y ? 0.0 : 0.5);
    const double dy = from.y == point.y ? 0.5 : (from.x == point.x ? 0.0 : 0.5);
    // For a horizontal line from (0, 10) to (5, 10), y becomes 10.5, so a one-pixel stroke covers
    // row 10 exactly. A diagonal is shifted by 0.5 on both axes.
    cairo_move_to(cr, from.x + dx, from.y + dy);
    cairo_line_to(cr, point.x + dx, point.y + dy);
    strokeCurrentPath();
}

void CDrawContext::drawPolygon(const CPoint* points, long numberOfPoints, CDrawStyle drawStyle) {
    // Fewer than two points draws nothing.
    if (!points || numberOfPoints < 2) return;
    Paint paint(this);
    if (!paint) return;
    // The fill uses the exact points, while the stroke below runs through pixel centres.
    if (drawStyle != kDrawStroked) {
        cairo_move_to(cr, points[0].x, points[0].y);
        for (long i = 1; i < numberOfPoints; ++i) cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
        setSourceColor(fillColor);
        cairo_fill(cr);
    }
    if (drawStyle != kDrawFilled) {
        // an open line through the pixel centres; repeat the first point to close it
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (long i = 1; i < numberOfPoints; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        strokeCurrentPath();
    }
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle drawStyle) {
    if (rect.isEmpty()) return;
    Paint paint(this);
    if (!paint) return;
    if (drawStyle != kDrawStroked) {
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        setSourceColor(fillColor);
        cairo_fill(cr);
    }
    if (drawStyle != kDrawFilled) {
        // the stroke stays inside the rectangle
        const double width = lineWidth > 0 ? static_cast<double>(lineWidth) : 1.0;
        cairo_rectangle(cr, rect.left + width / 2, rect.top + width / 2, std::max(0.0, rect.width() - width),
                        std::max(0.0, rect.height() - width));
        strokeCurrentPath();
    }
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle drawStyle) {
    if (rect.isEmpty()) return;
    Paint paint(this);
    if (!paint) return;
    const double width = lineWidth > 0 ? static_cast<double>(lineWidth) : 1.0;
    // A unit circle is scaled to the radii inside save/restore. The path keeps the ellipse shape,
    // but the stroke, made after the restore, is not scaled. Radii have a floor of 0.001, so the
    // scale is never zero.
    auto ellipse = [this, &rect](double inset) {
        const double rx = std::max(0.001, rect.width() / 2.0 - inset);
        const double ry = std::max(0.001, rect.height() / 2.0 - inset);
        cairo_save(cr);
        cairo_translate(cr, rect.left + rect.width() / 2.0, rect.top + rect.height() / 2.0);
        cairo_scale(cr, rx, ry);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    };
    if (drawStyle != kDrawStroked) {
        ellipse(0);
        setSourceColor(fillColor);
        cairo_fill(cr);
    }
    if (drawStyle != kDrawFilled) {
        // The centre line is inset by half the stroke width, so the stroke stays inside rect.
        ellipse(width / 2);
        strokeCurrentPath();
    }
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color) {
    Paint paint(this);
    if (!paint) return;
    // A 1 by 1 fill covers exactly the pixel at point.
    cairo_rectangle(cr, point.x, point.y, 1, 1);
    setSourceColor(color);
    cairo_fill(cr);
}

void CDrawContext::drawGraphicsPath(CGraphicsPath* path, CDrawStyle drawStyle) {
    if (!path || path->isEmpty()) return;
    Paint paint(this);
    if (!paint) return;
    for (const auto& e : path->getElements()) {
        const double* p = e.points;
        switch (e.kind) {
        case CGraphicsPath::kMoveTo:
            cairo_move_to(cr, p[0], p[1]);
            break;
        case CGraphicsPath::kLineTo:
            cairo_line_to(cr, p[0], p[1]);
            break;
        case CGraphicsPath::kQuadTo: {
            // the quadratic as its exact cubic
            double x0 = p[0], y0 = p[1];
            // Without a current point, the curve starts at the control point.
            if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
            // The control points lie two thirds of the way from each end toward the quadratic's
            // control point. From (0, 0) through (3, 3) to (6, 0) this gives (2, 2) and (4, 2).
            cairo_curve_to(cr, x0 + 2.0 / 3.0 * (p[0] - x0), y0 + 2.0 / 3.0 * (p[1] - y0),
                           p[2] + 2.0 / 3.0 * (p[0] - p[2]), p[3] + 2.0 / 3.0 * (p[1] - p[3]), p[2], p[3]);
            break;
        }
        case CGraphicsPath::kCurveTo:
            cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case CGraphicsPath::kClose:
            cairo_close_path(cr);
            break;
        }
    }
    fillAndStroke(drawStyle);
}

// Corners are quadratic curves through the rectangle's corners; with roundTop false the top
// corners are square. The path is allocated here and handed to the caller.
CGraphicsPath* CDrawContext::roundedRect(CGRect r, double radius, bool roundTop) {
    const double x0 = r.origin.x, y0 = r.origin.y;
    const double x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    auto* path = new CGraphicsPath;
    if (roundTop) {
        path->moveTo(x0, y0 + radius);
        path->quadTo(x0, y0, x0 + radius, y0);
        path->lineTo(x1 - radius, y0);
        path->quadTo(x1, y0, x1, y0 + radius);
    } else {
        path->moveTo(x0, y0);
        path->lineTo(x1, y0);
    }
    path->lineTo(x1, y1 - radius);
    path->quadTo(x1, y1, x1 - radius, y1);
    path->lineTo(x0 + radius, y1);
    path->quadTo(x0, y1, x0, y1 - radius);
    path->closeSubpath();
    return path;
}

// No font, or one with an empty name, uses sans-serif. The style bits choose slant and weight.
// False for a size of 0 or less or a cairo error, and callers then skip the text.
bool CDrawContext::selectFont() {
    loadFontMapping();
    const char* family = font && font->getName()[0] ? font->getName() : "sans-serif";
    cairo_select_font_face(cr, family,
                           (fontStyle & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (fontStyle & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, static_cast<double>(fontSize));
    // unhinted, greyscale: the same widths and pixels on every machine with the same fonts
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return fontSize > 0 && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

void CDrawContext::drawString(const char* string, const CRect& rect, const short opaque,
                              const CHoriTxtAlign hAlign) {
    if (!string) return;
    Paint paint(this);
    if (!paint) return;
    // The background is filled even when the string is empty.
    if (opaque) {
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        setSourceColor(fillColor);
        cairo_fill(cr);
    }
    if (!*string || rect.isEmpty()) return;
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
    // The text is clipped to rect, on top of the context's clip.
    cairo_clip(cr);
    if (!selectFont()) return;
    TextRun run;
    // Laid out at the origin; the alignment and the baseline are added to every glyph afterwards.
    if (!layoutText(cr, string, 0, 0, fontSpace, run)) return;
    // whole-pixel origins: the same text looks the same wherever it is placed
    double x = rect.left;
    // For a rect 100 wide and a text 37 wide, the centred x is left + round(31.5) = left + 32.
    if (hAlign == kCenterText)
        x += std::round((rect.width() - run.width) / 2);
    else if (hAlign == kRightText)
        x = std::round(rect.right - run.width);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    // The font's ascent-plus-descent box is centred, and the baseline sits ascent below its top.
    // Top 0, height 20, ascent 10 and descent 4 give round(3 + 10) = 13.
    const double baseline =
        std::round(rect.top + (rect.height() - (extents.ascent + extents.descent)) / 2 + extents.ascent);
    for (auto& g : run.glyphs) {
        g.x += x;
        g.y += baseline;
    }
    // The observer gets the string, rect and visible clip in surface coordinates, plus the union
    // of the glyphs' ink boxes. That union stays empty when nothing has ink, as with only spaces.
    if (textObserver) {
        // user space is the surface moved by the offset, unscaled
        auto toSurface = [&](double x1, double y1, double x2, double y2) {
            return CRect(std::floor(x1 + offset.x), std::floor(y1 + offset.y), std::ceil(x2 + offset.x),
                         std::ceil(y2 + offset.y));
        };
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        DrawnText drawn{this, string, CRect(rect).offset(offset.x, offset.y), toSurface(x1, y1, x2, y2),
                        CRect()};
        double left = 0, top = 0, right = 0, bottom = 0;
        bool inked = false;
        eachSpan(cairo_get_scaled_font(cr), run,
                 [&](cairo_scaled_font_t* font, const cairo_glyph_t* g, int n) {
                     cairo_text_extents_t ink;
                     cairo_scaled_font_glyph_extents(font, g, n, &ink);
                     if (n == 0 || ink.width <= 0 || ink.height <= 0) return;
                     const double l = g[0].x + ink.x_bearing, t = g[0].y + ink.y_bearing;
                     left = inked ? std::min(left, l) : l;
                     top = inked ? std::min(top, t) : t;
                     right = inked ? std::max(right, l + ink.width) : l + ink.width;
                     bottom = inked ? std::max(bottom, t + ink.height) : t + ink.height;
                     inked = true;
                 });
        if (inked) drawn.ink = toSurface(left, top, right, bottom);
        textObserver(drawn);
    }
    // Each span is drawn in its own scaled font, and Paint's restore undoes the font change.
    setSourceColor(fontColor);
    eachSpan(cairo_get_scaled_font(cr), run,
             [this](cairo_scaled_font_t* font, const cairo_glyph_t* g, int n) {
                 cairo_set_scaled_font(cr, font);
                 cairo_show_glyphs(cr, g, n);
             });
}

// Measured inside save/restore, so selecting the font leaves cr as it was. The width includes
// letter spacing and is 0 on any failure.
CCoord CDrawContext::getStringWidth(const char* string) {
    if (!cr || !string || !*string) return 0;
    cairo_save(cr);
    TextRun run;
    const bool ok = selectFont() && layoutText(cr, string, 0, 0, fontSpace, run);
    cairo_restore(cr);
    return ok ? static_cast<CCoord>(run.width) : 0;
}

// Draws src with its srcOffset point at dest's top-left, clipped to dest. Nearest-neighbour
// sampling keeps pixels unsmoothed.
void CDrawContext::paintSurface(cairo_surface_t* src, const CRect& dest, const CPoint& srcOffset,
                                double alpha, int mirrorHeight) {
    if (!src || dest.isEmpty()) return;
    cairo_surface_t* copy = nullptr;
    if (src == surface) {
        // drawing a surface onto itself reads what it writes: go through a copy
        cairo_surface_flush(src);
        copy = kit::newImageSurface(cairo_image_surface_get_width(src), cairo_image_surface_get_height(src));
        if (!copy) return;
        cairo_t* c = cairo_create(copy);
        cairo_set_source_surface(c, src, 0, 0);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c);
        cairo_destroy(c);
        src = copy;
    }
    {
        Paint paint(this);
        if (paint) {
            cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
            cairo_clip(cr);
            // The flip maps y to mirrorHeight - y, so with mirrorHeight 100, row 0 lands at 100.
            if (mirrorHeight >= 0) {
                cairo_translate(cr, 0, mirrorHeight);
                cairo_scale(cr, 1, -1);
            }
            cairo_set_source_surface(cr, src, dest.left - srcOffset.x, dest.top - srcOffset.y);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            // An alpha of 1 or more paints fully opaque.
            if (alpha < 1.0)
                cairo_paint_with_alpha(cr, alpha);
            else
                cairo_paint(cr);
        }
    }
    // Released after the guard's block has restored cr's previous source.
    if (copy) cairo_surface_destroy(copy);
}

} // namespace VSTGUI
