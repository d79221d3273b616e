#include "T2SpectralDelay.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>

#include "QxDenormals.h"

namespace {

// Parameter values come from zones, presets and controllers; NaN or values outside 0..1 must not
// reach the table indices.
float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// One-pole glide of a level towards its parameter value.
float follow(float smoothed, float target, float coefficient) {
    return (smoothed - target) * coefficient + target;
}

bool sameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool sameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// A band glide at rest with every lane on its target, each +0 or a normal number. Setting it up
// again would only count down steps that add zero to the lanes and land them where they are.
template <int N> bool settled(const QxETOASSE<N>& glide) {
    uint32_t off = glide.stepsLeft;
    for (int k = 0; k < N; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(glide.current[k]);
        const uint32_t magnitude = bits & 0x7fffffffu;
        off |= bits ^ std::bit_cast<uint32_t>(glide.target[k]);
        off |= bits != 0 && (magnitude < 0x00800000u || magnitude >= 0x7f800000u) ? 1u : 0u;
    }
    return off == 0;
}

} // namespace

T2SpectralDelay::T2SpectralDelay(long id, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, lists), bandFrequencies(info), bandGains(info) {
    for (QxRamp& ramp : delayRamps) ramp.bind(info);
    std::fill(std::begin(leftWeights), std::end(leftWeights), 1.0f);
    std::fill(std::begin(rightWeights), std::end(rightWeights), 1.0f);

    setName("Spectrum");
    static const char* const names[kNumParameters] = {"Delay",     "Diffusion", "Input", "Frequency",
                                                      "Resonance", "Bands",     "Pan"};
    static const float defaultValues[kNumParameters] = {0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.0f};
    for (int i = 0; i < kNumParameters; ++i) setParameterName(static_cast<unsigned>(i), names[i]);
    onSRATEChange();
    // "Resonance" last, after the band count has set up the bands
    for (unsigned i : {0u, 1u, 2u, 3u, 5u, 6u, 4u}) {
        defaults[i] = defaultValues[i];
        setParameter(i, defaultValues[i]);
    }
    setCutoff();
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2SpectralDelay::~T2SpectralDelay() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2SpectralDelay::onBPMChange() {
    const float wanted = sysinfo.samplesPerBeat * 16.0f;
    const size_t entries = wanted > 0.0f ? static_cast<size_t>(wanted + 1.0f) : 1;
    const bool ok = leftLine.resize(entries) && rightLine.resize(entries);
    if (ok) {
        lineLength = wanted;
    } else {
        // Keep every read and write inside what the lines really hold.
        errorFlag = 1;
        const uint64_t held = std::min(leftLine.size, rightLine.size);
        lineLength = held > 1 ? static_cast<float>(held - 1) : 0.0f;
    }
    if (!(lineLength > static_cast<float>(writePosition))) writePosition = 0;
}

void T2SpectralDelay::onSRATEChange() {
    onBPMChange();
    // decay to 1 percent in 2.8 ms
    const double limiter = std::pow(2.0, -6.643856 / (0.0028 * sysinfo.sampleRateInt + 0.001));
    leftAttack = leftRelease = rightAttack = rightRelease = limiter;
    for (DelayGlide& glide : delayGlides) glide.ticksPerMs = sysinfo.samplesPerMsPerDivisor;
    fadeLength = 32.0f * sysinfo.rateRatio;
    const float onePole = std::exp(-1256.637f / sysinfo.sampleRate); // 200 Hz
    bandsCoefficient = panCoefficient = resonanceCoefficient = inputCoefficient = onePole;
    declick.setSampleRate(sysinfo.sampleRate);
    inverseRateRatio = 1.0f / sysinfo.rateRatio;
    // the band coefficients are tuned per rate
    setCutoff();
}

float T2SpectralDelay::resoTransform(float r) {
    return r < 0.5f ? 1.8f * r : 0.19f * r + 0.80499995f;
}

void T2SpectralDelay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    value = unit(value);
    QxEffect::setParameter(index, value);
    if (index == 3) {
        if (value != lastFrequency) {
            lastFrequency = value;
            setCutoff();
        }
    } else if (index == 5) {
        const int32_t m = static_cast<int32_t>(value * 30.0f) + 2;
        if (m != bandCount || appliedThinning != attribute5) {
            appliedThinning = attribute5;
            bandCount = m;
            std::fill(std::begin(bandGains.target), std::end(bandGains.target), 0.0f);
            // "2nd" and "3rd" keep every second or third band
            const int step =
                attribute5 < 0 ? 1 : static_cast<int>(std::min<int64_t>(int64_t{attribute5} + 1, kBands));
            for (int k = 0; k < m; k += step) bandGains.target[k] = 1.0f;
            setCutoff();
        }
    }
}

void T2SpectralDelay::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        attribute0 = value;
        break;
    case 1:
        attribute1 = value;
        break;
    case 2:
        attribute2 = value;
        break;
    case 3:
        attribute3 = value;
        setCutoff();
        break;
    case 5:
        attribute5 = value;
        setParameter(5, values[5]);
        break;
    case 6:
        attribute6 = value;
        break;
    default:
        break;
    }
}

int T2SpectralDelay::getAttribute(int index) const {
    switch (index) {
    case 0:
        return attribute0;
    case 1:
        return attribute1;
    case 2:
        return attribute2;
    case 3:
        return attribute3;
    case 5:
        return attribute5;
    case 6:
        return attribute6;
    default:
        return 0;
    }
}

void T2SpectralDelay::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Normal", "Synced 1", "Synced 2", "Synced 3", "Narrow 1", "Narrow 2"});
        break;
    case 2:
        options.insert(options.end(), {"No Reset", "Reset"});
        break;
    case 3:
        options.insert(options.end(), {"Regular", "Inverse Mix", "Upward", "Single Freq", "Center Up",
                                       "Center Down", "Narrow Down", "Narrow Up"});
        break;
    case 5:
        options.insert(options.end(), {"Off", "2nd", "3rd"});
        break;
    case 6:
        options.insert(options.end(), {"Pan", "Pan 2", "Pan 3"});
        break;
    default:
        break;
    }
}

void T2SpectralDelay::setCutoff() {
    t2SpecBandFrequencies(lastFrequency, bandCount, attribute3, inverseRateRatio, bandFrequencies.target);
}

void T2SpectralDelay::calculateDelayTimes(bool immediate) {
    // The delays follow from these alone (the note table does not change); most ticks find them as
    // they were.
    DelayTable& table = delayTable;
    const float maxDelay = lineLength - 64.0f;
    if (!table.valid || table.pattern != attribute0 || !sameBits(table.delay, values[0]) ||
        !sameBits(table.diffusion, values[1]) || !sameBits(table.samplesPerBeat, sysinfo.samplesPerBeat) ||
        !sameBits(table.sampleRate, sysinfo.sampleRate) || !sameBits(table.maxDelay, maxDelay)) {
        t2SpecBandDelays(attribute0, values[0], values[1], sysinfo, maxDelay, table.delays);
        table.pattern = attribute0;
        table.delay = values[0];
        table.diffusion = values[1];
        table.samplesPerBeat = sysinfo.samplesPerBeat;
        table.sampleRate = sysinfo.sampleRate;
        table.maxDelay = maxDelay;
        table.valid = true;
        table.resting = false;
    }
    // Glides and ramps move only here (ramps also while they are not resting): bands that all
    // rested on these delays at the last tick still do.
    if (table.resting && !immediate) return;
    table.resting = !immediate;
    const float* delays = table.delays;
    // A ramp resting on a value would only be set up onto it again.
    const auto rests = [](const QxRamp& ramp, double value) {
        return ramp.stepsLeft == 0 && std::isfinite(value) && sameBits(ramp.target, value) &&
               sameBits(ramp.current, value) && sameBits(ramp.increment, 0.0);
    };
    for (int k = 0; k < kBands; ++k) {
        DelayGlide& glide = delayGlides[k];
        QxRamp& ramp = delayRamps[k];
        const float delay = delays[k];
        if (!immediate && sameBits(delay, glide.target) && sameBits(glide.current, delay) &&
            rests(ramp, delay))
            continue;
        table.resting = false;
        if (immediate) {
            glide.target = glide.current = delay;
            glide.step = 0.0f;
            glide.ticksLeft = 0;
            ramp.setTarget(delay);
            continue;
        }
        if (delay != glide.target) {
            // 100 ms of clock ticks, counted at the clock rate that is in force now (an early copy
            // could still hold the framework's coarser clock)
            glide.ticksPerMs = sysinfo.samplesPerMsPerDivisor;
            const float ticks = glide.ticksPerMs * 100.0f;
            glide.ticksLeft = ticks >= 1.0f ? static_cast<int32_t>(std::min(ticks, 1.0e6f)) : 1;
            glide.target = delay;
            glide.step = (glide.current - glide.target) / static_cast<float>(glide.ticksLeft);
        }
        if (glide.current != glide.target) {
            glide.current -= glide.step;
            if (--glide.ticksLeft <= 0) {
                glide.current = glide.target;
                glide.step = 0.0f;
                glide.ticksLeft = 0;
            }
        }
        if (!rests(ramp, glide.current)) ramp.setTarget(glide.current);
    }
}

void T2SpectralDelay::clock() {
    // the ramps are set up towards the glides inside
    calculateDelayTimes(false);
    if (!settled(bandFrequencies)) bandFrequencies.setup();
    if (!settled(bandGains)) bandGains.setup();
}

bool T2SpectralDelay::prepare() {
    setCutoff();
    if (attribute2 > 0) {
        fadeCounter = 0;
        if (!fresh) declick.start();
    } else {
        fadeCounter = static_cast<int32_t>(lineLength);
    }
    std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), leftFilters.f);
    std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), rightFilters.f);
    calculateDelayTimes(fresh);
    if (fresh) {
        leftFilters.clearState();
        rightFilters.clearState();
        for (QxRamp& ramp : delayRamps) ramp.jumpToTarget();
        bandFrequencies.jumpToTargets();
        bandGains.jumpToTargets();
        smoothedBands = values[5];
        smoothedPan = values[6];
        smoothedResonance = resoTransform(values[4]);
        smoothedInput = values[2];
        std::fill(std::begin(leftFilters.q), std::end(leftFilters.q), 1.0f - smoothedResonance);
        std::fill(std::begin(rightFilters.q), std::end(rightFilters.q), 1.0f - smoothedResonance);
        std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), leftFilters.f);
        std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), rightFilters.f);
        fresh = false;
    }
    return true;
}

void T2SpectralDelay::setGate(unsigned int g) {
    gate = g != 0 ? 1 : 0;
    if (g == 0) fresh = true;
}

void T2SpectralDelay::reset() {
    // Clears everything that holds signal, so that a poisoned block does not outlive a reset.
    if (leftLine.data) std::fill(leftLine.data, leftLine.data + leftLine.size, 0.0f);
    if (rightLine.data) std::fill(rightLine.data, rightLine.data + rightLine.size, 0.0f);
    linesTame = true;
    leftFilters.clearState();
    rightFilters.clearState();
    leftEnvelope = rightEnvelope = 0.0;
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

namespace {

using BandFilters = QxSmallFilterSSE<kT2SpecBands>;
constexpr int kGroups = kT2SpecBands / 4;

// Lanes that the pan patterns leave at full level on the left ("Pan", "Pan 2", "Pan 3"); the right
// channel is full on the others. Every pattern repeats after eight bands.
struct PanMasks {
    alignas(16) uint32_t leftFull[3][8];
    PanMasks() {
        for (int k = 0; k < 8; ++k) {
            leftFull[0][k] = (k & 1) == 0 ? ~0u : 0u;
            leftFull[1][k] = (k & 3) < 2 ? ~0u : 0u;
            leftFull[2][k] = ((k >> 2) & 1) != 0 ? ~0u : 0u;
        }
    }
};
const PanMasks kPanMasks;

inline __m128 select(__m128 mask, __m128 ifSet, __m128 ifClear) {
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// Linear interpolation between neighbouring entries from line[0] on, at a fixed fraction.
void readRun(const float* line, float frac, float* out, int n) {
    const __m128 f = _mm_set1_ps(frac);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(line + i);
        const __m128 b = _mm_loadu_ps(line + i + 1);
        _mm_store_ps(out + i, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f)));
    }
    for (; i < n; ++i) out[i] = line[i] + (line[i + 1] - line[i]) * frac;
}

// rows[0..3][0..3] -> columns, in place of the four registers
inline void transpose(__m128& r0, __m128& r1, __m128& r2, __m128& r3) {
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
}

// True when the next n steps of a band glide leave every lane as it is, bit for bit: no step adds
// anything that changes a lane, and a landing finds the lanes on the goal.
template <int N> bool glideHolds(const QxETOASSE<N>& glide, int n) {
    const uint32_t steps = glide.stepsLeft;
    if (steps == 0) return true;
    const bool adds = steps > 1;
    const bool lands = steps - 1 < static_cast<uint32_t>(n);
    __m128i moved = _mm_setzero_si128();
    for (int k = 0; k < N; k += 4) {
        const __m128 current = _mm_load_ps(glide.current + k);
        const __m128i bits = _mm_castps_si128(current);
        if (adds) {
            const __m128 next = _mm_add_ps(current, _mm_load_ps(glide.increment + k));
            moved = _mm_or_si128(moved, _mm_xor_si128(_mm_castps_si128(next), bits));
        }
        if (lands)
            moved = _mm_or_si128(moved, _mm_xor_si128(_mm_castps_si128(_mm_load_ps(glide.goal + k)), bits));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(moved, _mm_setzero_si128())) == 0xffff;
}

// A band glide through n samples as n calls of its step() move it, each sample's lanes into
// track[t]: the increment is added while steps are left, the last step lands on the goal.
template <int N> void glideTrack(QxETOASSE<N>& glide, int n, float (*track)[N]) {
    constexpr int kVectors = N / 4;
    __m128 v[kVectors], increment[kVectors];
    for (int j = 0; j < kVectors; ++j) {
        v[j] = _mm_load_ps(glide.current + 4 * j);
        increment[j] = _mm_load_ps(glide.increment + 4 * j);
    }
    const uint32_t steps = glide.stepsLeft;
    const int adds = static_cast<int>(std::min(steps > 0 ? steps - 1 : 0u, static_cast<uint32_t>(n)));
    int t = 0;
    for (; t < adds; ++t) {
        for (int j = 0; j < kVectors; ++j) {
            v[j] = _mm_add_ps(v[j], increment[j]);
            _mm_store_ps(track[t] + 4 * j, v[j]);
        }
    }
    if (t < n && steps > 0 && steps - 1 == static_cast<uint32_t>(t)) {
        for (int j = 0; j < kVectors; ++j) v[j] = _mm_load_ps(glide.goal + 4 * j);
        for (int j = 0; j < kVectors; ++j) _mm_store_ps(track[t] + 4 * j, v[j]);
        ++t;
    }
    for (; t < n; ++t)
        for (int j = 0; j < kVectors; ++j) _mm_store_ps(track[t] + 4 * j, v[j]);
    for (int j = 0; j < kVectors; ++j) _mm_store_ps(glide.current + 4 * j, v[j]);
}

// What n steps leave of a glide's step count.
template <int N> void skipSteps(QxETOASSE<N>& glide, int n) {
    const uint32_t steps = glide.stepsLeft;
    glide.stepsLeft = steps > static_cast<uint32_t>(n) ? steps - static_cast<uint32_t>(n) : 0;
}

// One sample of four band filters of one channel; returns what the lanes output.
template <bool kAllBand, bool kLast>
inline __m128 bandStep(BandFilters& filter, int k, __m128 x, __m128 q, __m128 f) {
    __m128 low = _mm_load_ps(filter.low + k);
    __m128 band = _mm_load_ps(filter.band + k);
    const __m128 high = _mm_sub_ps(x, _mm_add_ps(_mm_mul_ps(q, band), low));
    band = _mm_add_ps(_mm_mul_ps(high, f), band);
    low = _mm_add_ps(_mm_mul_ps(band, f), low);
    _mm_store_ps(filter.band + k, band);
    _mm_store_ps(filter.low + k, low);
    if constexpr (kLast || !kAllBand) _mm_store_ps(filter.high + k, high);
    if constexpr (kAllBand) {
        return band;
    } else {
        alignas(16) float out[4];
        for (int m = 0; m < 4; ++m) out[m] = *filter.selector[k + m];
        return _mm_load_ps(out);
    }
}

bool allFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Below this the band filters cannot overflow on a few samples of line values; above it (or NaN)
// they take the long way.
constexpr float kTame = 1.0e30f;

bool tame(float v) {
    return std::fabs(v) <= kTame;
}

// Whether every lane of the filters outputs its band state, two selectors at a time.
bool bandOutputs(const BandFilters& filter) {
    static_assert(sizeof(const float*) == 8);
    const __m128i two = _mm_set1_epi64x(2 * sizeof(float));
    __m128i expected =
        _mm_set_epi64x(reinterpret_cast<int64_t>(filter.band + 1), reinterpret_cast<int64_t>(filter.band));
    __m128i off = _mm_setzero_si128();
    for (int k = 0; k < kT2SpecBands; k += 2) {
        const __m128i selectors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filter.selector + k));
        off = _mm_or_si128(off, _mm_xor_si128(selectors, expected));
        expected = _mm_add_epi64(expected, two);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(off, _mm_setzero_si128())) == 0xffff;
}

// Whether any of n values is NaN or beyond kTame in size.
bool anyWild(const float* v, int n) {
    const __m128 bound = _mm_set1_ps(kTame);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 wild = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        wild = _mm_or_ps(wild, _mm_cmpnle_ps(_mm_and_ps(_mm_loadu_ps(v + i), magnitude), bound));
    bool any = _mm_movemask_ps(wild) != 0;
    for (; i < n; ++i) any = any || !tame(v[i]);
    return any;
}

// A filter state that adding a zero leaves as it is: +0 or a normal number (-0 would turn into +0,
// a denormal into zero).
bool still(float v) {
    return std::bit_cast<uint32_t>(v) == 0 || (std::fabs(v) >= FLT_MIN && std::fabs(v) <= FLT_MAX);
}

} // namespace

void T2SpectralDelay::readSample(float counter, uint32_t position, float d, float& outL, float& outR) const {
    const double lengthD = static_cast<double>(lineLength);
    float g;
    if (counter >= d + fadeLength)
        g = 1.0f;
    else if (d > counter)
        g = 0.0f;
    else
        g = (counter - d) / fadeLength;

    double p = static_cast<double>(position) - static_cast<double>(d);
    if (p < 0.0) p += lengthD;
    if (p < 0.0) p = 0.0;
    uint32_t a, b;
    if (p >= lengthD - 1.0) {
        a = static_cast<uint32_t>(lineLength - 1.0f);
        b = 0;
    } else {
        a = static_cast<uint32_t>(p);
        b = a + 1;
    }
    const float frac = static_cast<float>(p - std::trunc(p));
    const float* lineL = leftLine.data;
    const float* lineR = rightLine.data;
    outL = (lineL[a] + (lineL[b] - lineL[a]) * frac) * g;
    outR = (lineR[a] + (lineR[b] - lineR[a]) * frac) * g;
}

bool T2SpectralDelay::straightRun(int k, const float* counters, const uint32_t* positions, bool contiguous,
                                  int n, uint32_t& first, float& frac) const {
    // A resting delay past its fade-in reads a straight run of the lines at one fraction, as long
    // as the run neither crosses the write position's wrap nor the line's end.
    const QxRamp& ramp = delayRamps[k];
    if (ramp.stepsLeft != 0 || !contiguous) return false;
    const double lengthD = static_cast<double>(lineLength);
    const float d = std::clamp(static_cast<float>(ramp.current), 0.0f, lineLength - 1.0f);
    if (!(counters[0] >= d + fadeLength)) return false;
    double start = static_cast<double>(positions[0]) - static_cast<double>(d);
    double end = static_cast<double>(positions[n - 1]) - static_cast<double>(d);
    if (start < 0.0 && end < 0.0) {
        start += lengthD;
        end += lengthD;
    }
    if (!(start >= 0.0 && end < lengthD - 1.0)) return false;
    // 0 <= start < 2^32: the conversion truncates
    first = static_cast<uint32_t>(start);
    frac = static_cast<float>(start - static_cast<double>(first));
    return true;
}

void T2SpectralDelay::readBand(int k, const float* counters, const uint32_t* positions, bool contiguous,
                               int n) {
    float* outL = bandInput[0][k];
    float* outR = bandInput[1][k];
    uint32_t first;
    float frac;
    if (straightRun(k, counters, positions, contiguous, n, first, frac)) {
        readRun(leftLine.data + first, frac, outL, n);
        readRun(rightLine.data + first, frac, outR, n);
        return;
    }
    // a glide after a tempo change may briefly ask for more than the shorter line holds
    const float maxDelay = lineLength - 1.0f;
    QxRamp& ramp = delayRamps[k];
    for (int i = 0; i < n; ++i) {
        const float d = std::clamp(static_cast<float>(ramp.step()), 0.0f, maxDelay);
        readSample(counters[i], positions[i], d, outL[i], outR[i]);
    }
}

template <bool kSharedDamping, bool kAllBand, bool kLast, bool kUnitWeights>
inline void T2SpectralDelay::filterSample(int t, const SampleRoutes& routes) {
    const float* frequency = routes.frequency + routes.frequencyStep * t;
    const float* gain = routes.gain + routes.gainStep * t;
    const __m128 shared = _mm_load_ps(routes.damping + routes.dampingStep * t);
    const float* const weights[2] = {routes.weight[0] + routes.weightStep * t,
                                     routes.weight[1] + routes.weightStep * t};
    const uint32_t active = routes.active, silent = routes.silent;
    float* const xs[2] = {sampleInput[0][t], sampleInput[1][t]};
    BandFilters* const filters[2] = {&leftFilters, &rightFilters};
#pragma GCC unroll 8
    for (int j = 0; j < kBands / 4; ++j) {
        if ((active >> j & 1) == 0) continue;
        const int k = 4 * j;
        const __m128 f = _mm_load_ps(frequency + k);
        const bool sounding = (silent >> j & 1) == 0;
        for (int c = 0; c < 2; ++c) {
            BandFilters& filter = *filters[c];
            const __m128 q = kSharedDamping ? shared : _mm_load_ps(filter.q + k);
            float* x = xs[c] + k;
            const __m128 out = bandStep<kAllBand, kLast>(filter, k, _mm_load_ps(x), q, f);
            if (!sounding) continue;
            // a weight of one leaves the product as it is
            const __m128 weighted = _mm_mul_ps(out, _mm_load_ps(gain + k));
            _mm_store_ps(x, kUnitWeights ? weighted : _mm_mul_ps(weighted, _mm_load_ps(weights[c] + k)));
        }
    }
}

template <bool kAllBand, bool kUnitWeights>
void T2SpectralDelay::filterSamples(int n, const SampleRoutes& routes) {
    const int shared = std::min(routes.sharedFrom, n - 1);
    for (int t = 0; t < shared; ++t) filterSample<false, kAllBand, false, kUnitWeights>(t, routes);
    for (int t = shared; t < n - 1; ++t) filterSample<true, kAllBand, false, kUnitWeights>(t, routes);
    if (n - 1 >= routes.sharedFrom)
        filterSample<true, kAllBand, true, kUnitWeights>(n - 1, routes);
    else
        filterSample<false, kAllBand, true, kUnitWeights>(n - 1, routes);
}

void T2SpectralDelay::processChunk(float* left, float* right, int n) {
    const float length = lineLength;
    float counters[kChunk];
    uint32_t positions[kChunk];
    if (fadeCounter <= INT32_MAX - kChunk &&
        static_cast<float>(writePosition + static_cast<uint32_t>(n)) < length) {
        // neither the fade counter's end nor the lines' wrap comes within the chunk
        for (int i = 0; i < n; ++i) {
            counters[i] = static_cast<float>(fadeCounter + 1 + i);
            positions[i] = writePosition + static_cast<uint32_t>(i);
        }
        fadeCounter += n;
        writePosition += static_cast<uint32_t>(n);
    } else {
        for (int i = 0; i < n; ++i) {
            if (fadeCounter < INT32_MAX) ++fadeCounter;
            counters[i] = static_cast<float>(fadeCounter);
            positions[i] = writePosition;
            if (static_cast<float>(++writePosition) >= length) writePosition = 0;
        }
    }

    SampleRoutes routes;
    // The damping normally sits on all lanes of both channels alike; from the first sample that
    // sets it anew, it does in any case. From routes.sharedFrom on the damping track serves them.
    const bool alike = std::all_of(std::begin(leftFilters.q), std::end(leftFilters.q),
                                   [this](float q) { return sameBits(q, leftFilters.q[0]); }) &&
                       std::memcmp(leftFilters.q, rightFilters.q, sizeof leftFilters.q) == 0;
    routes.sharedFrom = alike ? 0 : n;
    float damping = leftFilters.q[0];
    bool dampingSet = false;

    // The levels shared by all bands, sample by sample. A smoother that one step leaves where it
    // is holds its value through the chunk.
    const float reso = resoTransform(values[4]);
    const bool resonanceSteady =
        sameBits(follow(smoothedResonance, reso, resonanceCoefficient), smoothedResonance);
    const bool levelSteady = resonanceSteady &&
                             sameBits(follow(smoothedBands, values[5], bandsCoefficient), smoothedBands) &&
                             sameBits(follow(smoothedInput, values[2], inputCoefficient), smoothedInput);
    const bool panSteady = sameBits(follow(smoothedPan, values[6], panCoefficient), smoothedPan);
    const int levelSamples = levelSteady ? 1 : n;
    float levels[kChunk], pans[kChunk];
    for (int i = 0; i < (levelSteady && panSteady ? 1 : n); ++i) {
        smoothedResonance = follow(smoothedResonance, reso, resonanceCoefficient);
        if (std::fabs(smoothedResonance - reso) >= 0.001f) {
            routes.sharedFrom = std::min(routes.sharedFrom, i);
            damping = 1.0f - smoothedResonance;
            dampingSet = true;
        }
        _mm_store_ps(dampingTrack[i], _mm_set1_ps(damping));
        // narrow bands ring louder: pull the level down at high resonance and with many bands
        const float resonanceGain = smoothedResonance > 0.75f ? 3.8125f - 3.75f * smoothedResonance : 1.0f;
        smoothedBands = follow(smoothedBands, values[5], bandsCoefficient);
        const float bandsGain = smoothedBands > 0.5f ? (1.5f - smoothedBands) * resonanceGain : resonanceGain;
        smoothedInput = follow(smoothedInput, values[2], inputCoefficient);
        levels[i] = smoothedInput * bandsGain;
        smoothedPan = follow(smoothedPan, values[6], panCoefficient);
        pans[i] = 1.0f - smoothedPan;
    }
    routes.damping = dampingTrack[0];
    routes.dampingStep = resonanceSteady ? 0 : 4;

    // Groups of four bands whose frequencies stay zero all through the chunk.
    uint32_t stillAtZero = 0;
    {
        const uint32_t steps = bandFrequencies.stepsLeft;
        const bool adds = steps > 1, lands = steps > 0 && steps - 1 < static_cast<uint32_t>(n);
        const __m128 size = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        for (int j = 0; j < kGroups; ++j) {
            __m128 lanes = _mm_load_ps(bandFrequencies.current + 4 * j);
            if (adds) lanes = _mm_or_ps(lanes, _mm_load_ps(bandFrequencies.increment + 4 * j));
            if (lands) lanes = _mm_or_ps(lanes, _mm_load_ps(bandFrequencies.goal + 4 * j));
            const __m128i bits = _mm_castps_si128(_mm_and_ps(lanes, size));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) == 0xffff)
                stillAtZero |= 1u << j;
        }
    }
    // Band frequencies and gains (times the level) per sample, one row for the chunk when they hold.
    const bool frequenciesHold = glideHolds(bandFrequencies, n);
    if (frequenciesHold) {
        routes.frequency = bandFrequencies.current;
    } else {
        glideTrack(bandFrequencies, n, frequencyTrack);
        routes.frequency = frequencyTrack[0];
        routes.frequencyStep = kBands;
    }
    skipSteps(bandFrequencies, n);
    const bool gainsHold = glideHolds(bandGains, n);
    const int gainSamples = gainsHold && levelSteady ? 1 : n;
    if (!gainsHold) glideTrack(bandGains, n, gainTrack);
    skipSteps(bandGains, n);
    // Groups of four bands whose gains stay zero all through the chunk are silent.
    __m128 sounding[kGroups];
    for (__m128& s : sounding) s = _mm_setzero_ps();
    for (int i = 0; i < gainSamples; ++i) {
        const __m128 level = _mm_set1_ps(levels[std::min(i, levelSamples - 1)]);
        const float* lanes = gainsHold ? bandGains.current : gainTrack[i];
        for (int j = 0; j < kGroups; ++j) {
            const __m128 gain = _mm_mul_ps(_mm_load_ps(lanes + 4 * j), level);
            sounding[j] = _mm_or_ps(sounding[j], _mm_cmpneq_ps(gain, _mm_setzero_ps()));
            _mm_store_ps(gainTrack[i] + 4 * j, gain);
        }
    }
    routes.gain = gainTrack[0];
    routes.gainStep = gainSamples > 1 ? kBands : 0;

    // Band weights of the pan pattern per sample; unknown patterns keep the last weights.
    const int pattern = attribute6;
    const bool panned = pattern >= 0 && pattern <= 2;
    const int weightSamples = panSteady ? 1 : n;
    if (panned) {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 masks[2] = {
            _mm_load_ps(reinterpret_cast<const float*>(kPanMasks.leftFull[pattern])),
            _mm_load_ps(reinterpret_cast<const float*>(kPanMasks.leftFull[pattern] + 4))};
        for (int i = 0; i < weightSamples; ++i) {
            const __m128 u = _mm_set1_ps(pans[i]);
            for (int j = 0; j < kGroups; ++j) {
                _mm_store_ps(weightTrack[0][i] + 4 * j, select(masks[j & 1], one, u));
                _mm_store_ps(weightTrack[1][i] + 4 * j, select(masks[j & 1], u, one));
            }
        }
        routes.weight[0] = weightTrack[0][0];
        routes.weight[1] = weightTrack[1][0];
        routes.weightStep = weightSamples > 1 ? kBands : 0;
    } else {
        routes.weight[0] = leftWeights;
        routes.weight[1] = rightWeights;
    }

    // Filters that do not all output their band state pick their output per lane.
    const bool allBand = bandOutputs(leftFilters) && bandOutputs(rightFilters);

    // A silent group adds zeros to the sums, which leaves them as they are (a sum started at +0 is
    // never -0), as long as its filters stay finite. A silent group at frequency zero does not move
    // its filters at all while its states are zero or normal numbers and its high-pass outputs stay
    // far from overflow (tame lines, small states and dampings): only those outputs would change,
    // which nothing reads before the next sample that runs the group writes them again. Such a group
    // is frozen: it needs no lines.
    BandFilters* const filters[2] = {&leftFilters, &rightFilters};
    // With dampings below 8 and states below kTame / 10 the rest of the high-pass output (damping
    // times band state plus low state) stays tame as well.
    const int dampingRows = routes.dampingStep != 0 ? n : 1;
    bool freezable = allBand && linesTame && routes.sharedFrom == 0;
    for (int i = 0; i < dampingRows && freezable; ++i) freezable = std::fabs(routes.damping[4 * i]) <= 8.0f;
    bool frozen[kGroups];
    for (int j = 0; j < kGroups; ++j) {
        const int k = 4 * j;
        const bool silent = allBand && _mm_movemask_ps(sounding[j]) == 0;
        if (silent) routes.silent |= 1u << j;
        frozen[j] = freezable && silent && (stillAtZero >> j & 1) != 0;
        for (int c = 0; c < 2 && frozen[j]; ++c) {
            const BandFilters& filter = *filters[c];
            for (int m = k; m < k + 4; ++m)
                frozen[j] = frozen[j] && still(filter.band[m]) && still(filter.low[m]) &&
                            std::fabs(filter.band[m]) <= 0.1f * kTame &&
                            std::fabs(filter.low[m]) <= 0.1f * kTame;
        }
        if (!frozen[j]) routes.active |= 1u << j;
    }

    // The line read-outs, sample-major for the band filters. Four bands on straight runs go there
    // directly, the others by way of their band-major read-outs.
    const bool contiguous = positions[n - 1] - positions[0] == static_cast<uint32_t>(n - 1);
    for (int j = 0; j < kGroups; ++j) {
        const int k = 4 * j;
        if (frozen[j]) {
            // their delays still move on
            for (int m = k; m < k + 4; ++m)
                for (int i = 0; i < n && delayRamps[m].stepsLeft != 0; ++i) delayRamps[m].step();
            continue;
        }
        uint32_t first[4];
        float frac[4];
        bool straight = n % 4 == 0;
        for (int m = 0; m < 4 && straight; ++m)
            straight = straightRun(k + m, counters, positions, contiguous, n, first[m], frac[m]);
        if (straight) {
            const __m128 f0 = _mm_set1_ps(frac[0]), f1 = _mm_set1_ps(frac[1]);
            const __m128 f2 = _mm_set1_ps(frac[2]), f3 = _mm_set1_ps(frac[3]);
            const auto read = [](const float* line, __m128 f) {
                const __m128 a = _mm_loadu_ps(line);
                return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(line + 1), a), f));
            };
            for (int c = 0; c < 2; ++c) {
                const float* line = c == 0 ? leftLine.data : rightLine.data;
                for (int i = 0; i < n; i += 4) {
                    __m128 r0 = read(line + first[0] + i, f0);
                    __m128 r1 = read(line + first[1] + i, f1);
                    __m128 r2 = read(line + first[2] + i, f2);
                    __m128 r3 = read(line + first[3] + i, f3);
                    transpose(r0, r1, r2, r3);
                    _mm_store_ps(&sampleInput[c][i][k], r0);
                    _mm_store_ps(&sampleInput[c][i + 1][k], r1);
                    _mm_store_ps(&sampleInput[c][i + 2][k], r2);
                    _mm_store_ps(&sampleInput[c][i + 3][k], r3);
                }
            }
            continue;
        }
        for (int m = k; m < k + 4; ++m) readBand(m, counters, positions, contiguous, n);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; i += 4) {
                __m128 r0 = _mm_load_ps(&bandInput[c][k][i]);
                __m128 r1 = _mm_load_ps(&bandInput[c][k + 1][i]);
                __m128 r2 = _mm_load_ps(&bandInput[c][k + 2][i]);
                __m128 r3 = _mm_load_ps(&bandInput[c][k + 3][i]);
                transpose(r0, r1, r2, r3);
                _mm_store_ps(&sampleInput[c][i][k], r0);
                _mm_store_ps(&sampleInput[c][i + 1][k], r1);
                _mm_store_ps(&sampleInput[c][i + 2][k], r2);
                _mm_store_ps(&sampleInput[c][i + 3][k], r3);
            }
        }
    }

    // Silent groups that are not frozen keep their starting states in case they go non-finite.
    const uint32_t stirring = routes.active & routes.silent;
    alignas(16) float start[kGroups][2][2][4];
    for (int j = 0; j < kGroups; ++j) {
        if ((stirring >> j & 1) == 0) continue;
        for (int c = 0; c < 2; ++c) {
            std::copy_n(filters[c]->low + 4 * j, 4, start[j][c][0]);
            std::copy_n(filters[c]->band + 4 * j, 4, start[j][c][1]);
        }
    }
    // Pan weights that are all one (no pan) drop out.
    bool unitWeights = routes.weightStep == 0;
    for (int c = 0; c < 2 && unitWeights; ++c)
        unitWeights = std::all_of(routes.weight[c], routes.weight[c] + kBands,
                                  [](float w) { return std::bit_cast<uint32_t>(w) == 0x3f800000u; });
    if (!allBand)
        filterSamples<false, false>(n, routes);
    else if (unitWeights)
        filterSamples<true, true>(n, routes);
    else
        filterSamples<true, false>(n, routes);
    for (int j = 0; j < kGroups; ++j) {
        const int k = 4 * j;
        if ((stirring >> j & 1) == 0 ||
            (allFinite(leftFilters.band + k, 4) && allFinite(rightFilters.band + k, 4) &&
             allFinite(leftFilters.low + k, 4) && allFinite(rightFilters.low + k, 4)))
            continue;
        for (int c = 0; c < 2; ++c) {
            std::copy_n(start[j][c][0], 4, filters[c]->low + k);
            std::copy_n(start[j][c][1], 4, filters[c]->band + k);
        }
        SampleRoutes again = routes;
        again.active = 1u << j;
        again.silent = 0;
        filterSamples<true, false>(n, again);
        routes.silent &= ~(1u << j);
    }

    // What the chunk leaves in the filters and weights.
    if (dampingSet) {
        std::fill(std::begin(leftFilters.q), std::end(leftFilters.q), damping);
        std::fill(std::begin(rightFilters.q), std::end(rightFilters.q), damping);
    }
    std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), leftFilters.f);
    std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), rightFilters.f);
    if (panned) {
        std::copy_n(weightTrack[0][weightSamples - 1], kBands, leftWeights);
        std::copy_n(weightTrack[1][weightSamples - 1], kBands, rightWeights);
    }

    // Each sample's bands are summed in band order, four samples side by side (lanes past n hold
    // what they hold and are not stored).
    float* outputs[2] = {left, right};
    const uint32_t silent = routes.silent;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < n; i += 4) {
            __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 8
            for (int j = 0; j < kGroups; ++j) {
                if ((silent >> j & 1) != 0) continue;
                const int k = 4 * j;
                __m128 r0 = _mm_load_ps(&sampleInput[c][i][k]);
                __m128 r1 = _mm_load_ps(&sampleInput[c][i + 1][k]);
                __m128 r2 = _mm_load_ps(&sampleInput[c][i + 2][k]);
                __m128 r3 = _mm_load_ps(&sampleInput[c][i + 3][k]);
                transpose(r0, r1, r2, r3);
                sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sum, r0), r1), r2), r3);
            }
            if (i + 4 <= n) {
                _mm_storeu_ps(outputs[c] + i, sum);
            } else {
                alignas(16) float rest[4];
                _mm_store_ps(rest, sum);
                std::copy(rest, rest + (n - i), outputs[c] + i);
            }
        }
    }
}

void T2SpectralDelay::processBands(float* left, float* right, int n) {
    for (int done = 0; done < n; done += kChunk) {
        const int m = std::min(kChunk, n - done);
        processChunk(left + done, right + done, m);
    }
}

void T2SpectralDelay::limit(float* left, float* right, int n) {
    // Both channels side by side in one register: the envelope's chain from sample to sample sets
    // the pace, and a short loop lets the work after it start early.
    const __m128d attack = _mm_set_pd(rightAttack, leftAttack);
    const __m128d release = _mm_set_pd(rightRelease, leftRelease);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d one = _mm_set1_pd(1.0);
    __m128d envelope = _mm_set_pd(rightEnvelope, leftEnvelope);
    for (int i = 0; i < n; ++i) {
        const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)));
        const __m128d a = _mm_and_pd(x, magnitude);
        const __m128d rising = _mm_cmpgt_pd(a, envelope);
        const __m128d coefficient = _mm_or_pd(_mm_and_pd(rising, attack), _mm_andnot_pd(rising, release));
        envelope = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(envelope, a), coefficient), a);
        const int loud = _mm_movemask_pd(_mm_cmpgt_pd(envelope, one));
        if (loud != 0) {
            alignas(16) double env[2];
            _mm_store_pd(env, envelope);
            if ((loud & 1) != 0) left[i] = static_cast<float>(left[i] / env[0]);
            if ((loud & 2) != 0) right[i] = static_cast<float>(right[i] / env[1]);
        }
    }
    alignas(16) double env[2];
    _mm_store_pd(env, envelope);
    leftEnvelope = env[0];
    rightEnvelope = env[1];
}

void T2SpectralDelay::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    const float length = lineLength;
    // Lines that could not be allocated leave the signal untouched.
    if (!(length >= 2.0f) || !leftLine.data || !rightLine.data) return;
    QxDenormals denormals;

    const uint32_t start = writePosition;
    uint32_t w = start;
    if (static_cast<float>(start + static_cast<uint32_t>(samples)) < length) {
        // no wrap within the block
        std::copy_n(left, samples, leftLine.data + start);
        std::copy_n(right, samples, rightLine.data + start);
        w += static_cast<uint32_t>(samples);
    } else {
        for (int i = 0; i < samples; ++i) {
            leftLine[w] = left[i];
            rightLine[w] = right[i];
            if (static_cast<float>(++w) >= length) w = 0;
        }
    }
    if (anyWild(left, samples) || anyWild(right, samples)) linesTame = false;
    if (gate == 0) {
        writePosition = w;
        return;
    }
    writePosition = start;
    processBands(left, right, samples);
    declick.process(left, right, samples);
    limit(left, right, samples);
}

float T2SpectralDelay::getNumSteps(unsigned int index, int) const {
    return index == 5 ? 31.0f : 0.0f;
}

void T2SpectralDelay::getParameterValueString(unsigned int index, float value, char* text) {
    if (!text) return;
    const float v = unit(value);
    if (index == 0) {
        switch (attribute1) {
        case 0:
            std::snprintf(text, kQxValueTextSize, "%3.2f Hz",
                          static_cast<double>(t2SpecFractionalNoteFrequency(sysinfo, 60.0f * v + 24.0f)));
            return;
        case 1:
            std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(7.5f * v + 1.0f));
            return;
        case 2: {
            const float samples = std::trunc(v * 0.25f * sysinfo.samplesPerBeat);
            std::snprintf(text, kQxValueTextSize, "%3.2f ms",
                          static_cast<double>(samples * 1000.0f / sysinfo.sampleRate));
            return;
        }
        default:
            break;
        }
    } else if (index == 5) {
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(30.0f * v + 0.5f) + 2);
        return;
    }
    std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
}

void T2SpectralDelay::getParameterValueStringWithMode(unsigned int index, char mode, float value,
                                                      char* text) {
    if (!text) return;
    const float v = unit(value);
    if (index == 1) {
        if (value < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (value > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", static_cast<double>(200.0f * value - 100.0f));
        return;
    }
    if (index != 0) {
        getParameterValueString(index, value, text);
        return;
    }
    auto hz = [text](float f) { std::snprintf(text, kQxValueTextSize, "%3.2f Hz", static_cast<double>(f)); };
    switch (mode) {
    case 0:
        hz(t2SpecNoteFrequency(sysinfo, static_cast<int>(60.0f * v + 25.0f)));
        break;
    case 1:
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(7.5f * v + 1.0f));
        break;
    case 2:
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(15.5f * v + 1.0f));
        break;
    case 3:
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(31.5f * v + 1.0f));
        break;
    case 4:
        hz(t2SpecFractionalNoteFrequency(sysinfo, 72.0f * v - 12.0f));
        break;
    case 5:
        hz(t2SpecNoteFrequency(sysinfo, static_cast<int>(60.0f * v + 36.0f)));
        break;
    default: // unknown patterns leave the text alone
        break;
    }
}
