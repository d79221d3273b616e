/*
 * Records every block into a one-bar ring per channel and, while playing, reads the ring backwards
 * from just behind the newest sample, one synced segment at a time, adding it to the dry signal.
 * Each segment gets a fade in and out of width XFade times its length, and a gain that falls by
 * gainStep per sample. At a segment's end the read head jumps forward two segment lengths to where
 * the writes have moved. It restarts at the current input instead when a new length is pending or
 * when the waiting kind ends its silent segment.
 */
#include "QxReverserX.h"

#include <algorithm>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"
#include "QxMSGBOX.h"

QxReverserBase::QxReverserBase(int effectId, QxSystemInfo& info, QxPowerSyncList* lists, bool waits)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()),
      waitsFirst(waits) {
    setName("Reverser");
    qxFxNameParameters(*this, {"Size", "XFade", "dec", "trig"});
    errorFlag = 2;
    if (!resizeRings()) throw std::bad_alloc();
    errorFlag = 0;
    setParameter(0, values[0]);
    nullbuffer();
    qxFxRegisterTempoClient(*this);
}

QxReverserBase::~QxReverserBase() {
    qxFxUnregisterTempoClient(*this);
}

// bar = 4 x trunc(samples per beat): each ring holds bar + 1 samples and is used as a ring of bar.
bool QxReverserBase::resizeRings() {
    // Example: 24000 samples per beat gives 96001 samples and a bar of 96000; under one sample per
    // beat gives a one-sample array and bar 0, which blockprocess skips.
    const int32_t samples = 4 * static_cast<int32_t>(sysinfo.samplesPerBeat) + 1;
    const auto n = static_cast<size_t>(std::max(samples, 1));
    if (!ringLeft.resize(n) || !ringRight.resize(n)) return false;
    bar = samples - 1;
    if (ringPosition >= bar) ringPosition = 0;
    if (playPosition >= bar) playPosition = 0;
    return true;
}

void QxReverserBase::applyDecay() {
    // Decay at 0.99 or above holds the gain; otherwise the step shrinks as decay grows. Example:
    // decay 0.5 at 48000 Hz divides by 24, and the gain reaches 0 after 36000 samples.
    gainStep = decay >= 0.99f ? 0.0f : -0.00066666666f / (decay * sysinfo.sampleRate / 1000.0f);
}

void QxReverserBase::start() {
    lengthChangePending = false;
    // The slot before ringPosition, wrapping 0 to bar - 1; blockprocess decrements before each
    // read.
    playPosition = (ringPosition != 0 ? ringPosition : bar) - 1;
    segmentCount = 0;
    playing = true;
    fadeWidth = crossfade;
    gain = 1.0f;
    applyDecay();
    retrigger = false;
    segmentLength = pendingLength;
    if (waitsFirst) waiting = true;
}

bool QxReverserBase::internalprepare() {
    // While playing, a trigger does not move the read head; for the non-waiting kind it only
    // resets the gain at the next boundary.
    if (playing)
        retrigger = true;
    else
        start();
    return true;
}

void QxReverserBase::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) {
        MBREAKT("unknown parameter called in QxReverserX");
        return;
    }
    values[index] = value;
    switch (index) {
    case 0: {
        const auto samples = qxFxReversedSyncSamples(sysinfo, qxFxSyncList(*this), value);
        const auto length = static_cast<int32_t>(std::min<int64_t>(samples, INT32_MAX));
        if (length == segmentLength) return;
        pendingLength = length;
        lengthChangePending = true;
        break;
    }
    case 1:
        crossfade = value;
        break;
    case 2:
        decay = value * 0.97f + 0.03f;
        applyDecay();
        break;
    case 3:
        if (const int edge = qxFxGateEdge(value, lastTrigger); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
        break;
    }
}

void QxReverserBase::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0)
        qxFxReversedSyncText(qxFxSyncList(*this), value, text);
    else if (index == 1)
        qxFxPercentText(value, text);
}

void QxReverserBase::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index == 0) qxFxReversedSyncMenu(qxFxSyncList(*this), entries);
}

float QxReverserBase::getNumSteps(unsigned int index, int) const {
    return index == 0 ? qxFxSyncSteps(*this) : 0.0f;
}

void QxReverserBase::clock() {
    qxFxClockGlide(mix, mixStep, wetGain, sysinfo.smoothingFactor, -1e-7f, 1e-7f);
}

void QxReverserBase::onBPMChange() {
    errorFlag = 2;
    if (!resizeRings()) {
        errorFlag = 1; // the rings keep their old bar
        return;
    }
    errorFlag = bar == 0 ? 3 : 0;
    setParameter(0, values[0]);
}

void QxReverserBase::onSRATEChange() {
    onBPMChange();
    nullbuffer();
}

void QxReverserBase::nullbuffer() {
    qxFxClearArrays({&ringLeft, &ringRight});
}

void QxReverserBase::reset() {
    nullbuffer();
    ringPosition = 0;
    mix = mixStep = 0.0f;
}

void QxReverserBase::recordAlwaysBuffer(const float* left, const float* right, int count) {
    qxFxRingWrite(left, right, count, ringLeft.data, ringRight.data, ringPosition, bar);
}

void QxReverserBase::blockprocess(float* left, float* right, int count) {
    if (count < 1 || bar < 1) return;
    recordAlwaysBuffer(left, right, count);
    if (!playing) return;

    QxFxMixRamp gains;
    gains.startBlock(mix, mixStep, count);

    const auto length = static_cast<float>(segmentLength);
    const float width = fadeWidth * length;
    // Example: length 1000 and XFade 0.2 give width 200, a fade in over counts 0..99, a fade out
    // from count 900 and slope 0.01, so counts 50 and 950 both give half the wet level; XFade 0
    // leaves a flat envelope.
    const auto fadeIn = static_cast<int32_t>(0.5f * width);
    const auto fadeOutStart = static_cast<int32_t>(length - 0.5f * width);
    const float slope = width > 0.0f ? 2.0f / width : 0.0f; // unused without fades
    const float* ringL = ringLeft.data;
    const float* ringR = ringRight.data;
    // the ring position of input sample i is firstInput + i (wrapped)
    const int32_t firstInput = ((ringPosition - count) % bar + bar) % bar;
    for (int i = 0; i < count; ++i) {
        const float dry = gains.nextDry();
        left[i] *= dry;
        right[i] *= dry;
        playPosition = playPosition == 0 ? bar - 1 : playPosition - 1;
        if (!(waitsFirst && waiting)) {
            const float wet = gains.nextWet();
            float envelope = wet;
            if (segmentCount <= fadeOutStart) {
                if (segmentCount < fadeIn) envelope = wet * slope * static_cast<float>(segmentCount);
            } else {
                envelope = (1.0f - static_cast<float>(segmentCount - fadeOutStart) * slope) * wet;
            }
            const float g = envelope * gain;
            left[i] += ringL[playPosition] * g;
            right[i] += ringR[playPosition] * g;
        }
        if (++segmentCount >= segmentLength) {
            if (lengthChangePending || (waitsFirst && waiting)) {
                segmentLength = pendingLength;
                // The new segment reads backwards from the newest input; for the waiting kind this
                // is the end of what was recorded while silent.
                playPosition = (firstInput + i) % bar;
                lengthChangePending = false;
            } else {
                // Two lengths forward undoes the segment's backward travel and adds what was
                // written meanwhile. Example: bar 1000, length 200, a segment that read 499 down
                // to 300 continues at 700.
                playPosition =
                    static_cast<int32_t>((static_cast<int64_t>(playPosition) + 2 * segmentLength) % bar);
            }
            // The waiting kind restores full gain at every boundary; the other kind only after a
            // retrigger.
            if (waitsFirst) {
                waiting = false;
                gain = 1.0f;
            } else if (retrigger) {
                gain = 1.0f;
                retrigger = false;
            }
            fadeWidth = crossfade;
            segmentCount = 0;
        }
        gain = std::max(gain + gainStep, 0.0f);
    }
}
