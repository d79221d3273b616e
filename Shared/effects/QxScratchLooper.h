#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// Turntable scratch: it keeps recording the last two beats; a start freezes them into a loop and
// moves a play head back and forth over the newest part of it, a synced window: a backward stroke
// from the newest sample to the oldest, a forward stroke back, again and again. Speed and shape of
// each direction are set apart; changes while it plays are taken over at a block start with a
// 1024-sample crossfade.
class QxScratchLooper : public QxEffect {
public:
    static constexpr int kNumParameters = 6;
    static constexpr int32_t kShortestHistory = 1024;
    static constexpr int32_t kCrossfade = 1024;
    static constexpr int32_t kFreezeFade = 800;

    // main thread; without a sync list set the one-beat default set is used; throws
    // std::bad_alloc when a buffer cannot be allocated
    QxScratchLooper(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxScratchLooper() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation; indexes above 5 show a notice
    void setParameter(unsigned int index, float value) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    bool getBipolarDisplay(unsigned int index) override { return index == 1 || index == 3; }
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    float getNumSteps(unsigned int index, int mode) const override;
    bool needsClock() const override { return true; }
    // audio thread; moves the wet level towards the wet gain
    void clock() override;
    // linear: wet v (the wet level's target), dry 1 - v
    void setdrywet(float value) override;
    bool prepare() override { return internalprepare(); }
    void unprepare() override { running = false; }
    // tempo thread; may grow the four buffers
    void onBPMChange() override;
    void onSRATEChange() override { onBPMChange(); }
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; starts, or freezes the history again while running
    bool internalprepare();
    // audio thread; the history write of blockprocess
    void recordAlwaysBuffer(const float* left, const float* right, int count);
    // tempo thread; re-sizes the four buffers to the history length plus two guard samples
    bool alloc();

    float wetLevel = 0.0f, wetStep = 0.0f;
    QxArray<float> historyLeft, historyRight;
    QxArray<float> loopLeft, loopRight;
    int32_t historyWrite = 0;
    int32_t historyLength = kShortestHistory;
    uint32_t windowLength = 0;
    uint32_t syncLength = 0;
    float phase = 0.0f;
    float lastGate = 0.0f;
    float activeFwdSpin = 0.0f, activeFwdSlope = 0.0f, activeBwdSpin = 0.0f, activeBwdSlope = 0.0f;
    float fwdSpin = 0.0f, fwdSlope = 0.0f, bwdSpin = 0.0f, bwdSlope = 0.0f;
    float fwdIncrement = 0.0f, bwdIncrement = 0.0f;
    float heldL = 0.0f, heldR = 0.0f;
    int32_t crossfadeCount = 0;
    bool running = false;
    bool updatePending = false;

private:
    void takeOver(float factor);
    void freeze();
};
