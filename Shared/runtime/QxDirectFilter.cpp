#include "QxDirectFilter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace {

// Rows: resonance index 0..10; columns: cutoff index c for c x rate / 20 (column 10 = Nyquist).
constexpr float kFreqValues[QxDirectFilter::kTablePoints] = {
    0, 0.28179f, 0.50392f, 0.67389f, 0.79907f, 0.88669f, 0.94379f, 0.97723f, 0.99363f, 0.99928f, 1,
    0, 0.26786f, 0.48407f, 0.65359f, 0.78162f, 0.87363f, 0.93532f, 0.97267f, 0.99182f, 0.99893f, 1,
    0, 0.26856f, 0.48734f, 0.65972f, 0.78975f, 0.88224f, 0.94279f, 0.97777f, 0.99423f, 0.99942f, 1,
    0, 0.27649f, 0.50324f, 0.68198f, 0.81531f, 0.90772f, 0.96477f, 0.99359f, 1.00275f, 1.00181f, 1,
    0, 0.28623f, 0.52349f, 0.71124f, 0.85073f, 0.94503f, 0.99930f, 1.02091f, 1.01969f, 1.00790f, 1,
    0, 0.29479f, 0.54314f, 0.74218f, 0.89103f, 0.99094f, 1.04567f, 1.06171f, 1.04890f, 1.02123f, 1,
    0, 0.30096f, 0.56004f, 0.77212f, 0.93399f, 1.04458f, 1.10525f, 1.12022f, 1.09724f, 1.04906f, 1,
    0, 0.30477f, 0.57404f, 0.80089f, 0.97993f, 1.10753f, 1.18205f, 1.20407f, 1.17679f, 1.10642f, 1,
    0, 0.30704f, 0.58651f, 0.83036f, 1.03154f, 1.18417f, 1.28356f, 1.32609f, 1.30851f, 1.22458f, 1,
    0, 0.30915f, 0.60000f, 0.86424f, 1.09408f, 1.28234f, 1.42234f, 1.50739f, 1.52901f, 1.46875f, 1,
    0, 0.31287f, 0.61803f, 0.90798f, 1.17557f, 1.41421f, 1.61803f, 1.78201f, 1.90211f, 1.97538f, 1,
};

constexpr float kDampValues[QxDirectFilter::kTablePoints] = {
    2,        1.71821f, 1.49608f, 1.32611f, 1.20093f, 1.11331f, 1.05621f, 1.02277f, 1.00637f, 1.00072f, 1,
    1.91489f, 1.67581f, 1.48093f, 1.32643f, 1.20819f, 1.12193f, 1.06314f, 1.02696f, 1.00814f, 1.00107f, 1,
    1.70715f, 1.53100f, 1.38353f, 1.26343f, 1.16909f, 1.09870f, 1.05009f, 1.02033f, 1.00550f, 1.00057f, 1,
    1.45825f, 1.34133f, 1.24241f, 1.16103f, 1.09683f, 1.04942f, 1.01810f, 1.00140f, 0.99642f, 0.99816f, 1,
    1.21543f, 1.14522f, 1.08660f, 1.03954f, 1.00412f, 0.98060f, 0.96907f, 0.96905f, 0.97842f, 0.99199f, 1,
    0.99227f, 0.95591f, 0.92780f, 0.90798f, 0.89680f, 0.89479f, 0.90257f, 0.92044f, 0.94731f, 0.97850f, 1,
    0.78587f, 0.77299f, 0.76648f, 0.76669f, 0.77413f, 0.78964f, 0.81432f, 0.84938f, 0.89542f, 0.95031f, 1,
    0.58928f, 0.59101f, 0.59814f, 0.61116f, 0.63087f, 0.65844f, 0.69558f, 0.74466f, 0.80887f, 0.89204f, 1,
    0.39527f, 0.40389f, 0.41692f, 0.43503f, 0.45924f, 0.49105f, 0.53275f, 0.58800f, 0.66310f, 0.77138f, 1,
    0.19920f, 0.20720f, 0.21803f, 0.23231f, 0.25094f, 0.27533f, 0.30773f, 0.35206f, 0.41611f, 0.52063f, 1,
    0,        0,        0,        0,        0,        0,        0,        0,        0,        0,        1,
};

// Each point as (value, difference to the next point in memory order); the last difference is 0.
constexpr std::array<float, 2 * QxDirectFilter::kTablePoints> makePairs(const float (&values)[121]) {
    std::array<float, 2 * QxDirectFilter::kTablePoints> pairs{};
    for (int i = 0; i < QxDirectFilter::kTablePoints; ++i) {
        pairs[2 * i] = values[i];
        pairs[2 * i + 1] = i + 1 < QxDirectFilter::kTablePoints ? values[i + 1] - values[i] : 0.0f;
    }
    return pairs;
}

constexpr auto kFreqTable = makePairs(kFreqValues);
constexpr auto kDampTable = makePairs(kDampValues);

constexpr float kCubicLimit = 3.4641016f; // sqrt(12)

inline float limitUnit(float x) {
    return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
}

// The recursive modes keep left and right in the two low lanes of one register (the high lanes
// idle): each lane does its channel's scalar arithmetic in the scalar order, so the result is the
// same to the bit while the two recursions share their instructions. Mono runs the left lane.
inline __m128 frame(float l, float r) {
    return _mm_setr_ps(l, r, 0.0f, 0.0f);
}

// Lane 0 to l, lane 1 to r unless mono.
inline void unpackFrame(__m128 v, float& l, float& r, bool stereo) {
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    l = lanes[0];
    if (stereo) r = lanes[1];
}

// Coefficient pair ramping by its step each sample, as the table modes use it.
struct CoefRamp {
    __m128 a, b;
    const __m128 da, db;
    explicit CoefRamp(const QxDirectFilter& f)
        : a(_mm_set1_ps(f.coefA)), b(_mm_set1_ps(f.coefB)), da(_mm_set1_ps(f.coefAStep)),
          db(_mm_set1_ps(f.coefBStep)) {}
    void advance() {
        a = _mm_add_ps(a, da);
        b = _mm_add_ps(b, db);
    }
    void save(QxDirectFilter& f) const {
        f.coefA = _mm_cvtss_f32(a);
        f.coefB = _mm_cvtss_f32(b);
    }
};

// Mode 0: state-variable high-pass with frequency a and damping b.
struct HighPassLanes {
    CoefRamp c;
    __m128 band, low, high;
    explicit HighPassLanes(const QxDirectFilter& f)
        : c(f), band(frame(f.svfLeft[0], f.svfRight[0])), low(frame(f.svfLeft[1], f.svfRight[1])),
          high(frame(f.svfLeft[2], f.svfRight[2])) {}
    __m128 step(__m128 x) {
        c.advance();
        band = _mm_add_ps(band, _mm_mul_ps(c.a, high));
        low = _mm_add_ps(low, _mm_mul_ps(c.a, band));
        high = _mm_sub_ps(x, _mm_add_ps(_mm_mul_ps(band, c.b), low));
        return high;
    }
    void save(QxDirectFilter& f, bool stereo) const {
        c.save(f);
        unpackFrame(band, f.svfLeft[0], f.svfRight[0], stereo);
        unpackFrame(low, f.svfLeft[1], f.svfRight[1], stereo);
        unpackFrame(high, f.svfLeft[2], f.svfRight[2], stereo);
    }
};

// Mode 2: two state-variable low-pass stages (band, low, high each) sharing a and b.
struct LowPass4Lanes {
    CoefRamp c;
    __m128 s[6];
    explicit LowPass4Lanes(const QxDirectFilter& f) : c(f) {
        for (int k = 0; k < 6; ++k) s[k] = frame(f.svf4Left[k], f.svf4Right[k]);
    }
    __m128 step(__m128 x) {
        c.advance();
        s[0] = _mm_add_ps(s[0], _mm_mul_ps(c.a, s[2]));
        s[1] = _mm_add_ps(s[1], _mm_mul_ps(c.a, s[0]));
        s[2] = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(c.b, s[0])), s[1]);
        s[3] = _mm_add_ps(s[3], _mm_mul_ps(c.a, s[5]));
        s[4] = _mm_add_ps(s[4], _mm_mul_ps(c.a, s[3]));
        s[5] = _mm_sub_ps(_mm_sub_ps(s[1], _mm_mul_ps(c.b, s[3])), s[4]);
        return s[4];
    }
    void save(QxDirectFilter& f, bool stereo) const {
        c.save(f);
        for (int k = 0; k < 6; ++k) unpackFrame(s[k], f.svf4Left[k], f.svf4Right[k], stereo);
    }
};

// Runs the lane filters one after the other on each frame; right may be null (mono).
template <typename... Lanes> void runLanes(float* left, float* right, int32_t n, Lanes&... filters) {
    if (right) {
        for (int32_t i = 0; i < n; ++i) {
            __m128 v = _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
            ((v = filters.step(v)), ...);
            _mm_store_ss(left + i, v);
            _mm_store_ss(right + i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            __m128 v = _mm_load_ss(left + i);
            ((v = filters.step(v)), ...);
            _mm_store_ss(left + i, v);
        }
    }
}

template <typename Lanes> void runMode(QxDirectFilter& f, float* left, float* right, int32_t n) {
    Lanes lanes(f);
    runLanes(left, right, n, lanes);
    lanes.save(f, right != nullptr);
}

} // namespace

const float* QxDirectFilter::get121Filter1() {
    return kFreqTable.data();
}
const float* QxDirectFilter::get121Filter2() {
    return kDampTable.data();
}

float QxDirectFilter::mapCutoff(float value) {
    if (value > 1.0f) return value;
    // Negative (or NaN) values would give negative frequencies and unstable coefficients.
    if (!(value >= 0.0f)) value = 0.0f;
    const float t = 0.9f * value + 0.1f;
    return t * t * t * 20000.0f;
}

float QxDirectFilter::scaleResonance(int32_t m, float res) {
    if (m == 0) return res * 0.9f;
    if (m == 2) return res * 0.75f;
    return res;
}

QxDirectFilter::QxDirectFilter() : dampTable(get121Filter2()), freqTable(get121Filter1()) {}

QxDirectFilter::QxDirectFilter(QxSystemInfo& info) : QxDirectFilter() {
    sysinfo = &info;
    bindArrays();
    onSRATEChange();
    cutoff = 20.000002f;
    resonance = 0.0f;
    calcFinalCoeff(0);
    coefA = svfF;
    coefB = svfQ;
    coefAStep = 0.0f;
    coefBStep = 0.0f;
    zeroStates(true);
}

QxDirectFilter::~QxDirectFilter() = default; // the arrays unregister and free themselves

void QxDirectFilter::setSysinfo(QxSystemInfo* info) {
    if (!info) return;
    sysinfo = info;
    bindArrays();
    sampleRate = 0.0f; // the new arrays need the rate constants and lengths made again
    onSRATEChange();
}

void QxDirectFilter::bindArrays() {
    combLeft.release();
    combRight.release();
    combLeft.setup(sysinfo->memoryManager, true, true);
    combRight.setup(sysinfo->memoryManager, true, true);
    combLeft.alloc(kCombBaseLength);
    combRight.alloc(kCombBaseLength);
    combLength = kCombBaseLength;
    combWrite = 0;
}

void QxDirectFilter::onSRATEChange() {
    if (!sysinfo) return;
    const float s = sysinfo->sampleRate;
    if (s == sampleRate) return;
    sampleRate = s;
    cutoffScale = 20.0f / s;
    bandMax = 0.47058824f * s;
    bandMin = 4.0690105e-5f * s;
    radPerHz = 6.28319f / s;
    quarterTurn = 1.5707964f;
    samplesPerMs = 0.001f * s;
    const float x = (s < 6000.0f ? 3.14159f * s : 18849.541f) / s;
    const float g = x + x * x * x * (0.333333f + 1.333333f * x * x);
    dampG = g;
    dampInv = 1.0f / (g + 1.0f);
    dampGm1 = g - 1.0f;

    combLength = static_cast<uint32_t>(static_cast<float>(kCombBaseLength) * sysinfo->rateRatio);
    combLeft.resize(combLength);
    combRight.resize(combLength);
    // A failed growth leaves the old blocks; never address past them.
    if (combLength > combLeft.size) combLength = static_cast<uint32_t>(combLeft.size);
    if (combLength > combRight.size) combLength = static_cast<uint32_t>(combRight.size);
    if (combWrite >= combLength) combWrite = 0;
    zeroCombArrays();

    // Targets made for the old rate would be wrong (and the comb delay could exceed the new
    // line); recompute them for the coefficients in force.
    if (cutoff >= 0.0f) {
        calcFinalCoeff(mode);
        if (mode == 3) {
            coefA = combDelay;
            coefAStep = 0.0f;
        }
    }
}

void QxDirectFilter::zeroCombArrays() {
    if (combLeft.data) std::memset(combLeft.data, 0, sizeof(float) * combLeft.capacity);
    if (combRight.data) std::memset(combRight.data, 0, sizeof(float) * combRight.capacity);
}

bool QxDirectFilter::combReady() const {
    return combLeft.data && combRight.data && combLength > 0 && combLength <= combLeft.size &&
           combLength <= combRight.size;
}

void QxDirectFilter::calcFinalCoeff(int32_t m) {
    const float fc = cutoff;
    const float res = resonance;

    // Cell indices truncate x - 0.5 (not floor x): in the lower half of a cell the blend
    // extrapolates along the pair below, and the targets step at every half column.
    const float x = fc * cutoffScale;
    int32_t i0;
    if (!(x - 0.5f < 10.0f))
        i0 = 10; // also keeps absurd hertz values out of the integer conversion
    else
        i0 = static_cast<int32_t>(x - 0.5f);
    const int32_t col = i0 < 0 ? 0 : (i0 > 10 ? 10 : i0);
    const float f = i0 < 10 ? x - static_cast<float>(i0) : 0.0f;

    float delay = (fc >= 1.0f ? 500.0f / fc : 11.111111f) * samplesPerMs;
    // Hertz cutoffs below about 14 Hz would ask for more delay than the line holds.
    const float maxDelay = combLength > 0 ? static_cast<float>(combLength - 1) : 0.0f;
    if (!(delay <= maxDelay)) delay = maxDelay;
    if (delay < 0.0f) delay = 0.0f;
    combDelay = delay;

    // A negative resonance would turn the power into NaN and poison the state for good. Moving
    // cutoffs come here every block with the same resonance: keep its power.
    const float r0 = res > 0.0f ? res : 0.0f;
    if (r0 != powedResonance) {
        powedResonance = r0;
        resonancePower = std::pow(r0, 0.9f);
    }
    const float rp = resonancePower;

    if (m == 0 || m == 2) {
        const float limit = m == 0 ? 0.96f : 0.9f;
        const float r = (rp > limit ? limit : rp) * 10.0f;
        const int32_t j = static_cast<int32_t>(r - 0.5f);
        const float g = r - static_cast<float>(j);
        auto clampPoint = [](int32_t k) { return k < 0 ? 0 : (k > 120 ? 120 : k); };
        const int32_t k = col + 11 * j;
        const int32_t k00 = clampPoint(k), k01 = clampPoint(k + 1), k10 = clampPoint(k + 11),
                      k11 = clampPoint(k + 12);
        const float w00 = (1.0f - g) * (1.0f - f), w01 = (1.0f - g) * f, w10 = g * (1.0f - f), w11 = g * f;
        const float fv = freqTable[2 * k00] * w00 + freqTable[2 * k01] * w01 + freqTable[2 * k10] * w10 +
                         freqTable[2 * k11] * w11;
        const float qv = dampTable[2 * k00] * w00 + dampTable[2 * k01] * w01 + dampTable[2 * k10] * w10 +
                         dampTable[2 * k11] * w11;
        if (m == 0) {
            svfF = fv;
            svfQ = qv;
        } else {
            svf4F = fv;
            svf4Q = qv;
        }
    } else if (m == 1) {
        const float w = (fc > bandMax ? bandMax : (fc > bandMin ? fc : bandMin)) * radPerHz;
        const float sn = std::sin(w);
        const float cs = std::sin(w + quarterTurn);
        const float q = (1.0f - 0.97f * rp) * sn;
        const float a = 1.0f / (1.0f + q);
        bandB0 = 0.5f * sn * a;
        bandB2 = -0.5f * sn * a;
        bandA1 = 2.0f * a * cs;
        bandA2 = (q - 1.0f) * a;
    } else if (m == 4) {
        // Above Nyquist the stages' pole leaves the unit circle (p > 1 or p < 0); hold it there.
        float u = 2.0f * fc / sampleRate;
        if (u > 1.0f) u = 1.0f;
        const float p = (1.8f - 0.8f * u) * u;
        const float k = 2.0f * p - 1.0f;
        const float t = (1.0f - p) * 1.386249f;
        const float t2 = t * t + 12.0f;
        ladderP = p;
        ladderK = k;
        ladderRes = res * (t2 + 6.0f * t) / (t2 - 6.0f * t);
    }
    combFeedback = -rp;
}

void QxDirectFilter::setTargetsOfMode(int32_t m) {
    if (m == 0) {
        coefA = svfF;
        coefB = svfQ;
    } else if (m == 2) {
        coefA = svf4F;
        coefB = svf4Q;
    } else if (m == 3) {
        coefA = combDelay;
        coefB = combFeedback;
    }
}

void QxDirectFilter::zeroStates(bool includeBandPass) {
    std::memset(ladderLeft, 0, sizeof(ladderLeft));
    std::memset(ladderRight, 0, sizeof(ladderRight));
    std::memset(ladderRightY, 0, sizeof(ladderRightY));
    ladderY1Left = 0.0f;
    std::memset(svfLeft, 0, sizeof(svfLeft));
    std::memset(svfRight, 0, sizeof(svfRight));
    std::memset(svf4Left, 0, sizeof(svf4Left));
    std::memset(svf4Right, 0, sizeof(svf4Right));
    dampStateLeft = dampPrevLeft = combOutLeft = 0.0f;
    dampStateRight = dampPrevRight = combOutRight = 0.0f;
    if (includeBandPass) {
        bandX1Left = bandY1Left = bandY2Left = 0.0f;
        bandX1Right = bandY1Right = bandY2Right = 0.0f;
    }
}

void QxDirectFilter::prepare(int32_t m, float cutoffValue, float res) {
    if (sampleRate == 0.0f) return;
    cutoff = mapCutoff(cutoffValue);
    resonance = scaleResonance(m, res);
    calcFinalCoeff(m);
    coefAStep = 0.0f;
    coefBStep = 0.0f;
    setTargetsOfMode(m);
    if (m == 3) zeroCombArrays();
    // The band-pass keeps its history across a prepare (no click at a step start), unless that
    // history is poisoned: nothing else would ever clear it.
    const bool bandPoisoned =
        !std::isfinite(bandX1Left + bandY1Left + bandY2Left + bandX1Right + bandY1Right + bandY2Right);
    zeroStates(bandPoisoned);
    mode = m;
}

void QxDirectFilter::resetMode(int32_t m) {
    if (m != 0) return;
    std::memset(svfLeft, 0, sizeof(svfLeft));
    std::memset(svfRight, 0, sizeof(svfRight));
}

void QxDirectFilter::setupBlock(int32_t m, float cutoffValue, float res, float stepScale) {
    if (sampleRate == 0.0f) return;
    const float fc = mapCutoff(cutoffValue);
    lastCutoffInput = cutoffValue;

    coefA = coefAStep = coefB = coefBStep = 0.0f;
    setTargetsOfMode(m);
    const float scaled = scaleResonance(m, res);

    if (fc != cutoff || scaled != resonance) {
        cutoff = fc;
        resonance = scaled;
        calcFinalCoeff(m);
        if (m == 0) {
            coefAStep = (svfF - coefA) * stepScale;
            coefBStep = (svfQ - coefB) * stepScale;
        } else if (m == 2) {
            coefAStep = (svf4F - coefA) * stepScale;
            coefBStep = (svf4Q - coefB) * stepScale;
        } else if (m == 3) {
            coefAStep = (combDelay - coefA) * stepScale;
            coefBStep = (combFeedback - coefB) * stepScale;
        }
    }
    mode = m;
}

void QxDirectFilter::blockprocessWet(float* left, float* right, int32_t n, int32_t m, float cutoffValue,
                                     float res) {
    // 1/n in double precision, then single, so the pair lands on its targets at the last sample.
    const float stepScale = n >= 1 ? static_cast<float>(1.0 / n) : 0.0f;
    setupBlock(m, cutoffValue, res, stepScale);
    processStereo(left, right, n);
}

void QxDirectFilter::processStereo(float* left, float* right, int32_t n) {
    if (n < 1 || sampleRate == 0.0f) return;
    switch (mode) {
    case 0:
        processHighPass(left, right, n);
        break;
    case 1:
        processBandPass(left, right, n);
        break;
    case 2:
        processLowPass4(left, right, n);
        break;
    case 3:
        processComb(left, right, n, true);
        break;
    case 4:
        processLadder(left, right, n);
        break;
    default:
        break;
    }
}

void QxDirectFilter::blockprocessRealMono(float* buffer, int32_t n) {
    if (n < 1 || sampleRate == 0.0f) return;
    switch (mode) {
    case 0:
        processHighPass(buffer, nullptr, n);
        break;
    case 1:
        processBandPass(buffer, nullptr, n);
        break;
    case 2:
        processLowPass4(buffer, nullptr, n);
        break;
    case 3:
        processComb(buffer, nullptr, n, false);
        break;
    case 4:
        processLadder(buffer, nullptr, n);
        break;
    default:
        break;
    }
}

namespace {

template <typename First, typename Second>
void runSeries(QxDirectFilter& first, QxDirectFilter& second, float* left, float* right, int32_t n) {
    First a(first);
    Second b(second);
    runLanes(left, right, n, a, b);
    a.save(first, true);
    b.save(second, true);
}

} // namespace

void QxDirectFilter::processStereoSeries(QxDirectFilter& first, QxDirectFilter& second, float* left,
                                         float* right, int32_t n) {
    if (n >= 1 && first.sampleRate != 0.0f && second.sampleRate != 0.0f && &first != &second) {
        const int32_t modes = first.mode * 10 + second.mode;
        if (modes == 20) return runSeries<LowPass4Lanes, HighPassLanes>(first, second, left, right, n);
        if (modes == 2) return runSeries<HighPassLanes, LowPass4Lanes>(first, second, left, right, n);
        if (modes == 0) return runSeries<HighPassLanes, HighPassLanes>(first, second, left, right, n);
        if (modes == 22) return runSeries<LowPass4Lanes, LowPass4Lanes>(first, second, left, right, n);
    }
    first.processStereo(left, right, n);
    second.processStereo(left, right, n);
}

// The per-sample stages below keep state and coefficients in locals and write them back once;
// right may be null for the mono path, which uses the left state.

void QxDirectFilter::processHighPass(float* left, float* right, int32_t n) {
    runMode<HighPassLanes>(*this, left, right, n);
}

void QxDirectFilter::processBandPass(float* left, float* right, int32_t n) {
    const float b0 = bandB0, b2 = bandB2, a1 = bandA1, a2 = bandA2;
    // One sample of input history: b2 weighs the previous input.
    auto step = [&](float in, float& x1, float& y1, float& y2) {
        const float y = b0 * in + b2 * x1 + a1 * y1 + a2 * y2;
        x1 = in;
        y2 = y1;
        y1 = y;
        return y;
    };
    float x1L = bandX1Left, y1L = bandY1Left, y2L = bandY2Left;
    float x1R = bandX1Right, y1R = bandY1Right, y2R = bandY2Right;
    if (right) {
        // Both channels in one loop so their recursions overlap.
        for (int32_t i = 0; i < n; ++i) {
            left[i] = step(left[i], x1L, y1L, y2L);
            right[i] = step(right[i], x1R, y1R, y2R);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) left[i] = step(left[i], x1L, y1L, y2L);
    }
    bandX1Left = x1L, bandY1Left = y1L, bandY2Left = y2L;
    bandX1Right = x1R, bandY1Right = y1R, bandY2Right = y2R;
}

void QxDirectFilter::processLowPass4(float* left, float* right, int32_t n) {
    runMode<LowPass4Lanes>(*this, left, right, n);
}

void QxDirectFilter::processComb(float* left, float* right, int32_t n, bool limitInput) {
    if (!combReady()) return;
    const uint32_t len = combLength;
    float* lineL = combLeft.data;
    float* lineR = combRight.data;
    float delay = coefA;
    const float delayStep = coefAStep;
    const float fb = combFeedback; // not ramped
    const float g = dampG, gm1 = dampGm1, inv = dampInv;
    uint32_t w = combWrite;
    float wPrevL = dampPrevLeft, outL = combOutLeft;
    float wPrevR = dampPrevRight, outR = combOutRight;

    auto channel = [&](float* line, float in, uint32_t readIndex, float& wPrev, float& out) {
        const float v = fb * out + in;
        line[w] = (1.0f - std::fabs(v) / 4.0f) * v;
        const float d = line[readIndex];
        const float ws = (d - gm1 * wPrev) * inv;
        out = g * (ws + wPrev);
        wPrev = ws;
        return out;
    };

    for (int32_t i = 0; i < n; ++i) {
        delay += delayStep;
        // Truncation toward zero: just after the wrap a read slightly behind position 0 lands on
        // 0 itself, as the comb always did.
        const float pos = static_cast<float>(w) - delay;
        int32_t r =
            pos > -static_cast<float>(len) && pos < static_cast<float>(len) ? static_cast<int32_t>(pos) : 0;
        if (r < 0) r += static_cast<int32_t>(len);
        const uint32_t readIndex = static_cast<uint32_t>(r) < len ? static_cast<uint32_t>(r) : 0;

        const float inL = limitInput ? limitUnit(left[i]) : left[i];
        left[i] = channel(lineL, inL, readIndex, wPrevL, outL);
        if (right) {
            const float inR = limitInput ? limitUnit(right[i]) : right[i];
            right[i] = channel(lineR, inR, readIndex, wPrevR, outR);
        }
        if (++w >= len) w = 0;
    }
    coefA = delay;
    combWrite = w;
    dampStateLeft = dampPrevLeft = wPrevL;
    combOutLeft = outL;
    dampStateRight = dampPrevRight = wPrevR;
    combOutRight = outR;
}

void QxDirectFilter::processLadder(float* left, float* right, int32_t n) {
    const float res = ladderRes, p = ladderP, k = ladderK;
    // Left: y1 apart, y2..y4 and the previous stage inputs in ladderLeft.
    float y1 = ladderY1Left, y2 = ladderLeft[0], y3 = ladderLeft[1], y4 = ladderLeft[2];
    float ox = ladderLeft[3], o1 = ladderLeft[4], o2 = ladderLeft[5], o3 = ladderLeft[6];
    auto step = [&](float in, float& y1s, float& y2s, float& y3s, float& y4s, float& oxs, float& o1s,
                    float& o2s, float& o3s) {
        const float x = in - res * y4s;
        y1s = (x + oxs) * p - k * y1s;
        y2s = (y1s + o1s) * p - k * y2s;
        y3s = (y2s + o2s) * p - k * y3s;
        y4s = (y3s + o3s) * p - k * y4s;
        // Past sqrt(12) the cubic's output outgrows its input and a loud signal runs away to
        // infinity; below it the curve is untouched.
        y4s = y4s > kCubicLimit ? kCubicLimit : (y4s < -kCubicLimit ? -kCubicLimit : y4s);
        y4s = y4s - 0.16666667f * (y4s * y4s * y4s);
        oxs = x;
        o1s = y1s;
        o2s = y2s;
        o3s = y3s;
        return y4s;
    };
    float r1 = ladderRightY[0], r2 = ladderRightY[1], r3 = ladderRightY[2], r4 = ladderRightY[3];
    float rx = ladderRight[0], p1 = ladderRight[1], p2 = ladderRight[2], p3 = ladderRight[3];
    if (right) {
        // Both channels in one loop so their long serial chains overlap.
        for (int32_t i = 0; i < n; ++i) {
            left[i] = step(left[i], y1, y2, y3, y4, ox, o1, o2, o3);
            right[i] = step(right[i], r1, r2, r3, r4, rx, p1, p2, p3);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) left[i] = step(left[i], y1, y2, y3, y4, ox, o1, o2, o3);
    }
    ladderY1Left = y1;
    ladderLeft[0] = y2, ladderLeft[1] = y3, ladderLeft[2] = y4;
    ladderLeft[3] = ox, ladderLeft[4] = o1, ladderLeft[5] = o2, ladderLeft[6] = o3;
    ladderRightY[0] = r1, ladderRightY[1] = r2, ladderRightY[2] = r3, ladderRightY[3] = r4;
    ladderRight[0] = rx, ladderRight[1] = p1, ladderRight[2] = p2, ladderRight[3] = p3;
}

QxBsmallfilter::~QxBsmallfilter() {
    if (!memoryManager) return;
    memoryManager->removeResetMemory(&low);
    memoryManager->removeResetMemory(&high);
    memoryManager->removeResetMemory(&band);
}
