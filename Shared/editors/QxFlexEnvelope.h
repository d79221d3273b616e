#pragma once
// A freely drawn breakpoint envelope: up to 63 points, each with a position on a time axis, a
// value 0..1 and a curvature ("slope") for the segment that ends at it. Within the segment from
// point i-1 (position p0) to point i the value is c + a * m^(pos - p0), with the coefficients kept
// per point so that a player can advance the curve by one multiplication per position unit.
// Point 0 stays at position 0; the last point's value is pinned (0, or 0.5 with kHalfEnd).
//
// The envelope reads the length of a beat through beatLength, which its owner sets and keeps
// alive; grid operations do nothing (and insertions do not snap) while it is null.
#include <atomic>
#include <cstdint>

#include "QxChunk.h"
#include "QxSystemInfo.h"

class QxFlexEnvelope {
public:
    static constexpr int kMaxPoints = 63;
    static constexpr int kStore = 64;
    static constexpr int kMinPoints = 3;

    // Option bits of flags; the view reads and toggles them.
    static constexpr uint32_t kZoomBar = 0x001;
    static constexpr uint32_t kValueDisplays = 0x002;
    static constexpr uint32_t kGridLines = 0x004;
    static constexpr uint32_t kFilledCurve = 0x008;
    static constexpr uint32_t kSlideFix = 0x010;
    static constexpr uint32_t kSyncGrid = 0x020;
    static constexpr uint32_t kSustainMode = 0x040;
    static constexpr uint32_t kReleaseMode = 0x080;
    static constexpr uint32_t kSidePanel = 0x100;
    static constexpr uint32_t kHalfEnd = 0x400;
    static constexpr uint32_t kNoDoubleClickEdit = 0x800;
    static constexpr uint32_t kDefaultFlags = 0x1C4;

    struct Point {
        float curveOffset = 0.0f; // c
        float stepFactor = 0.0f;  // m = slope^(1 / segment length)
        float curveScale = 0.0f;  // a
        float value = 0.0f;
        float slope = 0.0f; // 1 straight; above 1 turns late; below 1 turns early
        int64_t position = 0;
    };

    // In the reset state at once.
    explicit QxFlexEnvelope(QxSystemInfo& info);
    virtual ~QxFlexEnvelope() = default;

    void reset();
    // Stores the three values of a point in use unchanged and recomputes its segment.
    void setBreakPoint(int index, int position, float value, float slope);
    void calcinc();
    // The segment coefficients of point i (0 < i < pointCount), after the slope, grid and
    // equal-value guards.
    void calcSlope(long index);

    long getSize() const;
    // 0.0 at and after the last point.
    float getValueByPosition(long position) const;
    float getValueRelativ(int index) const;
    float getSlopeRelativ(long index) const;
    int hitBP(long from, long to, float value) const;
    int hitSlope(long from, long to) const;
    // +grid step, -grid step or 0 for a point dragged beyond half a step.
    float checkposition(int index, float x) const;

    void setValueRelativ(long index, float value);
    void setSlopeRelativ(long index, float relative);
    void setPosition(long index, long position);
    void quantizeposition(int index, long reference);
    void insertpoint(long position, float value);
    void removepoint(long index);
    void quantize();
    void resyncTo(float factor);
    void scaleposition(float factor);
    void scalevalue(float factor);
    void normalize();
    void randomize();
    void randomizeSlope();
    void mirror();
    void backward();

    // Record: flags, beat length, sync factor, sustain start and end, n, then value, slope and
    // position per point.
    void savetochunk(QxChunk& chunk);
    // Answers kQxReadOk, or kQxReadMissing / kQxReadForeign (a count outside 3..63, sustain
    // indices outside the points, positions out of order, values that are not numbers) with
    // nothing changed.
    int loadfromchunk(QxChunk& chunk);

    void recreset() {}
    void recinsertpoint(float, float) {}
    void debugpoints() {}
    int checkandrepair() { return 0; }

    // The slope of a relative value 0..1 (0.5 is a straight line) and back.
    static float slopeFromRelative(float relative);
    static float relativeFromSlope(float slope);
    // Grid step in position units; 0 while there is no beat length.
    float gridStep() const;

    QxSystemInfo& sysInfo; // kept, not used
    Point points[kStore];
    uint32_t flags = kDefaultFlags;
    float* beatLength = nullptr;
    float syncFactor = 1.0f;
    int32_t sustainStart = 1;
    int32_t sustainEnd = 2;
    int32_t pointCount = 0;
    int32_t playPosition = 0;
    // 0 while an operation rewrites all positions or values.
    std::atomic<int32_t> stable{1};

private:
    bool inUse(long index) const { return index >= 0 && index < pointCount; }
    // The grid line for a point at position p with reference x, never below the previous point.
    int64_t snapped(long index, int64_t reference) const;
    void scalePositions(float ratio);
};
