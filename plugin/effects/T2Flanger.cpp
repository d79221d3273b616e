#include "T2Flanger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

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
}

bool T2Flanger::prepareWithTotalRunTime(double, bool) {
    if (!resetPending) {
        fadePos = 0.0f; // crossfade from the last output
    } else {
        feedbackGain = 0.0f;
        const float p = values[5];
        cutoffGlide.jumpTo(p);
        cutoffValue = p;
        lowPass.prepare(2, lowPassCutoff(p), values[6]);
        highPass.prepare(0, highPassCutoff(p), values[6]);
        resetPending = false;
        writePos = recordPos;
        activeSet = 1 - activeSet; // the recorded input becomes the delay line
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

void T2Flanger::blockprocessWet(float* left, float* right, int n) {
    if (n < 1) return;
    record(left, right, n);
    if (!gate || n > kMaxPiece || lineLength == 0) return;

    const int32_t length = static_cast<int32_t>(lineLength);
    float* lineL = lines[activeSet][0].data;
    float* lineR = lines[activeSet][1].data;
    const double maxDelay = static_cast<double>(length - 1);
    const float target = polarity * 0.9f * values[3];
    int32_t w = writePos;
    // Tap and write sample by sample, so a delay shorter than the block still reads this
    // block's own input instead of a stale turn of the ring.
    for (int i = 0; i < n; ++i) {
        float taps[2];
        const double delays[2] = {delayRampLeft.step(), delayRampRight.step()};
        const float* channel[2] = {lineL, lineR};
        for (int c = 0; c < 2; ++c) {
            double delay = delays[c];
            if (!(delay >= 0.0)) delay = 0.0;
            if (delay > maxDelay) delay = maxDelay;
            const int32_t whole = static_cast<int32_t>(delay);
            int32_t d = w - whole;
            if (d < 0) d += length;
            const int32_t older = d < 1 ? length - 1 : d - 1;
            const float* line = channel[c];
            taps[c] = line[d] + (line[older] - line[d]) * static_cast<float>(delay - whole);
        }
        feedbackGain = (feedbackGain - target) * feedbackPole + target;
        lineL[w] = taps[0] * feedbackGain + left[i];
        lineR[w] = taps[1] * feedbackGain + right[i];
        if (++w >= length) w = 0;
        left[i] = taps[0];
        right[i] = taps[1];
    }
    writePos = w;

    declick(left, right, n);
    lowPass.blockprocessWet(left, right, n, 2, lowPassCutoff(cutoffValue), values[6]);
    highPass.blockprocessWet(left, right, n, 0, highPassCutoff(cutoffValue), values[6]);
    limit(left, n, envLeft, envRiseLeft, envFallLeft);
    limit(right, n, envRight, envRiseRight, envFallRight);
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

void T2Flanger::limit(float* buffer, int n, double& env, double rise, double fall) {
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(buffer[i]);
        env = (env - a) * (env >= a ? fall : rise) + a;
        if (env > 1.0) buffer[i] = static_cast<float>(buffer[i] / env);
    }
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
