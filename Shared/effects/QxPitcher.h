#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxEffect.h"
#include "QxFxFamily.h"

// Pitch shifter: two read taps a 512-sample window apart sweep through a 1024-sample ring faster or
// slower than it is written, and an equal-power crossfade between them hides the jumps. "Pitch"
// spans an octave down to an octave up. Only the full path exists; blockprocessWet leaves the block
// unchanged.
class QxPitcher : public QxAligned, public QxEffect {
public:
    static constexpr int kNumParameters = 1;
    static constexpr int kRingSize = 1024; // plus one guard sample mirroring sample 0
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kWindow = 512;
    static_assert((kRingSize & kRingMask) == 0, "the ring is indexed by masking");

    // main thread
    QxPitcher(int id, QxSystemInfo& sysinfo);

    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; any index stores whether the value is non-zero (the processing ignores it)
    void setAttribute(int index, int value) override;
    // audio thread; clears the rings and rewinds the taps (the pitch stays)
    void reset() override;
    void clock() override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    bool getBipolarDisplay(unsigned int index) override;

    float ringLeft[kRingSize + 1] = {};
    float ringRight[kRingSize + 1] = {};
    int32_t window = kWindow;
    float speed = 0.0f; // how much faster than real time the taps move; 0 until "Pitch" is set
    float phase = 0.0f; // 0 .. window
    int32_t writePos = kWindow;
    int32_t flag = 0;

private:
    QxFxResetRegions resetRegions;
};
