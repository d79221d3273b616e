/*
 * Keeps the breakpoints of a drawn envelope and applies edits to them. Most edits write positions,
 * values or slopes and then call calcSlope for the segments they touched, or calcinc for all of
 * them, so that each point's c, a and m match its segment again. Grid operations take their step
 * from the owner's beat length × 4 × syncFactor and do nothing while that step is 0. Operations
 * that rewrite the whole envelope set stable to 0 while they run. savetochunk and loadfromchunk
 * share one record layout, and loading checks the whole record before it replaces anything.
 */
#include "QxFlexEnvelope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "QxChunkRead.h"

namespace {

// The value just below 1 that a point equal to its neighbour at 1.0 gets.
const float kJustBelowOne = std::bit_cast<float>(0x3F7FFFEFu);

// Saturating float-to-int32 conversion (truncating), safe for any float.
int32_t toInt32(float value) {
    // NaN fails value == value and maps to 0; values beyond either int32 limit saturate, so 3e9f
    // gives 2147483647 instead of undefined behaviour.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float clamp01(float v) {
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}

} // namespace

QxFlexEnvelope::QxFlexEnvelope(QxSystemInfo& info) : sysInfo(info) {
    for (Point& p : points) p = Point{};
    reset();
}

void QxFlexEnvelope::reset() {
    for (Point& p : points) {
        p.position = 0;
        p.value = 0.5f;
        p.slope = 0.6f;
    }
    pointCount = 4;
    sustainStart = 1;
    sustainEnd = 2;
    stable.store(1);
    const struct {
        int64_t position;
        float value, slope;
    } start[4] = {{0, 0.0f, 0.0f}, {800, 1.0f, 1000.0f}, {1600, 0.8f, 0.9f}, {3000, 0.0f, 10.2f}};
    for (int i = 0; i < 4; ++i) {
        points[i].position = start[i].position;
        points[i].value = start[i].value;
        points[i].slope = start[i].slope;
    }
    calcinc();
}

float QxFlexEnvelope::gridStep() const {
    if (!beatLength) return 0.0f;
    // Example: beat length 500 and syncFactor 1 give a step of 2000. A NaN, infinite or negative
    // product gives 0, which turns the grid off.
    const float g = *beatLength * 4.0f * syncFactor;
    return std::isfinite(g) && g > 0.0f ? g : 0.0f;
}

int64_t QxFlexEnvelope::snapped(long index, int64_t reference) const {
    const float g = gridStep();
    const int64_t previous = points[index - 1].position;
    int64_t result = points[index].position;
    if (g > 0.0f) {
        // k indexes the grid cell holding the point. Example: g = 2000, position 4500 gives lo
        // 4000 and hi 6000. A reference of 4500 gives 4000; a reference of 6500 gives 6000. When
        // the reference is the point's own position, hi is above it, so the point snaps down.
        const float k = std::trunc(static_cast<float>(points[index].position) / g);
        const int32_t lo = toInt32(std::trunc(k * g));
        const int32_t hi = toInt32(std::trunc((k + 1.0f) * g));
        result = hi <= reference ? hi : lo;
    }
    // Clamped to the previous point so that snapping cannot reorder the points.
    return std::max(result, previous);
}

void QxFlexEnvelope::calcSlope(long index) {
    if (index <= 0 || index >= pointCount) return;
    Point& p = points[index];
    const Point& q = points[index - 1];
    // A slope at or just above 1 would make b − 1 zero or tiny in the divisions below. A slope
    // near 0 would make pow return 0, so both are pushed away.
    if (p.slope >= 1.0f && p.slope < 1.00001f) p.slope = 1.00001f;
    if (p.slope < 0.00001f) p.slope = 0.00001f;
    if ((flags & kSyncGrid) && gridStep() > 0.0f) p.position = snapped(index, p.position);
    // A segment that starts and ends at the same value gets a tiny height. A value of exactly 1
    // moves down instead of up so it stays within 0..1.
    if (p.value == q.value) p.value = p.value == 1.0f ? kJustBelowOne : p.value + 0.000001f;

    const float y0 = q.value, y1 = p.value, b = p.slope;
    const float d = y0 - y1;
    const float ad = std::fabs(d);
    const float length = static_cast<float>(p.position - q.position);
    // Both branches give c = y1 + d·b/(b−1) and a = −d/(b−1), so c + a·m^(pos−p0) runs from y0 at
    // the segment start to y1 at its end. Example: 0 → 1 over 800 units with slope 1000 gives c ≈
    // −0.001001, a ≈ 0.001001 and m = 1000^(1/800) ≈ 1.00867.
    if (d >= 0.0f) {
        p.curveOffset = y1 + ad * b / (b - 1.0f);
        p.curveScale = ad / (1.0f - b);
    } else {
        p.curveOffset = y1 - b * ad / (b - 1.0f);
        p.curveScale = ad / (b - 1.0f);
    }
    p.stepFactor = std::pow(b, 1.0f / length);
}

void QxFlexEnvelope::calcinc() {
    for (long i = 1; i < pointCount; ++i) calcSlope(i);
}

void QxFlexEnvelope::setBreakPoint(int index, int position, float value, float slope) {
    if (!inUse(index)) return;
    points[index].position = position;
    points[index].value = value;
    points[index].slope = slope;
    calcSlope(index);
}

long QxFlexEnvelope::getSize() const {
    // The envelope's length is the position of its last point.
    return pointCount > 0 ? static_cast<long>(points[pointCount - 1].position) : 0;
}

float QxFlexEnvelope::getValueByPosition(long position) const {
    for (int i = 0; i < pointCount; ++i) {
        // Finds the first point past the position; the segment ending there holds it. A negative
        // position yields point 0's value.
        if (points[i].position <= position) continue;
        if (i == 0) return points[0].value; // before the first point
        const Point& q = points[i - 1];
        const Point& p = points[i];
        const float t =
            static_cast<float>(position - q.position) / static_cast<float>(p.position - q.position);
        const float b = p.slope;
        // Closed form of the same curve the coefficients describe: t = 0 gives q.value and t = 1
        // gives p.value.
        return p.value + (q.value - p.value) * (b - std::pow(b, t)) / (b - 1.0f);
    }
    return 0.0f;
}

float QxFlexEnvelope::getValueRelativ(int index) const {
    return inUse(index) ? points[index].value : 0.0f;
}

float QxFlexEnvelope::slopeFromRelative(float relative) {
    // Relative 0.25 gives 0.5^12 ≈ 0.000244, relative 0.5 gives 1 (straight), and relative 0.75
    // gives t ≈ 0.5 and a slope of 4. Values near 1 give very large slopes.
    if (relative < 0.5f) {
        const float twice = 2.0f * relative;
        return static_cast<float>(std::pow(static_cast<double>(twice), 12.0));
    }
    const auto t =
        static_cast<float>(static_cast<double>(relative) * -1.999999999999999 + 1.9999999999999996);
    return 1.0f / (t * t);
}

float QxFlexEnvelope::relativeFromSlope(float slope) {
    // Inverse of slopeFromRelative: a slope of 4 gives 1 − 0.5/2 = 0.75, and a slope of 1/4096
    // gives 0.25.
    if (slope < 1.0f) return std::pow(slope, 0.083333336f) * 0.5f;
    return static_cast<float>(1.0 - 0.5000000000000003 * std::sqrt(1.0 / static_cast<double>(slope)));
}

float QxFlexEnvelope::getSlopeRelativ(long index) const {
    return inUse(index) ? relativeFromSlope(points[index].slope) : 0.0f;
}

int QxFlexEnvelope::hitBP(long from, long to, float value) const {
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < pointCount; ++i) {
        // Only points strictly between from and to count, so a caller passes from = −1 to include
        // point 0 at position 0.
        if (points[i].position <= from || points[i].position >= to) continue;
        const float distance = std::fabs(points[i].value - value);
        if (best < 0 || distance <= bestDistance) { // the later point wins a tie
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int QxFlexEnvelope::hitSlope(long from, long to) const {
    if (pointCount < 2) return -1;
    for (int i = 1; i < pointCount; ++i) {
        // The midpoint of segment i is its slope handle. The first midpoint inside [from, to]
        // wins, and the answer is the index of the point that ends that segment.
        const int64_t middle = points[i - 1].position + (points[i].position - points[i - 1].position) / 2;
        if (middle >= from && middle <= to) return i;
    }
    return -1;
}

float QxFlexEnvelope::checkposition(int index, float x) const {
    const float g = gridStep();
    if (!inUse(index) || g <= 0.0f) return 0.0f;
    // Example: g = 2000 and the point at 4000. A drag to 5100 answers +2000, a drag to 2900
    // answers −2000, and anything between 3000 and 5000 answers 0.
    const double half = static_cast<double>(g) * 0.5;
    const double position = static_cast<double>(points[index].position);
    if (static_cast<double>(x) > position + half) return g;
    if (static_cast<double>(x) < position - half) return -g;
    return 0.0f;
}

void QxFlexEnvelope::setValueRelativ(long index, float value) {
    if (!inUse(index)) return;
    // The last point's value is forced to its pinned level, whatever the caller passed.
    if (index == pointCount - 1) value = (flags & kHalfEnd) ? 0.5f : 0.0f;
    points[index].value = value;
    calcSlope(index);
    // The value also starts the next segment, whose coefficients would otherwise go stale.
    calcSlope(index + 1);
}

void QxFlexEnvelope::setSlopeRelativ(long index, float relative) {
    if (!inUse(index)) return;
    points[index].slope = slopeFromRelative(relative);
    calcSlope(index);
}

void QxFlexEnvelope::setPosition(long index, long position) {
    if (index <= 0 || index >= pointCount) return;
    const int64_t previous = points[index - 1].position;
    if (flags & kSlideFix) {
        // Slide-fix moves this point and every later point by the same delta, keeping their
        // spacing. It refuses any move that would not stay more than one unit after the previous
        // point.
        if (!(position > previous + 1)) return;
        const int64_t delta = position - points[index].position;
        for (long i = index; i < pointCount; ++i) points[i].position += delta;
        calcinc();
        return;
    }
    const bool last = index == pointCount - 1;
    // Without slide-fix the point moves only if it stays more than one unit from both neighbours;
    // otherwise the old position is kept. calcSlope(index + 1) returns at once for the last point.
    if (position > previous + 1 && (last || position < points[index + 1].position - 1))
        points[index].position = position;
    calcSlope(index);
    calcSlope(index + 1);
}

void QxFlexEnvelope::quantizeposition(int index, long reference) {
    if (index <= 0 || index >= pointCount || gridStep() <= 0.0f) return;
    // Unlike calcSlope's own snapping, the caller's reference lets the point snap up to the next
    // grid line.
    points[index].position = snapped(index, reference);
    calcSlope(index);
    calcSlope(index + 1);
}

void QxFlexEnvelope::quantize() {
    if (pointCount < 2 || gridStep() <= 0.0f) return;
    for (long i = 1; i < pointCount; ++i) points[i].position = snapped(i, points[i].position);
    calcinc();
}

void QxFlexEnvelope::insertpoint(long position, float value) {
    if (pointCount >= kMaxPoints) return;
    const float g = gridStep();
    if ((flags & kSyncGrid) && g > 0.0f)
        position = toInt32(std::trunc(std::trunc(static_cast<float>(position) / g) * g));
    int j = -1;
    for (int i = 0; i + 1 < pointCount; ++i) {
        // The position must lie strictly inside a segment. On an existing point, before 0 or past
        // the last point, nothing is inserted.
        if (points[i].position < position && position < points[i + 1].position) {
            j = i;
            break;
        }
    }
    if (j < 0) return;
    // Example: points at 0, 800, 1600, 3000 and an insert at 1200 give j = 1. Points 2 and 3 move
    // to 3 and 4, sustainEnd 2 becomes 3, and sustainStart 1 stays.
    for (int i = pointCount - 1; i > j; --i) points[i + 1] = points[i];
    ++pointCount;
    if (sustainStart > j) ++sustainStart;
    if (sustainEnd > j) ++sustainEnd;
    // The new point is copied from point j, so it takes j's slope before its own position and
    // value are written.
    points[j + 1] = points[j];
    points[j + 1].position = position;
    points[j + 1].value = value;
    calcinc();
}

void QxFlexEnvelope::removepoint(long index) {
    // The first point anchors the time axis and is kept.
    if (pointCount <= kMinPoints || index <= 0 || index >= pointCount) return;
    // A sustain start at point 1 cannot be removed; a later one moves back one point with the
    // removal.
    if (index == sustainStart) {
        if (sustainStart < 2) return;
        --sustainStart;
    }
    if (index == sustainEnd) {
        if (sustainEnd < pointCount - 2) ++sustainEnd;
        return;
    }
    // When the last point goes, the point before it becomes the last and its value is set to 0.
    if (index == pointCount - 1) {
        if (index - 1 == sustainEnd) return;
        points[index - 1].value = 0.0f;
    }
    --pointCount;
    // Later points shift down one slot, and sustain indices above the removed one follow them.
    for (long i = index; i < pointCount; ++i) points[i] = points[i + 1];
    if (sustainEnd > index) --sustainEnd;
    if (sustainStart > index) --sustainStart;
    calcinc();
}

void QxFlexEnvelope::scalePositions(float ratio) {
    // Point 0 stays at position 0; later positions are scaled and truncated.
    for (int i = 1; i < pointCount; ++i)
        points[i].position = toInt32(static_cast<float>(points[i].position) * ratio);
}

void QxFlexEnvelope::resyncTo(float factor) {
    if (!(factor > 0.0f) || !std::isfinite(factor)) return;
    stable.store(0);
    const float old = syncFactor;
    syncFactor = factor;
    // Positions are scaled by new/old, so they keep their place against the grid. Example: going
    // from 1 to 0.5 halves every position. No scaling happens when there was no valid old factor.
    if (old > 0.0f && std::isfinite(old)) scalePositions(factor / old);
    calcinc();
    stable.store(1);
}

void QxFlexEnvelope::scaleposition(float factor) {
    if (!std::isfinite(factor)) return;
    stable.store(0);
    scalePositions(factor);
    calcinc();
    stable.store(1);
}

void QxFlexEnvelope::scalevalue(float factor) {
    // Only the factors 2 and 0.5 nudge values, by +0.01 or −0.01. Every factor then clamps all
    // stored slots to 0..1.
    const float step = factor == 2.0f ? 0.01f : (factor == 0.5f ? -0.01f : 0.0f);
    if (step != 0.0f)
        for (int i = 0; i < pointCount; ++i) points[i].value += step;
    for (Point& p : points) p.value = clamp01(p.value);
    calcinc();
}

void QxFlexEnvelope::normalize() {
    for (Point& p : points) p.value = clamp01(p.value);
}

void QxFlexEnvelope::randomize() {
    if (pointCount < 2) return;
    // Every point but the pinned last one gets a value of rand() × 2^−31.
    for (int i = 0; i < pointCount - 1; ++i) points[i].value = static_cast<float>(std::rand()) * 0x1p-31f;
}

void QxFlexEnvelope::randomizeSlope() {
    if (pointCount < 3) return;
    for (int i = 1; i < pointCount - 1; ++i) {
        const int drawn = std::rand();
        const float relative = static_cast<float>(drawn) * 0x1p-31f;
        if (relative < 0.5f) {
            // drawn × 2^−30 is exactly twice relative, so both branches give
            // slopeFromRelative(relative). Only the interior points get new slopes.
            const float twice = static_cast<float>(drawn) * 0x1p-30f;
            points[i].slope = static_cast<float>(std::pow(static_cast<double>(twice), 12.0));
        } else {
            points[i].slope = slopeFromRelative(relative);
        }
        calcSlope(i);
    }
}

void QxFlexEnvelope::mirror() {
    stable.store(0);
    // Values flip around 0.5 except the pinned last one.
    for (int i = 0; i < pointCount - 1; ++i) points[i].value = 1.0f - points[i].value;
    calcinc();
    stable.store(1);
}

void QxFlexEnvelope::backward() {
    stable.store(0);
    // The values of the points between the first and the pinned last point swap ends.
    for (int i = 1, j = pointCount - 2; i < j; ++i, --j) std::swap(points[i].value, points[j].value);
    calcinc();
    stable.store(1);
}

void QxFlexEnvelope::savetochunk(QxChunk& chunk) {
    chunk.addInt(static_cast<int>(flags));
    chunk.addFloat(beatLength ? *beatLength : 0.0f);
    chunk.addFloat(syncFactor);
    chunk.addInt(sustainStart);
    chunk.addInt(sustainEnd);
    chunk.addInt(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        chunk.addFloat(points[i].value);
        chunk.addFloat(points[i].slope);
        // Positions are stored as 32-bit ints. A record is 6 words plus 3 per point, so the
        // default 4 points take 18 words.
        chunk.addInt(static_cast<int>(static_cast<int32_t>(points[i].position)));
    }
}

int QxFlexEnvelope::loadfromchunk(QxChunk& chunk) {
    // All six fixed words must be present before any of them is read.
    if (!qxWordsAvailable(chunk, 6)) return kQxReadMissing;
    const auto storedFlags = static_cast<uint32_t>(chunk.getInt());
    // The stored beat length is read only to move past it.
    chunk.getFloat(); // the beat length is the owner's
    const float storedSync = chunk.getFloat();
    const int storedStart = chunk.getInt();
    const int storedEnd = chunk.getInt();
    const int count = chunk.getInt();
    if (count < kMinPoints || count > kMaxPoints) return kQxReadForeign;
    if (!qxWordsAvailable(chunk, static_cast<uint64_t>(count), 3)) return kQxReadMissing;
    if (!(storedSync > 0.0f) || !std::isfinite(storedSync)) return kQxReadForeign;
    // −1 is accepted for both sustain indices, the value used when sustain mode is off.
    if (storedStart < -1 || storedStart >= count || storedEnd < -1 || storedEnd >= count)
        return kQxReadForeign;
    Point stored[kMaxPoints];
    for (int i = 0; i < count; ++i) {
        stored[i].value = chunk.getFloat();
        stored[i].slope = chunk.getFloat();
        stored[i].position = chunk.getInt();
    }
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(stored[i].value) || !std::isfinite(stored[i].slope)) return kQxReadForeign;
        // Point 0 must sit at position 0 and later positions must not decrease. Otherwise the
        // record is refused before any member changes.
        if (i == 0 ? stored[0].position != 0 : stored[i].position < stored[i - 1].position)
            return kQxReadForeign;
    }
    flags = storedFlags;
    syncFactor = storedSync;
    sustainStart = storedStart;
    sustainEnd = storedEnd;
    pointCount = count;
    for (int i = 0; i < count; ++i) {
        points[i].value = stored[i].value;
        points[i].slope = stored[i].slope;
        points[i].position = stored[i].position;
    }
    // A play position outside the new length restarts at 0.
    if (playPosition < 0 || playPosition > getSize()) playPosition = 0;
    calcinc();
    return kQxReadOk;
}
