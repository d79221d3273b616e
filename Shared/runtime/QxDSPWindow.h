#pragma once
#include <cstdint>

// Eight shared window shapes of 256 points plus a guard point (index 256), so that an
// interpolating reader may touch the point after the last one. Built once, by the first
// QxDSPWindow constructed; they live for the whole process.
constexpr int kQxWindowPoints = 256;

enum QxWindowType : int32_t {
    kQxTriangleWindow = 0,
    kQxHannWindow,
    kQxSineWindow,
    kQxTri5PercentWindow,
    kQxTukeyWindow,
    kQxBlackmanHarrisWindow,
    kQxKaiserWindow,
    kQxConst1Window,
    kQxNumWindowTypes
};

// Selects one of the shared tables and holds the span an owner maps onto its 256 points.
// The owner reads `table` itself, mapping its position from start to end onto points 0..256.
class QxDSPWindow {
public:
    explicit QxDSPWindow(int32_t size);

    // size >= 0 spans 0..size, size < 0 spans size..0; a zero span gets a reciprocal of 0.
    void setSize(int32_t size);
    // 0..7 select a table; other values keep the current one.
    void setWindowType(int32_t type);

    // Builds the shared tables unless already built; safe to call from several threads.
    static void initTables();

    const float* table;
    int32_t start;
    int32_t end;
    double invSpan; // 1 / (end - start), computed in single precision

    static float triwindow[kQxWindowPoints + 1];
    static float hannwindow[kQxWindowPoints + 1];
    static float sinewindow[kQxWindowPoints + 1];
    static float tri5percent[kQxWindowPoints + 1];
    static float tukeywindow[kQxWindowPoints + 1];
    static float blackmanharriswindow[kQxWindowPoints + 1];
    static float kaiserwindow[kQxWindowPoints + 1];
    static float const1window[kQxWindowPoints + 1];

    // The table of a window type, or null for a type outside 0..7.
    static const float* getTable(int32_t type);
};

// Zero-order modified Bessel function of the first kind, by its power series; terms are added
// while the last one exceeds 1e-6.
float I0(float x);
