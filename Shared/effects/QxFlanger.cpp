/*
 * Runs a stereo flanger. run() writes each input sample plus a fed-back tapped sample into that
 * channel's ring, then outputs the average of the ring's two oldest samples. Every kUpdateInterval
 * samples it calls internalUpdate(), which places both taps from the sine phases and then advances
 * the phases by the increments setrate() derived. setParameter() turns the five 0..1 values into
 * the rate, the feedback, the depth, the offset in samples and the right phase lead.
 * setAttribute() selects a free or a tempo-synced rate.
 */
#include "QxFlanger.h"

#include <algorithm>
#include <iterator>
#include <numbers>

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// 2 pi x 16 samples per update.
constexpr float kUpdateRadians = 100.53097f;
} // namespace

QxFlanger::QxFlanger(int effectId, QxSystemInfo& info) : QxEffect(effectId, kNumParameters, info) {
    setName("Flanger");
    qxFxNameParameters(*this, {"Rate", "Feedback", "Depth", "Offset", "Width"});
    // Parameters 1 to 3 are stored without setParameter, and the fields' initialisers already hold
    // what it would give: feedback 0.693 = 0.7 × 0.99 and offset 180 = trunc(0.7 × 247 + 8).
    values[0] = 0.2f;
    values[1] = 0.7f;
    values[2] = 0.7f;
    values[3] = 0.7f;
    setParameter(4, 0.5f);
    reset();
    onSRATEChange();
    resetRegions.add(memoryManager, ringLeft, sizeof ringLeft);
    resetRegions.add(memoryManager, ringRight, sizeof ringRight);
    qxFxRegisterTempoClient(*this);
}

QxFlanger::~QxFlanger() {
    qxFxUnregisterTempoClient(*this);
}

void QxFlanger::onSRATEChange() {
    // At 48000 Hz this is about 0.0020944 radians per update, which setrate scales by 16 × value.
    rateFactor = kUpdateRadians / sysinfo.sampleRate;
}

void QxFlanger::setrate(float v) {
    if (syncFlag) {
        const int period = qxFxLfoSyncPeriod(sysinfo, v);
        // A period of one sample or less cannot be swept: the LFO stands.
        incrementLeft = period <= 1 ? 0.0f : kUpdateRadians / static_cast<float>(period);
    } else {
        // The free rate in Hz is 16 × value: 0.2 at 48000 Hz gives 0.0067 radians per update ×
        // 3000 updates a second, about 3.2 cycles per second.
        incrementLeft = v * 16.0f * rateFactor;
    }
    incrementRight = incrementLeft;
}

void QxFlanger::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        setrate(value);
        break;
    case 1:
        feedback = value * 0.99f;
        break;
    case 2:
        depth = value;
        break;
    case 3:
        // Maps 0..1 to a shortest tap of 8..255 samples.
        offset = qxFxTrunc(value * 247.0f + 8.0f);
        break;
    case 4:
        // A value of 0.5 sets the right LFO a quarter turn ahead of the left, and a value of 1
        // sets it in opposite phase.
        phaseRight = phaseLeft + value * kPi;
        break;
    default:
        break;
    }
}

void QxFlanger::setAttribute(int index, int value) {
    if (index == 0) syncFlag = value;
}

void QxFlanger::reset() {
    phaseLeft = phaseRight = 0.0f;
    previousLeft = previousRight = 0.0f;
    std::fill(std::begin(ringLeft), std::end(ringLeft), 0.0f);
    std::fill(std::begin(ringRight), std::end(ringRight), 0.0f);
    tapLeft = tapRight = 0;
    countdown = kUpdateInterval;
}

bool QxFlanger::prepare() {
    phaseLeft = phaseRight = 0.0f;
    tapLeft = tapRight = offset;
    previousLeft = previousRight = 0.0f;
    countdown = kUpdateInterval;
    return true;
}

void QxFlanger::internalUpdate() {
    // Taps span offset..offset + depth × (kRingSize - offset). With depth 0.7 and offset 180, room
    // = 0.35 × 76 = 26.6, so each tap moves between 180 and 233.
    const float room = depth * 0.5f * static_cast<float>(kRingSize - offset);
    tapLeft = offset + qxFxTrunc(room * (qxFastSine(phaseLeft) + 1.0f));
    tapRight = offset + qxFxTrunc(room * (qxFastSine(phaseRight) + 1.0f));
    phaseLeft += incrementLeft;
    if (phaseLeft > kPi) phaseLeft -= kTwoPi;
    phaseRight += incrementRight;
    if (phaseRight > kPi) phaseRight -= kTwoPi;
}

template <bool kMixDry> void QxFlanger::run(float* left, float* right, int samples) {
    // The wet output averages two samples, so half the wet gain applies to their sum.
    const float g = wetGain * 0.5f;
    const float dry = dryGain;
    for (int i = 0; i < samples; ++i) {
        const float inL = left[i], inR = right[i];
        // Taps of any size stay inside the ring: positions wrap by masking.
        ringLeft[writePos] = feedback * ringLeft[(writePos - tapLeft) & kRingMask] + (inL + kQxAntiDenormal);
        ringRight[writePos] =
            feedback * ringRight[(writePos - tapRight) & kRingMask] + (inR + kQxAntiDenormal);
        // This slot was written kRingSize - 1 samples ago, so the output delay stays at 255
        // samples and only the feedback tap moves.
        const int oldest = (writePos + 1) & kRingMask;
        const float wetL = (previousLeft + ringLeft[oldest]) * g;
        const float wetR = (previousRight + ringRight[oldest]) * g;
        previousLeft = ringLeft[oldest];
        previousRight = ringRight[oldest];
        if constexpr (kMixDry) {
            left[i] = inL * dry + wetL;
            right[i] = inR * dry + wetR;
        } else {
            left[i] = wetL;
            right[i] = wetR;
        }
        // The countdown carries across blocks, so updates stay 16 samples apart whatever the block
        // sizes.
        if (--countdown <= 0) {
            internalUpdate();
            countdown = kUpdateInterval;
        }
        writePos = oldest;
    }
}

void QxFlanger::blockprocess(float* left, float* right, int samples) {
    run<true>(left, right, samples);
}

void QxFlanger::blockprocessWet(float* left, float* right, int samples) {
    run<false>(left, right, samples);
}

void QxFlanger::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0 && syncFlag) {
        qxFxLfoSyncText(value, text);
        return;
    }
    if (index < kNumParameters) qxFxPlainPercentText(value, text);
}
