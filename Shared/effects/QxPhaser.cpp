/*
 * Runs a stereo phaser. clock advances the LFO, writes one coefficient per channel into every
 * active stage and ramps the wet amount. blockprocess runs each channel's all-pass chain per
 * sample and crossfades it with the dry input. Both work on the coefficient, state and feedback
 * values; a stage-count change, a rate change and prepare clear all of them, and a fade-in from
 * silence clears all but the coefficients. setParameter keeps the derived rate, stage count and
 * width in step, and tempo or rate changes re-apply "Rate".
 */
#include "QxPhaser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// One channel's chain for one sample: returns the wet signal.
inline float allPassChain(float x, const float* coef, float* state, float& fb, float feedback, float depth,
                          int stages) {
    // The previous chain output returns as feedback. Each stage is a first-order all-pass with one
    // state value: y = s - a·v, then s = a·y + v.
    float v = fb * feedback + (x + kQxAntiDenormal);
    for (int i = 0; i < stages; ++i) {
        const float y = state[i] - coef[i] * v;
        state[i] = coef[i] * y + (v + kQxAntiDenormal);
        v = y;
    }
    fb = v;
    // The returned wet signal already carries 0.75 of the input.
    return v * depth + (x * 0.75f + 7.5e-11f);
}
} // namespace

QxPhaser::QxPhaser(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncList()) {
    setName("Phaser");
    qxFxNameParameters(*this, {"Rate", "Feedback", "Depth", "Stages", "Width"});
    // The first four values are stored without setParameter; the matching fields start at their
    // derived defaults (0.7 gives feedback 0.595 and 5 stages). onSRATEChange then derives the
    // rate from values[0].
    values[0] = 0.2f;
    values[1] = 0.7f;
    values[2] = 0.7f;
    values[3] = 0.7f;
    setParameter(4, 0.5f);
    phase = 0.0f;
    increment = 0.0f;
    width = 0.0f;
    currentWet = 0.0f;
    wetStep = 0.0f;
    reset();
    onSRATEChange();
    setdrywet(0.0f);
    // Registers the coefficient, state and feedback memory with the memory manager as reset
    // regions.
    resetRegions.add(memoryManager, coefLeft, sizeof coefLeft);
    resetRegions.add(memoryManager, stateLeft, sizeof stateLeft);
    resetRegions.add(memoryManager, coefRight, sizeof coefRight);
    resetRegions.add(memoryManager, stateRight, sizeof stateRight);
    resetRegions.add(memoryManager, &feedbackLeft, sizeof feedbackLeft);
    resetRegions.add(memoryManager, &feedbackRight, sizeof feedbackRight);
    qxFxRegisterTempoClient(*this);
}

QxPhaser::~QxPhaser() {
    qxFxUnregisterTempoClient(*this);
}

int QxPhaser::stageCount(float value) {
    // Example: 0.7 gives trunc(5.7) = 5 stages; 0 gives 1, and 1 gives 7.
    return qxFxTrunc(value * 6.0f + 1.5f);
}

void QxPhaser::onBPMChange() {
    setParameter(0, values[0]);
}

void QxPhaser::onSRATEChange() {
    // Normalised to the sample rate: at 48 kHz, 880 Hz is about 0.0183.
    minFrequency = 880.0f / sysinfo.sampleRate;
    maxFrequency = 3200.0f / sysinfo.sampleRate;
    onBPMChange();
    reset();
}

void QxPhaser::setdrywet(float value) {
    wetGain = value;
}

void QxPhaser::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0: {
        const float interval = sysinfo.rateDivisor;
        if (syncFlag) {
            const QxSyncList* list = qxFxSyncList(*this);
            const int64_t period = list ? qxFxSyncSamples(sysinfo, *list, qxFxSyncIndex(*list, value)) : 0;
            // A sync entry of zero samples, or no list, leaves the LFO standing.
            increment = period == 0 ? 0.0f : interval * kTwoPi / static_cast<float>(period);
        } else {
            // With a rateDivisor d, the phase turns once per (1.0001 - value) × sampleRate / d
            // clock calls. Capping the step at pi keeps the single wrap in clock enough.
            increment = interval * kTwoPi / ((1.0001f - value) * sysinfo.sampleRate);
            increment = std::min(increment, kPi);
        }
        // Rates outside 0..1 would run the LFO backwards or turn it into NaN: it stands instead.
        if (!(increment >= 0.0f)) increment = 0.0f;
        break;
    }
    case 1:
        feedback = value * 0.85f;
        break;
    case 2:
        depth = value;
        break;
    case 3: {
        // Values outside 0..1 would give more stages than the arrays hold.
        const int count = std::clamp(stageCount(value), 0, kMaxStages);
        // The stages are cleared only when the count actually changes.
        if (count != stages) {
            stages = count;
            reset();
        }
        break;
    }
    case 4:
        // A width of 0..1 offsets the right LFO by up to pi/2.
        width = value * 0.5f;
        break;
    default:
        break;
    }
}

void QxPhaser::setAttribute(int index, int value) {
    if (index == 0) syncFlag = value;
}

void QxPhaser::reset() {
    feedbackLeft = feedbackRight = 0.0f;
    std::fill(std::begin(coefLeft), std::end(coefLeft), 0.0f);
    std::fill(std::begin(stateLeft), std::end(stateLeft), 0.0f);
    std::fill(std::begin(coefRight), std::end(coefRight), 0.0f);
    std::fill(std::begin(stateRight), std::end(stateRight), 0.0f);
}

bool QxPhaser::prepare() {
    phase = 0.0f;
    reset();
    clock();
    return true;
}

bool QxPhaser::needsClock() const {
    return true;
}

void QxPhaser::clock() {
    // Nothing moves while the effect is silent and still, so the LFO stands too.
    if (currentWet == 0.0f && wetGain == 0.0f && wetStep == 0.0f) return;
    phase += increment;
    if (phase >= kPi) phase -= kTwoPi;
    if (stages > 0) {
        const float range = maxFrequency - minFrequency;
        float right = width * kPi + phase;
        if (right >= kPi) right -= kTwoPi;
        const float fL = (qxFastSine(phase) * 0.5f + 0.5f) * range + minFrequency;
        const float fR = (qxFastSine(right) * 0.5f + 0.5f) * range + minFrequency;
        // Example: at 48 kHz the lowest frequency, 0.0183, gives a = 0.9817 / 1.0183 ≈ 0.964; all
        // stages of a channel share it.
        const float aL = (1.0f - fL) / (1.0f + fL);
        const float aR = (1.0f - fR) / (1.0f + fR);
        for (int i = 0; i < stages; ++i) {
            coefLeft[i] = aL;
            coefRight[i] = aR;
        }
    }
    qxFxClockGlide(currentWet, wetStep, wetGain, sysinfo.smoothingFactor, -1e-7f, 1e-8f);
}

template <bool kMixDry> void QxPhaser::run(float* left, float* right, int samples) {
    for (int i = 0; i < samples; ++i) {
        const float x = left[i], y = right[i];
        const float eL = allPassChain(x, coefLeft, stateLeft, feedbackLeft, feedback, depth, stages);
        const float eR = allPassChain(y, coefRight, stateRight, feedbackRight, feedback, depth, stages);
        if constexpr (kMixDry) {
            // The wet amount ramps per sample in a linear dry/wet crossfade; blockprocessWet
            // neither ramps nor mixes.
            currentWet += wetStep;
            left[i] = x * (1.0f - currentWet) + eL * currentWet;
            right[i] = y * (1.0f - currentWet) + eR * currentWet;
        } else {
            left[i] = eL;
            right[i] = eR;
        }
    }
}

void QxPhaser::blockprocessWet(float* left, float* right, int samples) {
    run<false>(left, right, samples);
}

void QxPhaser::blockprocess(float* left, float* right, int samples) {
    if (samples < 1) return;
    if (currentWet == 0.0f) {
        if (wetStep == 0.0f) return;
        // A fade-in starts from clean stages and a rewound LFO.
        feedbackLeft = feedbackRight = 0.0f;
        std::fill(std::begin(stateLeft), std::end(stateLeft), 0.0f);
        std::fill(std::begin(stateRight), std::end(stateRight), 0.0f);
        phase = 0.0f;
    }
    run<true>(left, right, samples);
}

void QxPhaser::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        if (syncFlag) {
            const QxSyncList* list = qxFxSyncList(*this);
            if (list) qxFxText(text, "%s", list->getName(qxFxSyncIndex(*list, value)));
            return;
        }
        qxFxPlainPercentText(value, text);
        return;
    case 1:
    case 2:
    case 4:
        qxFxPercentText(value, text);
        return;
    case 3:
        qxFxText(text, "%d Stages", stageCount(value));
        return;
    default:
        return;
    }
}

void QxPhaser::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index == 0) {
        const QxSyncList* list = qxFxSyncList(*this);
        if (list)
            for (uint32_t i = 0; i < list->count; ++i) entries.emplace_back(list->getName(i));
    } else if (index == 3) {
        char text[16];
        for (int i = 1; i <= kMaxStages; ++i) {
            std::snprintf(text, sizeof text, "%d Stage", i);
            entries.emplace_back(text);
        }
    }
}

float QxPhaser::getNumSteps(unsigned int index, int) const {
    if (index == 3) return 8.0f;
    if (index == 0) {
        const QxSyncList* list = qxFxSyncList(*this);
        return list ? list->countF : 0.0f;
    }
    return 0.0f;
}
