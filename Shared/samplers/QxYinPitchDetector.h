#pragma once
// Period of a low, monophonic signal, sample by sample: the stretch after the latest reference
// zero crossing is compared with the stretches after up to 15 earlier rising crossings (a running
// mean absolute difference, weighted by how loud each earlier stretch was), and the distance to
// the best match, refined by the crossings' sub-sample positions, is the period. Only lags between
// crossings are tried. Periods below kMinPeriod show as their first multiple of at least that
// length; the longest is bounded by a ring of 0.1 s. The result also goes into the system
// information's two pitch fields. One thread at a time; process allocates nothing.
#include "QxSystemInfo.h"

#include <cstdint>

class QxYinPitchDetector {
public:
    static constexpr int kSlots = 16;
    static constexpr uint32_t kMinReferenceStretch = 33;
    static constexpr float kQuietWeight = 0.98f; // 1 - mean |x| of a stretch at or above this: too quiet
    static constexpr float kCandidateScore = 0.075f;
    static constexpr float kAcceptScore = 0.05f;
    static constexpr float kConfirmWindow = 4.0f;
    static constexpr int32_t kMinPeriod = 201;
    static constexpr float kDisqualified = 1000.0f;

    QxYinPitchDetector() = default;
    ~QxYinPitchDetector();
    QxYinPitchDetector(const QxYinPitchDetector&) = delete;
    QxYinPitchDetector& operator=(const QxYinPitchDetector&) = delete;

    // main thread; a ring of 0.1 s at info's rate, then reset. A null info leaves no ring.
    void init(QxSystemInfo* info);
    // main thread; renews the ring for the stored information's current rate (state kept, since
    // the slots' positions are checked against the ring on every sample).
    void alloc();
    void reset();
    // Feeds count samples; the period in samples, 0 until one was found. Without a ring nothing is
    // fed.
    float process(const float* samples, unsigned count);

    float* ring = nullptr;
    uint32_t ringLength = 0; // N; the ring holds N + 1 floats
    int32_t crossingPosition[kSlots] = {};
    float crossingFraction[kSlots] = {};
    float differenceSum[kSlots] = {};
    float segmentWeight[kSlots] = {};
    uint32_t newestSlot = 0;
    uint32_t referenceSlot = 0;
    uint32_t writePosition = 0;
    uint32_t samplesSinceReference = 0;
    uint32_t segmentLength = 0;
    QxSystemInfo* sysInfo = nullptr;
    float previousSample = 0.0f;
    float period = 0.0f;

private:
    bool makeRing();
    void evaluate();
};
