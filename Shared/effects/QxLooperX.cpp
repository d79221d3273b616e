/*
 * Records the input continuously and, on a rising Gate edge, starts a loop from the audio that
 * follows. record writes each block into a one-bar ring and, while recording, into the record
 * buffer up to 2N - 2 samples. internalprepare unrolls the ring into the tail, the bar heard
 * before the gate. blockprocess reads the record buffer at the Direction rate and crossfades its
 * end into the tail. It then low-passes the signal, lets the loop gain decay and mixes it with the
 * dry signal on ramped gains. New Size values wait in pendingLoopLength until the loop wraps or
 * starts from rest.
 */
#include "QxLooperX.h"

#include <algorithm>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"

namespace {

// Damping of the state-variable filter in blockprocess.
constexpr float kDamping = 0.73f;

// A gain step that lets the loop fall by 1 over 1.5 d seconds; 0 (no decay) from d = 0.99 on.
float decayStep(float d, float sampleRate) {
    // With d = 0.5 at 48000 Hz the step is -1/36000, so the gain falls from 1 to 0 in 0.75 s.
    return d >= 0.99f ? 0.0f : -0.00066666666f / (d * sampleRate / 1000.0f);
}

} // namespace

QxLooperX::QxLooperX(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()),
      recordLeft(info.memoryManager, true, true), recordRight(info.memoryManager, true, true),
      tailLeft(info.memoryManager, true, true), tailRight(info.memoryManager, true, true),
      ringLeft(info.memoryManager, true, true), ringRight(info.memoryManager, true, true) {
    setName("Looper");
    qxFxNameParameters(*this, {"Size", "Direction", "XFade", "Decay", "Gate"});
    bar = static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f);
    // Three bars each for the record and ring buffers and one and a half for the tail; a failure
    // throws before the tempo manager is joined.
    const auto b = static_cast<size_t>(std::max(bar, 1));
    if (!recordLeft.alloc(3 * b) || !recordRight.alloc(3 * b) || !tailLeft.alloc(b + b / 2) ||
        !tailRight.alloc(b + b / 2) || !ringLeft.alloc(3 * b) || !ringRight.alloc(3 * b))
        throw std::bad_alloc();
    qxFxRegisterTempoClient(*this);
    onSRATEChange();
    reset();
    applyDecay();
    qxFxSetDefaults(*this, {0.6f, 1.0f, 0.2f});
}

QxLooperX::~QxLooperX() {
    qxFxUnregisterTempoClient(*this);
}

void QxLooperX::applySize(float value) {
    const auto samples = qxFxReversedSyncSamples(sysinfo, qxFxSyncList(*this), value);
    const auto clipped = static_cast<int32_t>(std::min<int64_t>(samples, INT32_MAX));
    // Small moves are dropped; an accepted length waits for the next loop wrap or a start from
    // rest.
    if (std::abs(static_cast<int64_t>(clipped) - loopLength) >= kMinimumSizeChange)
        pendingLoopLength = clipped;
}

void QxLooperX::applyDecay() {
    gainStep = decayStep(decay, sysinfo.sampleRate);
}

void QxLooperX::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0:
        applySize(value);
        break;
    case 1:
        rate = value;
        break;
    case 2:
        crossfade = value;
        break;
    case 3:
        // Maps 0 to 1 onto 0.03 to 1, so decayStep never divides by zero; values from about 0.99
        // on stop the decay.
        decay = value * 0.97f + 0.03f;
        applyDecay();
        break;
    case 4:
        // A rising edge starts or retriggers the loop, and a falling edge calls unprepare.
        if (const int edge = qxFxGateEdge(value, lastGate); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
        break;
    }
}

void QxLooperX::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        qxFxReversedSyncText(qxFxSyncList(*this), value, text);
        break;
    case 1:
        qxFxBipolarPercentText(value, text);
        break;
    case 2:
        qxFxMagnitudePercentText(value, text);
        break;
    default:
        break;
    }
}

void QxLooperX::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index == 0) qxFxReversedSyncMenu(qxFxSyncList(*this), entries);
}

float QxLooperX::getNumSteps(unsigned int index, int) const {
    return index == 0 ? qxFxSyncSteps(*this) : 0.0f;
}

void QxLooperX::clock() {
    // Glides mix toward the wet gain; blockprocess ramps between these clocked values.
    qxFxClockGlide(mix, mixStep, wetGain, sysinfo.smoothingFactor, -1e-7f, 1e-8f);
}

void QxLooperX::onBPMChange() {
    errorFlag = 2;
    const auto b = static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f);
    if (b == bar) {
        errorFlag = 0;
        return;
    }
    // The buffers grow first: a bar they cannot hold is not taken (error flag 1).
    const auto n = static_cast<size_t>(std::max(b, 0));
    // On failure the old bar and its sizes stay in use.
    if (!recordLeft.resize(2 * n) || !recordRight.resize(2 * n) || !tailLeft.resize(n) ||
        !tailRight.resize(n) || !ringLeft.resize(n) || !ringRight.resize(n)) {
        errorFlag = 1;
        return;
    }
    bar = b;
    // When the waiting length does not fit the new bar, the playing length is cut to N - 1.
    if (pendingLoopLength >= bar) loopLength = bar - 1;
    if (ringPosition >= bar) ringPosition = 0;
    // The flag marks the re-sizing only; a bar of 0 leaves 3.
    errorFlag = bar == 0 ? 3 : 0;
    applySize(values[0]);
}

void QxLooperX::reset() {
    nullbuffer();
    ringPosition = recordPosition = 0;
    crossfadeLength = 0.0f;
    playPosition = 0.0f;
    mix = mixStep = 0.0f;
    highL = bandL = lowL = highR = bandR = lowR = 0.0f;
    fadeCounter = 1.0f;
    heldL = heldR = 0.0f;
}

void QxLooperX::nullbuffer() {
    qxFxClearArrays({&recordLeft, &recordRight, &tailLeft, &tailRight, &ringLeft, &ringRight});
}

bool QxLooperX::internalprepare() {
    playPosition = 0.0f;
    recording = 1;
    recordPosition = 0;
    // The ring's bar, put in time order, becomes the tail that the loop's end fades into.
    qxFxUnrollRing(ringLeft.data, bar, ringPosition, tailLeft.data);
    qxFxUnrollRing(ringRight.data, bar, ringPosition, tailRight.data);
    // From rest, the pending length, crossfade, filter, gain and decay start fresh. While playing,
    // only a fade from the held output over kRetriggerFade samples marks the restart, and the
    // length waits for the wrap.
    if (!playing) {
        loopLength = pendingLoopLength;
        crossfadeLength = static_cast<float>(loopLength - 1) * crossfade;
        playPosition = 0.0f;
        highL = bandL = lowL = highR = bandR = lowR = 0.0f;
        loopGain = 1.0f;
        applyDecay();
        fadeCounter = 0.0f;
    } else {
        fadeCounter = kRetriggerFade;
    }
    playing = true;
    return true;
}

void QxLooperX::record(const float* left, const float* right, int count) {
    // Recording stops once 2N - 2 samples are stored; the ring keeps running.
    if (recording && !qxFxRecordUntilLast(left, right, count, recordLeft.data, recordRight.data,
                                          recordPosition, 2 * bar - 2))
        recording = 0;
    qxFxRingWrite(left, right, count, ringLeft.data, ringRight.data, ringPosition, bar);
}

void QxLooperX::blockcontinuescall(float* left, float* right, int count) {
    if (count < 1 || bar < 1) return;
    record(left, right, count);
}

void QxLooperX::blockprocess(float* left, float* right, int count) {
    if (count < 1 || bar < 1) return;
    record(left, right, count);
    if (!playing) return;

    QxFxMixRamp gains;
    gains.startBlock(mix, mixStep, count);

    // Filter coefficient from the rate: rate 0 gives 0.1 and rate 1 gives 1, so slower playback
    // gets a lower cutoff.
    const float f = rate * rate * 0.9f + 0.1f;
    const float barF = static_cast<float>(bar);
    for (int i = 0; i < count; ++i) {
        // Positions outside 0 to N read index 0.
        const int32_t j =
            (playPosition < 0.0f || playPosition > barF) ? 0 : static_cast<int32_t>(playPosition);
        const float dryGain = gains.nextDry();
        const float wetGain = gains.nextWet();
        const float dryL = left[i] * dryGain;
        const float dryR = right[i] * dryGain;
        float yl = recordLeft.data[j];
        float yr = recordRight.data[j];
        // No crossfade of zero length; the tail read stays inside its bar.
        if (rate > 0.0f && crossfadeLength > 0.0f && static_cast<float>(loopLength) - crossfadeLength <= j) {
            const int32_t k = std::clamp(loopLength - j, 1, bar);
            const float w = (crossfadeLength - static_cast<float>(k)) / crossfadeLength;
            yl = yl * (1.0f - w) + tailLeft.data[bar - k] * w;
            yr = yr * (1.0f - w) + tailRight.data[bar - k] * w;
        }
        // Chamberlin state-variable filter; only its low-pass output is kept.
        highL = yl - lowL - kDamping * bandL;
        bandL = highL * f + bandL;
        lowL = bandL * f + lowL;
        highR = yr - lowR - kDamping * bandR;
        bandR = highR * f + bandR;
        lowR = bandR * f + lowR;
        yl = lowL;
        yr = lowR;
        // After a retrigger, m falls from near 1 to 0, blending away from the output held just
        // before; loopGain climbs back to 1 during the fade.
        if (fadeCounter > 0.0f) {
            fadeCounter -= 1.0f;
            const float m = fadeCounter / kRetriggerFade;
            yl = yl * (1.0f - m) + heldL * m;
            yr = yr * (1.0f - m) + heldR * m;
            loopGain = std::min(loopGain + 1.0f / kRetriggerFade, 1.0f);
        } else {
            // Updated only while no fade runs, so it keeps the last output before a retrigger.
            heldL = yl;
            heldR = yr;
        }
        left[i] = loopGain * wetGain * yl + dryL;
        right[i] = loopGain * wetGain * yr + dryR;
        playPosition += rate;
        // At the wrap, the waiting length and its crossfade take over.
        if (playPosition >= static_cast<float>(loopLength)) {
            playPosition -= static_cast<float>(loopLength);
            loopLength = pendingLoopLength;
            crossfadeLength = static_cast<float>(loopLength - 1) * crossfade;
        }
        // The loop gain decays each sample, floored at 0; a gainStep of 0 keeps it steady.
        loopGain = std::max(loopGain + gainStep, 0.0f);
    }
}
