#include "T2Flanger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <numbers>
#include <type_traits>

namespace {

inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

// Period of the free LFO in seconds for a control value.
inline double freePeriodSeconds(float v) {
    return 1.0001 - 0.99 * static_cast<double>(clamp01(v));
}

const QxSyncList& buildFlangerSyncList() {
    static QxSyncList list;
    static const QxSyncTypes rows[19] = {QxSync1_2P,  QxSync1_1T,  QxSync1_2,   QxSync1_4P,  QxSync1_2T,
                                         QxSync1_4,   QxSync1_8P,  QxSync1_4T,  QxSync1_8,   QxSync1_16P,
                                         QxSync1_8T,  QxSync1_16,  QxSync1_32P, QxSync1_16T, QxSync1_32,
                                         QxSync1_64P, QxSync1_32T, QxSync1_64,  QxSync1_128P};
    list.create(20);
    list.setEntry(0, 0.0, "Off");
    for (uint32_t i = 0; i < 19; ++i) list.setEntry(i + 1, 4.0 * getSyncValue(rows[i]), getSyncName(rows[i]));
    return list;
}

// Built when the library loads; usable from other static initialisers through the getter.
[[maybe_unused]] const QxSyncList& s_FlangerSizeSync = T2Flanger::getFlangerSyncList();

// Frequency of a (fractional) note-table index, interpolated; the index is kept in the table.
float noteFrequency(const QxSystemInfo& info, float index) {
    if (!(index >= 0.0f)) index = 0.0f;
    const float last = static_cast<float>(kQxNumNoteFrequencies - 1);
    if (index > last) index = last;
    const int i = static_cast<int>(index);
    return info.noteFrequencies[i][0] + (index - static_cast<float>(i)) * info.noteFrequencies[i][1];
}

} // namespace

float QxCurve_sinShift(float x) {
    return std::sin(x * (x * x * std::numbers::pi_v<float>));
}

const QxSyncList& T2Flanger::getFlangerSyncList() {
    static const QxSyncList& list = buildFlangerSyncList();
    return list;
}

int64_t T2Flanger::getSamplesForSyncMode(unsigned int mode, const QxSystemInfo& info, float v) {
    v = clamp01(v);
    switch (mode) {
    case 0:
        return static_cast<int64_t>((1.0f + 19.0f * v * v) * info.sampleRate / 1000.0f);
    case 1:
        return static_cast<int64_t>((0.02f + 0.029f * v) * info.sampleRate);
    case 2:
        return static_cast<int64_t>(info.sampleRate / noteFrequency(info, 60.0f + 60.0f * v));
    default:
        return 0;
    }
}

float T2Flanger::shapeValue(int s, float x) {
    auto sineUp = [](float t) {
        if (t <= 0.25f) {
            const float u = 0.5f - 2.5f * t;
            return 1.0f - 4.0f * u * u;
        }
        const float u = 1.25f - 1.25f * t;
        return 1.0666666f * u * u;
    };
    switch (s) {
    case kSine: {
        const float y = x + 0.25f - std::trunc(x + 0.75f);
        return 0.5f * y * (16.0f * std::fabs(y) - 8.0f) + 0.5f;
    }
    case kTriangular:
        return x <= 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
    case kQuadratic: {
        const float t = x <= 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
        return t * t;
    }
    case kParabol: {
        const float u = 1.0f - 2.0f * x;
        return 1.0f - u * u;
    }
    case kSineDown:
        return sineUp(1.0f - x);
    case kSineUp:
        return sineUp(x);
    default:
        return x;
    }
}

T2Flanger::T2Flanger(long id, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, syncLists), lowPass(info), highPass(info) {
    delayRampLeft.bind(info);
    delayRampRight.bind(info);
    for (auto& set : lines)
        for (QxArray<float>& line : set) line.setup(nullptr, false, true);
    setName("Modulation");
    static const char* const names[kNumParameters] = {"Rate",  "Depth",  "Offset",   "Feedback",
                                                      "Width", "Cutoff", "Resonance"};
    static const float initial[kNumParameters] = {0.2f, 0.72f, 0.58f, 0.7f, 0.5f, 0.5f, 0.0f};
    for (int i = 0; i < kNumParameters; ++i) setParameterName(i, names[i]);
    reset();
    onSRATEChange();
    for (int i = 0; i < kNumParameters; ++i) {
        defaults[i] = initial[i];
        setParameter(i, initial[i]);
    }
    // Tempo and rate changes reach onBPMChange and onSRATEChange.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2Flanger::~T2Flanger() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Flanger::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    feedbackPole = std::exp(-1256.637f / sr);
    const double env = std::exp2(-6.643856f / (static_cast<float>(sysinfo.sampleRateInt) * 0.0028f + 0.001f));
    envRiseLeft = envFallLeft = envRiseRight = envFallRight = env;
    for (T2Glide* g : {&cutoffGlide, &delayGlideLeft, &delayGlideRight})
        g->rate = sysinfo.samplesPerMsPerDivisor;
    lowPass.onSRATEChange();
    highPass.onSRATEChange();
    fadeStep = 500.0f / sr;
    fadeScale = sr * 0.002f;
    updateLfoStep();
    onBPMChange();
}

void T2Flanger::onBPMChange() {
    uint64_t length = 4 * static_cast<uint64_t>(sysinfo.sampleRate * 0.049f);
    if (length <= kMinLineLength) length = kMinLineLength;
    for (auto& set : lines)
        for (QxArray<float>& line : set) line.resize(length + 1);
    // A failed growth keeps the old, shorter lines: never address past them.
    for (auto& set : lines)
        for (QxArray<float>& line : set)
            if (!line.data)
                length = 0;
            else if (line.size < length + 1)
                length = line.size - 1;
    lineLength = length;
    if (static_cast<uint64_t>(writePos) >= lineLength) writePos = 0;
    if (static_cast<uint64_t>(recordPos) >= lineLength) recordPos = 0;
}

void T2Flanger::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    QxEffect::setParameter(index, clamp01(value));
    if (index == 0) updateLfoStep();
}

void T2Flanger::updateLfoStep() {
    const float v = values ? values[0] : 0.0f;
    if (rateMode == 1) {
        const double ticks = freePeriodSeconds(v) * sysinfo.sampleRate / sysinfo.rateDivisor;
        lfoStep = std::min(1.0 / ticks, 1.0);
    } else if (rateMode == 0) {
        const QxSyncList& list = getFlangerSyncList();
        const double samples = std::trunc(sysinfo.samplesPerBeatD * list.getLength(list.getIndex(v)));
        lfoStep = samples >= 1.0 ? std::min(sysinfo.rateDivisor / samples, 1.0) : 0.0;
    }
}

void T2Flanger::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        rateMode = value;
        updateLfoStep();
        break;
    case 1:
        shape = value;
        break;
    case 2:
        rangeMode = value;
        break;
    case 3:
        polarityMode = value;
        polarity = value != 0 ? -1.0f : 1.0f;
        break;
    default:
        break;
    }
}

int T2Flanger::getAttribute(int index) const {
    switch (index) {
    case 0:
        return rateMode;
    case 1:
        return shape;
    case 2:
        return rangeMode;
    case 3:
        return polarityMode;
    default:
        return 0;
    }
}

void T2Flanger::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Sync", "Free"});
        break;
    case 1:
        options.insert(options.end(), {"Sine", "Triangular", "Quadratic", "Parabol", "Sine Down", "Sine Up"});
        break;
    case 2:
        options.insert(options.end(), {"Flanger", "Chorus"});
        break;
    case 3:
        options.insert(options.end(), {"Normal", "Inverse"});
        break;
    default:
        break;
    }
}

bool T2Flanger::needsClock() const {
    return true;
}

void T2Flanger::clock() {
    updateLfoStep();
    lfoPhase += lfoStep;
    if (lfoPhase >= 1.0) lfoPhase -= 1.0;
    if (!(lfoPhase >= 0.0 && lfoPhase < 1.0)) lfoPhase = 0.0;

    const float sr = sysinfo.sampleRate;
    const bool chorus = rangeMode == 1;
    const float lo = std::trunc((chorus ? 0.02f : 0.001f) * sr);
    const float hi = std::trunc((chorus ? 0.049000002f : 0.020000001f) * sr);
    // Kept in 0..1 so the sweep stays between lo and hi, well inside the line.
    const float offset = clamp01(values[2]);
    const float depth = clamp01(values[1]);
    const float centre = offset * 0.5f * (hi - lo) + lo;
    const float amplitude = depth * depth * (hi - centre);

    const float x = static_cast<float>(lfoPhase);
    float x2 = x + 0.5f * clamp01(values[4]);
    if (x2 > 1.0f) x2 -= 1.0f;
    delayGlideLeft.setTarget(shapeValue(shape, x) * amplitude + centre, 100.0f);
    delayGlideRight.setTarget(shapeValue(shape, x2) * amplitude + centre, 100.0f);
    delayRampLeft.setTarget(delayGlideLeft.advance());
    delayRampRight.setTarget(delayGlideRight.advance());

    cutoffGlide.setTarget(values[5], 10.0f);
    cutoffValue = cutoffGlide.advance();

    // The output filters move to the new cutoff over the control period, however calls cut it.
    const float stepScale = sysinfo.smoothingFactor;
    lowPass.setupBlock(2, lowPassCutoff(cutoffValue), values[6], stepScale);
    highPass.setupBlock(0, highPassCutoff(cutoffValue), values[6], stepScale);
    filterRampLeft = std::max(sysinfo.rateDivisorInt, 1);
}

bool T2Flanger::prepareWithTotalRunTime(double, bool) {
    if (!resetPending) {
        fadePos = 0.0f; // crossfade from the last output
    } else {
        feedbackGain = feedbackRise = 0.0f;
        // about 31 time constants: both poles have long reached the target
        feedbackRiseLeft = static_cast<int32_t>(sysinfo.sampleRate * 0.025f);
        const float p = values[5];
        cutoffGlide.jumpTo(p);
        cutoffValue = p;
        lowPass.prepare(2, lowPassCutoff(p), values[6]);
        highPass.prepare(0, highPassCutoff(p), values[6]);
        resetPending = false;
        writePos = recordPos;
        activeSet = 1 - activeSet; // the recorded input becomes the delay line
        // The cleared filters would ring on the tap's first value: fade the taps in from silence.
        lastOutLeft = lastOutRight = 0.0f;
        fadePos = 0.0f;
        // Nothing else would ever clear a poisoned limiter.
        if (!std::isfinite(envLeft)) envLeft = 0.0;
        if (!std::isfinite(envRight)) envRight = 0.0;
    }
    lfoPhase = 0.0;
    clock();
    lfoPhase = 0.0;
    for (auto [ramp, glide] :
         {std::pair{&delayRampLeft, &delayGlideLeft}, std::pair{&delayRampRight, &delayGlideRight}}) {
        const double glided = ramp->target;
        ramp->jumpTo(glided);
        glide->jumpTo(static_cast<float>(glided));
    }
    return true;
}

void T2Flanger::reset() {
    for (auto& set : lines)
        for (QxArray<float>& line : set)
            if (line.data) std::memset(line.data, 0, sizeof(float) * line.capacity);
    feedbackGain = 0.0f;
    envLeft = envRight = 0.0;
    lastOutLeft = lastOutRight = 0.0f;
    fadePos = 1.0f;
}

void T2Flanger::setGate(unsigned int g) {
    gate = g != 0;
    if (!gate) resetPending = true;
}

float T2Flanger::lowPassCutoff(float p) const {
    const float c = p < 0.5f ? 2.0f * p : 1.0f;
    return c * c;
}

float T2Flanger::highPassCutoff(float p) const {
    const float c = p >= 0.5f ? 2.0f * p - 1.0f : 0.0f;
    return c * c;
}

void T2Flanger::record(const float* left, const float* right, int n) {
    const uint64_t length = lineLength;
    if (length < static_cast<uint64_t>(n) || length == 0) return;
    QxArray<float>* set = lines[1 - activeSet];
    const size_t pos = static_cast<size_t>(recordPos);
    const size_t first = std::min<size_t>(static_cast<size_t>(n), length - pos);
    std::memcpy(set[0].data + pos, left, first * sizeof(float));
    std::memcpy(set[1].data + pos, right, first * sizeof(float));
    std::memcpy(set[0].data, left + first, (n - first) * sizeof(float));
    std::memcpy(set[1].data, right + first, (n - first) * sizeof(float));
    recordPos = static_cast<int32_t>((pos + static_cast<size_t>(n)) % length);
}

namespace {

// The next n values of the two delay ramps, as step() gives them one by one, limited to
// 0..maxDelay; returns the shortest. While both move in step, they go side by side as plain
// additions.
double delayValues(QxRamp& rampL, QxRamp& rampR, double maxDelay, double* left, double* right, int n) {
    int i = 0;
    if (rampL.stepsLeft == rampR.stepsLeft && rampL.stepsLeft > 1) {
        const int adds = static_cast<int>(std::min<uint32_t>(rampL.stepsLeft - 1, static_cast<uint32_t>(n)));
        __m128d current = _mm_setr_pd(rampL.current, rampR.current);
        const __m128d increment = _mm_setr_pd(rampL.increment, rampR.increment);
        for (; i < adds; ++i) {
            current = _mm_add_pd(current, increment);
            _mm_storel_pd(left + i, current);
            _mm_storeh_pd(right + i, current);
        }
        rampL.current = _mm_cvtsd_f64(current);
        rampR.current = _mm_cvtsd_f64(_mm_unpackhi_pd(current, current));
        rampL.stepsLeft -= static_cast<uint32_t>(adds);
        rampR.stepsLeft -= static_cast<uint32_t>(adds);
    }
    if (i < n) {
        QxRamp l = rampL, r = rampR; // kept in registers: the outputs could alias the ramps
        for (; i < n; ++i) {
            left[i] = l.step();
            right[i] = r.step();
        }
        rampL = l;
        rampR = r;
    }
    // 0 for negative and NaN delays, maxDelay at most
    const __m128d zero = _mm_setzero_pd(), most = _mm_set1_pd(maxDelay);
    __m128d shortest = most;
    auto limit = [&](double* at) {
        __m128d d = _mm_loadu_pd(at);
        d = _mm_and_pd(_mm_cmpge_pd(d, zero), d);
        const __m128d over = _mm_cmpgt_pd(d, most);
        d = _mm_or_pd(_mm_and_pd(over, most), _mm_andnot_pd(over, d));
        _mm_storeu_pd(at, d);
        shortest = _mm_min_pd(shortest, d);
    };
    for (i = 0; i + 2 <= n; i += 2) {
        limit(left + i);
        limit(right + i);
    }
    if (i < n) {
        // the odd one out, paired with itself
        left[n] = left[i];
        right[n] = right[i];
        limit(left + i);
        limit(right + i);
    }
    return std::min(_mm_cvtsd_f64(shortest), _mm_cvtsd_f64(_mm_unpackhi_pd(shortest, shortest)));
}

// One channel of the delay line: a ring of `length` samples.
struct Line {
    float* data;
    int32_t length;

    // Tap `delay` samples behind write position w: linear interpolation between the sample whole
    // samples back and the one before it.
    float tap(int32_t w, double delay) const {
        const auto whole = static_cast<int32_t>(delay);
        int32_t d = w - whole;
        if (d < 0) d += length;
        const int32_t older = d < 1 ? length - 1 : d - 1;
        return data[d] + (data[older] - data[d]) * static_cast<float>(delay - whole);
    }

    // One sample: the tap becomes the output, the input plus the tap times the feedback gain goes
    // into the line at w.
    void step(int32_t w, double delay, float gain, float& io) {
        const float t = tap(w, delay);
        data[w] = t * gain + io;
        io = t;
    }

    // The same for four samples at write positions w to w + 3 (inside the ring), whose delays
    // reach back past all four writes: the same operations, four at a time.
    void stepFour(int32_t w, const double* delay, const float* gain, float* io) {
        const __m128d d01 = _mm_loadu_pd(delay);
        const __m128d d23 = _mm_loadu_pd(delay + 2);
        const __m128i whole01 = _mm_cvttpd_epi32(d01);
        const __m128i whole23 = _mm_cvttpd_epi32(d23);
        const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(d01, _mm_cvtepi32_pd(whole01))),
                                              _mm_cvtpd_ps(_mm_sub_pd(d23, _mm_cvtepi32_pd(whole23))));
        __m128i at = _mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(w), _mm_setr_epi32(0, 1, 2, 3)),
                                   _mm_unpacklo_epi64(whole01, whole23));
        at = _mm_add_epi32(at,
                           _mm_and_si128(_mm_cmplt_epi32(at, _mm_setzero_si128()), _mm_set1_epi32(length)));
        alignas(16) int32_t d[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(d), at);
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(at, _mm_set1_epi32(1)))) != 0) {
            // a tap at the start of the ring pairs with its end
            for (int i = 0; i < 4; ++i) step(w + i, delay[i], gain[i], io[i]);
            return;
        }
        // each pair: the sample before and the sample at the tap
        auto pair = [this](int32_t k) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + k - 1)));
        };
        const __m128 first = _mm_unpacklo_ps(pair(d[0]), pair(d[1]));  // older 0, older 1, at 0, at 1
        const __m128 second = _mm_unpacklo_ps(pair(d[2]), pair(d[3])); // older 2, older 3, at 2, at 3
        const __m128 older = _mm_movelh_ps(first, second);
        const __m128 now = _mm_movehl_ps(second, first);
        const __m128 t = _mm_add_ps(now, _mm_mul_ps(_mm_sub_ps(older, now), fraction));
        _mm_storeu_ps(data + w, _mm_add_ps(_mm_mul_ps(t, _mm_loadu_ps(gain)), _mm_loadu_ps(io)));
        _mm_storeu_ps(io, t);
    }
};

} // namespace

void T2Flanger::blockprocessWet(float* left, float* right, int n) {
    if (n < 1) return;
    record(left, right, n);
    if (!gate || n > kMaxPiece || lineLength == 0) return;

    const auto length = static_cast<int32_t>(lineLength);
    Line lineL{lines[activeSet][0].data, length};
    Line lineR{lines[activeSet][1].data, length};
    const auto maxDelay = static_cast<double>(length - 1);
    double delayL[kMaxPiece + 1], delayR[kMaxPiece + 1]; // one spare for an odd count
    const double shortest = delayValues(delayRampLeft, delayRampRight, maxDelay, delayL, delayR, n);
    float gain[kMaxPiece];
    const float target = polarity * 0.9f * values[3];
    float g = feedbackGain;
    if (feedbackRiseLeft > 0) [[unlikely]] {
        g = riseFeedback(gain, n, target);
    } else {
        for (int i = 0; i < n; ++i) {
            g = (g - target) * feedbackPole + target;
            gain[i] = g;
        }
    }
    feedbackGain = g;

    int32_t w = writePos;
    if (shortest >= static_cast<double>(n)) {
        // Every tap reaches back past the whole block's writes: four samples at a time, as far as
        // the write position runs on before the ring wraps.
        for (int i = 0; i < n;) {
            const int run = std::min(n - i, length - w);
            const int end = i + run;
            for (; i + 4 <= end; i += 4, w += 4) {
                lineL.stepFour(w, delayL + i, gain + i, left + i);
                lineR.stepFour(w, delayR + i, gain + i, right + i);
            }
            for (; i < end; ++i, ++w) {
                lineL.step(w, delayL[i], gain[i], left[i]);
                lineR.step(w, delayR[i], gain[i], right[i]);
            }
            if (w >= length) w = 0;
        }
    } else {
        // Shorter delays read this block's own input: sample by sample.
        for (int i = 0; i < n; ++i) {
            lineL.step(w, delayL[i], gain[i], left[i]);
            lineR.step(w, delayR[i], gain[i], right[i]);
            if (++w >= length) w = 0;
        }
    }
    writePos = w;

    declick(left, right, n);
    // Frame by frame through both filters, so that their per-sample chains overlap; their
    // coefficient ramps stop once the control period is through, however long the calls.
    for (int done = 0; done < n;) {
        const int run = filterRampLeft > 0 ? std::min(n - done, filterRampLeft) : n - done;
        QxDirectFilter::processStereoSeries(lowPass, highPass, left + done, right + done, run);
        done += run;
        if (filterRampLeft > 0 && (filterRampLeft -= run) == 0)
            for (QxDirectFilter* f : {&lowPass, &highPass}) f->coefAStep = f->coefBStep = 0.0f;
    }
    limit(left, right, n);
}

float T2Flanger::riseFeedback(float* gain, int n, float target) {
    // A gain rising from 0 at full slope would leave a corner in the line, heard on every round
    // through it (through a high cutoff with resonance, as a burst): it rises along two poles.
    const int rise = std::min(n, feedbackRiseLeft);
    float r = feedbackRise, g = feedbackGain;
    int i = 0;
    for (; i < rise; ++i) {
        r = (r - target) * feedbackPole + target;
        g = (g - r) * feedbackPole + r;
        gain[i] = g;
    }
    for (; i < n; ++i) {
        g = (g - target) * feedbackPole + target;
        gain[i] = g;
    }
    feedbackRise = r;
    feedbackRiseLeft -= rise;
    return g;
}

void T2Flanger::declick(float* left, float* right, int n) {
    if (fadePos < 1.0f) {
        if (fadePos == 0.0f) {
            const float jump =
                std::max(std::fabs(left[0] - lastOutLeft), std::fabs(right[0] - lastOutRight)) * fadeScale;
            fadeStep = jump >= 2.0f ? 1.0f / std::min(jump, 2.0f * fadeScale) : 0.5f;
            fadePos += fadeStep;
        }
        for (int i = 0; i < n && fadePos < 1.0f; ++i) {
            left[i] = (left[i] - lastOutLeft) * fadePos + lastOutLeft;
            right[i] = (right[i] - lastOutRight) * fadePos + lastOutRight;
            fadePos += fadeStep;
        }
        if (fadePos < 1.0f) return;
        fadePos = 1.0f;
    }
    lastOutLeft = left[n - 1];
    lastOutRight = right[n - 1];
}

void T2Flanger::limit(float* left, float* right, int n) {
    // Both channels side by side in double lanes, left in lane 0; the envelope's coefficient is
    // chosen by a mask (a branch on the signal would be a coin toss for the processor), or not at
    // all when rise and fall are the same, as they are as set up.
    __m128d env = _mm_setr_pd(envLeft, envRight);
    const __m128d rise = _mm_setr_pd(envRiseLeft, envRiseRight);
    const __m128d fall = _mm_setr_pd(envFallLeft, envFallRight);
    const __m128d one = _mm_set1_pd(1.0);
    auto run = [&](auto choose) {
        for (int i = 0; i < n; ++i) {
            const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)));
            const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
            __m128d coefficient = fall;
            if constexpr (decltype(choose)::value) {
                const __m128d falling = _mm_cmpge_pd(env, a);
                coefficient = _mm_or_pd(_mm_and_pd(falling, fall), _mm_andnot_pd(falling, rise));
            }
            env = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(env, a), coefficient), a);
            const int over = _mm_movemask_pd(_mm_cmpgt_pd(env, one));
            if (over != 0) {
                const __m128 limited = _mm_cvtpd_ps(_mm_div_pd(x, env));
                if (over & 1) left[i] = _mm_cvtss_f32(limited);
                if (over & 2)
                    right[i] = _mm_cvtss_f32(_mm_shuffle_ps(limited, limited, _MM_SHUFFLE(1, 1, 1, 1)));
            }
        }
    };
    if (envRiseLeft == envFallLeft && envRiseRight == envFallRight)
        run(std::false_type{});
    else
        run(std::true_type{});
    envLeft = _mm_cvtsd_f64(env);
    envRight = _mm_cvtsd_f64(_mm_unpackhi_pd(env, env));
}

void T2Flanger::getParameterValueStringWithMode(unsigned int index, char mode, float v, char* text) {
    if (!text) return;
    if (index == 0) {
        if (mode == 0) {
            const QxSyncList& list = getFlangerSyncList();
            std::snprintf(text, kQxValueTextSize, "%s", list.getName(list.getIndex(v)));
            return;
        }
        const float sr = sysinfo.sampleRate;
        const double samples = std::trunc(freePeriodSeconds(v) * sr);
        const double ms = std::trunc(samples * 1000.0 / sr);
        if (ms < 100.0)
            std::snprintf(text, kQxValueTextSize, "%2.2f ms", ms);
        else if (ms < 1000.0)
            std::snprintf(text, kQxValueTextSize, "%2.0f ms", ms);
        else
            std::snprintf(text, kQxValueTextSize, "%2.2f s", ms * 0.001);
    } else if (index == 5) {
        if (v < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", v * 200.0f - 100.0f);
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.2f", v * 100.0f);
    }
}

bool T2Flanger::getBipolarDisplay(unsigned int index) {
    return index == 5;
}

float T2Flanger::getNumSteps(unsigned int index, int mode) const {
    return index == 0 && mode == 0 ? getFlangerSyncList().countF : 0.0f;
}
