#include "T2Overdrive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

inline float clampUnit(float v) {
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

// Square root that is 0 below the smallest normal float.
inline float safeSqrt(float x) {
    return x < FLT_MIN ? 0.0f : std::sqrt(x);
}

// Magnitude times sign, where "negative" means "not above 0".
inline float withSignOf(float magnitude, float s) {
    return s > 0.0f ? magnitude : -magnitude;
}

// Truncation to int32 of a non-negative hold length; NaN gives 0, huge values the largest count.
inline int32_t holdLength(float v) {
    if (!(v > 0.0f)) return 0;
    return v < 2147483520.0f ? static_cast<int32_t>(v) : 2147483520;
}

// Decimation taps c(t) for t = 0..7; c(-t) = c(t).
constexpr float kDecimatorTaps[8] = {1.0f, 0.867f, 0.5625f, 0.226563f, 0.0f, -0.07f, -0.0625f, -0.023438f};

} // namespace

T2Overdrive::T2Overdrive(int type, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(type, kNumParameters, info, syncLists), eq(std::make_unique<QxEQ>(0, info)) {
    setName("Crush");
    onSRATEChange();
    static const char* const names[kNumParameters] = {"Drive", "Low",       "Mid",
                                                      "High",  "Bit Depth", "Sample Rate"};
    static const float initial[kNumParameters] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < kNumParameters; ++i) {
        setParameterName(i, names[i]);
        defaults[i] = initial[i];
        setParameter(i, initial[i]);
    }
    // The smoothing coefficients and glide factors follow the rate.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2Overdrive::~T2Overdrive() {
    eq.reset();
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Overdrive::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    const float m = sysinfo.samplesPerMs;
    bitCoef = std::exp(-1256.637f / sr); // 200 Hz
    rateCoef = bitCoef;
    driveCoef = std::exp(-314.15924f / sr); // 50 Hz, applied at four times the rate
    for (HoldGlide* g : {&glideL, &glideR}) {
        g->samplesPerMs = m;
        g->factor = 1.0f / std::max(0.1f * m, 1.0f);
    }
}

void T2Overdrive::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    value = clamp01(value);
    QxEffect::setParameter(index, value);
    if (index >= 1 && index <= 3) eq->setParameter(index - 1, value);
}

void T2Overdrive::setAttribute(int index, int value) {
    if (index == 4)
        bitCurve = value;
    else if (index == 5)
        rateMode = value;
}

int T2Overdrive::getAttribute(int index) const {
    if (index == 4) return bitCurve;
    if (index == 5) return rateMode;
    return 0;
}

void T2Overdrive::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 4)
        options.insert(options.end(), {"Normal", "High", "Low", "Clip", "Progressive"});
    else if (index == 5)
        options.insert(options.end(), {"Normal", "Dynamic", "Absurd", "Smooth"});
}

float T2Overdrive::getSilenceValue(int index) const {
    return index == 4 || index == 5 ? 1.0f : -1.0f;
}

void T2Overdrive::clock() {}

bool T2Overdrive::needsClock() const {
    return true;
}

bool T2Overdrive::prepare() {
    if (!resetPending) return true;
    resetPending = false;
    for (HoldGlide* g : {&glideL, &glideR}) g->current = g->lastTarget = 0.0f;
    heldL = heldR = previousL = previousR = 0.0f;
    holdCounter = 0;
    drive = values[0];
    bitDepth = values[4];
    rateAmount = values[5];
    std::fill(std::begin(upL), std::end(upL), 0.0f);
    std::fill(std::begin(upR), std::end(upR), 0.0f);
    std::fill(std::begin(overL), std::end(overL), 0.0f);
    std::fill(std::begin(overR), std::end(overR), 0.0f);
    eq->hardprepare();
    return true;
}

void T2Overdrive::setGate(unsigned int gate) {
    if (gate == 0) resetPending = true;
}

bool T2Overdrive::getBipolarDisplay(unsigned int index) {
    return index >= 1 && index <= 3;
}

void T2Overdrive::getParameterValueString(unsigned int index, float v, char* text) {
    if (!text) return;
    if (index >= 1 && index <= 3) {
        if (v < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", v * 200.0f - 100.0f);
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.2f%%", v * 100.0f);
    }
}

void T2Overdrive::blockprocessWet(float* left, float* right, int samples) {
    // The oversampled buffers hold 32 input samples; longer calls go in passes.
    while (samples > 0) {
        const int n = std::min(samples, kMaxPiece);
        processPass(left, right, n);
        left += n;
        right += n;
        samples -= n;
    }
}

void T2Overdrive::processPass(float* left, float* right, int n) {
    upsample(left, upL, overL + kDecimatorHistory, n);
    upsample(right, upR, overR + kDecimatorHistory, n);
    shape(n);
    decimate(overL, left, n);
    decimate(overR, right, n);
    eq->blockprocessWet(left, right, n);
    if (bitDepth != 0.0f || values[4] != 0.0f) crushBits(left, right, n);
    previousL = left[n - 1];
    previousR = right[n - 1];
    if (rateAmount != 0.0f || values[5] != 0.0f) reduceRate(left, right, n);
}

void T2Overdrive::upsample(const float* in, float* h, float* out, int n) {
    float h1 = h[0], h2 = h[1], h3 = h[2];
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        out[4 * i] = -0.023f * x + 0.227f * h1 + 0.867f * h2 - 0.07f * h3;
        out[4 * i + 1] = 0.5625f * (h1 + h2) - 0.0625f * (x + h3);
        out[4 * i + 2] = -0.07f * x + 0.867f * h1 + 0.227f * h2 - 0.023f * h3;
        out[4 * i + 3] = h1;
        h3 = h2;
        h2 = h1;
        h1 = x;
    }
    h[0] = h1, h[1] = h2, h[2] = h3;
}

void T2Overdrive::shape(int n) {
    float* l = overL + kDecimatorHistory;
    float* r = overR + kDecimatorHistory;
    float d = drive;
    const float coef = driveCoef;
    for (int j = 0; j < 4 * n; ++j) {
        const float target = values[0];
        d = (d - target) * coef + target;
        const float a = (1.0f - d) * (1.0f - d) * 0.99f;
        const float b = 0.99f - a;
        const float k = 2.0f * b / (a + 0.00999999f);
        const float out = 1.0f - 0.85f * b * b;
        l[j] = (k + 1.0f) * l[j] / (std::fabs(l[j]) * k + 1.0f) * out;
        r[j] = (k + 1.0f) * r[j] / (std::fabs(r[j]) * k + 1.0f) * out;
    }
    drive = d;
}

// line holds kDecimatorHistory earlier values followed by this pass's 4n values; output sample i
// is centred on the pass's value 4i - 4.
void T2Overdrive::decimate(float* line, float* out, int n) {
    const float* u = line + kDecimatorHistory;
    for (int i = 0; i < n; ++i) {
        const float* c = u + 4 * i - 4;
        float sum = kDecimatorTaps[0] * c[0];
        for (int t = 1; t < 8; ++t) sum += kDecimatorTaps[t] * (c[t] + c[-t]);
        out[i] = 0.25f * sum;
    }
    std::memmove(line, line + 4 * n, sizeof(float) * kDecimatorHistory);
}

void T2Overdrive::crushBits(float* left, float* right, int n) {
    const float target = values[4];
    const float coef = bitCoef;
    float bd = bitDepth;
    const float pL = previousL, pR = previousR;
    for (int i = 0; i < n; ++i) {
        bd = (bd - target) * coef + target;
        const float q = std::max(bd * bd, 0.001f);
        const float r = 1.0f / q;
        float* channel[2] = {left + i, right + i};
        const float previous[2] = {pL, pR};
        for (int c = 0; c < 2; ++c) {
            float& s = *channel[c];
            switch (bitCurve) {
            case kBitNormal:
                s = std::trunc(s * r) * q;
                break;
            case kBitHigh: {
                const float t = std::trunc(safeSqrt(std::fabs(s)) * r) * q;
                s = withSignOf(t * t, s);
                break;
            }
            case kBitLow: {
                const float t = std::trunc(s * s * r) * q;
                s = withSignOf(safeSqrt(t), s);
                break;
            }
            case kBitClip: {
                const float g = 20.0f * q + 1.0f;
                s = clampUnit(std::trunc(s * g * r) * q) * (1.0f / g);
                break;
            }
            case kBitProgressive: {
                const float p = previous[c];
                s = clampUnit(std::trunc((s - p) * 4.0f * r) * (q * 0.25f) + p);
                break;
            }
            default:
                break;
            }
        }
    }
    bitDepth = bd;
}

float T2Overdrive::HoldGlide::next(float held) {
    if (std::fabs(held - current) > std::fabs(step)) {
        if (held != lastTarget) {
            lastTarget = held;
            step = (held - current) * factor;
        }
        current += step;
    } else {
        step = 0.0f;
        current = held;
        lastTarget = held;
    }
    return current;
}

void T2Overdrive::reduceRate(float* left, float* right, int n) {
    const float target = values[5];
    const float coef = rateCoef;
    const float base = 200.0f * sysinfo.rateRatio;
    float a = rateAmount;
    for (int i = 0; i < n; ++i) {
        a = (a - target) * coef + target;
        if (holdCounter < 2) {
            holdCounter =
                holdLength(rateMode == kRateDynamic ? std::fabs(left[i]) * (a * base) : a * a * base);
            heldL = left[i];
            heldR = right[i];
        } else {
            --holdCounter;
        }
        switch (rateMode) {
        case kRateAbsurd:
            heldL = static_cast<float>(static_cast<double>(heldL) * 0.95);
            heldR = static_cast<float>(static_cast<double>(heldR) * 0.95);
            left[i] = heldL;
            right[i] = heldR;
            break;
        case kRateSmooth: {
            const float gl = glideL.next(heldL);
            const float gr = glideR.next(heldR);
            left[i] += (gl - left[i]) * a;
            right[i] += (gr - right[i]) * a;
            break;
        }
        default:
            left[i] = heldL;
            right[i] = heldR;
            break;
        }
    }
    rateAmount = a;
}
