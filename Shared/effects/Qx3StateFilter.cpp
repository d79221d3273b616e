/*
 * Stereo state-variable filter. setParameter turns the three parameter values into an integration
 * coefficient f, a damping q and three output weights. run advances a high, band and low state for
 * each channel on every sample, then sums those states by the weights. blockprocess blends that
 * result with the dry input by dryGain and wetGain, while blockprocessWet writes the filtered
 * signal alone. The mode from setAttribute is read only when "Cutoff" is set, so a mode change
 * takes effect with the next cutoff value.
 */
#include "Qx3StateFilter.h"

#include <algorithm>

Qx3StateFilter::Qx3StateFilter(int effectId, QxSystemInfo& info) : QxEffect(effectId, kNumParameters, info) {
    setName("SVF Filter");
    qxFxNameParameters(*this, {"Cutoff", "Resonance", "Filter type"});
    // Registers the six filter states and the three weights with resetRegions; frequency, damping
    // and mode are not among them.
    for (double* v : {&lowLeft, &highLeft, &bandLeft, &lowRight, &highRight, &bandRight, &highWeight,
                      &lowWeight, &bandWeight})
        resetRegions.add(memoryManager, v, sizeof(double));
}

void Qx3StateFilter::reset() {
    lowLeft = highLeft = bandLeft = lowRight = highRight = bandRight = 0.0;
    frequency = damping = 0.0;
    highWeight = lowWeight = bandWeight = 0.0;
    mode = 0;
}

void Qx3StateFilter::setAttribute(int index, int value) {
    if (index == 0) mode = value;
}

void Qx3StateFilter::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0: {
        // c maps 0..1 onto 0.008..0.988. Outside mode 2, f is its square, so a value of 0.5 gives
        // c = 0.498 and f ≈ 0.248.
        const float c = value * 0.98f + 0.008f;
        if (mode == 2) {
            // In mode 2, c becomes a pitch from about 37 to 161.5 (0.5 gives 99.246), and f is
            // that pitch's frequency divided by the sample rate.
            const float p = c * 127.0f + 36.0f;
            frequency = static_cast<double>(qxFxNoteFrequency(sysinfo, p) / sysinfo.sampleRate);
        } else {
            frequency = static_cast<double>(c * c);
        }
        break;
    }
    case 1:
        // 1 - max(v, 0.01), kept at 0.01 or more: an undamped filter would ring on for ever.
        damping = static_cast<double>(std::max(1.0f - std::max(value, 0.01f), 0.01f));
        break;
    case 2: {
        const double v = value;
        // Weights from "Filter type": 0 gives only low, 0.5 only band and 1 only high, while 0.25
        // gives low 0.5 and 0.75 gives high 0.5, with band at 0 for both.
        lowWeight = std::max(1.0 - 2.0 * v, 0.0);
        highWeight = std::max(2.0 * v - 1.0, 0.0);
        bandWeight = v <= 0.5 ? std::max(4.0 * v - 1.0, 0.0) : std::max(3.0 - 4.0 * v, 0.0);
        break;
    }
    default:
        break;
    }
}

template <bool kFull> void Qx3StateFilter::run(float* left, float* right, int samples) {
    const double f = frequency, q = damping;
    for (int s = 0; s < samples; ++s) {
        const double xL = left[s], xR = right[s];
        // High is formed from the previous band and low, then band and low integrate in turn, each
        // using the value updated just before it, so reordering these three steps changes the
        // filter.
        highLeft = (xL + 1e-10) - (bandLeft * q + lowLeft);
        bandLeft += highLeft * f;
        lowLeft += bandLeft * f;
        highRight = (xR + 1e-10) - (bandRight * q + lowRight);
        bandRight += highRight * f;
        lowRight += bandRight * f;
        const double yL = bandLeft * bandWeight + highLeft * highWeight + lowLeft * lowWeight;
        const double yR = bandRight * bandWeight + highRight * highWeight + lowRight * lowWeight;
        if constexpr (kFull) {
            left[s] = static_cast<float>(xL * dryGain + yL * wetGain);
            right[s] = static_cast<float>(xR * dryGain + yR * wetGain);
        } else {
            left[s] = static_cast<float>(yL);
            right[s] = static_cast<float>(yR);
        }
    }
}

void Qx3StateFilter::blockprocess(float* left, float* right, int samples) {
    run<true>(left, right, samples);
}

void Qx3StateFilter::blockprocessWet(float* left, float* right, int samples) {
    run<false>(left, right, samples);
}

void Qx3StateFilter::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
    case 1:
        qxFxPlainPercentText(value, text);
        return;
    case 2: {
        static const char* const types[3] = {"LOW", "BAND", "HIGH"};
        // Rounds 2 x value: below 0.25 reads LOW, from 0.25 up to 0.75 reads BAND, and 0.75 and
        // above reads HIGH; any other result leaves text unwritten.
        const int t = qxFxTrunc(2.0f * value + 0.5f);
        if (t >= 0 && t <= 2) qxFxText(text, "%s", types[t]);
        return;
    }
    default:
        return;
    }
}
