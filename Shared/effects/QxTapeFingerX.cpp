/*
 * Each trigger restarts recording and playback at index 0. Playback then reads at speed r = 1 -
 * curveValue per sample while writing moves at 1, so it falls ever further behind. clock raises
 * curveValue along (tickCount / stopTicks)^curveExponent until tickCount reaches stopTicks, which
 * sets stopped. The read passes through a lowpass whose coefficient shrinks with speed, and
 * through a gain that clock glides down once curveValue passes 2/3. A retrigger while running
 * fades from the last output into the new stop.
 */
#include "QxTapeFingerX.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"

namespace {

constexpr float kSnap = 1e-7f;
constexpr float kDamping = 0.73f;

} // namespace

size_t QxTapeFingerX::bufferLength(float sampleRate) {
    // Samples in one beat at 45 BPM; example: 48000 Hz gives 64000, so each buffer holds 1024001
    // samples.
    const auto beatAt45 = static_cast<size_t>(static_cast<double>(sampleRate) * 4.0 / 3.0);
    return beatAt45 * 16 + 1;
}

QxTapeFingerX::QxTapeFingerX(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()) {
    setName("Tapefinger");
    const size_t n = bufferLength(sysinfo.sampleRate);
    if (!bufferLeft.alloc(n) || !bufferRight.alloc(n)) throw std::bad_alloc();
    setParameter(0, values[0]);
    qxFxClearArrays({&bufferLeft, &bufferRight});
    qxFxNameParameters(*this, {"Time", "Slope"});
    qxFxSetDefaults(*this, {0.0f, 0.5f});
    internalprepare();
    setdrywet(0.0f);
    qxFxRegisterTempoClient(*this);
}

QxTapeFingerX::~QxTapeFingerX() {
    qxFxUnregisterTempoClient(*this);
}

void QxTapeFingerX::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0: {
        // The stop length follows the entry that the value text and the menu show.
        timeValue = value;
        const QxSyncList* list = qxFxSyncList(*this);
        const double beats = list ? list->getLength(qxFxSyncIndexReversed(*list, value)) : 0.0;
        // Example: 24000 samples per beat and a one-beat entry at 48000 Hz give 500 ms; without a
        // sync list the time is 0, and the first tick stops.
        stopTime = static_cast<float>(sysinfo.samplesPerBeatD * beats) / (sysinfo.sampleRate * 0.001f);
        stopTicks = stopTime * sysinfo.samplesPerMsPerDivisor + 1e-18f;
        break;
    }
    case 1:
        // Value 0 gives 0.3, 0.5 about 1 (a linear curve) and 1 gives 2.5; exponents under 1 slow
        // the tape early, over 1 late.
        curveExponent = (value > 0.5f ? 0.682f * value + 0.318f : 0.636f * value) * 2.2f + 0.3f;
        break;
    case 2:
        if (const int edge = qxFxGateEdge(value, lastTrigger); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
        break;
    }
}

void QxTapeFingerX::setAttribute(int index, int value) {
    if (index == 0) passAfterStop = static_cast<float>(value);
}

int QxTapeFingerX::getAttribute(int index) const {
    if (index == 0) return passAfterStop != 0.0f ? 1 : 0;
    return -1;
}

void QxTapeFingerX::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0)
        qxFxReversedSyncText(qxFxSyncList(*this), value, text);
    else if (index == 1)
        qxFxBipolarPercentText(value, text);
}

void QxTapeFingerX::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index == 0) qxFxReversedSyncMenu(qxFxSyncList(*this), entries);
}

float QxTapeFingerX::getNumSteps(unsigned int index, int) const {
    return index == 0 ? qxFxSyncSteps(*this) : 0.0f;
}

void QxTapeFingerX::setdrywet(float value) {
    dryGain = 1.0f - value;
    wetGain = value;
}

bool QxTapeFingerX::internalprepare() {
    writeIndex = 0;
    readPosition = 0.0f;
    tickCount = 0;
    curvePosition = curveValue = 0.0f;
    highL = bandL = lowL = highR = bandR = lowR = 0.0f;
    if (running) {
        // Already running: fadeLevel falls from 1 by a quarter of the smoothing factor per sample,
        // blending the previous output into the new stop.
        fadeStep = -0.25f * sysinfo.smoothingFactor;
        fadeLevel = 1.0f;
    } else {
        heldL = heldR = 0.0f;
        fadeLevel = 0.0f;
    }
    speedGain = 1.0f;
    stopped = false;
    running = true;
    return true;
}

void QxTapeFingerX::clock() {
    const float k = sysinfo.smoothingFactor;
    qxFxClockGlide(wetLevel, wetStep, wetGain, k, kSnap);
    if (fadeLevel <= 1e-7f) fadeLevel = fadeStep = 0.0f;
    if (stopped) return;
    ++tickCount;
    if (static_cast<float>(tickCount) >= stopTicks) {
        stopped = true;
    } else {
        curvePosition = static_cast<float>(tickCount) / stopTicks;
        curveValue = std::pow(curvePosition, curveExponent);
    }
    // Speed gain stays 1 until curveValue passes 2/3, then glides toward 3 - 3·curveValue;
    // example: curveValue 0.8 targets 0.6.
    const float g = 3.0f - 3.0f * curveValue;
    if (g >= 1.0f) {
        speedStep = 0.0f;
        speedGain = 1.0f;
    } else {
        qxFxClockGlide(speedGain, speedStep, g, k, kSnap);
    }
}

void QxTapeFingerX::onBPMChange() {
    const size_t n = bufferLength(sysinfo.sampleRate);
    // A buffer that cannot grow keeps its length; both then run on the shorter one.
    qxFxFitArray(bufferLeft, n);
    qxFxFitArray(bufferRight, n);
    if (bufferLeft.size != bufferRight.size)
        bufferLeft.size = bufferRight.size = std::min(bufferLeft.size, bufferRight.size);
    // A shorter buffer would leave the write index outside it.
    if (writeIndex >= bufferLeft.size) writeIndex = 0;
    setParameter(0, values[0]);
}

void QxTapeFingerX::onSRATEChange() {
    onBPMChange();
    qxFxClearArrays({&bufferLeft, &bufferRight});
}

void QxTapeFingerX::blockprocess(float* left, float* right, int count) {
    if (wetGain == 0.0f && wetStep == 0.0f) return;
    if (count < 1) return;
    const float r = 1.0f - curveValue;
    // Filter coefficient: 1 at full speed, 0.325 at half speed and 0.1 at standstill; speed and
    // coefficient hold for the whole block.
    const float c = r * r * 0.9f + 0.1f;
    const bool stop = stopped;
    const auto n = static_cast<uint32_t>(bufferLeft.size);
    const auto nF = static_cast<float>(n);
    float* bufL = bufferLeft.data;
    float* bufR = bufferRight.data;
    for (int s = 0; s < count; ++s) {
        wetLevel += wetStep;
        speedGain += speedStep;
        fadeLevel += fadeStep;
        const float d = 1.0f - wetLevel;
        const float a = left[s];
        const float b = right[s];
        if (stop) {
            // After the stop nothing is recorded, and the input is scaled by 1 - wetLevel unless
            // attribute 0 is set.
            if (passAfterStop == 0.0f) {
                left[s] = a * d;
                right[s] = b * d;
            }
            continue;
        }
        bufL[writeIndex] = a;
        bufR[writeIndex] = b;
        if (++writeIndex >= n) writeIndex = 0;
        // A stop longer than the buffer reads around it, as the recording wraps.
        if (readPosition >= nF) readPosition -= nF;
        // Also catches NaN, which fails every comparison.
        if (!(readPosition >= 0.0f)) readPosition = 0.0f;
        const auto i = static_cast<uint32_t>(readPosition);
        const uint32_t i1 = i + 1 >= n ? 0 : i + 1;
        const float f = readPosition - static_cast<float>(i);
        const float xl = bufL[i] + (bufL[i1] - bufL[i]) * f;
        const float xr = bufR[i] + (bufR[i1] - bufR[i]) * f;
        highL = xl - lowL - kDamping * bandL;
        bandL = bandL + c * highL;
        lowL = lowL + c * bandL;
        highR = xr - lowR - kDamping * bandR;
        bandR = bandR + c * highR;
        lowR = lowR + c * bandR;
        float yl = lowL * speedGain * wetLevel;
        float yr = lowR * speedGain * wetLevel;
        // While fadeLevel falls from 1, the previous output sample is mixed in, smoothing the jump
        // of a retrigger.
        yl = yl * (1.0f - fadeLevel) + fadeLevel * heldL;
        yr = yr * (1.0f - fadeLevel) + fadeLevel * heldR;
        heldL = yl;
        heldR = yr;
        left[s] = a * d + yl;
        right[s] = b * d + yr;
        readPosition += r;
    }
}
