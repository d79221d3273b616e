#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// Gated stutter looper: it records one bar from the gate on and, while recording, plays the
// recording in repeats: each sounds for a share of a synced period with 40-sample fades, then
// stays silent until the period is over. From repeat to repeat the period may shrink or grow and
// the speed (and pitch) fall or rise. A new gate while a repeat sounds fades it out and continues
// with the newly recorded signal. Runs from construction on; the equal-power mix is its own.
class QxLooperX2 : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr uint32_t kFadeSamples = 40;
    static constexpr uint32_t kShortestPeriod = 322;

    // main thread; without a sync list set the one-beat default set is used; throws
    // std::bad_alloc when a buffer cannot be allocated
    QxLooperX2(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxLooperX2() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    void setAttribute(int, int) override {}
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    bool getBipolarDisplay(unsigned int index) override { return index == 2 || index == 3; }
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    float getNumSteps(unsigned int index, int mode) const override;
    bool needsClock() const override { return true; }
    // audio thread; moves the wet level towards the wet target
    void clock() override;
    void setdrywet(float value) override { wetGain = value; }
    bool prepare() override { return internalprepare(); }
    void unprepare() override { running = false; }
    // audio thread; clears the recording, rewinds the read position and silences the mix
    void reset() override;
    // tempo thread; may grow the buffers; keeps the recording
    void onBPMChange() override;
    // rate thread; also clears the recording
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; first start, a restart from the gap, or a retrigger fading out the repeat
    virtual bool internalprepare();
    // audio thread; clears one bar and its guard sample
    void nullbuffer();

    float wetLevel = 0.0f, wetStep = 0.0f;
    uint32_t sampleCounter = 0;
    int32_t segmentLength = 0;
    uint32_t retriggerCounter = 0;
    QxArray<float> bufferLeft, bufferRight;
    bool fadeOut = false;
    float fadeOutLevel = 0.0f;
    bool fadeIn = false;
    float fadeInLevel = 0.0f;
    bool hold = false;
    bool gap = false;
    float envelopeFactor = 0.0f;
    float speedFactor = 1.0f;
    float sizeFactor = 1.0f;
    int32_t bar = 0;
    uint32_t period = 500;
    uint32_t syncLength = 0;
    int32_t recording = 0;
    uint32_t recordPosition = 0;
    float readPosition = 0.0f;
    float speed = 1.0f;
    bool running = false;
    bool retriggerPending = false;
    float lastGate = 0.0f;

private:
    void firstPeriod();
    void restart();
    void continueAfterRetrigger();
};
