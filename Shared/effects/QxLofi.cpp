/*
 * Degrades a stereo signal one sample at a time. Each channel is blended toward noise, held for a
 * number of samples and quantised to a step. It then passes through a high-pass, a clipping curve
 * and a low-pass, and that result is mixed back with the quantised value. blockprocess adds the
 * result to the dry input under the effect's gains, while blockprocessWet writes the effect signal
 * alone and draws its noise from randState. reset overwrites the parameter-derived fields, so each
 * parameter acts again only after its next setParameter.
 */
#include "QxLofi.h"

#include <cmath>

#include "QxLIB.h"

QxLofi::QxLofi(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), highPassLeft(info.memoryManager, 0.0f, 1.0f, true),
      highPassRight(info.memoryManager, 0.0f, 1.0f, true), lowPassLeft(info.memoryManager, 0.0f, 1.0f, false),
      lowPassRight(info.memoryManager, 0.0f, 1.0f, false) {
    setName("Lofi");
    qxFxNameParameters(*this, {"Bit", "SampleRate", "Noise", "Distortion"});
    reset();
}

void QxLofi::reset() {
    heldLeft = heldRight = 0.0f;
    holdCounter = 0;
    holdLength = 0;
    step = 1.0f;
    noise = 0.0f;
    distortion = 0.5f;
    for (QxBsmallfilter* f : {&highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight})
        f->low = f->high = f->band = 0.0;
    highPassLeft.freq = highPassRight.freq = static_cast<double>(0.011859f);
    lowPassLeft.freq = lowPassRight.freq = static_cast<double>(0.38f);
}

void QxLofi::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        // Value 1 gives a step of 0.35; value 0 gives 0, which switches quantisation off in run.
        step = value * 0.35f;
        break;
    case 1:
        // 0 to 80 samples; a taken sample lasts max(holdLength, 1) samples, so 0 and 1 both pass
        // every sample through.
        holdLength = qxFxTrunc(value * 80.0f);
        break;
    case 2:
        // Squared, so the lower half of the range adds little noise: value 0.5 gives 0.25.
        noise = value * value;
        break;
    case 3:
        distortion = value;
        break;
    default:
        break;
    }
}

float QxLofi::distort(QxBsmallfilter& highPass, QxBsmallfilter& lowPass, float q) const {
    const float h = static_cast<float>(highPass.process(static_cast<double>(50.0f * q)));
    // Hard limit at ±2.5; inside it the curve h (1 - |h| / 8) applies, which reaches 1.71875 at
    // |h| = 2.5.
    const float s = std::fabs(h) > 2.5f ? (h > 0.0f ? 2.5f : -2.5f) : (1.0f - 0.125f * std::fabs(h)) * h;
    const float l = static_cast<float>(lowPass.process(static_cast<double>(s)));
    // Equals q (1 - distortion) + 0.1 l distortion: distortion 0 returns the quantised sample, 1
    // only the filtered one.
    return (l * 0.1f - q) * distortion + q;
}

namespace {
// truncate(x / step) x step. Beyond 2^23 steps a float is whole already; a tiny step would
// overflow the quotient to infinity, so such samples stay as they are.
inline float quantise(float x, float step) {
    const float q = x / step;
    return std::fabs(q) < 8388608.0f ? std::trunc(q) * step : x;
}
} // namespace

template <bool kFull> void QxLofi::run(float* left, float* right, int samples) {
    for (int s = 0; s < samples; ++s) {
        const float xL = left[s], xR = right[s];
        float twoR;
        if constexpr (kFull) {
            twoR = 2.0f * QxLIB::getRandValue(0);
        } else {
            // A 31-bit generator of its own: the C library's rand() takes a lock.
            randState = randState * 1103515245u + 12345u;
            // 31 bits times 2^-30 puts twoR in 0 up to 2, the same span as the full path's 2 x
            // random value.
            twoR = static_cast<float>((randState >> 1) & 0x7fffffffu) * 9.3132257e-10f; // 2^-30
        }
        // Crossfades toward noise in -1 up to 1; the right channel gets 1 - twoR, the left
        // channel's noise with its sign flipped.
        float l = xL + noise * (twoR - 1.0f - xL) + kQxAntiDenormal;
        float r = xR + noise * (2.0f - twoR - xR) + kQxAntiDenormal;

        if (holdCounter < 1) {
            heldLeft = l;
            heldRight = r;
            // With holdLength 3 the sample taken here is repeated on the next two samples, and the
            // fourth sample takes a fresh one.
            holdCounter = holdLength;
        } else {
            l = heldLeft;
            r = heldRight;
        }
        --holdCounter;

        if (step > 0.0f) {
            l = quantise(l, step);
            r = quantise(r, step);
        }
        const float outL = distort(highPassLeft, lowPassLeft, l);
        const float outR = distort(highPassRight, lowPassRight, r);
        if constexpr (kFull) {
            left[s] = (xL + kQxAntiDenormal) * dryGain + wetGain * outL;
            right[s] = (xR + kQxAntiDenormal) * dryGain + wetGain * outR;
        } else {
            left[s] = outL;
            right[s] = outR;
        }
    }
}

void QxLofi::blockprocess(float* left, float* right, int samples) {
    if (wetGain == 0.0f) return;
    run<true>(left, right, samples);
}

void QxLofi::blockprocessWet(float* left, float* right, int samples) {
    run<false>(left, right, samples);
}

void QxLofi::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        // Shows the Bit value on a 0 to 32 scale.
        qxFxText(text, "%3d", qxFxTrunc(value * 32.0f));
        return;
    case 1:
    case 2:
        qxFxPlainPercentText(value, text);
        return;
    default:
        return; // "Distortion" has no text
    }
}
