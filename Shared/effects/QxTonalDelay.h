#pragma once
#include <cstdint>

#include "QxDirectFilter.h"
#include "QxEffect.h"

// Short feedback delay tuned to one period of a note, so that with feedback it rings at that
// pitch. A new note either moves the read head at once or, with the glide flag (attribute -1),
// bends the read speed until the distance is right. The delayed signal passes a high-pass per
// channel, may be cross-mixed ("Width"), and the summed output is soft-clipped.
class QxTonalDelay : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr uint32_t kBufferLength = 21576;

    // main thread; a buffer that cannot be allocated leaves the error flag at 1 (the effect then
    // passes its input)
    QxTonalDelay(int id, QxSystemInfo& sysinfo);
    ~QxTonalDelay() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // audio thread; attribute -1 is the glide flag
    void setAttribute(int index, int value) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    float getNumSteps(unsigned int index, int) const override { return index == 0 ? 127.0f : 0.0f; }
    bool needsClock() const override { return true; }
    // audio thread; the level ramps, and the read speed steering the distance to the target
    void clock() override;
    void setdrywet(float value) override { wetGain = value; }
    // audio thread; clears the lines and puts the write head one target delay ahead
    bool prepare() override;
    // audio thread; parameters are not applied again
    void reset() override;
    void onSRATEChange() override { reset(); }
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // The note a "Delay" value selects, 0..126.
    static int noteOf(float value);

    float wetLevel = 0.0f, wetStep = 0.0f;
    float level = 1.0f, levelStep = 0.0f;
    uint32_t bufferLength = kBufferLength;
    int32_t targetDelay = 0;
    int32_t writeIndex = 0;
    int32_t glide = 1;
    float width = 0.0f, oneMinusWidth = 1.0f;
    float feedback = 0.5f;
    float readPosition = 0.0f;
    float speed = 1.0f;
    float levelTarget = 1.0f;
    float* bufferLeft = nullptr;
    float* bufferRight = nullptr;
    QxBsmallfilter highPassLeft, highPassRight;
};
