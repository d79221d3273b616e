#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// Gated, tempo-synced looper. It records its input all the time into a one-bar ring; when "Gate"
// turns on it starts a fresh recording and loops its start at a synced length, at a playback rate
// that also darkens the sound, with the loop's end crossfaded into the audio before the gate, a
// decay and a 64-sample fade on retrigger. With the gate off the input passes unchanged.
class QxLooperX : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr int kMinimumSizeChange = 33;
    static constexpr float kRetriggerFade = 64.0f;

    // main thread; without a sync list set the one-beat default set is used; throws
    // std::bad_alloc when a buffer cannot be allocated
    QxLooperX(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxLooperX() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // main thread; may allocate
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    // any thread
    float getNumSteps(unsigned int index, int mode) const override;
    bool getBipolarDisplay(unsigned int index) override { return index == 1; }
    bool needsClock() const override { return true; }
    // audio thread; moves the smoothed mix towards the wet target
    void clock() override;
    // audio thread; the value is the wet target of the smoothed mix
    void setdrywet(float value) override { wetGain = value; }
    void setAttribute(int, int) override {}
    // audio thread; clears the buffers and the running positions; parameters stay
    void reset() override;
    // tempo thread; may re-size the buffers
    void onBPMChange() override;
    void onSRATEChange() override { onBPMChange(); }
    // audio thread; starts (or retriggers) the loop
    bool prepare() override { return internalprepare(); }
    void unprepare() override { playing = false; }
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; gate on: a fresh recording, the ring's bar copied into the tail
    virtual bool internalprepare();
    // audio thread; the recording and ring writes of blockprocess only
    void blockcontinuescall(float* left, float* right, int count);
    // audio thread; clears the six buffers
    void nullbuffer();

    float mix = 0.0f; // x, the smoothed wet value
    float mixStep = 0.0f;
    float highL = 0.0f, bandL = 0.0f, lowL = 0.0f;
    float highR = 0.0f, bandR = 0.0f, lowR = 0.0f;
    float fadeCounter = 1.0f;
    float heldL = 0.0f, heldR = 0.0f;
    float decay = 0.515f; // the default 0.5 of "Decay", until the parameter is set
    float loopGain = 1.0f;
    float gainStep = 0.0f;
    int32_t bar = 0;
    int32_t loopLength = 0;
    int32_t pendingLoopLength = 0;
    int32_t ringPosition = 0;
    int32_t recordPosition = 0;
    int32_t recording = 0;
    float playPosition = 0.0f;
    float rate = 0.0f;
    float crossfadeLength = 0.0f;
    float crossfade = 0.0f; // "XFade"
    bool playing = false;
    float lastGate = 0.0f;

    QxArray<float> recordLeft, recordRight;
    QxArray<float> tailLeft, tailRight;
    QxArray<float> ringLeft, ringRight;

private:
    void applySize(float value);
    void applyDecay();
    void record(const float* left, const float* right, int count);
};
