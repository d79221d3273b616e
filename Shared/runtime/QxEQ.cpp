#include "QxEQ.h"

#include <cmath>
#include <cstring>

QxEQ::QxEQ(int32_t id, QxSystemInfo& info) : QxEffect(id, kNumParameters, info) {
    calcRateConstants();
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->addClient(this);
}

QxEQ::~QxEQ() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void QxEQ::calcRateConstants() {
    const float rate = sysinfo.sampleRate;
    const float glide = std::exp(-3141.5925f / rate); // one-pole at 500 Hz
    lowGlide = midGlide = highGlide = glide;
    split1 = 3298.575f / rate;
    split2 = 6597.15f / rate;
}

void QxEQ::onSRATEChange() {
    calcRateConstants();
    reset();
}

void QxEQ::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    values[index] = value;
    if (index == 0)
        lowTarget = 1.75f * value + 0.125f;
    else if (index == 1)
        midTarget = 3.5f * value + 0.25f;
    else
        highTarget = 1.75f * value + 0.125f;
}

void QxEQ::reset() {
    std::memset(left, 0, sizeof(left));
    std::memset(right, 0, sizeof(right));
}

void QxEQ::clock() {}

bool QxEQ::prepare() {
    reset();
    return true;
}

void QxEQ::getParameterValueString(unsigned int, float, char*) {}

void QxEQ::hardprepare() {
    lowGain = lowTarget;
    midGain = midTarget;
    highGain = highTarget;
    reset();
}

template <bool Mix> void QxEQ::run(float* l, float* r, int samples) {
    float gl = lowGain, gm = midGain, gh = highGain;
    const float tl = lowTarget, tm = midTarget, th = highTarget;
    const float cl = lowGlide, cm = midGlide, ch = highGlide;
    const float f1 = split1, f2 = split2;
    const float dry = dryGain, wet = wetGain;
    float sl[4], sr[4];
    std::memcpy(sl, left, sizeof(sl));
    std::memcpy(sr, right, sizeof(sr));

    // Each section's output uses the state from before this sample's update.
    auto channel = [&](float* s, float x) {
        const float high1 = x - s[1] - 2.0f * s[0];
        const float y1 = s[1] * gl + s[0] * gm + high1 * gh;
        s[0] = s[0] + f1 * high1;
        s[1] = s[1] + f1 * s[0];
        const float high2 = y1 - s[3] - 2.0f * s[2];
        const float y2 = s[3] * gl + s[2] * gm + high2 * gh;
        s[2] = s[2] + f2 * high2;
        s[3] = s[3] + f2 * s[2];
        return Mix ? x * dry + y2 * wet : y2;
    };

    for (int i = 0; i < samples; ++i) {
        gl = (gl - tl) * cl + tl;
        gm = (gm - tm) * cm + tm;
        gh = (gh - th) * ch + th;
        l[i] = channel(sl, l[i]);
        r[i] = channel(sr, r[i]);
    }
    lowGain = gl;
    midGain = gm;
    highGain = gh;
    std::memcpy(left, sl, sizeof(sl));
    std::memcpy(right, sr, sizeof(sr));
}

void QxEQ::blockprocessWet(float* l, float* r, int samples) {
    run<false>(l, r, samples);
}

void QxEQ::blockprocess(float* l, float* r, int samples) {
    run<true>(l, r, samples);
}
