/*
 * Runs a reverse delay one sample at a time. setParameter turns the size into a delay D in
 * samples, capped by the table length. onSRATEChange derives the smoother coefficients from the
 * rate and resizes the tables. blockprocess counts through each period and flips the phase at each
 * wrap. It records into one table of each pair, reads the other backwards from D, crossfades the
 * pair by the smoothed phase, applies the window dip and mixes wet with dry.
 */
#include "QxReverseDelay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"
#include "QxMSGBOX.h"

namespace {

constexpr float kCutoff = 24.0f;
constexpr float kUpperDivisor = 2.156f;
constexpr float kLowerDivisor = 24576.0f;
constexpr float kPi = 3.1415901f;

// Sends v to out[0] at position 0 and to out[1] at position 1, splitting equal-power between.
inline void route(float v, float position, float out[2]) {
    const auto k = static_cast<int>(position);
    if (k == 1) {
        out[1] = v;
        out[0] = 0.0f;
        return;
    }
    const float f = position - static_cast<float>(k);
    if (f == 0.0f) {
        out[0] = v;
        out[1] = 0.0f;
        return;
    }
    out[0] = std::sqrt(1.0f - f) * v;
    out[1] = std::sqrt(f) * v;
}

// Linear pick among three inputs; the third repeats the second so a position just above 1 stays
// on it.
inline float select(float u0, float u1, float u2, float position) {
    // NaN and negatives become 0, and values past 2 become 2. Example: 0.5 gives u0 + 0.5(u1 -
    // u0), while 1.3 blends u1 with u2, which equals u1 here.
    if (!(position >= 0.0f)) position = 0.0f;
    if (position > 2.0f) position = 2.0f;
    const float u[3] = {u0, u1, u2};
    const auto i0 = std::min(static_cast<int>(position + 1e-7f), 2);
    const auto i1 = std::min(static_cast<int>(position + 0.999999f), 2);
    return u[i0] + (position - static_cast<float>(static_cast<int>(position))) * (u[i1] - u[i0]);
}

} // namespace

QxReverseDelay::QxReverseDelay(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), tableL1(info, kInitialSteps), tableL2(info, kInitialSteps),
      tableR1(info, kInitialSteps), tableR2(info, kInitialSteps) {
    // The tables start at kInitialSteps. onSRATEChange then resizes them to the rate and restores
    // the coefficients that reset cleared, so the smoothers can move.
    if (!tablesReady()) throw std::bad_alloc();
    reset();
    onSRATEChange();
    qxFxRegisterTempoClient(*this);
}

QxReverseDelay::~QxReverseDelay() {
    qxFxUnregisterTempoClient(*this);
}

bool QxReverseDelay::tablesReady() const {
    return tableL1.values && tableL2.values && tableR1.values && tableR2.values;
}

void QxReverseDelay::writeWindowTable() {
    // This writes a triangle: 0 at 0, 16 at 16 and 1 at 31. The window gain 1 - value/32 therefore
    // dips to 0.5 in mid-window.
    for (int i = 0; i < kWindowLength; ++i)
        windowTable[i] = static_cast<float>(i <= kWindowLength / 2 ? i : kWindowLength - i);
}

void QxReverseDelay::setParameter(unsigned int index, float value) {
    if (index == 0) {
        values[0] = value;
        sizeInput = value;
        clampedSize = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f); // NaN gives 0
        beats = clampedSize * 4.0f;
        // Example with 22050 samples per beat: size 0.5 gives 2 beats, D = 44100, N = 44100 and a
        // window trigger at 44068. Indices 1 to 4 are not stored.
        delay = beats * sysinfo.samplesPerBeat;
        // Four beats below about 55 BPM would write past the tables: the delay stops one step
        // short of their end.
        const uint64_t steps =
            std::min(std::min(tableL1.size, tableL2.size), std::min(tableR1.size, tableR2.size));
        const float longest = steps >= 2 ? static_cast<float>(steps - 1) : 0.0f;
        if (delay > longest) delay = longest;
        periodLength = std::trunc(delay);
        windowTrigger = periodLength - 32.0f;
    } else if (index > 4) {
        QxMSGBOX("unknown parameter called in %s", name);
    }
}

void QxReverseDelay::onBPMChange() {
    setParameter(0, values[0]);
}

void QxReverseDelay::onSRATEChange() {
    const float rate = sysinfo.sampleRate;
    const float upper = rate / kUpperDivisor;
    const float cutoff = upper < kCutoff ? upper : std::max(rate / kLowerDivisor, kCutoff);
    // At 44.1 kHz the upper bound is about 20454, so the cutoff is max(about 1.79, 24) = 24. That
    // gives t ≈ 0.0017097, g ≈ t, a ≈ 0.99659 and b ≈ 0.00171. Because a + 2b = 1, the smoother's
    // DC gain is 1.
    const float t = cutoff * kPi / rate;
    const float t3 = t * t * t;
    const float g = t + 0.333333f * t3 + 1.333333f * t3 * t * t;
    smootherA = (1.0f - g) / (1.0f + g);
    smootherB = g / (1.0f + g);
    const auto steps = static_cast<unsigned long>(rate * kTableSeconds);
    // A table that cannot take the new length is left empty, and processing waits for a rate
    // change that succeeds.
    for (QxTable* table : {&tableL1, &tableL2, &tableR1, &tableR2}) table->setSize(steps, kQxTableCopyFresh);
    errorFlag = tablesReady() ? 0 : 1;
    setParameter(0, sizeInput);
}

void QxReverseDelay::reset() {
    // The size input returns to 1, but D stays 0 and the coefficients stay 0 until setParameter
    // and onSRATEChange run again.
    sizeInput = 1.0f;
    smootherA = smootherB = 0.0f;
    clampedSize = beats = delay = periodLength = windowTrigger = 0.0f;
    counter = phase = 0.0f;
    positionSmoother = Smoother{};
    phaseSmoother = Smoother{};
    counterOut[0] = counterOut[1] = leftOut[0] = leftOut[1] = rightOut[0] = rightOut[1] = 0.0f;
    windowPosition = windowLevel = 0.0f;
    crossfadeLeft = crossfadeRight = windowGain = windowedLeft = windowedRight = wetLeft = wetRight = 0.0f;
    writeWindowTable();
    readL1 = readL2 = readR1 = readR2 = 0.0f;
    for (QxTable* table : {&tableL1, &tableL2, &tableR1, &tableR2}) {
        table->flags.store(kTableFlags, std::memory_order_release);
        table->loopBarHeight = 10;
        table->minLoopLength = 1;
        table->minValue = -1.0f;
        table->maxValue = 1.0f;
        table->defaultValue = 0.0f;
        table->defaultize();
    }
}

void QxReverseDelay::blockprocess(float* left, float* right, int count) {
    // A wet gain of exactly 0, an empty block or an empty table leaves the block untouched and the
    // state frozen.
    if (wetGain == 0.0f || count < 1 || !tablesReady()) return;
    const float a = smootherA;
    const float b = smootherB;
    for (int i = 0; i < count; ++i) {
        inputLeft = left[i];
        inputRight = right[i];
        // The wet position is driven towards 1 so the wet path carries the reversed signal; after
        // a reset (a = b = 0) it stays at 0 and the input passes until the rate is applied again.
        const float position = positionSmoother.step(1.0f, a, b);
        counter += 1.0f;
        // Example with N = 4: the counter runs 1, 2, 3, then wraps to 0, and the phase flips on
        // that same sample, so each phase lasts four samples.
        if (counter >= periodLength) counter = 0.0f;
        if (counter == 0.0f) phase += 1.0f;
        if (phase >= 2.0f) phase = 0.0f;
        const float smoothPhase = phaseSmoother.step(phase, a, b);
        route(counter, phase, counterOut);
        // In phase 0 the second table records the input at the counter, while the first is read at
        // D minus the counter, backwards through what it recorded in phase 1. Phase 1 swaps the
        // roles, and the idle table gets a 0 written at slot 0.
        const float readA = delay - counterOut[0];
        const float readB = delay - counterOut[1];
        const auto writeA = static_cast<uint32_t>(counterOut[1]);
        const auto writeB = static_cast<uint32_t>(counterOut[0]);

        route(inputLeft, phase, leftOut);
        readL1 = tableL1.getValue(readA);
        tableL1.values[writeA] = leftOut[1];
        readL2 = tableL2.getValue(readB);
        tableL2.values[writeB] = leftOut[0];
        crossfadeLeft = select(readL1, readL2, readL2, smoothPhase);

        // The trigger is 1 only where the counter equals N - 32. The window then counts from 1 to
        // 31 while it dips the gain, and at 32 it returns to 0 with level 0, ready for the next
        // period.
        const float trigger = counter == windowTrigger ? 1.0f : 0.0f;
        if (windowPosition == 0.0f) {
            if (trigger != windowLevel) windowPosition = 1.0f;
        } else {
            windowPosition += 1.0f;
            if (windowPosition >= static_cast<float>(kWindowLength)) {
                windowLevel = trigger;
                windowPosition = 0.0f;
            }
        }
        windowGain = 1.0f - windowTable[static_cast<int>(windowPosition) % kWindowLength] / 32.0f;
        windowedLeft = windowGain * crossfadeLeft;
        wetLeft = select(inputLeft, windowedLeft, windowedLeft, position);

        route(inputRight, phase, rightOut);
        readR1 = tableR1.getValue(readA);
        tableR1.values[writeA] = rightOut[1];
        readR2 = tableR2.getValue(readB);
        tableR2.values[writeB] = rightOut[0];
        crossfadeRight = select(readR1, readR2, readR2, smoothPhase);
        windowedRight = windowGain * crossfadeRight;
        wetRight = select(inputRight, windowedRight, windowedRight, position);

        left[i] = dryGain * inputLeft + wetGain * wetLeft;
        right[i] = dryGain * inputRight + wetGain * wetRight;
    }
}
