/*
 * Keeps recording a two-beat history ring of at least 1024 samples. A start copies the ring into
 * loop buffers, fades out their newest 800 samples and sets the phase to π/2. Each block turns the
 * phase through 0..2π and maps it to a read point among the newest windowLength loop samples. The
 * half from π/2 to 3π/2 is the backward stroke, with the backward speed and slope; the rest uses
 * the forward ones. Parameter changes only mark updatePending, and the next block start takes them
 * over with a 1024-sample crossfade from the last output.
 */
#include "QxScratchLooper.h"

#include <algorithm>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"
#include "QxMSGBOX.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kTwoOverPi = 0.636619772f;

} // namespace

QxScratchLooper::QxScratchLooper(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()),
      historyLeft(info.memoryManager, true, true), historyRight(info.memoryManager, true, true),
      loopLeft(nullptr, false, true), loopRight(nullptr, false, true) {
    historyLength = std::max(static_cast<int32_t>(sysinfo.samplesPerBeat * 2.0f), kShortestHistory);
    // Three beats until the first tempo change, and never less than the history in use.
    const auto n = static_cast<size_t>(
        std::max(static_cast<int32_t>(sysinfo.samplesPerBeat * 3.0f) + 2, historyLength + 2));
    if (!historyLeft.alloc(n) || !historyRight.alloc(n) || !loopLeft.alloc(n) || !loopRight.alloc(n))
        throw std::bad_alloc();
    setName("ScratchLooper");
    qxFxNameParameters(*this, {"Size", "Fwd Spin", "Fwd Slope", "Bwd Spin", "Bwd Slope", "Gate"});
    onSRATEChange();
    qxFxSetDefaults(*this, {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f});
    qxFxRegisterTempoClient(*this);
}

QxScratchLooper::~QxScratchLooper() {
    qxFxUnregisterTempoClient(*this);
}

void QxScratchLooper::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) {
        MBREAKT("unknown parameter called in QxScratchLooper::setParameter");
        return;
    }
    values[index] = value;
    float* latest[4] = {&fwdSpin, &fwdSlope, &bwdSpin, &bwdSlope};
    switch (index) {
    case 0:
        syncLength = static_cast<uint32_t>(
            std::clamp<int64_t>(qxFxReversedSyncSamples(sysinfo, qxFxSyncList(*this), value), 0, INT32_MAX));
        if (syncLength != windowLength) updatePending = true;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        // latest maps parameters 1 to 4 onto the pending spin and slope fields; an unchanged value
        // raises no update.
        if (value != *latest[index - 1]) {
            *latest[index - 1] = value;
            updatePending = true;
        }
        break;
    case 5:
        if (const int edge = qxFxGateEdge(value, lastGate); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
        break;
    }
}

void QxScratchLooper::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        qxFxReversedSyncText(qxFxSyncList(*this), value, text);
        break;
    case 1:
    case 3:
        qxFxBipolarPercentText(value, text);
        break;
    case 2:
    case 4:
        qxFxMagnitudePercentText(value, text);
        break;
    case 5:
        qxFxText(text, "TODO");
        break;
    default:
        break;
    }
}

void QxScratchLooper::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index == 0) qxFxReversedSyncMenu(qxFxSyncList(*this), entries);
}

float QxScratchLooper::getNumSteps(unsigned int index, int) const {
    return index == 0 ? qxFxSyncSteps(*this) : 0.0f;
}

void QxScratchLooper::clock() {
    qxFxClockGlide(wetLevel, wetStep, wetGain, sysinfo.smoothingFactor, -1e-7f, 1e-7f);
}

void QxScratchLooper::setdrywet(float value) {
    wetGain = value;
    dryGain = 1.0f - value;
}

bool QxScratchLooper::alloc() {
    const auto n = static_cast<size_t>(historyLength) + 2;
    if (!historyLeft.resize(n) || !historyRight.resize(n) || !loopLeft.resize(n) || !loopRight.resize(n)) {
        errorFlag = 1;
        return false;
    }
    if (historyWrite >= historyLength) historyWrite = 0;
    return true;
}

void QxScratchLooper::onBPMChange() {
    const auto h = static_cast<int32_t>(sysinfo.samplesPerBeat * 2.0f);
    if (h == historyLength || h < kShortestHistory) return;
    const int32_t previous = historyLength;
    historyLength = h;
    // Buffers that cannot grow keep the previous history length.
    if (!alloc()) {
        // Falls back to the previous length, capped so the history plus two guard samples fits the
        // buffers' capacity.
        historyLength = std::min<int32_t>(previous, static_cast<int32_t>(historyLeft.capacity) - 2);
        return;
    }
    setParameter(0, values[0]);
}

void QxScratchLooper::takeOver(float factor) {
    // The window must lie inside the frozen history: a longer "Size" entry plays the whole history.
    windowLength = std::min(syncLength, static_cast<uint32_t>(historyLength));
    activeFwdSpin = fwdSpin;
    activeFwdSlope = fwdSlope;
    activeBwdSpin = bwdSpin;
    activeBwdSlope = bwdSlope;
    const uint32_t half = windowLength / 2;
    const float q = half > 0 ? kHalfPi / static_cast<float>(half) : 0.0f;
    // q makes a half cycle last windowLength samples, so spin 0.5 plays the window at normal speed
    // (0.5q + 0.5q) and spin 0 takes twice as long. Above 0.5 the spin is multiplied by factor:
    // spin 1 gives 4.25q on a start (factor 3.75) and 3.5q on a later takeover (factor 3). A
    // window under two samples gives q 0 and a standing head.
    fwdIncrement = (fwdSpin > 0.5f ? q * fwdSpin * factor : q * fwdSpin) + q * 0.5f;
    bwdIncrement = (bwdSpin > 0.5f ? q * bwdSpin * factor : q * bwdSpin) + q * 0.5f;
}

void QxScratchLooper::freeze() {
    const int32_t h = historyLength;
    for (QxArray<float>* pair : {&historyLeft, &historyRight}) {
        QxArray<float>& loop = pair == &historyLeft ? loopLeft : loopRight;
        // The two guard samples past h are zeroed for the interpolation read at k + 1.
        qxFxUnrollRing(pair->data, h, historyWrite, loop.data);
        loop.data[h] = 0.0f;
        loop.data[h + 1] = 0.0f;
        // Ramps the loop's end down: index h - 1 keeps 0.00125 of its value and h - 799 keeps
        // 0.99875.
        for (int32_t j = 0; j < kFreezeFade && j <= h; ++j)
            loop.data[h - j] *= static_cast<float>(j) * 0.00125f;
    }
}

bool QxScratchLooper::internalprepare() {
    if (!running) {
        running = true;
        // A first start takes the parameters over at once with the larger factor; while running, a
        // trigger only flags an update so the next block crossfades into it.
        takeOver(3.75f);
        updatePending = false;
    } else {
        updatePending = true;
    }
    freeze();
    // Phase π/2 gives shape 1, so every start reads from the newest end of the window and strokes
    // backwards.
    phase = kHalfPi;
    return true;
}

void QxScratchLooper::recordAlwaysBuffer(const float* left, const float* right, int count) {
    const int32_t h = historyLength;
    int done = 0;
    while (done < count) {
        if (historyWrite >= h) historyWrite = 0;
        // Copies in runs up to the ring's end and wraps to 0, so a block longer than the history
        // overwrites it.
        const int n = std::min(count - done, h - historyWrite);
        std::copy(left + done, left + done + n, historyLeft.data + historyWrite);
        std::copy(right + done, right + done + n, historyRight.data + historyWrite);
        historyWrite += n;
        done += n;
    }
}

void QxScratchLooper::blockprocess(float* left, float* right, int count) {
    if (count < 1) return;
    recordAlwaysBuffer(left, right, count);
    if (!running) return;

    QxFxMixRamp gains;
    gains.startBlockUnlessStill(wetLevel, wetStep, count);
    if (updatePending && crossfadeCount == 0) {
        crossfadeCount = kCrossfade;
        updatePending = false;
        takeOver(3.0f);
    }

    const auto window = static_cast<float>(windowLength);
    const auto h = static_cast<float>(historyLength);
    const float* loopL = loopLeft.data;
    const float* loopR = loopRight.data;
    for (int i = 0; i < count; ++i) {
        const float dry = gains.nextDry();
        left[i] *= dry;
        right[i] *= dry;
        const float p = phase;
        const float t = p < kHalfPi ? p * kTwoOverPi
                                    : (p < 3.0f * kHalfPi ? 2.0f - p * kTwoOverPi : p * kTwoOverPi - 4.0f);
        const float wet = gains.nextWet();
        const float s = qxFastSine(kPi - p);
        const bool backward = p >= kHalfPi && p < 3.0f * kHalfPi;
        const float slope = backward ? activeBwdSlope : activeFwdSlope;
        // Slope 0 gives the sine, 0.5 gives exactly the triangle (0.5s + t - 0.5s), and 1 gives 2t
        // - s.
        const float shape = s * (1.0f - slope) + (2.0f * t - s) * slope;
        phase += backward ? bwdIncrement : fwdIncrement;
        if (phase >= kTwoPi) phase -= kTwoPi;
        // offset spans 0..window as shape goes -1..1; adding h - window puts the read point among
        // the newest window samples.
        const float offset = (shape * 0.5f + 0.5f) * window;
        // Slopes outside 0..1 can carry the head past the window; it stays on the loop.
        const float r = std::clamp(offset + (h - window), 0.0f, h);
        // Within 512 samples of the window's oldest end the wet output ramps to zero, so the turn
        // at 3π/2 is silent.
        const float edge = offset < 512.0f ? offset * (1.0f / 512.0f) : 1.0f;
        const auto k = static_cast<int32_t>(r);
        const float f = r - static_cast<float>(k);
        float el = (loopL[k] + (loopL[k + 1] - loopL[k]) * f) * edge * wet;
        float er = (loopR[k] + (loopR[k + 1] - loopR[k]) * f) * edge * wet;
        if (crossfadeCount >= 1) {
            --crossfadeCount;
            // c falls from 1023/1024 to 0, blending from heldL, the last output before the
            // crossfade, which stays fixed until it ends.
            const float c = static_cast<float>(crossfadeCount) * (1.0f / 1024.0f);
            el = c * heldL + (1.0f - c) * el;
            er = c * heldR + (1.0f - c) * er;
            if (crossfadeCount == 0) {
                heldL = el;
                heldR = er;
            }
        } else {
            heldL = el;
            heldR = er;
        }
        left[i] += el;
        right[i] += er;
    }
}
