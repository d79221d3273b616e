/*
 * Gated granular time stretcher. A ring always holds the last preRoll input samples, and a rising
 * "Gate" copies the ring into the head of the recording, records after it up to span + preRoll
 * samples and restarts the grain reader at preRoll. QxGrainRead then plays grains of grainLength
 * samples, each starting speed x grainLength samples after the previous one, so the recording
 * plays stretched. blockprocess records, reads grains in pieces as long as the grain arrays, fades
 * a retrigger from the last held output and mixes wet and dry by a per-sample ramp. bindReader
 * follows every change of span, preRoll or the arrays.
 */
#include "QxBeatStretcher.h"

#include <algorithm>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"
#include "QxMSGBOX.h"

void QxGrainRead::takeSources() {
    speed = *speedSource;
    // Only values outside 0..1 give grains shorter than a sample or crossfades outside the grain.
    length = std::max(*lengthSource, 1);
    // For example, a length of 1760 and a factor of 0.1 give trunc(1756 x 0.1 + 3) = 178 samples
    // of crossfade.
    crossfade = std::clamp(qxFxTrunc(static_cast<float>(length - 4) * *crossfadeSource + 3.0f), 1, length);
}

void QxGrainRead::blockProcess(float* left, float* right, int n) {
    const int32_t end = base + extent;
    for (int i = 0; i < n; ++i) {
        // p indexes the recording; once it passes the recorded span, a fresh grain starts at base
        // with new sources.
        int32_t p = start + position;
        // A speed below 0 (a value outside 0..1) would walk the grains below the buffer.
        if (p >= end || p < 0) {
            position = 0;
            takeSources();
            next = qxFxTrunc(static_cast<float>(length) * speed + static_cast<float>(base));
            start = base;
            p = 0;
        }
        float vl = leftBuffer[p];
        float vr = rightBuffer[p];
        // In its last crossfade samples the grain blends with the samples leading up to the next
        // grain's start. With a crossfade of 178, w rises from 0 when 178 samples are left to
        // 177/178 on the last sample, and q is clamped inside the buffer.
        if (position >= length - crossfade) {
            const int32_t d = length - position;
            const float w = static_cast<float>(crossfade - d) / static_cast<float>(crossfade);
            const int32_t q = std::clamp(next - d, 0, std::max(end - 1, 0));
            vl = vl * (1.0f - w) + leftBuffer[q] * w;
            vr = vr * (1.0f - w) + rightBuffer[q] * w;
        }
        left[i] = vl;
        right[i] = vr;
        if (++position >= length) {
            position = 0;
            start = next;
            takeSources();
            // Grains advance by length x speed: a length of 1760 at speed 0.6 moves 1056 samples
            // for every 1760 played, which is 0.6 of real time.
            next = qxFxTrunc(static_cast<float>(length) * speed + static_cast<float>(start));
        }
    }
}

QxBeatStretcher::QxBeatStretcher(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncList()),
      recordLeft(info.memoryManager, true, true), recordRight(info.memoryManager, true, true),
      ringLeft(info.memoryManager, true, true), ringRight(info.memoryManager, true, true),
      grainLeft(nullptr, false, true), grainRight(nullptr, false, true) {
    setName("Stretcher");
    qxFxNameParameters(*this, {"Amount", "Grainsize", "XFade", "Gate"});
    // span is eight beats. preRoll is 5512 samples at 44.1 kHz and scales with the rate, giving
    // 5999 at 48 kHz.
    span = static_cast<int32_t>(sysinfo.samplesPerBeat * 8.0f);
    preRoll = static_cast<int32_t>(sysinfo.sampleRate / 44100.0f * 5512.0f);
    qxFxSetDefaults(*this, {0.6f, 1.0f, 0.2f});
    const auto recordCapacity =
        static_cast<size_t>(sysinfo.samplesPerBeat * 12.0f + static_cast<float>(preRoll));
    const auto ringCapacity = static_cast<size_t>(std::max(preRoll, 1));
    const auto grainCapacity = static_cast<size_t>(std::max(sysinfo.rateDivisorInt, 1));
    // Any failed allocation throws. bindReader comes after the allocations because it takes the
    // arrays' data pointers.
    if (!recordLeft.alloc(recordCapacity) || !recordRight.alloc(recordCapacity) ||
        !ringLeft.alloc(ringCapacity) || !ringRight.alloc(ringCapacity) || !grainLeft.alloc(grainCapacity) ||
        !grainRight.alloc(grainCapacity))
        throw std::bad_alloc();
    bindReader();
    reset();
    qxFxRegisterTempoClient(*this);
}

QxBeatStretcher::~QxBeatStretcher() {
    qxFxUnregisterTempoClient(*this);
}

void QxBeatStretcher::bindReader() {
    reader.leftBuffer = recordLeft.data;
    reader.rightBuffer = recordRight.data;
    reader.base = preRoll;
    reader.extent = span;
}

void QxBeatStretcher::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) {
        MBREAKT("unknown parameter called in QxBeatStretcher");
        return;
    }
    values[index] = value;
    switch (index) {
    case 0:
        speed = value;
        break;
    case 1:
        // At 44.1 kHz, a value of 0 gives 1760 samples and a value of 1 gives 5512.
        grainLength = qxFxTrunc(value * static_cast<float>(preRoll - kShortestGrain)) + kShortestGrain;
        break;
    case 2:
        // Maps 0..1 onto a factor of 0.1..1.
        crossfadeFactor = value * 0.9f + 0.1f;
        break;
    case 3:
        // A positive "Gate" edge starts a fresh recording and playback, a negative edge stops
        // playback, and no edge does nothing.
        if (const int edge = qxFxGateEdge(value, lastGate); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
        break;
    }
}

void QxBeatStretcher::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0 || index == 2)
        qxFxMagnitudePercentText(value, text);
    else if (index == 1)
        qxFxBipolarPercentText(value, text);
}

void QxBeatStretcher::clock() {
    qxFxClockGlide(mix, mixStep, wetGain, sysinfo.smoothingFactor, -1e-7f, 1e-7f);
}

void QxBeatStretcher::onBPMChange() {
    const auto s = static_cast<int32_t>(sysinfo.samplesPerBeat * 8.0f);
    if (s == span) return;
    const auto g = static_cast<int32_t>(sysinfo.sampleRate / 44100.0f * 5512.0f);
    // The buffers grow first: a length they cannot hold is not taken (error flag 1).
    const auto recordSize = static_cast<size_t>(std::max(s + g, 1));
    const auto ringSize = static_cast<size_t>(std::max(g, 1));
    if (!recordLeft.resize(recordSize) || !recordRight.resize(recordSize) || !ringLeft.resize(ringSize) ||
        !ringRight.resize(ringSize)) {
        errorFlag = 1;
        return;
    }
    span = s;
    preRoll = g;
    // Advances the ring position by one, wrapping to 0 at the new preRoll so it stays inside the
    // resized ring.
    ringPosition = ringPosition + 1 < preRoll ? ringPosition + 1 : 0;
    bindReader();
    // When eight beats round to zero samples, span is still set to 0 and error flag 3 is raised.
    if (span == 0) errorFlag = 3;
}

void QxBeatStretcher::onSRATEChange() {
    onBPMChange();
    // Re-sizing comes first, so the clear covers the arrays at their new sizes.
    nullbuffer();
}

void QxBeatStretcher::nullbuffer() {
    qxFxClearArrays({&recordLeft, &recordRight, &ringLeft, &ringRight});
}

void QxBeatStretcher::reset() {
    ringPosition = 0;
    mix = mixStep = 0.0f;
    heldL = heldR = 0.0f;
    fadeCounter = 0;
}

bool QxBeatStretcher::internalprepare() {
    recording = 1;
    // Recording resumes after the first preRoll samples, which are filled with the ring's content.
    recordPosition = preRoll;
    qxFxUnrollRing(ringLeft.data, preRoll, ringPosition, recordLeft.data);
    qxFxUnrollRing(ringRight.data, preRoll, ringPosition, recordRight.data);
    // The reader takes speed, length and crossfade from this effect's fields at every grain start,
    // so parameter changes apply from the next grain.
    reader.speedSource = &speed;
    reader.lengthSource = &grainLength;
    reader.crossfadeSource = &crossfadeFactor;
    reader.position = 0;
    reader.takeSources();
    reader.start = reader.base;
    reader.next =
        qxFxTrunc(static_cast<float>(reader.base) + static_cast<float>(reader.length) * reader.speed);
    // A retrigger while already playing fades from the last held output over 100 samples; a start
    // from silence does not fade.
    fadeCounter = playing ? kRetriggerFade : 0;
    playing = true;
    return true;
}

void QxBeatStretcher::record(const float* left, const float* right, int count) {
    // Recording stops once the recording reaches index span + preRoll - 1. The ring is written in
    // every block, whether recording or not.
    if (recording && !qxFxRecordUntilLast(left, right, count, recordLeft.data, recordRight.data,
                                          recordPosition, span + preRoll - 1))
        recording = 0;
    qxFxRingWrite(left, right, count, ringLeft.data, ringRight.data, ringPosition, preRoll);
}

void QxBeatStretcher::blockcontinuescall(float* left, float* right, int count) {
    // Nothing is recorded for an empty block or an empty ring.
    if (count < 1 || preRoll < 1) return;
    record(left, right, count);
}

void QxBeatStretcher::blockprocess(float* left, float* right, int count) {
    if (count < 1 || preRoll < 1) return;
    record(left, right, count);
    if (!playing) return;

    QxFxMixRamp gains;
    gains.startBlock(mix, mixStep, count);

    // The reader writes into grainLeft and grainRight, so the block is cut into pieces no longer
    // than those arrays, which hold rateDivisorInt samples from construction.
    const int piece = static_cast<int>(grainLeft.size);
    for (int done = 0; done < count; done += piece) {
        const int n = std::min(piece, count - done);
        float* gl = grainLeft.data;
        float* gr = grainRight.data;
        reader.blockProcess(gl, gr, n);
        if (fadeCounter >= 1) {
            // The fade carries on across pieces. The first faded sample has fadeCounter 99, so it
            // is 0.99 held value, and after 100 samples only the grain remains.
            for (int i = 0; i < n && fadeCounter > 0; ++i) {
                --fadeCounter;
                const float m = static_cast<float>(fadeCounter) * 0.01f;
                gl[i] = gl[i] * (1.0f - m) + heldL * m;
                gr[i] = gr[i] * (1.0f - m) + heldR * m;
            }
        } else {
            // Without a fade, the last grain sample is kept for the next retrigger to fade from.
            heldL = gl[n - 1];
            heldR = gr[n - 1];
        }
        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < n; ++i) {
            // Dry and wet gains come sample by sample from the ramp begun at the start of the
            // block.
            const float dry = gains.nextDry();
            const float wet = gains.nextWet();
            l[i] = l[i] * dry + gl[i] * wet;
            r[i] = r[i] * dry + gr[i] * wet;
        }
    }
}
