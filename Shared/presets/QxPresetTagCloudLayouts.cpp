// The placements of the tag cloud: the ring layout (the largest tag in the middle, rows of smaller
// tags above and below), the spreading of the placed tags toward the edges, and the row filler.
#include "QxFrame.h"
#include "QxPictureFont.h"
#include "QxPresetBrowserView.h"
#include "QxPresetStorage.h"
#include "QxPresetTagCloud.h"

#include <algorithm>

using namespace VSTGUI;

// Lays out the tag cloud's entries in two ways and adjusts the result. Both layouts first order
// drawList by count, with selected tags first, then write each tag's rect in tagInfos and keep the
// old one in previousRect. setupListView puts the first tag in the middle at class 4 and two tags
// beside it. It then fills rows from kRows above and below, largest class first, and tryToExpand
// afterwards pushes the placed visible tags outward into free space. setupTextSpiral instead winds
// the tags in laps around the first one. spThis is set by setupListView so that MyDataSortalpha, a
// free function, can look up names.
QxPresetTagCloud* spThis = nullptr;

namespace {

// Widths of texts measured without a font.
constexpr long kWidthPerCharacter = 15;

// One size class's rows. Ring r has its top at half the view height plus tops[r], and its height
// comes from heightClass. Only the first `rings` entries of tops are read.
struct RowSpec {
    int rings;
    long tops[8]; // relative to half the view height, one per ring
    int heightClass;
    long widthCut; // the available width is the view's width minus this
};

// Classes 0 to 3; class 4 is the single centre tag.
const RowSpec kRows[4] = {
    {8, {-28, 16, -102, 90, -114, 102, -126, 114}, 2, 80},
    {2, {-70, 56}, 2, 80},
    {2, {-90, 70}, 2, 130},
    {2, {-56, 28}, 3, 130},
};

} // namespace

// Orders by count, largest first. It is used with stable_sort, so equal counts keep their earlier
// order.
bool MyDataSortPredicate(const QxPresetTagCloud::QxTagInfoToDraw& a,
                         const QxPresetTagCloud::QxTagInfoToDraw& b) {
    return a.count > b.count;
}

// Orders by tag name through spThis->tagInfos. With spThis unset or an index outside tagInfos it
// answers "not less", so such entries compare equal to everything.
bool MyDataSortalpha(const QxPresetTagCloud::QxTagInfoToDraw& a, const QxPresetTagCloud::QxTagInfoToDraw& b) {
    if (!spThis) return false;
    const auto& infos = spThis->tagInfos;
    if (a.index < 0 || b.index < 0 || a.index >= static_cast<int>(infos.size()) ||
        b.index >= static_cast<int>(infos.size()))
        return false;
    return qxPresetTextLess(infos[a.index].name, infos[b.index].name);
}

// Without picture fonts the height comes from classSizes; with them it is the class font's cell
// height, or 0 when that font is missing. Out-of-range classes are clamped, so class 7 reads class
// kClasses - 1.
long QxPresetTagCloud::classHeight(int sizeClass) const {
    sizeClass = std::clamp(sizeClass, 0, kClasses - 1);
    if (!usePictureFonts) return classSizes[sizeClass];
    return cloudFonts[sizeClass] ? cloudFonts[sizeClass]->cellHeight : 0;
}

// Example: with no font, "bass" measures 4 × 15 = 60.
long QxPresetTagCloud::textWidth(const std::string& text, QxPictureFont* measuringFont) const {
    if (measuringFont) return measuringFont->getStringWidth(text.c_str());
    return static_cast<long>(text.size()) * kWidthPerCharacter;
}

// Sorts by count descending, then, if any tag is selected, moves the selected tags to the front.
// Both steps are stable, so selected tags stay in count order among themselves and so do the rest.
void QxPresetTagCloud::orderDrawList() {
    std::stable_sort(drawList.begin(), drawList.end(), MyDataSortPredicate);
    if (selectedCount != 0)
        std::stable_partition(drawList.begin(), drawList.end(),
                              [this](const QxTagInfoToDraw& e) { return isSelectedTag(e.index); });
}

// Takes tags from drawList[it] onward while each still leaves more than zero width, stores the
// measured width in the drawList entry and a copy in row, and moves it past them. It stops at the
// first tag that does not fit and leaves it for the next row; if even the first does not fit, row
// is empty and it is unchanged. Example: 400 available, widths 120, 150, 140: 280, then 130, then
// 130 − 140 ≤ 0 stops, returning 130.
int QxPresetTagCloud::collectTags(std::vector<QxTagInfoToDraw>& row, size_t& it, size_t end, int available,
                                  QxPictureFont* measuringFont) {
    row.clear();
    while (it != end) {
        QxTagInfoToDraw& entry = drawList[it];
        const long w = textWidth(tagInfos[entry.index].name, measuringFont);
        if (available - w <= 0) return available;
        available -= static_cast<int>(w);
        entry.width = w;
        row.push_back(entry);
        ++it;
    }
    return available;
}

void QxPresetTagCloud::setupListView() {
    orderDrawList();
    spThis = this;
    if (drawList.empty()) return;
    // Every tag's previousRect takes its rect from before this layout, before any placement
    // overwrites it.
    for (QxTagInfoToDraw& entry : drawList) {
        QxTagInfo& info = tagInfos[entry.index];
        info.previousRect = info.rect;
    }
    // L and T are the view's origin, W is its width and hh is half its height; place takes offsets
    // from the origin.
    const long L = size.left, T = size.top, W = size.width(), hh = size.height() / 2;
    // A zero-size rect at the view centre, given to tags that get no place.
    const CRect centre(L + W / 2, T + hh, L + W / 2, T + hh);
    auto place = [&](QxTagInfoToDraw& entry, int sizeClass, long left, long top, long width, long height) {
        entry.sizeClass = sizeClass;
        tagInfos[entry.index].rect = CRect(L + left, T + top, L + left + width, T + top + height);
    };

    size_t it = 0;
    const size_t end = drawList.size();
    // the centre tag
    QxTagInfoToDraw& first = drawList[it++];
    // The centre tag is the first in order: a selected tag, or else the one with the highest
    // count. It is measured with the large highlight font only when picture fonts are used.
    const long w4 = textWidth(tagInfos[first.index].name, usePictureFonts ? highlightFontLarge : nullptr);
    place(first, 4, W / 2 - w4 / 2, hh - 16, w4, classHeight(4));
    const CRect centreTag = tagInfos[first.index].rect;

    std::vector<QxTagInfoToDraw> row;
    // Classes run from 3 down to 0, so larger classes take their rings first. done is set as soon
    // as drawList is used up.
    bool done = it == end;
    for (int sizeClass = 3; sizeClass >= 0 && !done; --sizeClass) {
        const RowSpec& spec = kRows[sizeClass];
        const long height = classHeight(spec.heightClass);
        for (int ring = 0; ring < spec.rings && !done; ++ring) {
            // Before class 2's first row, the next two tags go directly left and right of the
            // centre tag, touching its edges.
            if (sizeClass == 2 && ring == 0) {
                // the two side tags beside the centre tag
                QxPictureFont* sideFont = usePictureFonts ? cloudFonts[2] : nullptr;
                for (int side = 0; side < 2 && it != end; ++side) {
                    QxTagInfoToDraw& entry = drawList[it++];
                    const long w = textWidth(tagInfos[entry.index].name, sideFont);
                    const long left = side == 0 ? centreTag.left - L - w : centreTag.right - L;
                    place(entry, 2, left, hh - 10, w, height);
                }
                if (it == end) {
                    done = true;
                    break;
                }
            }
            QxPictureFont* rowFont = cloudFonts[sizeClass];
            // A selected tag at the head of a class-3 row makes the whole row be measured with
            // highlightFont.
            if (sizeClass == 3 && isSelectedTag(drawList[it].index)) rowFont = highlightFont;
            const int available = static_cast<int>(W - spec.widthCut);
            const size_t rowStart = it;
            const int remaining = collectTags(row, it, end, available, rowFont);
            // Centres the row: it uses available − remaining, so its left margin is (W − used) /
            // 2. Example: W 600, widthCut 130, available 470, used 330: remaining 140, x = (140 +
            // 130) / 2 = 135, and the row spans 135 to 465.
            long x = (remaining + (W - available)) / 2;
            const long top = hh + spec.tops[ring];
            for (size_t k = rowStart; k < it; ++k) {
                place(drawList[k], sizeClass, x, top, drawList[k].width, height);
                x += drawList[k].width;
            }
            // A row that took nothing still uses up its ring; the next ring or class retries the
            // same tag with its own width.
            done = it == end;
        }
    }
    // Tags beyond the last ring collapse to the centre and are neither drawn nor hit.
    for (; it < end; ++it) {
        drawList[it].sizeClass = 0;
        tagInfos[drawList[it].index].rect = centre;
        tagInfos[drawList[it].index].previousRect = centre;
    }
    // previousRect is grown to at least the new rect's width and height, keeping its top-left
    // corner. Invisible tags still used width in their row but end as the zero-size centre rect.
    for (QxTagInfoToDraw& entry : drawList) {
        QxTagInfo& info = tagInfos[entry.index];
        if (info.previousRect.height() < info.rect.height())
            info.previousRect.bottom = info.previousRect.top + info.rect.height();
        if (info.previousRect.width() < info.rect.width())
            info.previousRect.right = info.previousRect.left + info.rect.width();
        if (!info.visible) info.rect = centre;
    }
}

// Only visible tags move, through pointers into tagInfos, so tagInfos must not be resized while
// rects is in use. u is the bounding box of those tags and the view centre, fixed before any side
// is moved.
void QxPresetTagCloud::tryToExpand() {
    std::vector<CRect*> rects;
    for (QxTagInfoToDraw& entry : drawList)
        if (tagInfos[entry.index].visible) rects.push_back(&tagInfos[entry.index].rect);
    const long L = size.left, T = size.top, R = size.right, B = size.bottom;
    const long cx = L + size.width() / 2, cy = T + size.height() / 2;
    CRect u(cx, cy, cx, cy);
    for (const CRect* r : rects) {
        u.left = std::min(u.left, r->left);
        u.top = std::min(u.top, r->top);
        u.right = std::max(u.right, r->right);
        u.bottom = std::max(u.bottom, r->bottom);
    }
    // m bands of width d from the centre outward; each band moves every tag beyond it by s.
    auto bands = [](long margin, long span, long& step, long& width) {
        if (margin <= 5) return false;
        step = 1;
        if (margin > 20) do {
                step *= 2;
                margin /= 2;
            } while (margin > 20);
        width = std::max<long>(1, span / margin);
        return true;
    };
    long s = 0, d = 0;
    // Each band boundary from the centre outward shifts every tag lying beyond it by s more, so
    // the outermost tags move furthest. On the left and right a tag is skipped when the shift
    // would reach the view edge.
    if (bands(u.left - L, cx - L, s, d))
        for (long x = cx - d; x > L; x -= d)
            for (CRect* r : rects)
                if (r->left < x && r->left - s > L) r->offset(-s, 0);
    if (bands(u.top - T, cy - T, s, d))
        for (long y = cy - d; y > T; y -= d)
            for (CRect* r : rects)
                if (r->top < y) r->offset(0, -s);
    if (bands(R - u.right, R - cx, s, d))
        for (long x = cx + d; x < R; x += d)
            for (CRect* r : rects)
                if (r->right > x && r->right + s < R) r->offset(s, 0);
    if (bands(B - u.bottom, B - cy, s, d))
        for (long y = cy + d; y < B; y += d)
            for (CRect* r : rects)
                if (r->bottom > y) r->offset(0, s);
}

// With picture fonts the class font measures the text (0 when the font is missing). Otherwise a
// temporary draw context from frame measures it with font or kNormalFont at the row height and is
// released with forget. Both paths add 5 px, so without a frame the width is 5.
long QxPresetTagCloud::spiralWidth(const std::string& text, int sizeClass, long height) {
    constexpr long kSpiralPadding = 5;
    if (usePictureFonts)
        return (cloudFonts[sizeClass] ? cloudFonts[sizeClass]->getStringWidth(text.c_str()) : 0) +
               kSpiralPadding;
    long width = 0;
    if (frame) {
        CDrawContext* context = frame->createDrawContext();
        context->setFont(font ? font : kNormalFont, height);
        width = context->getStringWidth(text.c_str());
        context->forget();
    }
    return width + kSpiralPadding;
}

// Each pass of the outer loop is one lap: a zigzag row above box, a column to its right, a zigzag
// row below it and a column to its left. box then grows to enclose the lap. All positions are
// relative to the view origin.
void QxPresetTagCloud::setupTextSpiral() {
    orderDrawList();
    if (drawList.empty()) return;
    const long L = size.left, T = size.top, W = size.width(), H = size.height();
    // q counts all tags, or, when any tag is selected, only those with a nonzero count. It decides
    // whether heights shrink by 1 each lap.
    size_t q = drawList.size();
    if (selectedCount != 0)
        q = static_cast<size_t>(
            std::count_if(drawList.begin(), drawList.end(), [](auto& e) { return e.count > 0; }));

    int sizeClass = 4;
    long height = classHeight(4);
    const size_t n = drawList.size();
    // Smaller classes follow after every fifth of the tags; long lists stay in the largest one.
    const size_t run = tagInfos.size() < 51 ? std::max<size_t>(1, n / 5) : 0;
    size_t inRun = 0;
    size_t next = 0;
    auto place = [&](size_t k, long left, long top, long width) {
        QxTagInfoToDraw& entry = drawList[k];
        QxTagInfo& info = tagInfos[entry.index];
        info.previousRect = info.rect;
        info.rect = CRect(L + left, T + top, L + left + width, T + top + height);
        entry.sizeClass = sizeClass;
    };
    // Counts a placed tag. After each run of placements the class drops by one, never below 0, and
    // height is reset to that class's height, which drops any per-lap shrink. Example: 23 tags and
    // under 51 in tagInfos give run 4: tags 0 to 4 are class 4, tags 5 to 8 are class 3, and so
    // on.
    auto advance = [&] {
        ++next;
        if (run != 0 && ++inRun >= run) {
            inRun = 0;
            sizeClass = std::max(0, sizeClass - 1);
            height = classHeight(sizeClass);
        }
    };
    auto widthOf = [&](size_t k) { return spiralWidth(tagInfos[drawList[k].index].name, sizeClass, height); };

    // The first tag is centred, and box starts as its rect.
    const long w0 = widthOf(0);
    place(0, W / 2 - w0 / 2, H / 2 - height / 2, w0);
    CRect box(W / 2 - w0 / 2, H / 2 - height / 2, W / 2 - w0 / 2 + w0, H / 2 - height / 2 + height);
    next = 1;

    while (next < n) {
        const size_t placedBefore = next;
        // top edge, left to right
        long rightLimit = box.right;
        long leftLimit = box.left;
        long firstTop = box.top;
        long pendingBottom = box.top;
        if (next < n) {
            long w = widthOf(next);
            long left = box.left + 8;
            // The lap's first tag sits above box, 18 px clear and indented 8. If it would pass the
            // right edge it starts 16 left of box instead, and the left column later uses that as
            // its limit.
            long top = box.top - (height + 18);
            if (left + w > W) {
                left = box.left - 16;
                leftLimit = box.left - 16;
            }
            firstTop = top;
            place(next, left, top, w);
            rightLimit = std::max(rightLimit, left + w);
            long previousRight = left + w;
            bool up = true;
            advance();
            pendingBottom = top + height;
            while (next < n) {
                w = widthOf(next);
                const long l = previousRight + 8;
                // Following tags alternate 8 up and 7 down from the one before, so the row drifts
                // up 1 px per pair. The row ends once a tag would start at or past box.right or
                // reach W.
                const long t = up ? top - 8 : top + 7;
                // pendingBottom is set before the fit test, so after a break it is the bottom the
                // rejected tag would have had. The right column starts 15 below it.
                pendingBottom = t + height;
                if (l >= box.right || l + w >= W) break;
                place(next, l, t, w);
                rightLimit = std::max(rightLimit, l + w);
                previousRight = l + w;
                top = t;
                up = !up;
                advance();
            }
        }
        // right edge, downward
        long lowest = box.bottom;
        for (long top = pendingBottom + 15, k = 0; next < n; ++k) {
            const long w = widthOf(next);
            // Right column: tags stack downward beside box, 15 px apart, while their top stays
            // above box.bottom and they stay inside W.
            const long left = k == 0 ? box.right + 8 : box.right + 7;
            if (top >= box.bottom || left + w >= W) break;
            place(next, left, top, w);
            lowest = std::max(lowest, top + height);
            top += height + 15;
            advance();
        }
        // bottom edge, right to left
        {
            long top = box.bottom + 15;
            long right = box.right;
            bool higher = true;
            for (bool first = true; next < n; first = false) {
                const long w = widthOf(next);
                // Bottom row: tags go right to left from box.right, zigzagging 8 up and 8 down,
                // and stop at leftLimit or the view's left edge. A start beyond W is pulled back
                // to W − 8.
                if (first && right > W) right = W - 8;
                const long left = right - w;
                if (right <= leftLimit || left <= 0) break;
                place(next, left, top, w);
                lowest = std::max(lowest, top + height);
                right = left - 8;
                top = higher ? top - 8 : top + 8;
                higher = !higher;
                advance();
            }
        }
        // With 11 or more counted tags, each lap from here on is 1 px lower, never below 1, until
        // the class next changes.
        if (q >= 11) height = std::max<long>(1, height - 1);
        // left edge, upward
        long smallestLeft = box.left;
        long lastTop = firstTop;
        {
            long top = box.bottom - (height + 15);
            long right = leftLimit - 8;
            for (int k = 0; next < n; ++k) {
                const long w = widthOf(next);
                // The left column climbs from just above box.bottom, and from the third tag on
                // each tag sits 1 more px to the left.
                if (k >= 2) right -= 1;
                const long left = right - w;
                if (top + height <= box.top || left <= 0) break;
                place(next, left, top, w);
                smallestLeft = std::min(smallestLeft, left);
                lastTop = top;
                top -= height + 15;
                advance();
            }
        }
        // box grows to the lap's extent; firstTop stays box.top when the top row placed nothing.
        box = CRect(smallestLeft, std::min(firstTop, lastTop), rightLimit, lowest);
        if (next == placedBefore) break; // nothing fits any more
    }
    // tags that found no place keep an empty rectangle
    for (size_t k = next; k < n; ++k) {
        QxTagInfo& info = tagInfos[drawList[k].index];
        info.previousRect = info.rect;
        info.rect = CRect();
    }
}
