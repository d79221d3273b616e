#pragma once
#include "QxEffect.h"

// Tone control: one parameter fades from the low-pass to the high-pass part of a fixed one-pole
// split at about 1160 Hz. Processes the left input only and writes the result to both outputs.
class QxTone : public QxEffect {
public:
    QxTone(int32_t id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxTone() override;

    // thread that changed the sample rate
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    // audio thread; no allocation; the tone is clamped to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread; the tone has no control-rate state
    void clock() override;
    // The output is the tone signal alone; dry/wet has no effect.
    void setdrywet(float value) override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    float tone = 1.0f;
    float fullTurn = 6.2831855f;
    float splitB = 0.0f;
    float splitA = 0.0f;
    float splitGain = 0.0f;
    float previous = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    float out = 0.0f;
    const float* sources[3];
    float fraction = 0.0f;
    const float* fromOutput;
    const float* toOutput;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;

private:
    void calcSplit();
};
