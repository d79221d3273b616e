/*
 * Runs a gated stutter looper. A gate-on edge reaches internalprepare, which starts a fresh
 * recording and decides how playback reacts. blockprocess records up to one bar and, for each
 * repeat, steps through a sample-counted cycle of fade-in, hold, fade-out and silent gap. restart
 * starts the next repeat from the gap, continueAfterRetrigger does so after a retrigger's
 * fade-out, and firstPeriod sizes the first repeat. onBPMChange re-sizes the bar and pulls the
 * period, read and record positions back inside it, so tempo changes keep the recording.
 */
#include "QxLooperX2.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"

namespace {

// Per-sample level change of both fades: 40 samples from silence to full, or from 0.999 to just
// below zero.
constexpr float kFadeStep = 0.025f;

} // namespace

// Both buffers get twice a bar at first; later tempo changes re-size them to a bar plus one guard
// sample. Here onBPMChange sees an unchanged bar, so onSRATEChange only clears the buffers, and
// the final internalprepare starts the looper without any gate.
QxLooperX2::QxLooperX2(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()),
      bufferLeft(info.memoryManager, true, true), bufferRight(info.memoryManager, true, true) {
    setName("Looper");
    qxFxNameParameters(*this, {"Size", "Env", "S.Chng", "P.Chng", "Gate"});
    bar = static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f);
    const auto n = static_cast<size_t>(std::max(2 * bar, 2));
    if (!bufferLeft.alloc(n) || !bufferRight.alloc(n)) throw std::bad_alloc();
    onSRATEChange();
    reset();
    qxFxSetDefaults(*this, {0.6f, 1.0f, 0.5f, 0.5f});
    qxFxRegisterTempoClient(*this);
    internalprepare();
}

QxLooperX2::~QxLooperX2() {
    qxFxUnregisterTempoClient(*this);
}

void QxLooperX2::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0:
        syncLength = static_cast<uint32_t>(
            std::clamp<int64_t>(qxFxReversedSyncSamples(sysinfo, qxFxSyncList(*this), value), 0, INT32_MAX));
        break;
    case 1:
        // "Env" maps 0..1 to a 0.1 to 1.0 share of each period that sounds.
        envelopeFactor = value * 0.899999f + 0.1f;
        break;
    case 2:
        // Within 0.01 of the centre the period returns to the synced length on each restart;
        // otherwise the factor runs from 0.5 to 1.5.
        sizeFactor = std::fabs(value - 0.5f) < 0.01f ? 1.0f : value + 0.5f;
        break;
    case 3:
        // Each repeat multiplies the speed by 0.85 to 1.15.
        speedFactor = value * 0.3f + 0.85f;
        break;
    case 4:
        // Only edges act: a rising gate starts or retriggers, and a falling one clears running, so
        // the next rising edge starts afresh.
        if (const int edge = qxFxGateEdge(value, lastGate); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
        break;
    }
}

void QxLooperX2::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        qxFxReversedSyncText(qxFxSyncList(*this), value, text);
        break;
    case 1:
        qxFxMagnitudePercentText(value, text);
        break;
    case 2:
    case 3:
        qxFxBipolarPercentText(value, text);
        break;
    default:
        break;
    }
}

void QxLooperX2::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index == 0) qxFxReversedSyncMenu(qxFxSyncList(*this), entries);
}

float QxLooperX2::getNumSteps(unsigned int index, int) const {
    return index == 0 ? qxFxSyncSteps(*this) : 0.0f;
}

void QxLooperX2::clock() {
    qxFxClockGlide(wetLevel, wetStep, wetGain, sysinfo.smoothingFactor, -1e-7f, 1e-8f);
}

void QxLooperX2::nullbuffer() {
    // Clears bar + 1 samples, because the interpolation in blockprocess reads one sample past the
    // last whole read position below the bar.
    const auto n = std::min<uint64_t>(static_cast<uint64_t>(std::max(bar, 0)) + 1, bufferLeft.capacity);
    std::fill(bufferLeft.data, bufferLeft.data + n, 0.0f);
    std::fill(bufferRight.data, bufferRight.data + std::min<uint64_t>(n, bufferRight.capacity), 0.0f);
}

void QxLooperX2::reset() {
    nullbuffer();
    readPosition = 0.0f;
    wetLevel = 0.0f;
}

void QxLooperX2::onBPMChange() {
    // 2 while a change is applied, 1 when the buffers cannot take the new bar (the old bar stays),
    // 3 for a zero bar, else 0.
    errorFlag = 2;
    const auto b = static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f);
    if (b == bar) {
        errorFlag = 0;
        return;
    }
    const auto n = static_cast<size_t>(std::max(b, 0)) + 1;
    // The buffers grow first: a bar they cannot hold is not taken (error flag 1).
    if (!bufferLeft.resize(n) || !bufferRight.resize(n)) {
        errorFlag = 1;
        return;
    }
    bar = b;
    // Keeps positions inside the new bar: the period at most bar - 1, the read position rewound
    // when past the period, and the record position at most the bar.
    if (period >= static_cast<uint32_t>(std::max(bar, 1)))
        period = static_cast<uint32_t>(std::max(bar - 1, 0));
    if (readPosition >= static_cast<float>(period)) readPosition = 0.0f;
    if (recordPosition > static_cast<uint32_t>(std::max(bar, 0))) recordPosition = static_cast<uint32_t>(bar);
    errorFlag = bar == 0 ? 3 : 0;
    // The synced length is in samples and depends on the tempo, so "Size" is applied again.
    setParameter(0, values[0]);
}

void QxLooperX2::onSRATEChange() {
    // Unlike a tempo change, a rate change drops the recording.
    onBPMChange();
    nullbuffer();
}

void QxLooperX2::firstPeriod() {
    sampleCounter = 0;
    const auto b = static_cast<uint32_t>(std::max(bar, 0));
    // The period is the bar when the synced length exceeds it, else at least kShortestPeriod.
    // Example: a synced length of 22050 within the bar and "Env" 0.5 give period 22050 and
    // segmentLength trunc(22010 × 0.5) + 40 = 11045.
    period = syncLength > b ? b : (syncLength > kShortestPeriod - 1 ? syncLength : kShortestPeriod);
    segmentLength = qxFxTrunc(static_cast<float>(static_cast<int64_t>(period) - 40) * envelopeFactor) +
                    static_cast<int>(40);
}

// Three cases. Not running: the repeat starts at once in hold, with no fade-in. In the gap: it
// starts with a fade-in. While a repeat sounds: that repeat fades out (an ongoing fade-out keeps
// its level), and continueAfterRetrigger takes over once it ends. Each case rewinds the recording
// to its start.
bool QxLooperX2::internalprepare() {
    if (!running) {
        readPosition = 0.0f;
        speed = 1.0f;
        fadeIn = fadeOut = gap = false;
        hold = true;
        running = true;
        retriggerPending = false;
        recording = 1;
        recordPosition = 0;
        firstPeriod();
    } else if (gap) {
        recording = 1;
        recordPosition = 0;
        fadeOut = hold = gap = false;
        fadeIn = true;
        fadeInLevel = 0.0f;
        readPosition = 0.0f;
        speed = 1.0f;
        firstPeriod();
    } else {
        recording = 1;
        recordPosition = 0;
        fadeIn = hold = gap = false;
        if (!fadeOut) {
            fadeOut = true;
            fadeOutLevel = 0.999f;
        }
        // The counter at the retrigger, from which continueAfterRetrigger derives how far the new
        // recording has got.
        retriggerCounter = sampleCounter;
        retriggerPending = true;
    }
    return true;
}

// Starts the next repeat once the gap reaches the period. The speed compounds by "P.Chng" within
// 0.1 to 4, and the period is the synced length at the centred "S.Chng", else scaled from the last
// period.
void QxLooperX2::restart() {
    readPosition = 0.0f;
    fadeIn = true;
    fadeInLevel = 0.0f;
    gap = false;
    speed = std::clamp(speed * speedFactor, 0.1f, 4.0f);
    const float s = sizeFactor;
    int64_t p;
    if (s == 1.0f)
        p = syncLength;
    else if (s < 1.0f && period <= 1931)
        p = qxFxTrunc(static_cast<float>(period) * (1.0f - (1.0f - s) * (1.0f - s)));
    else
        p = qxFxTrunc(s * static_cast<float>(period));
    p = std::min<int64_t>(p, bar);
    p = std::max<int64_t>(p, kShortestPeriod);
    period = static_cast<uint32_t>(p);
    // The sounding part counts output samples, so the period is divided by the speed. Example:
    // period 8000 at speed 1 and "Env" 0.5 give l = 7999 and segmentLength trunc(7959 × 0.5) + 80
    // = 4059.
    const int32_t l = qxFxTrunc(static_cast<float>(period) / speed) - 1;
    segmentLength = qxFxTrunc(static_cast<float>(l - 40) * envelopeFactor) + 80;
    sampleCounter = 0;
}

// Resumes after a retriggered fade-out at speed 1 and the synced period (at least
// kShortestPeriod). Reading and counting are both set to the samples elapsed since the retrigger,
// so playback follows where the new recording has got to and the period is timed from the
// retrigger.
void QxLooperX2::continueAfterRetrigger() {
    retriggerPending = false;
    speed = 1.0f;
    const uint32_t since = sampleCounter - retriggerCounter;
    readPosition = static_cast<float>(since);
    period = std::max(syncLength, kShortestPeriod);
    segmentLength = qxFxTrunc(static_cast<float>(static_cast<int64_t>(syncLength) - 40) * envelopeFactor) +
                    static_cast<int>(40);
    sampleCounter = since;
    gap = false;
    fadeIn = true;
    fadeInLevel = 0.0f;
}

void QxLooperX2::blockprocess(float* left, float* right, int count) {
    // With the mix silent and still, the block passes unchanged and nothing is recorded or
    // counted.
    if (wetLevel == 0.0f && wetStep == 0.0f) return;
    if (count < 1) return;
    const auto barLength = static_cast<uint32_t>(std::max(bar, 0));
    // Recording stops, until the next gate-on, the first time qxFxRecordUpTo returns false; the
    // bar length is its limit.
    if (recording && !qxFxRecordUpTo(left, right, static_cast<uint32_t>(count), bufferLeft.data,
                                     bufferRight.data, recordPosition, barLength))
        recording = 0;

    // The whole input is first scaled by the dry gain. The repeats are added on top with the wet
    // gain, which is taken only on sounding samples.
    QxFxMixRamp gains;
    gains.startBlockUnlessStill(wetLevel, wetStep, count);
    for (int i = 0; i < count; ++i) {
        const float dry = gains.nextDry();
        left[i] *= dry;
        right[i] *= dry;
    }

    const float* bufL = bufferLeft.data;
    const float* bufR = bufferRight.data;
    const auto barF = static_cast<float>(barLength);
    float lastL = 0.0f, lastR = 0.0f;
    // One sounding sample: the recording at the read position (the last value read at or past the
    // bar) times its gain, added to the output.
    auto sound = [&](int i, float g) {
        // Example: readPosition 10.25 gives 0.75 × buf[10] + 0.25 × buf[11]. Reading at or past
        // the bar holds the last value, which is zero if nothing was read in this block.
        if (readPosition < barF) {
            const auto k = static_cast<uint32_t>(readPosition);
            const float f = readPosition - static_cast<float>(k);
            lastL = bufL[k] + (bufL[k + 1] - bufL[k]) * f;
            lastR = bufR[k] + (bufR[k + 1] - bufR[k]) * f;
        }
        left[i] += lastL * g;
        right[i] += lastR * g;
        readPosition += speed;
    };

    int i = 0;
    // Each phase hands over to the next within the same block: fade-in, hold, fade-out, gap, then
    // restart back to fade-in. A phase that runs out of samples breaks out and resumes in the next
    // block. Example with period 1000 and segmentLength 500: the fade-in ends at count 40, the
    // hold at 460, the fade-out at 500, and the gap restarts at 1000.
    while (i < count) {
        if (fadeIn) {
            while (i < count && fadeIn) {
                sound(i++, fadeInLevel * gains.nextWet());
                fadeInLevel += kFadeStep;
                // Forty steps of 0.025 sum to just below 1 in float; the fade-in is 40 samples.
                if (fadeInLevel >= 1.0f - 1e-6f) {
                    fadeIn = false;
                    hold = true;
                    // The fade-in's 40 samples are counted here all at once.
                    sampleCounter += kFadeSamples;
                }
            }
            if (fadeIn) break;
        }
        if (hold) {
            uint32_t h = 0;
            while (i < count && hold) {
                sound(i++, gains.nextWet());
                ++h;
                // The hold ends 40 samples before segmentLength, so the fade-out ends on it.
                if (sampleCounter + h >= static_cast<uint32_t>(segmentLength) - kFadeSamples) {
                    sampleCounter += h;
                    hold = false;
                    fadeOut = true;
                    fadeOutLevel = 0.999f;
                }
            }
            if (hold) {
                sampleCounter += h;
                break;
            }
        }
        if (fadeOut) {
            uint32_t faded = 0;
            while (i < count && fadeOut) {
                sound(i++, fadeOutLevel * gains.nextWet());
                fadeOutLevel -= kFadeStep;
                ++faded;
                // From 0.999 in steps of 0.025, the level first falls below 0.0001 on the 40th
                // sample.
                if (fadeOutLevel <= 0.0001f) {
                    sampleCounter += faded;
                    fadeOut = false;
                    gap = true;
                    if (retriggerPending) continueAfterRetrigger();
                }
            }
            if (fadeOut) {
                sampleCounter += faded;
                break;
            }
            // A pending retrigger has already started the fade-in, so the gap is skipped.
            if (fadeIn) continue;
        }
        if (gap) {
            // The sample on which the period is reached is the first one of the next fade-in.
            while (i < count && gap) {
                if (++sampleCounter >= period)
                    restart();
                else
                    ++i;
            }
            if (gap) break;
            continue;
        }
        // With no phase set the loop could not advance, so the rest of the block carries only the
        // dry signal.
        if (!fadeIn && !hold && !fadeOut) break;
    }
}
