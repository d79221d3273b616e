/*
 * Draws count objects whose positions, sizes, sprite offsets, colours and alpha or line width come
 * from parallel float arrays, and whose count comes from countSource. Without a destination bitmap
 * the objects are drawn with the kit's calls from screen rectangles built in setupDrawRects; with
 * one, DrawSuperBlit composes the sprite's pixels in software into an alpha-first offscreen that
 * is then copied to the screen, and several views may add into one shared buffer per frame tick.
 * update compares the arrays, cut to integers, with the copy saveLocal keeps and marks the view
 * dirty on a change. Mouse presses pick an object and pass its index, button and drag deltas to
 * the listener through mouseOut.
 */
#include "QxPolyObjectView.h"

#include "QxFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::COffscreenContext;
using VSTGUI::CPoint;
using VSTGUI::kMouseEventHandled;
using VSTGUI::kMouseEventNotHandled;
using Rect = VSTGUI::CRect;
using Colour = VSTGUI::CColor;

namespace {

// Bit of the buttons word that onMouseDown reports as the right button.
constexpr long kRightButtonWord = 8;

int32_t truncated(float v) {
    // values far outside any view stay far outside without overflowing
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f));
}

} // namespace

QxPolyObjectView::QxPolyObjectView(const Rect& r, VSTGUI::CControlListener* listener, long tag,
                                   QxFrame* frame)
    : QxControl(r, listener, tag, frame) {
    // Starts without alpha blending from the alpha array, without a background bitmap and opaque.
    alphaDraw = false;
    setBackground(nullptr);
    setTransparency(false);
}

QxPolyObjectView::~QxPolyObjectView() {
    // The destination is released first; deinit then frees the saved copies and rects.
    clearDestination();
    deinit();
}

void QxPolyObjectView::deinit() {
    // Swapping with an empty vector gives back the memory too, which clear would keep.
    for (auto& a : saved) std::vector<int32_t>().swap(a);
    std::vector<Rect>().swap(rects);
}

void QxPolyObjectView::clearDestination() {
    // A borrowed bitmap belongs to the caller or to the shared first view, so only an owned one is
    // forgotten.
    if (destination && !destinationBorrowed) destination->forget();
    destination = nullptr;
}

void QxPolyObjectView::setViewSize(Rect& rect, bool invalid) {
    QxControl::setViewSize(rect, invalid);
    // Passes the new size out through widthOut and heightOut when they are set.
    if (widthOut) *widthOut = static_cast<float>(size.width());
    if (heightOut) *heightOut = static_cast<float>(size.height());
}

bool QxPolyObjectView::isObjDirty() const {
    // Arrays that are unset or whose copy is shorter than count are skipped, and values compare
    // after truncated, so a move from 3.2 to 3.7 is no change.
    if (count <= 0) return false;
    for (int a = 0; a < kNumArrays; ++a) {
        if (!arrays[a] || saved[a].size() < static_cast<size_t>(count)) continue;
        for (int k = 0; k < count; ++k)
            if (truncated(arrays[a][k]) != saved[a][static_cast<size_t>(k)]) return true;
    }
    return false;
}

void QxPolyObjectView::saveLocal() {
    if (!countSource) return;
    // A negative or NaN count becomes 0.
    const int32_t n = std::max(truncated(*countSource), 0);
    // Copies only grow, and growing resets every saved value and rect; a smaller count keeps the
    // larger buffers.
    if (n > count) {
        for (auto& a : saved) a.assign(static_cast<size_t>(n), 0);
        rects.assign(static_cast<size_t>(n), Rect());
        grown = true;
    }
    count = n;
    for (int a = 0; a < kNumArrays; ++a) {
        if (!arrays[a]) continue;
        for (int k = 0; k < count; ++k) saved[a][static_cast<size_t>(k)] = truncated(arrays[a][k]);
    }
}

void QxPolyObjectView::update(CDrawContext*) {
    if (isVisible()) updateInfo();
    if (isObjDirty()) {
        saveLocal();
        // An unshared blit buffer is rebuilt on the next draw; a shared one is rebuilt every tick
        // anyway.
        if (destination && !shared) blitRedraw = true;
        setDirty(true);
    }
}

long QxPolyObjectView::rowPixels() const {
    const long w = static_cast<long>(size.width());
    // Row length of the offscreen in pixels: the width rounded down to a multiple of 4, plus 4, so
    // 10 gives 12 and 12 gives 16.
    return (w & ~3L) + 4;
}

unsigned char* QxPolyObjectView::destinationPixels() const {
    COffscreenContext* off = destination ? destination->getOffscreen() : nullptr;
    return off ? static_cast<unsigned char*>(off->getPixelMemory()) : nullptr;
}

void QxPolyObjectView::setupSuperBlit(QxBitmap* given, bool none) {
    if (!sprite) return;
    if (shared) {
        // A later view borrows the first view's buffer, counts itself in views and returns, so
        // only the first view creates or is given a buffer.
        if (shared->first && shared->first != this) {
            clearDestination();
            destination = shared->first->destination;
            destinationBorrowed = true;
            ++shared->views;
            if (sprite->isLoaded()) initUseBmpData();
            return;
        }
        shared->first = this;
        // tick -1 lets the next blitDraw treat its tick as new and clear the buffer.
        shared->tick = -1;
        shared->views = 1;
    }
    clearDestination();
    // With none set there is no destination, and drawing takes the kit path.
    if (none) return;
    if (given) {
        destination = given;
        destinationBorrowed = true;
        blitRedraw = true;
    } else if (!destination) {
        const long w4 = rowPixels(), vh = static_cast<long>(size.height());
        destination = new QxBitmap();
        // An owned buffer of rowPixels by the view's height, created black.
        destination->setOffscreen(new COffscreenContext(frame, w4, vh, VSTGUI::kBlackCColor, false));
        destinationBorrowed = false;
    }
    if (sprite->isLoaded()) initUseBmpData();
}

void QxPolyObjectView::initUseBmpData() {
    // On any failure below, source stays empty and DrawSuperBlit draws no objects.
    source.clear();
    sourceWidth = sourceHeight = 0;
    if (!sprite || !sprite->checkInitialization()) return;
    const long w = static_cast<long>(sprite->getWidth()), h = static_cast<long>(sprite->getHeight());
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h) * 4);
    if (!sprite->CopyRawData(rgba.data())) return;
    source.resize(rgba.size());
    // The sprite's bytes r, g, b, a become a, r, g, b to match the alpha-first destination.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        source[i] = rgba[i + 3];
        source[i + 1] = rgba[i];
        source[i + 2] = rgba[i + 1];
        source[i + 3] = rgba[i + 2];
    }
    sourceWidth = w;
    sourceHeight = h;
}

void QxPolyObjectView::DrawSuperBlit() {
    if (!destination) return;
    if (source.empty()) initUseBmpData();
    unsigned char* dest = destinationPixels();
    COffscreenContext* off = destination->getOffscreen();
    const long vw = static_cast<long>(size.width()), vh = static_cast<long>(size.height());
    const long w4 = rowPixels();
    // A buffer whose size no longer matches the view is left untouched.
    if (!dest || off->getWidth() != w4 || off->getHeight() != vh) return;
    // A shared buffer is cleared once per tick in blitDraw instead, so each view adds its objects
    // onto it.
    if (!shared) std::memset(dest, 0, static_cast<size_t>(w4 * vh) * 4);
    if (source.empty()) return;
    const bool useAlpha = alphaDraw && arrays[kA];
    for (int k = 0; k < count; ++k) {
        const long X = value(kX, k), Y = value(kY, k), W = value(kW, k), H = value(kH, k);
        long srcX = value(kSX, k), srcY = value(kSY, k);
        long left = X;
        const long right = X + W;
        // An object ending at or left of x 0 is skipped; otherwise the hidden part moves the
        // source start, so X -5 with srcX 0 reads source column 5 at view column 0.
        if (X < 0) {
            if (right < 1) continue;
            srcX = srcX - X;
            left = 0;
        }
        // Y counts up from the view's bottom: height 100, Y 10 and H 20 give rows 70 to 90 from
        // the top.
        long top = vh - (Y + H);
        const long bottom = top + H;
        if (top < 0) {
            if (bottom < 1) continue;
            srcY = srcY - top;
            if (srcY < 0) continue;
            top = 0;
        } else if (srcY < 0) {
            continue;
        }
        if (srcX < 0) continue;
        long columnEnd = std::min(right, vw);
        // Columns stop where the sprite runs out: srcX 30 on a 40-wide sprite, with an object 20
        // wide at column 0, stops at column 10.
        if (sourceWidth - srcX < columnEnd - left) columnEnd = left - srcX + sourceWidth;
        if (columnEnd <= 0) continue;
        long rowEnd = std::min(bottom, vh);
        if (sourceHeight - srcY < rowEnd - top) rowEnd = top - srcY + sourceHeight;
        if (rowEnd <= 0) continue;
        // Channels use the low 8 bits of the integer values, so 300 reads as 44 and 256 as 0.
        const uint32_t alpha = useAlpha ? static_cast<uint32_t>(value(kA, k)) & 0xff : 255u;
        const uint32_t R = static_cast<uint32_t>(value(kR, k)) & 0xff,
                       G = static_cast<uint32_t>(value(kG, k)) & 0xff,
                       B = static_cast<uint32_t>(value(kB, k)) & 0xff;
        // Both the offscreen memory and the sprite's pixels run from the top row down, so frame
        // row r is memory row r and shows the sprite upright.
        for (long r = top; r < rowEnd; ++r) {
            const long destRow = r, srcRow = srcY + (r - top);
            if (destRow < 0 || destRow >= vh || srcRow < 0 || srcRow >= sourceHeight) continue;
            for (long c = std::max(left, 0L); c < columnEnd; ++c) {
                const long sc = srcX + (c - left);
                if (c >= w4 || sc < 0 || sc >= sourceWidth) continue;
                const uint8_t* s = &source[static_cast<size_t>(srcRow * sourceWidth + sc) * 4];
                uint8_t* d = dest + static_cast<size_t>(destRow * w4 + c) * 4;
                // Tinted: the sprite's alpha scaled by the object's alpha gives the coverage, and
                // the object's R, G, B replace the sprite's colours; sprite alpha 255 with object
                // alpha 255 gives a = 254.
                if (mode == kTintedBlit) {
                    const uint32_t a = ((s[0] * alpha) >> 8) & 0xff;
                    if (a == 0) continue;
                    const uint32_t inv = 256 - a;
                    // alpha-first destination: alpha, red, green, blue
                    d[0] = static_cast<uint8_t>(((d[0] * inv) >> 8) + a);
                    d[1] = static_cast<uint8_t>(((R * a) >> 8) + ((d[1] * inv) >> 8));
                    d[2] = static_cast<uint8_t>(((G * a) >> 8) + ((d[2] * inv) >> 8));
                    d[3] = static_cast<uint8_t>(((B * a) >> 8) + ((d[3] * inv) >> 8));
                } else {
                    // Plain: sprite pixels with zero alpha leave the destination as it is, and
                    // each channel, alpha included, mixes sprite times alpha with destination
                    // times 256 minus sprite alpha.
                    if (s[0] == 0) continue;
                    const uint32_t inv = (256u - s[0]) & 0xff;
                    for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>((s[i] * alpha + d[i] * inv) >> 8);
                }
            }
        }
    }
}

void QxPolyObjectView::setPixel(int x, int y, Colour colour) {
    unsigned char* dest = destinationPixels();
    if (!dest) return;
    COffscreenContext* off = destination->getOffscreen();
    // Points outside the offscreen are ignored; the row length is the offscreen's width.
    if (x < 0 || y < 0 || x >= off->getWidth() || y >= off->getHeight()) return;
    uint8_t* d = dest + static_cast<size_t>(y * off->getWidth() + x) * 4;
    // alpha-first destination
    const uint8_t components[4] = {colour.alpha, colour.red, colour.green, colour.blue};
    for (int i = 0; i < 4; ++i)
        d[i] = static_cast<uint8_t>((d[i] * (255u - colour.alpha) + components[i] * 255u) >> 8);
}

void QxPolyObjectView::setNewAlpha(Colour& c, unsigned char alpha) {
    // Divides out the old alpha and multiplies by the new one: red 64 at alpha 128 set to 255
    // gives 64 * 255 / 128 = 127, then 127 * 255 >> 8 = 126. A zero alpha leaves the colours and
    // only sets alpha.
    if (c.alpha != 0) {
        auto rescale = [&](unsigned char v) {
            return static_cast<unsigned char>(((static_cast<unsigned>(v) * 255u / c.alpha) & 0xff) * alpha >>
                                              8);
        };
        c.red = rescale(c.red);
        c.green = rescale(c.green);
        c.blue = rescale(c.blue);
    }
    c.alpha = alpha;
}

void QxPolyObjectView::mixColor(Colour& a, Colour& b) {
    auto straight = [](Colour& c) {
        if (c.alpha == 0) return;
        // Colour values are divided by their alpha and capped at 255.
        c.red = static_cast<unsigned char>(std::min(255u, c.red * 255u / c.alpha));
        c.green = static_cast<unsigned char>(std::min(255u, c.green * 255u / c.alpha));
        c.blue = static_cast<unsigned char>(std::min(255u, c.blue * 255u / c.alpha));
    };
    straight(a);
    straight(b);
    const unsigned inv = 255u - b.alpha;
    // b over a: the result alpha is (b.a * b.a + a.a * (255 - b.a)) >> 8, so b at 255 gives 254,
    // and each colour is the straight mix scaled by that alpha.
    const unsigned alpha = (b.alpha * b.alpha + a.alpha * inv) >> 8;
    auto mix = [&](unsigned char ac, unsigned char bc) {
        return static_cast<unsigned char>((((bc * b.alpha + ac * inv) >> 8) * alpha) >> 8);
    };
    a.red = mix(a.red, b.red);
    a.green = mix(a.green, b.green);
    a.blue = mix(a.blue, b.blue);
    a.alpha = static_cast<unsigned char>(alpha);
}

void QxPolyObjectView::BlitFun() {
    unsigned char* dest = destinationPixels();
    if (!dest) return;
    COffscreenContext* off = destination->getOffscreen();
    const long pixels = off->getWidth() * off->getHeight();
    // Pixels 100 to 999, fewer in a smaller buffer, get one fixed alpha-first value, then the
    // whole buffer is premultiplied.
    for (long i = 100; i < std::min(1000L, pixels); ++i) {
        uint8_t* d = dest + i * 4;
        d[0] = 0x00, d[1] = 0x63, d[2] = 0xF4, d[3] = 0x95;
    }
    preMultDestination();
}

void QxPolyObjectView::preMultDestination() {
    unsigned char* dest = destinationPixels();
    if (!dest) return;
    COffscreenContext* off = destination->getOffscreen();
    const long pixels = off->getWidth() * off->getHeight();
    for (long i = 0; i < pixels; ++i) {
        uint8_t* d = dest + i * 4;
        // alpha first: the colour values follow it
        if (d[0] == 0) continue;
        // Each colour becomes colour * alpha >> 8, so 200 at alpha 255 becomes 199; pixels with
        // zero alpha keep their colours.
        for (int c = 1; c < 4; ++c) d[c] = static_cast<uint8_t>((d[c] * d[0]) >> 8);
    }
}

void QxPolyObjectView::setupDrawRects() {
    // Only the kit path uses rects; the blit path reads the arrays directly.
    if (destination || rects.empty() || count < 1) return;
    for (int k = 0; k < count && static_cast<size_t>(k) < rects.size(); ++k) {
        const double X = value(kX, k), Y = value(kY, k), W = value(kW, k), H = value(kH, k);
        Rect r;
        // Sprites and rects count Y up from the view's bottom and are swapped into order: bottom
        // 200, Y 10 and H 30 give 160 to 190. Lines and ellipses take X, Y and W, H as two corners
        // from the top-left.
        if (mode == kSprites || mode == kRects) {
            r.left = size.left + X;
            r.top = size.bottom - Y;
            r.right = r.left + W;
            r.bottom = r.top - H;
            if (r.left > r.right) std::swap(r.left, r.right);
            if (r.top > r.bottom) std::swap(r.top, r.bottom);
        } else {
            r = Rect(size.left + X, size.top + Y, size.left + W, size.top + H);
        }
        rects[static_cast<size_t>(k)] = r;
    }
}

bool QxPolyObjectView::touches(const Rect& r, const Rect& area) const {
    // Edges that only touch count as touching.
    return r.left <= area.right && r.right >= area.left && r.top <= area.bottom && r.bottom >= area.top;
}

void QxPolyObjectView::kitDraw(CDrawContext* context, const Rect& area) {
    if (background) {
        if (VSTGUI::CBitmap* back = getBackground()) {
            back->draw(context, size, CPoint(0, 0));
        } else {
            context->setFillColor(VSTGUI::kWhiteCColor);
            context->drawRect(size, VSTGUI::kDrawFilled);
        }
    }
    setupDrawRects();
    const int n = std::min<int>(count, static_cast<int>(rects.size()));
    auto colourOf = [&](int k) {
        return Colour{static_cast<unsigned char>(value(kR, k) & 0xff),
                      static_cast<unsigned char>(value(kG, k) & 0xff),
                      static_cast<unsigned char>(value(kB, k) & 0xff), 255};
    };
    float* widths = arrays[kA];
    auto ownWidth = [&](int k) {
        if (widths) context->setLineWidth(truncated(widths[k]));
    };
    switch (mode) {
    case kSprites:
        if (!sprite) break;
        for (int k = 0; k < n; ++k) {
            const Rect& r = rects[static_cast<size_t>(k)];
            const CPoint from(value(kSX, k), value(kSY, k));
            // Alpha blending and opaque drawing skip sprites outside the area; transparent drawing
            // draws every sprite.
            if (alphaDraw && arrays[kA]) {
                if (touches(r, area))
                    sprite->drawAlphaBlend(context, r, from, static_cast<unsigned char>(value(kA, k) & 0xff));
            } else if (!getTransparency()) {
                if (touches(r, area)) sprite->draw(context, r, from);
            } else {
                sprite->drawTransparent(context, r, from);
            }
        }
        break;
    case kRects:
        for (int k = 0; k < n; ++k) {
            context->setFillColor(colourOf(k));
            context->drawRect(rects[static_cast<size_t>(k)], VSTGUI::kDrawFilled);
        }
        break;
    case kLines:
    case kDashedLines: {
        const VSTGUI::CLineStyle before = context->getLineStyle();
        // Plain lines share widths[0]; dashed lines set each object's own width and return to
        // width 1 and the earlier style afterwards.
        if (mode == kLines && widths) context->setLineWidth(truncated(widths[0]));
        if (mode == kDashedLines) context->setLineStyle(VSTGUI::kLineOnOffDash);
        for (int k = 0; k < n; ++k) {
            if (mode == kDashedLines) ownWidth(k);
            const Rect& r = rects[static_cast<size_t>(k)];
            context->setFrameColor(colourOf(k));
            context->moveTo(CPoint(r.left, r.top));
            context->lineTo(CPoint(r.right, r.bottom));
        }
        if (mode == kDashedLines) {
            context->setLineStyle(before);
            if (widths) context->setLineWidth(1);
        }
        break;
    }
    case kEllipses:
    case kDashedEllipses:
    case kFilledEllipses: {
        const VSTGUI::CLineStyle before = context->getLineStyle();
        if (mode == kDashedEllipses) context->setLineStyle(VSTGUI::kLineOnOffDash);
        for (int k = 0; k < n; ++k) {
            ownWidth(k);
            context->setFrameColor(colourOf(k));
            context->drawEllipse(rects[static_cast<size_t>(k)], mode == kFilledEllipses
                                                                    ? VSTGUI::kDrawFilledAndStroked
                                                                    : VSTGUI::kDrawStroked);
        }
        if (mode == kDashedEllipses) context->setLineStyle(before);
        if (widths) context->setLineWidth(1);
        break;
    }
    default:
        break;
    }
}

void QxPolyObjectView::copyDestination(CDrawContext* context, const Rect& part) {
    // A view-relative copy: the part's offset from the view's top-left is the same offset into the
    // offscreen.
    if (COffscreenContext* off = destination->getOffscreen())
        off->copyFrom(context, part, CPoint(part.left - size.left, part.top - size.top), false, -1);
}

void QxPolyObjectView::blitDraw(CDrawContext* context, const Rect& area) {
    if (!shared) {
        // Unshared: the buffer is rebuilt only when flagged, and only the requested area, clipped
        // to the view, is copied.
        if (blitRedraw) {
            blitRedraw = false;
            DrawSuperBlit();
        }
        Rect part(area);
        part.bound(size);
        if (!part.isEmpty()) copyDestination(context, part);
        return;
    }
    const int32_t tick = frame ? static_cast<int32_t>(frame->getTickCount()) : 0;
    // The first shared view to draw in a new tick clears the common buffer; each view then adds
    // its objects, and the view that brings drawn up to views copies the whole buffer, the third
    // of three.
    if (shared->tick != tick) {
        shared->drawn = 0;
        if (unsigned char* dest = destinationPixels())
            std::memset(dest, 0, static_cast<size_t>(rowPixels() * static_cast<long>(size.height())) * 4);
        shared->tick = tick;
    }
    DrawSuperBlit();
    if (++shared->drawn == shared->views) copyDestination(context, size);
}

void QxPolyObjectView::MydrawRect(CDrawContext* context, const Rect& area) {
    // Nothing is drawn without a count source or with no objects.
    if (!isVisible() || !countSource || count == 0 || !context) return;
    if (destination)
        blitDraw(context, area);
    else
        kitDraw(context, area);
}

void QxPolyObjectView::draw(CDrawContext* context) {
    MydrawRect(context, size);
    setDirty(false);
}

void QxPolyObjectView::drawRect(CDrawContext* context, const Rect& area) {
    MydrawRect(context, area);
    setDirty(false);
}

int QxPolyObjectView::mouseToObjectIndex(const CPoint& where) const {
    if (!countSource || *countSource <= 0) return -1;
    // Uses the smaller of the live count and the saved count; the first object in index order
    // holding the point wins, edges included, with Y from the bottom as when blitting.
    const int n = std::min(truncated(*countSource), count);
    const double vh = size.height();
    for (int k = 0; k < n; ++k) {
        const double X = value(kX, k), Y = value(kY, k), W = value(kW, k), H = value(kH, k);
        const double left = size.left + X, bottom = size.top + (vh - Y);
        if (where.x >= left && where.x <= left + W && where.y >= bottom - H && where.y <= bottom) return k;
    }
    return -1;
}

CMouseEventResult QxPolyObjectView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    const bool inside =
        where.x >= size.left && where.x <= size.right && where.y >= size.top && where.y <= size.bottom;
    if (!inside || !isVisible() || !countSource || !mouseEditing) return kMouseEventNotHandled;
    lastMouse = where;
    const int k = mouseToObjectIndex(where);
    // A press on no object is left unhandled, so selected keeps its earlier value.
    if (k < 0) return kMouseEventNotHandled;
    selected = k;
    // Pressed, right button and index go out with zero deltas, then the listener reads them.
    mouseOut[kPressed] = 1;
    mouseOut[kRightButton] = (buttons & kRightButtonWord) ? 1.0f : 0.0f;
    mouseOut[kSelected] = static_cast<float>(k);
    mouseOut[kDeltaX] = mouseOut[kDeltaY] = 0;
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

CMouseEventResult QxPolyObjectView::onMouseMoved(CPoint& where, const long&, unsigned) {
    // Only with mouseEditing on does a move without a selection go unhandled; otherwise deltas are
    // sent. From (10, 10) to (13, 8) gives +3 and -2.
    if (selected < 0 && mouseEditing) return kMouseEventNotHandled;
    mouseOut[kDeltaX] = static_cast<float>(where.x - lastMouse.x);
    mouseOut[kDeltaY] = static_cast<float>(where.y - lastMouse.y);
    lastMouse = where;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxPolyObjectView::onMouseUp(CPoint&, const long&, unsigned) {
    if (selected < 0 && mouseEditing) return kMouseEventNotHandled;
    selected = -1;
    // Release zeroes every mouseOut slot, and the listener is told.
    std::fill(std::begin(mouseOut), std::end(mouseOut), 0.0f);
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

void QxPolyObjectView::onMouseCancelled(unsigned) {
    // Cancelling deselects without telling the listener, and mouseOut keeps its last values.
    selected = -1;
    setDirty(true);
}
