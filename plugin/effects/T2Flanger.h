#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxRamp.h"
#include "QxSyncList.h"
#include "T2Glide.h"

// "Modulation": stereo flanger and chorus. Each channel reads its delay line at a time an LFO
// sweeps, feeds the tap back with a smoothed gain, and sends it through a low-pass/high-pass pair
// and a soft limiter. While gated off it records its input into a second pair of lines, so the next
// start after a gate-off continues from recent input rather than from an empty line.
class T2Flanger : public QxEffect {
public:
    static constexpr int kNumParameters = 7;
    static constexpr int kMaxPiece = 32; // longer blocks are only recorded
    static constexpr uint64_t kMinLineLength = 4096;

    enum Shape { kSine = 0, kTriangular, kQuadratic, kParabol, kSineDown, kSineUp };

    T2Flanger(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Flanger() override;

    // thread that changed the tempo; may allocate (line lengths follow the rate)
    void onBPMChange() override;
    // thread that changed the rate; may allocate
    void onSRATEChange() override;
    // audio thread; no allocation; records every block, processes blocks of at most 32 samples
    // while the gate is on
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // audio thread; every 32 samples: LFO, delay targets and glides, cutoff glide, filter set-up
    void clock() override;
    // audio thread; zone start
    bool prepareWithTotalRunTime(double runTime, bool flag) override;
    // audio thread or suspended audio; no allocation; clears both sets of lines, the feedback and
    // the limiter (the lines are not the memory manager's to clear)
    void reset() override;
    // any thread
    bool needsClock() const override;
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    bool getBipolarDisplay(unsigned int index) override;
    // main thread
    float getNumSteps(unsigned int index, int mode) const override;

    static const QxSyncList& getFlangerSyncList();
    // A delay in samples for a control value: 0 flanger range, 1 chorus range, 2 one period of a
    // note between the frequency table's indices 60 and 120; other modes 0.
    static int64_t getSamplesForSyncMode(unsigned int mode, const QxSystemInfo& info, float v);
    // LFO shape value (0..1) at phase x (0..1).
    static float shapeValue(int shape, float x);

    float feedbackPole = 0.97190f;
    float feedbackGain = 0.0f;
    // After a reset the feedback gain follows a second pole on its way up for this many samples
    // more; feedbackRise is the first pole's value.
    int32_t feedbackRiseLeft = 0;
    float feedbackRise = 0.0f;
    T2Glide cutoffGlide;
    // Start at a delay of zero: the first zone after construction sweeps in from there.
    T2Glide delayGlideLeft, delayGlideRight;
    QxRamp delayRampLeft, delayRampRight; // current value: the read delay in samples
    QxDirectFilter lowPass;
    QxDirectFilter highPass;
    QxArray<float> lines[2][2]; // [set][channel]
    double envLeft = 0.0, envRiseLeft = 0.0, envFallLeft = 0.0;
    double envRight = 0.0, envRiseRight = 0.0, envFallRight = 0.0;
    float lastOutLeft = 0.0f, lastOutRight = 0.0f;
    float fadePos = 1.0f;
    float fadeStep = 0.0f;
    float fadeScale = 0.0f;
    int32_t activeSet = 0;
    uint64_t lineLength = 0; // L: ring length; each line holds L + 1 samples
    float polarity = 1.0f;
    int32_t writePos = 0;
    int32_t recordPos = 0;
    int32_t polarityMode = 0, rateMode = 0, rangeMode = 0, shape = 0;
    bool gate = false;
    double lfoPhase = 0.0;
    double lfoStep = 0.0;
    float cutoffValue = 0.0f;
    int32_t filterRampLeft = 0; // samples of the output filters' coefficient ramp still to come
    bool resetPending = true;

private:
    void updateLfoStep();
    void record(const float* left, const float* right, int n);
    void declick(float* left, float* right, int n);
    // the feedback gains of a piece while the gain still rises after a reset; returns the last
    float riseFeedback(float* gain, int n, float target);
    void limit(float* left, float* right, int n);
    float lowPassCutoff(float p) const;
    float highPassCutoff(float p) const;
};

// sin(pi x^3), the framework's shifted sine curve.
float QxCurve_sinShift(float x);
