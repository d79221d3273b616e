#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxFxFamily.h"

// Stereo phaser: per channel a chain of up to eight first-order all-pass stages with feedback, whose
// coefficients an LFO sets once per clock call between 880 Hz and 3200 Hz. The rate is free or an
// entry of the effect's sync list set (attribute 0). The effect ramps its own wet amount towards the
// wet gain (setdrywet gives the gain directly) and mixes dry and wet in blockprocess.
class QxPhaser : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr int kMaxStages = 8;

    // main thread; a null set takes the framework's default sync list set
    QxPhaser(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxPhaser() override;

    // thread that changed the tempo; re-applies the rate
    void onBPMChange() override;
    // thread that changed the rate; new frequency range, rate re-applied, stages cleared
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; index 0 switches the synced rate on or off (takes effect at the next "Rate")
    void setAttribute(int index, int value) override;
    // audio thread or suspended audio
    void reset() override;
    // audio thread; LFO step, coefficients and the wet ramp
    void clock() override;
    // audio thread; rewinds the LFO, clears the stages and sets the coefficients
    bool prepare() override;
    bool needsClock() const override;
    // any thread; the wet gain is the value itself (no square root); the dry gain is not used
    void setdrywet(float value) override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    // main thread; may allocate
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    float getNumSteps(unsigned int index, int mode) const override;

    // "Stages" value to a stage count (1 to 7 over 0..1).
    static int stageCount(float value);

    float coefLeft[kMaxStages] = {};
    float stateLeft[kMaxStages] = {};
    float coefRight[kMaxStages] = {};
    float stateRight[kMaxStages] = {};
    float minFrequency = 0.0f; // 880 Hz as a fraction of the sample rate
    float maxFrequency = 0.0f; // 3200 Hz
    float feedback = 0.595f;
    float phase = 0.0f;     // radians in [-pi, pi)
    float increment = 0.0f; // radians per clock call
    float depth = 0.7f;
    float width = 0.0f;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    int32_t syncFlag = 0;
    int32_t stages = 5;
    float currentWet = 0.0f;
    float wetStep = 0.0f; // per sample

private:
    template <bool kMixDry> void run(float* left, float* right, int samples);
    QxFxResetRegions resetRegions;
};
