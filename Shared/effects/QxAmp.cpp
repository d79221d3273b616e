/*
 * Stereo gain stage. setParameter spreads each "Amp" change over one rate divisor of samples,
 * moves the pan half way to its new value and runs one gate decision for each "Gate" value. clock
 * turns the pan and the wet gain into the two side gains. blockprocess scales each sample by
 * volume, gate gain and side gain plus the dry gain, while ramping the volume and moving the gate
 * gain. Side gains change only in clock, so a pan change is heard from the next clock on.
 */
#include "QxAmp.h"

#include <cfloat>
#include <cmath>

namespace {
// The key of amps built without an owner's level.
float _eflevel = 1.0f;

float safeSqrt(float x) {
    // Gives zero for tiny, negative or NaN input, since !(x > 0) is also true for NaN.
    return std::fabs(x) < FLT_MIN || !(x > 0.0f) ? 0.0f : std::sqrt(x);
}
} // namespace

QxAmp::QxAmp(int effectId, float& levelSource, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), level(levelSource) {
    setName("Amp");
    qxFxNameParameters(*this, {"Amp", "Pan", "Gate"});
    reset();
}

QxAmp::QxAmp(int effectId, QxSystemInfo& info) : QxAmp(effectId, _eflevel, info) {}

void QxAmp::reset() {
    gainLeft = gainRight = 0.0f;
    volume = volumeStep = 0.0f;
    pan = 0.5f;
    gateGain = 1.0f;
    gateOpen = 1;
    holdCounter = 0;
    envelope = 1.0f;
}

void QxAmp::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        // The step reaches the target after rateDivisor samples: going from 0 to 0.5 with a
        // divisor of 64 gives 0.0078125 per sample. A near-silent target reached from a
        // near-silent volume stops the ramp at exactly zero.
        volumeStep = (value - volume) / sysinfo.rateDivisor;
        if (value < 1e-5f && volume < 1e-4f) volume = volumeStep = 0.0f;
        break;
    case 1:
        // Moves half way from the old pan to the new value: a pan of 0.5 followed by a value of
        // 1.0 gives 0.75.
        pan = (value + pan) * 0.5f + 1e-10f;
        break;
    case 2:
        gateDecision(value * value * 0.8f + 1e-10f);
        break;
    default:
        break;
    }
}

void QxAmp::gateDecision(float threshold) {
    // One-pole follower: each decision keeps 0.811516 of the distance between the envelope and
    // level x 0.010526338.
    const float s = level * 0.010526338f;
    envelope = (envelope - s) * 0.811516f + s;
    // A gain still moving between two decisions snaps to open or shut here.
    gateGain = gateGain >= 0.001f ? 1.0f : 0.0f;
    if (envelope >= threshold) {
        gateOpen = 1;
        // A gate opening from shut restarts gateGain at 0.005, which blockprocess raises by 0.05
        // per sample to 1 within 20 samples. The gate is then held open for the next 4 decisions
        // that fall below the threshold.
        if (gateGain != 1.0f) {
            gateGain = 0.005f;
            holdCounter = 4;
        } else {
            holdCounter = -1;
        }
        return;
    }
    gateOpen = 0;
    if (holdCounter > 0) {
        if (gateGain == 1.0f) gateOpen = 1;
        --holdCounter;
    } else if (gateGain != 0.0f) {
        // A fully open gate whose hold has run out starts closing: squaring 0.99999899 on each
        // sample takes about 23 samples to fall below 0.001.
        gateGain = 0.99999899f;
        holdCounter = 4;
    } else {
        --holdCounter;
    }
}

void QxAmp::clock() {
    const float k = wetGain * 2.828426f;
    // Low pan values favour the left output, as the display names them.
    gainLeft = safeSqrt(1.0f - pan) * k;
    gainRight = safeSqrt(pan) * k;
}

bool QxAmp::needsClock() const {
    return true;
}

void QxAmp::blockprocess(float* left, float* right, int samples) {
    const float d = dryGain;
    for (int i = 0; i < samples; ++i) {
        const float common = volume * gateGain;
        left[i] = (common * gainLeft + d) * left[i];
        right[i] = (common * gainRight + d) * right[i];
        volume += volumeStep;
        if (gateOpen) {
            // The opening step may overshoot 1 for one sample.
            gateGain = gateGain < 1.0f ? gateGain + 0.05f : 1.0f;
        } else {
            gateGain = gateGain * gateGain + 1e-10f;
        }
    }
}

void QxAmp::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        // Two linear dB pieces that meet at 0 dB for a value of 0.5: a value of 0 shows -96 and a
        // value of 1 shows +6.
        qxFxDbText(value > 0.5f ? 12.0f * value - 6.0f : 192.0f * value - 96.0f, text);
        return;
    case 1:
        qxFxPanText(value, text);
        return;
    case 2:
        qxFxPlainPercentText(value, text);
        return;
    default:
        return;
    }
}

bool QxAmp::getBipolarDisplay(unsigned int index) {
    return index == 1;
}
