#include "T2Ring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// The Stairway LFO's four levels.
constexpr float __4Steps__Data[4] = {-1.0f, -0.3333f, 0.3333f, 1.0f};

inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

inline float pow10(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    return x8 * x2;
}

inline float pow9(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x4 * x;
}

// Carrier frequency in Hz of the frequency ramp value v; below 100 Hz the curve bends so that
// v = 0 still runs at 100 Hz.
inline float carrierHz(float v) {
    float f = 7980.0f * v * v + 20.0f;
    if (f < 100.0f) f *= 5.0f - 399.0f * v * v;
    return f;
}

inline float wrapUnit(float phase) {
    if (phase >= 1.0f) phase -= 1.0f;
    if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f; // out-of-range input, never a runaway
    return phase;
}

} // namespace

// Entry trunc(x * 3.99) of the Stairway levels.
float __4Steps__Bi(float x) {
    const int i = std::clamp(static_cast<int>(x * 3.99f), 0, 3);
    return __4Steps__Data[i];
}

// Triangle of frac(x): rises 0..1 to a quarter, falls to -1 at three quarters, rises again.
float __qxtri__(float x) {
    const float f = x - std::floor(x);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

T2Ring::T2Ring(long id, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, syncLists) {
    for (QxRamp* r : {&driveRamp, &freqRamp, &speedRamp, &widthRamp, &amountRamp, &waveRamp}) r->bind(info);
    setName("Ring");
    static const char* const names[kNumParameters] = {"Ring Freq", "Lfo Speed", "Lfo Amt",
                                                      "Width",     "Drive",     "WaveForm"};
    for (int i = 0; i < kNumParameters; ++i) setParameterName(i, names[i]);
    // WaveForm keeps the base default of 0.5 but stays at 0 until the engine sets it.
    const float initial[5] = {0.2f, 0.2f, 0.2f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        defaults[i] = initial[i];
        setParameter(i, initial[i]);
    }
    fade = 1.0f;
    gateOff = 1;
    onSRATEChange();
    // The fade constants follow the host rate.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2Ring::~T2Ring() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Ring::onSRATEChange() {
    QxEffect::onSRATEChange();
    fadeStep = 333.33334f / sysinfo.sampleRate;
    fadeSamples = 0.003f * sysinfo.sampleRate;
}

QxRamp& T2Ring::rampOf(unsigned int index) {
    switch (index) {
    case 0:
        return freqRamp;
    case 1:
        return speedRamp;
    case 2:
        return amountRamp;
    case 3:
        return widthRamp;
    case 4:
        return driveRamp;
    default:
        return waveRamp;
    }
}

void T2Ring::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    // Out-of-range values would run the phases backwards or blow up the drive curve.
    value = clamp01(value);
    QxEffect::setParameter(index, value);
    rampOf(index).setTarget(index == 3 ? value * 0.5 : value);
}

void T2Ring::setAttribute(int index, int value) {
    if (index == 0)
        quality = value;
    else if (index == 2)
        lfoShape = value;
}

int T2Ring::getAttribute(int index) const {
    if (index == 0) return quality;
    if (index == 2) return lfoShape;
    return 0;
}

void T2Ring::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 0) {
        options.insert(options.end(), {"Standard", "High Quality"});
    } else if (index == 2) {
        options.insert(options.end(), {"Sine", "Sine Squared", "Square", "Stairway"});
    }
}

void T2Ring::clock() {
    for (QxRamp* r : {&driveRamp, &freqRamp, &speedRamp, &widthRamp, &amountRamp, &waveRamp}) r->setup();
}

bool T2Ring::prepare() {
    for (QxRamp* r : {&driveRamp, &freqRamp, &speedRamp, &widthRamp, &amountRamp, &waveRamp})
        r->jumpToTarget();
    carrierPhase = 0.0f;
    lfoPhase = 0.0f;
    hqCounter = 3;
    // A non-finite input must not outlive the restart in the crossfade or the four-times path.
    if (!std::isfinite(lastL)) lastL = 0.0f;
    if (!std::isfinite(lastR)) lastR = 0.0f;
    for (float* block : {upHistoryL, upHistoryR})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(block[i])) block[i] = 0.0f;
    for (float* block : {overL, overR})
        for (int i = 0; i < kDecimatorHistory; ++i)
            if (!std::isfinite(block[i])) block[i] = 0.0f;
    if (gateOff == 0) {
        // Restarted with the gate still on: crossfade from the last output.
        if (quality == 1) {
            fade = fadeStep = 1.0f / fadeSamples;
        } else {
            fade = 0.0f;
        }
    } else {
        gateOff = 0;
    }
    return true;
}

void T2Ring::setGate(unsigned int gate) {
    if (gate == 0) gateOff = 1;
}

bool T2Ring::getBipolarDisplay(unsigned int index) {
    return index == 5;
}

void T2Ring::getParameterValueString(unsigned int index, float v, char* text) {
    switch (index) {
    case 0:
        std::snprintf(text, kQxValueTextSize, "%2.0fHz", v * v * 7980.0f + 20.0f);
        break;
    case 1: {
        const float h = v * 39.629578f + 0.15915494f;
        if (std::fabs(h) >= 1000.0f) {
            std::snprintf(text, kQxValueTextSize, h >= 10000.0f ? "%2.1f kHz" : "%2.2f kHz", h / 1000.0f);
        } else if (h >= 100.0f) {
            std::snprintf(text, kQxValueTextSize, "%3.0f Hz", h);
        } else if (h >= 10.0f) {
            std::snprintf(text, kQxValueTextSize, "%2.1f Hz", h);
        } else {
            std::snprintf(text, kQxValueTextSize, "%1.2f Hz", h);
        }
        break;
    }
    case 5:
        if (v < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", v * 200.0f - 100.0f);
        break;
    default:
        std::snprintf(text, kQxValueTextSize, "%3.2f%%", v * 100.0f);
        break;
    }
}

float T2Ring::parabolicSine(float q) {
    const float p = kTwoPi * q - kPi;
    return 0.4052847f * p * std::fabs(p) - 1.2732395f * p;
}

float T2Ring::carrier(float x, float w) {
    if (w >= 0.5f) {
        const float u = 2.0f * w - 1.0f;
        const float y = 2.0f * x - 1.0f;
        return parabolicSine(0.5f * x + 0.25f + 0.25f * (y + u * (pow9(y) - y)));
    }
    const float a = 1.0f - 2.0f * w;
    const float square = x < 0.5f ? 1.0f - pow10(1.0f - 4.0f * x) : pow10(3.0f - 4.0f * x) - 1.0f;
    const float s = parabolicSine(x);
    return (square - s) * a + s;
}

float T2Ring::lfoFactor(float a) const {
    switch (lfoShape) {
    case 0:
        return 1.0f + 0.9f * a * parabolicSine(lfoPhase / kTwoPi);
    case 1: {
        const float s = parabolicSine(lfoPhase / kTwoPi);
        return 1.0f + 0.9f * a * s * s;
    }
    case 2:
        return lfoPhase > kPi ? 1.0f + 0.9f * a : 1.0f - 0.9f * a;
    case 3: {
        const int i = std::clamp(static_cast<int>(lfoPhase * 0.6350282f), 0, 3);
        return 1.0f + 0.9f * a * __4Steps__Data[i];
    }
    default:
        return 0.0f;
    }
}

void T2Ring::applyDrive(float* left, float* right, int n) {
    if (driveRamp.target == 0.0 && driveRamp.increment == 0.0) return;
    for (int i = 0; i < n; ++i) {
        const float d = static_cast<float>(driveRamp.step());
        const float q = 0.99f * (1.0f - d) * (1.0f - d);
        const float k = 0.99f - q;
        const float g = 2.0f * k / (q + 0.00999999f);
        const float post = 1.0f - 0.85f * k * k;
        left[i] = left[i] * (1.0f + g) / (1.0f + g * std::fabs(left[i])) * post;
        right[i] = right[i] * (1.0f + g) / (1.0f + g * std::fabs(right[i])) * post;
    }
}

void T2Ring::modulateStandard(float* left, float* right, int n) {
    const float rate = sysinfo.sampleRate;
    for (int i = 0; i < n; ++i) {
        const float speed = static_cast<float>(speedRamp.step());
        lfoPhase += (249.0f * speed + 1.0f) / rate;
        if (lfoPhase >= kTwoPi) lfoPhase -= kTwoPi;
        const float m = lfoFactor(static_cast<float>(amountRamp.step()));
        const float f = carrierHz(static_cast<float>(freqRamp.step()));
        carrierPhase = wrapUnit(carrierPhase + m * f / rate);
        const float rightPhase = wrapUnit(carrierPhase + static_cast<float>(widthRamp.step()));
        const float w = static_cast<float>(waveRamp.step());
        left[i] *= carrier(carrierPhase, w);
        right[i] *= carrier(rightPhase, w);
    }
}

namespace {

// Four samples between x[n-2] and x[n-1] from the last four inputs; history holds x[n-1..n-3].
inline void upsample(const float* in, int n, float* history, float* out) {
    for (int i = 0; i < n; ++i) {
        const float x0 = in[i], x1 = history[0], x2 = history[1], x3 = history[2];
        out[4 * i] = -0.023f * x0 + 0.227f * x1 + 0.867f * x2 - 0.07f * x3;
        out[4 * i + 1] = 0.5625f * (x1 + x2) - 0.0625f * (x0 + x3);
        out[4 * i + 2] = -0.07f * x0 + 0.867f * x1 + 0.227f * x2 - 0.023f * x3;
        out[4 * i + 3] = x1;
        history[2] = x2;
        history[1] = x1;
        history[0] = x0;
    }
}

// Output i from the four-times stream s centred on 4i - 4; s points kDecimatorHistory samples
// into a buffer whose start holds the end of the previous pass.
inline void decimate(const float* s, int n, float* out) {
    for (int i = 0; i < n; ++i) {
        const float* c = s + 4 * i - 4;
        out[i] =
            0.25f * (c[0] + 0.867f * (c[-1] + c[1]) + 0.5625f * (c[-2] + c[2]) + 0.226563f * (c[-3] + c[3]) -
                     0.07f * (c[-5] + c[5]) - 0.0625f * (c[-6] + c[6]) - 0.023438f * (c[-7] + c[7]));
    }
}

} // namespace

void T2Ring::modulateHighQuality(float* left, float* right, int n) {
    const float rate = sysinfo.sampleRate;
    // The work buffers hold 32 input samples; longer pieces go through in passes.
    for (int done = 0; done < n; done += kMaxPiece) {
        const int count = std::min(kMaxPiece, n - done);
        float* l = left + done;
        float* r = right + done;
        upsample(l, count, upHistoryL, workL);
        upsample(r, count, upHistoryR, workR);
        float speed = static_cast<float>(speedRamp.value());
        float amount = static_cast<float>(amountRamp.value());
        float freq = static_cast<float>(freqRamp.value());
        float width = static_cast<float>(widthRamp.value());
        float wave = static_cast<float>(waveRamp.value());
        for (int k = 0; k < 4 * count; ++k) {
            if (--hqCounter <= 0) {
                hqCounter = 4;
                speed = static_cast<float>(speedRamp.step());
                amount = static_cast<float>(amountRamp.step());
                freq = static_cast<float>(freqRamp.step());
                width = static_cast<float>(widthRamp.step());
                wave = static_cast<float>(waveRamp.step());
            }
            lfoPhase += (62.25f * speed + 0.25f) / rate;
            if (lfoPhase >= kTwoPi) lfoPhase -= kTwoPi;
            const float m = lfoFactor(amount);
            carrierPhase = wrapUnit(carrierPhase + 0.25f * m * carrierHz(freq) / rate);
            const float rightPhase = wrapUnit(carrierPhase + width);
            workL[k] *= carrier(carrierPhase, wave);
            workR[k] *= carrier(rightPhase, wave);
        }
        decimate(workL, count, l);
        decimate(workR, count, r);
        // Keep the pass's tail for the next decimation.
        std::memmove(overL, workL + 4 * count - kDecimatorHistory, kDecimatorHistory * sizeof(float));
        std::memmove(overR, workR + 4 * count - kDecimatorHistory, kDecimatorHistory * sizeof(float));
    }
}

void T2Ring::declick(float* left, float* right, int n) {
    if (n <= 0) return;
    int i = 0;
    if (fade < 1.0f) {
        if (fade == 0.0f) {
            const float d = std::max(std::fabs(left[0] - lastL), std::fabs(right[0] - lastR)) * fadeSamples;
            fadeStep = d >= 2.0f ? 1.0f / std::min(2.0f * fadeSamples, d) : 0.5f;
            fade += fadeStep;
        }
        for (; i < n && fade < 1.0f; ++i) {
            left[i] = lastL + (left[i] - lastL) * fade;
            right[i] = lastR + (right[i] - lastR) * fade;
            fade += fadeStep;
        }
    }
    if (fade >= 1.0f) {
        lastL = left[n - 1];
        lastR = right[n - 1];
    }
}

void T2Ring::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    applyDrive(left, right, samples);
    if (quality == 1)
        modulateHighQuality(left, right, samples);
    else
        modulateStandard(left, right, samples);
    declick(left, right, samples);
}
