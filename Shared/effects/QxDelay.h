#pragma once
#include <cstdint>

#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxFxFamily.h"

// Stereo delay over a ring one bar long. Attribute 0 picks how "Delay" sets the length: 0 free (128
// samples up to the bar), 1 a tempo division, 2 the period of a note (a tuned delay). A new length
// glides (the read speed follows the distance, re-computed in clock), jumps, or in sync mode
// re-samples the buffered audio to the new length. The full output passes the taps through
// high-pass filters and crosses the channels by "Width".
class QxDelay : public QxEffect {
public:
    static constexpr int kNumParameters = 4;
    static constexpr int kMinFreeLength = 128;

    // main thread; a failed ring allocation sets the error flag to 1 and leaves the rings absent
    QxDelay(int id, QxSystemInfo& sysinfo);
    ~QxDelay() override;

    // thread that changed the tempo; may allocate (the ring grows with the bar)
    void onBPMChange() override;
    // thread that changed the rate; may allocate
    void onSRATEChange() override;
    // audio thread; no allocation; without rings the block is left unchanged
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; 0 the length mode, -1 the glide flag; every call in sync mode resets the speed
    void setAttribute(int index, int value) override;
    // audio thread; clears the rings and filters; length, width and feedback must be set again
    void reset() override;
    // audio thread; the glide: read speed from the distance to the target length
    void clock() override;
    // audio thread; rewinds to the current length over a silent stretch of ring
    bool prepare() override;
    bool needsClock() const override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    float getNumSteps(unsigned int index, int mode) const override;

    // audio thread; the length for a "Delay" value under the current mode
    void setsize(float value);

    int32_t ringLength = 0;  // N: one bar
    int32_t delayLength = 0; // D
    int32_t writePos = 0;
    int32_t glide = 1;
    int32_t mode = 0;
    float width = 0.0f, oneMinusWidth = 1.0f, feedback = 0.5f;
    float readPos = 0.0f;
    float speed = 1.0f;
    QxFxBuffer ringLeft, ringRight;
    QxBsmallfilter highPassLeft, highPassRight;
    int32_t capacity = 0; // ring size of the last re-allocation; 0 forces the next one

private:
    bool ready() const;
    // Read speed that brings the distance between write and read position to D.
    void glideSpeed();
    // r := w - D, wrapped into the ring.
    void jumpToLength();
    float wrapIntoRing(float position) const;
    void resample(int32_t oldLength);
    template <bool kFull> void run(float* left, float* right, int samples);
};
