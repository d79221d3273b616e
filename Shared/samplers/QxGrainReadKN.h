#pragma once
// One grain: a windowed stretch of a stereo sample read at a fractional speed with linear
// interpolation. The sampler-plus data owns 16 per voice and binds them to its sample; the voice
// starts grains on idle readers. Audio thread; the loader changes the fields only while the data's
// handshake keeps the audio side out.
#include "QxDSPWindow.h"

#include <cstdint>

struct QxGrainReadKN {
    QxGrainReadKN() : window(32) {}

    // Writes (not adds) n samples of the grain and advances it. A sample is heard only while the
    // position after it stays in [0, length); the rest of a block in which the grain ends is 0 and
    // the grain goes inactive. n < 1 does nothing.
    void blockProcess(float* outLeft, float* outRight, int n);

    QxDSPWindow window;
    int32_t framesA = 0;
    const float* left = nullptr;
    const float* right = nullptr;
    int32_t framesB = 0;
    double offset = 0.0;
    double position = 0.0;
    double increment = 1.0;
    uint32_t length = 0;
    uint8_t active = 0;

    // One interpolated, windowed sample at grain position p.
    void sampleAt(double p, float& outLeft, float& outRight) const {
        const double s = p + offset;
        const auto k = uint32_t(s);
        const double f = s - double(k);
        outLeft = float(double(left[k + 1] - left[k]) * f) + left[k];
        outRight = float(double(right[k + 1] - right[k]) * f) + right[k];
        const double w = (p - double(window.start)) * (window.invSpan * 255.0);
        const auto j = int32_t(w);
        const double g = w - double(j);
        const float e = float(double(window.table[j + 1] - window.table[j]) * g) + window.table[j];
        outLeft *= e;
        outRight *= e;
    }
};
