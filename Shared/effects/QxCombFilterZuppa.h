#pragma once
#include <cstdint>

#include "QxArray.h"

// Stereo feedback comb tuned in hertz, with a soft saturator in the feedback path; the output is
// the delayed signal only. A plain building block: its owner calls it directly and drives clock()
// once per clock length (32 samples until setSampleRate says otherwise). Delay changes glide over
// 22 ms in clock steps and are interpolated per sample; the lines only ever grow.
class QxCombFilterZuppa {
public:
    static constexpr int32_t kInitialLength = 23520;

    // main thread; throws std::bad_alloc when a line cannot be allocated
    QxCombFilterZuppa();
    QxCombFilterZuppa(const QxCombFilterZuppa&) = delete;
    QxCombFilterZuppa& operator=(const QxCombFilterZuppa&) = delete;

    // thread that owns the filter; a rate or clock length that is not a positive finite number is
    // refused (false) and nothing changes
    bool setSampleRate(float rate, float clockLength);
    // audio thread; index 0 frequency in Hz (below 1 ignored), index 1 feedback amount 0..1.
    // A frequency whose period exceeds the line grows the line (allocates; on failure the line and
    // the delay stay as they were).
    void setParameter(unsigned int index, float value);
    // audio thread; once per clock length
    void clock();
    // audio thread; clears the first 33.356 ms of each line and jumps to the targets
    void reset();
    // the owner calls setSampleRate instead
    void onSRATEChange() {}
    // audio thread; no allocation; in place, fully wet; count < 1 does nothing
    void blockprocess(float* left, float* right, int count);

    // The feedback path's soft clip: unity below -6 dB, bending over one unit of overshoot, then
    // -12 dB slope.
    static float saturate(float y);
    // Feedback gain of an amount 0..1: 0 .. -0.99374.
    static float feedbackForAmount(float amount);

    float sampleRate = 44100.0f;
    float glideSteps = 30.31875f;
    float clockFraction = 0.03125f;
    float currentDelay = 0.0f;
    float glideStep = 0.0f;
    float targetDelay = 0.0f;
    float glideCountdown = 0.0f;
    float smoothedDelay = 0.0f;
    float smoothedDelayStep = 0.0f;
    float currentFeedback = 0.0f;
    float feedbackStep = 0.0f;
    float targetFeedback = 0.0f;
    int32_t writePosition = 0;
    int32_t lineLength = kInitialLength;
    QxArray<float> leftLine;
    QxArray<float> rightLine;
};
