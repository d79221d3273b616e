/*
 * Fills a block with one grain's interpolated, windowed samples, using a loop without per-sample
 * tests when the block's final position already lies inside [0, length) and otherwise stopping the
 * grain at the first sample that leaves it.
 */
#include "QxGrainReadKN.h"

void QxGrainReadKN::blockProcess(float* outLeft, float* outRight, int n) {
    if (n < 1) return;
    // The grain position after the last sample of the block, e.g. 64 samples at increment 0.5 from
    // position 10 end at 42.
    const double end = double(n) * increment + position;
    double p = position;
    if (end < double(length) && end >= 0.0) {
        // The whole block lies inside the grain: no per-sample test.
        for (int i = 0; i < n; ++i) {
            sampleAt(p, outLeft[i], outRight[i]);
            p += increment;
        }
        position = p;
        return;
    }
    for (int i = 0; i < n; ++i) {
        sampleAt(p, outLeft[i], outRight[i]);
        p += increment;
        if (p >= double(length) || p < 0.0) {
            position = p;
            active = 0;
            for (int k = i; k < n; ++k) outLeft[k] = outRight[k] = 0.0f;
            return;
        }
    }
    position = p;
}
