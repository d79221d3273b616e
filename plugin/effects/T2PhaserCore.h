#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxRamp.h"
#include "QxSystemInfo.h"

// One stereo phaser voice: sixteen first-order all-pass stages per channel with feedback, the
// output tapped between two neighbouring stages (gliding pole count), a gain trim for strong
// feedback and a soft limiter. Two of them, crossfaded half a cycle apart, make the endless sweep.
class T2PhaserCore : public QxAligned {
public:
    static constexpr int kNumStages = 16;

    // values: the effect's parameter values; lfoAmount: its "LFO Amt"; polarity: its attribute
    T2PhaserCore(QxSystemInfo& info, const float* values, const float* lfoAmount, const int32_t* polarity);
    virtual ~T2PhaserCore() = default;
    T2PhaserCore(const T2PhaserCore&) = delete;
    T2PhaserCore& operator=(const T2PhaserCore&) = delete;

    // Limiter coefficients for the current rate. thread that changed the rate
    void onSRATEChange();
    // Coefficient targets (and, in the two-core mode, crossfade targets) for the sweep positions
    // a (left) and b (right), each 0..1. audio thread; control rate
    void setPhase(float a, float b);
    void setStage(float stages) { stageRamp.setTarget(stages); }
    // Clears the stages and the feedback memory; every ramp but the stage ramp lands on its
    // target. audio thread
    void prepare();
    // audio thread; no allocation
    void blockprocessWet(float* left, float* right, int n);
    // Runs `first` and, when given, `second` side by side over the same input and writes the sum
    // of their outputs. audio thread; no allocation
    static void process(T2PhaserCore& first, T2PhaserCore* second, float* left, float* right, int n);

    // The all-pass coefficient for a normalised break value x (fraction of Nyquist).
    static float coefficientFor(float x) { return (1.0f - x) / (1.0f + x); }

    float stateL[kNumStages] = {};
    float stateR[kNumStages] = {};
    QxSystemInfo& sysinfo;
    const float* values;
    const float* lfoAmount;
    const int32_t* polarity;
    float lastOut[2] = {};
    float coefMax = 0.0f, coefMin = 0.0f;
    double limiterLevel = 0.0;
    double limiterRise = 0.0; // 1 ms
    double limiterFall = 0.0; // 5 ms
    QxRamp feedbackRamp, coefRampL, coefRampR, fadeRampA, fadeRampB, stageRamp;
    bool single = true; // processes alone, without the crossfade
};
