#include "T2PhaserCore.h"

#include <cmath>
#include <cstring>

namespace {

// 2^(log2(0.01) / samples): the level keeps 1 % of its distance after `seconds`.
double limiterCoefficient(const QxSystemInfo& info, float seconds) {
    const float samples = seconds * static_cast<float>(info.sampleRateInt) + 0.001f;
    return std::exp2(-6.643856f / samples);
}

} // namespace

T2PhaserCore::T2PhaserCore(QxSystemInfo& info, const float* v, const float* amount, const int32_t* pol)
    : sysinfo(info), values(v), lfoAmount(amount), polarity(pol) {
    for (QxRamp* r : {&feedbackRamp, &coefRampL, &coefRampR, &fadeRampA, &fadeRampB, &stageRamp})
        r->bind(info);
    onSRATEChange();
}

void T2PhaserCore::onSRATEChange() {
    limiterRise = limiterCoefficient(sysinfo, 0.001f);
    limiterFall = limiterCoefficient(sysinfo, 0.005f);
}

void T2PhaserCore::setPhase(float a, float b) {
    const float f = values[0] * 0.9f;
    const float w = *lfoAmount * 0.99f + 0.01f;
    const float c = 0.02f + f;
    const float span = (c < 0.5f ? c : 0.98f - f) * w;
    const float nyquist = 0.5f * sysinfo.sampleRate;
    const float hi = ((c + span) * 5000.0f + 110.0f) / nyquist;
    const float lo = ((c - span) * 5000.0f + 110.0f) / nyquist;
    const float targetL = coefficientFor(a * (hi - lo) + lo);
    const float targetR = coefficientFor(b * (hi - lo) + lo);
    coefRampL.setTarget(targetL);
    coefRampR.setTarget(targetR);
    coefMax = coefficientFor(lo);
    coefMin = coefficientFor(hi);
    if (single) return;

    // A sweep that wraps round jumps while its crossfade is closed instead of ramping across.
    const double limit = sysinfo.smoothingFactor * 0.5 * (coefMax - coefMin);
    for (QxRamp* r : {&coefRampL, &coefRampR})
        if (std::fabs(r->increment) > std::fabs(limit)) r->jumpToTarget();
    const float range = coefMax - coefMin;
    auto fadeOf = [&](float target) {
        const float t = range != 0.0f ? (target - coefMin) / range : 0.0f;
        return t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    };
    fadeRampA.setTarget(fadeOf(targetL));
    fadeRampB.setTarget(fadeOf(targetR));
}

void T2PhaserCore::prepare() {
    lastOut[0] = lastOut[1] = 0.0f;
    std::memset(stateL, 0, sizeof stateL);
    std::memset(stateR, 0, sizeof stateR);
    // Nothing else would ever clear a level poisoned by a non-finite input.
    if (!std::isfinite(limiterLevel)) limiterLevel = 0.0;
    for (QxRamp* r : {&coefRampL, &coefRampR, &fadeRampA, &fadeRampB, &feedbackRamp}) r->jumpToTarget();
}

void T2PhaserCore::blockprocessWet(float* left, float* right, int n) {
    const bool inverse = *polarity != 0;
    double e = limiterLevel;
    for (int i = 0; i < n; ++i) {
        const float g = static_cast<float>(feedbackRamp.step());
        const float fb = inverse ? -g : g;
        const float s = static_cast<float>(stageRamp.step());
        // Taps between stage k and k + 1; the last stage has no successor to blend towards.
        int k = s > 0.0f ? static_cast<int>(s) : 0;
        float frac = s - static_cast<float>(k);
        if (k >= kNumStages - 1) {
            k = kNumStages - 1;
            frac = 0.0f;
        }
        if (!(frac >= 0.0f && frac <= 1.0f)) frac = 0.0f;
        const float aL = static_cast<float>(coefRampL.step());
        const float aR = static_cast<float>(coefRampR.step());

        float xL = left[i] + fb * lastOut[0];
        float xR = right[i] + fb * lastOut[1];
        float tapL[2] = {}, tapR[2] = {};
        for (int st = 0; st < kNumStages; ++st) {
            const float yL = stateL[st] - aL * xL;
            stateL[st] = aL * yL + xL;
            xL = yL;
            const float yR = stateR[st] - aR * xR;
            stateR[st] = aR * yR + xR;
            xR = yR;
            if (st == k) tapL[0] = yL, tapR[0] = yR;
            if (st == k + 1) tapL[1] = yL, tapR[1] = yR;
        }
        float outL = k + 1 < kNumStages ? tapL[0] * (1.0f - frac) + tapL[1] * frac : tapL[0];
        float outR = k + 1 < kNumStages ? tapR[0] * (1.0f - frac) + tapR[1] * frac : tapR[0];
        if (g > 0.7f) {
            const float trim = 1.462f - 0.66f * g;
            outL *= trim;
            outR *= trim;
        }
        for (float* o : {&outL, &outR}) {
            const double m = std::fabs(*o);
            e = (e - m) * (e < m ? limiterRise : limiterFall) + m;
            if (e > 1.0) *o = static_cast<float>(*o / e);
        }
        lastOut[0] = outL;
        lastOut[1] = outR;
        if (single) {
            left[i] = outL;
            right[i] = outR;
        } else {
            left[i] = outL * static_cast<float>(fadeRampA.step());
            right[i] = outR * static_cast<float>(fadeRampB.step());
        }
    }
    limiterLevel = e;
}
