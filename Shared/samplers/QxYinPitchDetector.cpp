/*
 * Tracks a stream's pitch period with a 100 ms ring of past samples and a circle of kSlots rising
 * zero crossings. Each earlier crossing accumulates how far the stream since the reference
 * crossing differs from the stretch after that crossing. At a rising crossing far enough from the
 * reference, evaluate picks the best match, and the ring distance between the two crossings,
 * refined by their sub-sample fractions, becomes the period. process does nothing until init or
 * alloc builds the ring.
 */
#include "QxYinPitchDetector.h"

#include <algorithm>
#include <cmath>
#include <new>

QxYinPitchDetector::~QxYinPitchDetector() {
    delete[] ring;
}

bool QxYinPitchDetector::makeRing() {
    if (!sysInfo) return false;
    // A tenth of a second of samples, e.g. 4410 at 44.1 kHz; the negated test also rejects NaN.
    const double length = std::trunc(double(sysInfo->sampleRate) * 0.1);
    if (!(length >= 1.0 && length < 1e8)) return false;
    const auto n = uint32_t(length);
    // A failed allocation keeps the old ring and its length.
    float* fresh = new (std::nothrow) float[size_t(n) + 1]();
    if (!fresh) return false;
    delete[] ring;
    ring = fresh;
    ringLength = n;
    return true;
}

void QxYinPitchDetector::init(QxSystemInfo* info) {
    sysInfo = info;
    if (info) makeRing();
    reset();
}

void QxYinPitchDetector::alloc() {
    if (!makeRing()) return;
    // Positions recorded in a longer ring would be read past the new one's end.
    for (int32_t& position : crossingPosition)
        if (position >= int32_t(ringLength)) position = -1;
    if (writePosition >= ringLength) writePosition = 0;
}

void QxYinPitchDetector::reset() {
    std::fill(std::begin(crossingPosition), std::end(crossingPosition), -1);
    std::fill(std::begin(crossingFraction), std::end(crossingFraction), 0.0f);
    std::fill(std::begin(segmentWeight), std::end(segmentWeight), 0.0f);
    newestSlot = referenceSlot = writePosition = samplesSinceReference = segmentLength = 0;
    previousSample = 0.0f;
    period = 0.0f;
}

// At a rising crossing: the earlier crossings whose stretches match the one after the reference
// best. The visit ends at the reference slot, an empty slot or a quiet stretch.
void QxYinPitchDetector::evaluate() {
    const uint32_t t = samplesSinceReference;
    const int32_t n = int32_t(ringLength);
    const int32_t referencePosition = crossingPosition[referenceSlot];
    auto distance = [&](int k) {
        int32_t d = std::abs(referencePosition - crossingPosition[k]);
        // Distance around the ring: in a ring of 4410, positions 100 and 4300 are 210 apart.
        return std::min(d, n - d);
    };
    float best = kAcceptScore;
    int bestSlot = -1;
    for (int k = 0; k < kSlots; ++k) {
        if (uint32_t(k) == referenceSlot || crossingPosition[k] < 0 || !(segmentWeight[k] < kQuietWeight))
            break;
        // The sum is averaged per sample since the reference and scaled by 1 minus the stretch's
        // mean level, so louder candidates score lower.
        const float score = std::fabs(differenceSum[k]) * segmentWeight[k] / float(t);
        if (!(score < kCandidateScore)) continue;
        if (std::fabs(float(distance(k)) - period) < kConfirmWindow) return; // the period holds
        if (score < best) {
            best = score;
            bestSlot = k;
        }
    }
    if (bestSlot < 0) return;
    const int32_t d = distance(bestSlot);
    if (d < kMinPeriod) return;
    // The fractions move both ends from the sample before each crossing to where the zero lies.
    period = float(d) + crossingFraction[referenceSlot] - crossingFraction[bestSlot];
    if (sysInfo) {
        sysInfo->pitchResults[0] = period;
        sysInfo->pitchResults[1] = best;
    }
}

float QxYinPitchDetector::process(const float* samples, unsigned count) {
    if (!ring || ringLength == 0 || !samples) return period;
    const uint32_t n = ringLength;
    for (unsigned s = 0; s < count; ++s) {
        const float x = samples[s];
        const uint32_t w = writePosition;
        const uint32_t t = samplesSinceReference;
        ring[w] = x;
        segmentWeight[newestSlot] += std::fabs(x);

        for (int k = 0; k < kSlots; ++k) {
            if (crossingPosition[k] == int32_t(w)) {
                crossingPosition[k] = -1; // the ring has come round to that crossing
                continue;
            }
            if (crossingPosition[k] < 0 || uint32_t(k) == newestSlot) continue;
            uint64_t p = uint64_t(crossingPosition[k]) + t;
            if (p >= n) p -= n;
            if (p >= n) continue; // cannot happen while slots are cleared as the ring comes round
            const float a = ring[p];
            const float b = ring[p + 1];
            // The ring is interpolated at the crossing's fraction, so the comparison lines up with
            // the zero itself and not with the sample before it.
            differenceSum[k] += std::fabs(x - a + (a - b) * crossingFraction[k]);
        }
        ++segmentLength;

        if (previousSample < 0.0f && !(x < 0.0f)) {
            // Evaluation needs slot 0 below the quiet weight and a reference stretch of at least
            // kMinReferenceStretch samples.
            if (segmentWeight[0] < kQuietWeight && t >= kMinReferenceStretch) evaluate();
            // Close the open stretch and record the new crossing.
            segmentWeight[newestSlot] = 1.0f - segmentWeight[newestSlot] / float(segmentLength);
            newestSlot = (newestSlot + 1) % kSlots;
            segmentLength = 0;
            // The crossing is stored at the last negative sample, one before w, wrapping to n - 1.
            crossingPosition[newestSlot] = w == 0 ? int32_t(n) - 1 : int32_t(w) - 1;
            segmentWeight[newestSlot] = 0.0f;
            if (t >= kMinReferenceStretch) {
                std::fill(std::begin(differenceSum), std::end(differenceSum), 0.0f);
                samplesSinceReference = 0;
                referenceSlot = newestSlot;
            } else {
                // Too close to the reference to serve as candidates.
                differenceSum[newestSlot] = kDisqualified;
                differenceSum[(newestSlot + kSlots - 1) % kSlots] = kDisqualified;
            }
            // Example: previous -0.3 and x 0.1 give 0.75, the fraction of the step from the
            // previous sample to the zero.
            crossingFraction[newestSlot] = std::fabs(previousSample / (x - previousSample));
        }
        ++samplesSinceReference;
        if (++writePosition == n) {
            // ring[n] repeats the last sample written, so reading ring[p + 1] at p = n - 1 stays
            // in bounds.
            ring[n] = x;
            writePosition = 0;
        }
        previousSample = x;
    }
    return period;
}
