#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"

// Stereo feedback delay whose two times come from a table of sixteen divisions (3/128 beat to four
// beats, straight and dotted alternating). Time changes glide over 32 ms in clock steps and are
// interpolated per sample. It mixes itself with a linear crossfade, fades its input in and out
// when the mix starts from or goes to zero, and clears its lines while it is silent. Note the
// crossing: the left line is read at the right time and the right line at the left time.
class QxDoubleDelay : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr int32_t kBaseLineLength = 250000; // at 44.1 kHz, about 5.67 s

    // main thread; the sync list set is kept as given (none is used); throws std::bad_alloc when a
    // line cannot be allocated
    QxDoubleDelay(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxDoubleDelay() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; "todo" for every parameter
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // tempo thread; re-applies both times
    void onBPMChange() override;
    // rate thread; may grow the lines; clears them
    void onSRATEChange() override;
    bool needsClock() const override { return true; }
    // audio thread; the mix and the two time glides
    void clock() override;
    // audio thread; the wet target of the linear crossfade
    void setdrywet(float value) override { wetTarget = value; }
    // audio thread; clears both lines and the feedback samples
    void reset() override;
    // audio thread; no allocation; at most one clock interval per call
    void blockprocess(float* left, float* right, int count) override;

    float timeLeft = 0.0f, timeRight = 0.0f, diff = 0.0f, feedbackValue = 0.0f, width = 0.0f;
    float wetTarget = 0.48f;
    float mix = 0.0f;
    float mixStep = 0.0f;
    float leftDivision = 0.0f;
    float leftTarget = 0.0f;
    float leftCurrent = 0.0f;
    float leftGlideStep = 0.0f;
    float leftLastTarget = 0.0f;
    float leftCountdown = 0.0f;
    float leftSmoothed = 0.0f;
    float leftSmoothedStep = 0.0f;
    float feedback = 0.0f;  // "Feedback" x 0.8
    float diffusion = 0.0f; // "Diff" x 0.25, read by nothing
    float rightDivision = 0.0f;
    float rightBase = 0.0f;
    float widthOffset = 0.0f; // "Width" x 32
    float rightTarget = 0.0f;
    float rightCurrent = 0.0f;
    float rightGlideStep = 0.0f;
    float rightLastTarget = 0.0f;
    float rightCountdown = 0.0f;
    double rightSmoothed = 0.0;
    double rightSmoothedStep = 0.0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    int32_t writePosition = 0;
    int32_t lineLength = kBaseLineLength;
    QxArray<float> leftLine, rightLine;
};
