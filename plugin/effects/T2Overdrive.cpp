#include "T2Overdrive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <emmintrin.h>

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

void T2Overdrive::clock() {
    // "Progressive" quantises a control period against the last sample of the one before, counted
    // on the stream rather than per call.
    previousL = latestL;
    previousR = latestR;
}

bool T2Overdrive::needsClock() const {
    return true;
}

bool T2Overdrive::prepare() {
    if (!resetPending) {
        // A zone directly after another: the slot crossfades from what was heard, so the quantiser
        // and the hold take the new values at once rather than playing values between the zones
        // (a value held for 200 samples between two silent settings).
        bitDepth = values[4];
        rateAmount = values[5];
        return true;
    }
    resetPending = false;
    for (HoldGlide* g : {&glideL, &glideR}) g->current = g->lastTarget = 0.0f;
    heldL = heldR = previousL = previousR = latestL = latestR = 0.0f;
    holdCounter = 0;
    drive = values[0];
    bitDepth = values[4];
    rateAmount = values[5];
    std::fill(std::begin(upL), std::end(upL), 0.0f);
    std::fill(std::begin(upR), std::end(upR), 0.0f);
    for (auto* phases : {phasesL, phasesR})
        for (int p = 0; p < 4; ++p) std::fill(std::begin(phases[p]), std::end(phases[p]), 0.0f);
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
    upsample(left, upL, phasesL, n);
    upsample(right, upR, phasesR, n);
    shape(n);
    decimate(phasesL, left, n);
    decimate(phasesR, right, n);
    eq->blockprocessWet(left, right, n);
    crushBits(left, right, n);
    latestL = left[n - 1];
    latestR = right[n - 1];
    reduceRate(left, right, n);
}

void T2Overdrive::upsample(const float* in, float* h, float (*phases)[kPhaseLength], int n) {
    // The input behind its three samples of history, so that four inputs and their predecessors
    // load as four vectors, each giving four values of one phase.
    alignas(16) float x[kMaxPiece + 4];
    x[0] = 0.0f;
    x[1] = h[2];
    x[2] = h[1];
    x[3] = h[0];
    std::copy(in, in + n, x + 4);
    float* p0 = phases[0] + kPhaseHistory;
    float* p1 = phases[1] + kPhaseHistory;
    float* p2 = phases[2] + kPhaseHistory;
    float* p3 = phases[3] + kPhaseHistory;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x0 = _mm_load_ps(x + 4 + i);
        const __m128 h1 = _mm_loadu_ps(x + 3 + i);
        const __m128 h2 = _mm_loadu_ps(x + 2 + i);
        const __m128 h3 = _mm_loadu_ps(x + 1 + i);
        auto taps = [&](float a, float b, float c, float d) {
            const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a), x0), _mm_mul_ps(_mm_set1_ps(b), h1));
            return _mm_sub_ps(_mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(c), h2)), _mm_mul_ps(_mm_set1_ps(d), h3));
        };
        _mm_storeu_ps(p0 + i, taps(-0.023f, 0.227f, 0.867f, 0.07f));
        _mm_storeu_ps(p1 + i, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.5625f), _mm_add_ps(h1, h2)),
                                         _mm_mul_ps(_mm_set1_ps(0.0625f), _mm_add_ps(x0, h3))));
        _mm_storeu_ps(p2 + i, taps(-0.07f, 0.867f, 0.227f, 0.023f));
        _mm_storeu_ps(p3 + i, h1);
    }
    for (; i < n; ++i) {
        const float x0 = x[4 + i], h1 = x[3 + i], h2 = x[2 + i], h3 = x[1 + i];
        p0[i] = -0.023f * x0 + 0.227f * h1 + 0.867f * h2 - 0.07f * h3;
        p1[i] = 0.5625f * (h1 + h2) - 0.0625f * (x0 + h3);
        p2[i] = -0.07f * x0 + 0.867f * h1 + 0.227f * h2 - 0.023f * h3;
        p3[i] = h1;
    }
    h[0] = x[n + 3], h[1] = x[n + 2], h[2] = x[n + 1];
}

namespace {

// The drive curve: gain k and output level for a drive d, four at a time.
inline void driveCurve(__m128 d, __m128& k, __m128& level) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 e = _mm_sub_ps(one, d);
    const __m128 a = _mm_mul_ps(_mm_mul_ps(e, e), _mm_set1_ps(0.99f));
    const __m128 b = _mm_sub_ps(_mm_set1_ps(0.99f), a);
    k = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(2.0f), b), _mm_add_ps(a, _mm_set1_ps(0.00999999f)));
    level = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.85f), b), b));
}

// The soft clip v (k + 1) / (|v| k + 1) times the level, four at a time.
inline __m128 softClip(__m128 v, __m128 k, __m128 level) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 num = _mm_mul_ps(_mm_add_ps(k, one), v);
    const __m128 den = _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), k), one);
    return _mm_mul_ps(_mm_div_ps(num, den), level);
}

} // namespace

void T2Overdrive::shape(int n) {
    const float target = values[0];
    const float coef = driveCoef;
    // The drive's glide is one serial chain over the stream, run first and sorted into the
    // phases; the curve and the shaping then go four values of a phase at a time. A glide that
    // stands still (on a fixed point of the glide, which need not be the target itself) keeps one
    // curve for the whole pass.
    alignas(16) float drives[4][kMaxPiece];
    float d = drive;
    const bool still = (d - target) * coef + target == d;
    if (!still) {
        for (int j = 0; j < 4 * n; ++j) {
            d = (d - target) * coef + target;
            drives[j & 3][j >> 2] = d;
        }
    }
    drive = d;

    __m128 k, level;
    if (still) driveCurve(_mm_set1_ps(d), k, level);
    for (int p = 0; p < 4; ++p) {
        float* l = phasesL[p] + kPhaseHistory;
        float* r = phasesR[p] + kPhaseHistory;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            if (!still) driveCurve(_mm_load_ps(drives[p] + i), k, level);
            _mm_storeu_ps(l + i, softClip(_mm_loadu_ps(l + i), k, level));
            _mm_storeu_ps(r + i, softClip(_mm_loadu_ps(r + i), k, level));
        }
        for (; i < n; ++i) {
            // the last few one by one, in lane 0
            if (!still) driveCurve(_mm_set_ss(drives[p][i]), k, level);
            _mm_store_ss(l + i, softClip(_mm_load_ss(l + i), k, level));
            _mm_store_ss(r + i, softClip(_mm_load_ss(r + i), k, level));
        }
    }
}

// Output i is centred on the stream's value 4i - 4 of the pass, which sits in phase 0 at i - 1;
// the stream's value 4i + s is phase s & 3 at i + (s >> 2).
void T2Overdrive::decimate(float (*phases)[kPhaseLength], float* out, int n) {
    auto at = [phases](int i, int s) { return phases[s & 3] + kPhaseHistory + i + (s >> 2); };
    int i = 0;
    // Four outputs at a time: the values at one offset from their centres are a run of one phase.
    for (; i + 4 <= n; i += 4) {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(kDecimatorTaps[0]), _mm_loadu_ps(at(i, -4)));
        for (int t = 1; t < 8; ++t) {
            const __m128 pair = _mm_add_ps(_mm_loadu_ps(at(i, t - 4)), _mm_loadu_ps(at(i, -t - 4)));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(kDecimatorTaps[t]), pair));
        }
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_set1_ps(0.25f), sum));
    }
    for (; i < n; ++i) {
        float sum = kDecimatorTaps[0] * *at(i, -4);
        for (int t = 1; t < 8; ++t) sum += kDecimatorTaps[t] * (*at(i, t - 4) + *at(i, -t - 4));
        out[i] = 0.25f * sum;
    }
    // Each phase's last values are the next pass's history.
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < kPhaseHistory; ++k) phases[p][k] = phases[p][n + k]; // n >= 1: forwards is safe
}

void T2Overdrive::crushBits(float* left, float* right, int n) {
    const float target = values[4];
    const float coef = bitCoef;
    float bd = bitDepth;
    const float pL = previousL, pR = previousR;
    for (int i = 0; i < n; ++i) {
        // Off while both are 0, decided per sample: the smoothed value reaches 0 wherever it does.
        if (bd == 0.0f && target == 0.0f) continue;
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
        if (a == 0.0f && target == 0.0f) continue; // off, as the bit-depth stage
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
