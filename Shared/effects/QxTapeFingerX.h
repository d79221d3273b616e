#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// Tape stop: each trigger records the input and plays the recording back at a speed that falls
// from normal to standstill along a shaped curve over a synced time, quieter and duller as it
// slows. Once stopped the effect signal is silent and the input either keeps its dry level or
// passes untouched (attribute 0).
class QxTapeFingerX : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // main thread; without a sync list set the one-beat default set is used; throws
    // std::bad_alloc when a buffer cannot be allocated
    QxTapeFingerX(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxTapeFingerX() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // audio thread; attribute 0 lets the input pass untouched once a stop has ended
    void setAttribute(int index, int value) override;
    int getAttribute(int index) const override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    bool getBipolarDisplay(unsigned int index) override { return index == 1; }
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    float getNumSteps(unsigned int index, int mode) const override;
    bool needsClock() const override { return true; }
    // audio thread; the stop's curve advances one tick
    void clock() override;
    // linear: dry 1 - v, wet v (the wet level's target)
    void setdrywet(float value) override;
    void unprepare() override { running = false; }
    // tempo thread; may grow the buffers; re-derives the stop length
    void onBPMChange() override;
    // rate thread; also clears the buffers
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; starts a stop (crossfading from the last output when already running)
    bool internalprepare();

    // Buffer length: 16 beats at 45 BPM plus one sample, whatever the tempo.
    static size_t bufferLength(float sampleRate);

    float wetStep = 0.0f, wetLevel = 0.0f;
    float fadeStep = 0.0f, fadeLevel = 0.0f;
    float speedStep = 0.0f, speedGain = 0.0f;
    float passAfterStop = 0.0f;
    float timeValue = 0.0f;
    float stopTime = 0.0f; // ms
    uint32_t writeIndex = 0;
    float readPosition = 0.0f;
    uint32_t tickCount = 0;
    float curvePosition = 0.0f;
    float curveValue = 0.0f;
    float curveExponent = 1.0f;
    bool stopped = false;
    QxArray<float> bufferLeft, bufferRight;
    float highL = 0.0f, bandL = 0.0f, lowL = 0.0f;
    float highR = 0.0f, bandR = 0.0f, lowR = 0.0f;
    float heldL = 0.0f, heldR = 0.0f;
    float stopTicks = 0.0f;
    float lastTrigger = 0.0f;
    bool running = false;
};
