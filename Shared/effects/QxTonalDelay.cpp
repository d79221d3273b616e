/*
 * Runs a stereo feedback delay whose length is one period of a chosen note, so that feedback makes
 * it ring at that pitch. setParameter turns the note into targetDelay, counted in samples. clock
 * ramps the wet and dry levels and sets the read speed, which pulls the measured head distance
 * toward targetDelay. blockprocess reads the line with linear interpolation, feeds the result
 * back, high-passes the echo and cross-mixes it by width, then soft-clips the sum. The write head
 * moves one sample per frame and the read head moves by speed, so the distance between the two
 * heads is the actual delay.
 */
#include "QxTonalDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QxAligned.h"
#include "QxFxFamily.h"

namespace {

// Snap threshold passed to qxFxClockGlide for both level ramps.
constexpr float kSnap = 1e-7f;

} // namespace

QxTonalDelay::QxTonalDelay(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), highPassLeft(info.memoryManager, 0.0f, 0.89f, true),
      highPassRight(info.memoryManager, 0.0f, 0.89f, true) {
    setName("Delay");
    qxFxNameParameters(*this, {"Delay", "Feedback", "Width", "Cutoff", "Level"});
    bufferLeft = QxAlocAlignedFloat(kBufferLength);
    bufferRight = QxAlocAlignedFloat(kBufferLength);
    // Both lines are freed if either allocation fails, so they are null together; that is why
    // blockprocess only tests bufferLeft.
    if (bufferLeft == nullptr || bufferRight == nullptr) {
        // Kept as the family does for this class: the owner sees the flag and does not run it.
        errorFlag = 1;
        QxDeAlocAligned(bufferLeft);
        QxDeAlocAligned(bufferRight);
        bufferLeft = bufferRight = nullptr;
    } else if (memoryManager) {
        // Registered only when both lines exist; the destructor removes each before freeing it.
        memoryManager->addResetMemory(bufferLeft, kBufferLength * sizeof(float));
        memoryManager->addResetMemory(bufferRight, kBufferLength * sizeof(float));
    }
    levelTarget = 1.0f;
    // reset clears the lines and sets targetDelay to 0, so there is no delay until "Delay" is set.
    reset();
    qxFxRegisterTempoClient(*this);
}

QxTonalDelay::~QxTonalDelay() {
    qxFxUnregisterTempoClient(*this);
    for (float* b : {bufferLeft, bufferRight}) {
        if (b == nullptr) continue;
        if (memoryManager) memoryManager->removeResetMemory(b);
        QxDeAlocAligned(b);
    }
}

int QxTonalDelay::noteOf(float value) {
    // Rounds to the nearest of 127 steps: 0.5 gives trunc(63.5) = 63. Values outside 0..1 clamp to
    // 0 or 126.
    return std::clamp(qxFxTrunc(value * 126.0f + 0.5f), 0, 126);
}

void QxTonalDelay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0: {
        // Note 0 maps to 36 on the qxFxNoteFrequency scale. targetDelay is the whole number of
        // samples in one period: 44100 / 441 Hz gives 100.
        const float hz = qxFxNoteFrequency(sysinfo, static_cast<float>(noteOf(value) + 36));
        targetDelay = qxFxTrunc(sysinfo.sampleRate / hz);
        const auto length = static_cast<float>(bufferLength);
        if (glide) {
            // With glide the read head stays where it is, and speed is set from the current
            // distance x. Example: x = 100, target 90, both divisors 32: 132 / 122 ≈ 1.08, so the
            // read head gains on the write head.
            float x = static_cast<float>(writeIndex) - readPosition;
            while (x < 0.0f) x += length;
            speed = (x + sysinfo.rateDivisor) / static_cast<float>(targetDelay + sysinfo.rateDivisorInt);
        } else {
            // Without glide the read head jumps to exactly targetDelay behind the write head,
            // wrapped into the buffer, so clock then finds no difference.
            readPosition = static_cast<float>(writeIndex - targetDelay);
            while (readPosition < 0.0f) readPosition += length;
            speed = 1.0f;
        }
        break;
    }
    case 1:
        // A full value gives 0.97. The loop gain is this times wetLevel, because wetLevel also
        // scales each write.
        feedback = value * 0.97f;
        break;
    case 2:
        width = value;
        // Cached for blockprocess, which mixes each channel's echo by 1 - width and the other
        // channel's echo by width: 0 keeps the channels apart, 1 swaps them.
        oneMinusWidth = 1.0f - value;
        break;
    case 3: {
        const float c = value * value * value * value;
        // The fourth power spreads the knob toward low cutoffs (0.5 gives 0.0625). A result above
        // 1, which only values beyond -1..1 produce, leaves the filters unchanged.
        if (c > 1.0f) break;
        highPassLeft.freq = highPassRight.freq = static_cast<double>(c);
        break;
    }
    case 4:
        levelTarget = value;
        break;
    }
}

void QxTonalDelay::setAttribute(int index, int value) {
    // Only index -1 is used; any nonzero value turns glide on for later "Delay" changes.
    if (index == -1) glide = value;
}

void QxTonalDelay::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0)
        qxFxNoteText(noteOf(value), text);
    else if (index >= 1 && index <= 3)
        qxFxPercentText(value, text);
}

void QxTonalDelay::clock() {
    const float k = sysinfo.smoothingFactor;
    qxFxClockGlide(wetLevel, wetStep, wetGain, k, kSnap);
    qxFxClockGlide(level, levelStep, levelTarget, k, kSnap);
    // Measured head distance in whole samples, wrapped into the buffer. When it equals
    // targetDelay, speed keeps its last value.
    int64_t d = qxFxTrunc(static_cast<float>(writeIndex) - readPosition);
    while (d < 0) d += bufferLength;
    if (targetDelay != d) {
        const int64_t interval = sysinfo.rateDivisorInt;
        speed = static_cast<float>(d + interval) / static_cast<float>(targetDelay + interval);
        // When the distance must grow by more than one interval, the ratio below 1 is squared to
        // slow the read head further. Example: d = 50, target 200, interval 32 gives 82 / 232 ≈
        // 0.35, squared ≈ 0.12.
        if (targetDelay - d > interval) speed *= speed;
    }
}

bool QxTonalDelay::prepare() {
    if (bufferLeft) std::memset(bufferLeft, 0, bufferLength * sizeof(float));
    if (bufferRight) std::memset(bufferRight, 0, bufferLength * sizeof(float));
    readPosition = 0.0f;
    speed = 1.0f;
    // Read head at 0 and write head at targetDelay puts the heads exactly one target delay apart
    // on the cleared lines.
    writeIndex = targetDelay;
    return true;
}

void QxTonalDelay::reset() {
    width = 0.0f;
    oneMinusWidth = 1.0f;
    targetDelay = 0;
    writeIndex = 0;
    feedback = 0.5f;
    readPosition = 0.0f;
    speed = 1.0f;
    wetLevel = wetStep = 0.0f;
    level = 1.0f;
    levelStep = 0.0f;
    // Filter state and cutoff go to 0, so "Cutoff" must be sent again before the high-pass has its
    // setting back.
    for (QxBsmallfilter* f : {&highPassLeft, &highPassRight}) f->low = f->high = f->band = f->freq = 0.0;
    if (bufferLeft) std::memset(bufferLeft, 0, bufferLength * sizeof(float));
    if (bufferRight) std::memset(bufferRight, 0, bufferLength * sizeof(float));
}

void QxTonalDelay::blockprocess(float* left, float* right, int count) {
    // Fully dry at unity level with no ramp running: the input passes untouched, the heads stay
    // still and no soft clip is applied.
    if (wetLevel == 0.0f && wetStep == 0.0f && level == 1.0f && levelStep == 0.0f) return;
    if (count < 1 || bufferLeft == nullptr) return;
    const auto length = static_cast<int32_t>(bufferLength);
    const auto lengthF = static_cast<float>(bufferLength);
    for (int s = 0; s < count; ++s) {
        const float a = left[s];
        const float b = right[s];
        wetLevel += wetStep;
        level += levelStep;
        while (readPosition >= lengthF) readPosition -= lengthF;
        while (writeIndex >= length) writeIndex -= length;
        // Only a target beyond the buffer (rates above 176.4 kHz) or a bad start moves a head
        // below 0; the positions wrap around the buffer.
        if (!(readPosition >= 0.0f)) readPosition = 0.0f;
        if (writeIndex < 0) writeIndex = ((writeIndex % length) + length) % length;
        const auto i = static_cast<int32_t>(readPosition);
        // The neighbour wraps to 0 at the last slot, so interpolation never reads past the buffer.
        const int32_t j = i + 1 >= length ? 0 : i + 1;
        const float f = readPosition - static_cast<float>(i);
        const float dl = bufferLeft[i] * (1.0f - f) + bufferLeft[j] * f;
        const float dr = bufferRight[i] * (1.0f - f) + bufferRight[j] * f;
        // Input plus feedback is scaled by wetLevel before it is stored, so the wet level acts on
        // every repeat.
        bufferLeft[writeIndex] = (dl * feedback + a) * wetLevel;
        bufferRight[writeIndex] = (dr * feedback + b) * wetLevel;
        const float hl = static_cast<float>(highPassLeft.process(static_cast<double>(dl))) * wetLevel;
        const float hr = static_cast<float>(highPassRight.process(static_cast<double>(dr))) * wetLevel;
        // Dry signal times level, plus the echoes; each echo was already scaled by wetLevel after
        // the high-pass.
        left[s] = a * level + hl * oneMinusWidth + hr * width;
        right[s] = b * level + hr * oneMinusWidth + hl * width;
        readPosition += speed;
        ++writeIndex;
    }
    for (int s = 0; s < count; ++s) {
        for (float* x : {&left[s], &right[s]}) {
            // Soft clip: clamp to ±2, then v(1 - |v|/4). This has slope 1 at 0 and reaches ±1 at
            // ±2; an input of 1 becomes 0.75.
            const float v = std::clamp(*x, -2.0f, 2.0f);
            *x = v * (1.0f - 0.25f * std::fabs(v));
        }
    }
}
