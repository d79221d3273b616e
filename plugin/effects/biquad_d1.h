#pragma once
#include <cmath>
#include <cstdint>

class QxSystemInfo;

// One direct-form-1 biquad whose coefficients ramp linearly per sample towards the targets set
// at each clock tick: 0 low-pass, 1 high-pass, 2 notch, 3 band-pass with 0 dB peak.
class biquad_d1 {
public:
    explicit biquad_d1(QxSystemInfo& sysinfo);
    biquad_d1(const biquad_d1&) = delete;
    biquad_d1& operator=(const biquad_d1&) = delete;

    // audio thread, once per clock tick; no allocation. reset jumps to the new coefficients and
    // clears the history.
    void clock(int32_t type, float freq, float q, bool reset);

    // audio thread; one sample through the section with the ramping coefficients
    float tick(float x) {
        if (rampLeft > 0) {
            --rampLeft;
            for (int k = 0; k < 4; ++k) current[k] += steps[k];
            currentB0 += stepB0;
        }
        float y = (currentB0 * x + current[0] * history[0]) + current[1] * history[1] -
                  (current[2] * history[2] + current[3] * history[3]);
        if (std::fabs(y) < 5.9604645e-08f) y = 0.0f;
        history[1] = history[0];
        history[3] = history[2];
        history[0] = x;
        history[2] = y;
        return y;
    }
    // audio thread; in place
    void process(float* samples, int32_t n) {
        for (int32_t i = 0; i < n; ++i) samples[i] = tick(samples[i]);
    }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    alignas(16) float steps[4] = {};   // per-sample change of b1, b2, a1, a2
    alignas(16) float current[4] = {}; // b1, b2, a1, a2 in use
    alignas(16) float history[4] = {}; // x1, x2, y1, y2
    float currentB0 = 1.0f;
    float stepB0 = 0.0f;
    float lastFreq = -1.0f;
    float lastQ = -1.0f;
    int32_t lastType = -1;
    // Samples of the running ramp still to come: the steps stop once the targets are reached,
    // so an owner that runs longer than one tick between clocks cannot push the coefficients
    // past them into an unstable filter.
    int32_t rampLeft = 0;
    QxSystemInfo& sysinfo;
};
