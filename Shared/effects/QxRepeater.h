#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// Gated slice repeater: when "Gate" opens it records one synced slice ("Size") and then plays it
// again and again, each repeat quieter than the one before by "Feedback", added to the input
// scaled by "Dry". "Repeats" 0..1 gives 1 to 16 repeats, fixed when a recording starts.
class QxRepeater : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr uint32_t kMostRepeats = 16;

    // main thread; without a sync list set the one-beat default set is used; throws
    // std::bad_alloc when a buffer cannot be allocated
    QxRepeater(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxRepeater() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation; "Gate" starts and stops, "Dry" acts at once
    void setParameter(unsigned int index, float value) override;
    void setAttribute(int, int) override {}
    void getParameterValueString(unsigned int, float, char*) override {}
    bool getBipolarDisplay(unsigned int index) override { return index == 1; }
    void fillParamMenu(unsigned int, std::vector<std::string>&) const override {}
    float getNumSteps(unsigned int, int) const override { return 0.0f; }
    bool needsClock() const override { return true; }
    void clock() override {}
    // stored only; the repeater mixes by "Dry"
    void setdrywet(float value) override { wetGain = value; }
    bool prepare() override { return internalprepare(); }
    void unprepare() override { running = false; }
    // audio thread; clears the buffers
    void reset() override;
    // tempo thread; the buffers follow the bar (contents kept where they fit)
    void onBPMChange() override;
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; a new recording when stopped; always: running, repeat gain 1
    virtual bool internalprepare();
    // audio thread; clears the buffers
    void nullbuffer();

    // The number of repeats a "Repeats" value gives: 1 + round(15 v), held inside 1..16.
    static uint32_t repeatsFor(float value);

    QxArray<float> bufferLeft, bufferRight;
    float lastGate = 0.0f;
    float repeatGain = 1.0f;
    uint32_t recordPosition = 0;
    uint32_t sliceLength = 0;
    uint32_t repeatsLeft = 0;
    uint32_t playPosition = 0;
    float inputGain = 0.0f; // "Dry"
    bool running = false;
    bool recording = false;

private:
    uint32_t bufferSamples() const { return static_cast<uint32_t>(bufferLeft.size); }
};
