#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"
#include "QxGrain.h"
#include "T2Declick.h"

// Granular effect: records its input all the time into a circular buffer of sixteen beats plus an
// eighth of a second and, while the gate is open, starts up to sixteen grains from a read point
// that moves through the buffer (backwards, frozen or in real time). The sum is scaled down by the
// number of sounding grains.
class QxGrainChild : public QxEffect {
public:
    static constexpr int kNumParameters = 6;
    static constexpr int kNumVoices = 16;

    QxGrainChild(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxGrainChild() override;

    // thread that changed the tempo; may grow the record buffers
    void onBPMChange() override;
    // thread that changed the rate; may grow the record buffers
    void onSRATEChange() override;
    // audio thread; no allocation; any n >= 0
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1; updates the derived grain values
    void setParameter(unsigned int index, float value) override;
    // audio thread
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // audio thread or suspended audio; clears the recording and stops every grain
    void reset() override;
    // audio thread; loudness compensation follows the number of sounding grains
    void clock() override;
    // audio thread; stops every grain and starts again at the newest input
    bool prepare() override;
    // any thread
    bool needsClock() const override { return true; }
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    bool getBipolarDisplay(unsigned int index) override { return index == 0 || index == 3; }

    // Loudness target for n sounding grains.
    static double gainTarget(int activeVoices);
    int activeVoiceCount() const;

    QxGrain voices[kNumVoices];
    uint32_t envelopeShape = 0;
    QxSystemInfo* info;
    double gain = 1.0;
    double gainIncrement = 0.0;
    double gainGoal = 1.0; // where the ramp stops when no tick sets it up again
    T2Declick declick;
    float samplesPerMs = 44.1f;
    QxArray<float> recordLeft;
    QxArray<float> recordRight;
    int32_t samplesToNextGrain = 0;
    int32_t nextVoice = 0;
    double pitchRatio = 1.0;
    double readPoint = 0.0;
    double readPointSpeed = 1.0;
    int32_t grainLength = 0;
    int32_t extraLength = 0;
    int32_t bufferLength = 0;
    int32_t writePosition = 0;
    uint32_t direction = 0;
    bool gateOpen = false;
    uint32_t pitchMode = 0;
    bool grainToggle = false;
    bool hardStart = true;
    // Jitter draws from the library's generator on a state of its own, started from the same seed in
    // every instance: the library-wide state moves as other instances, random lanes and the editor
    // draw from it, so a render seeded there would hang on what else ran in the process.
    int32_t randomState;

    // audio thread; the two internal steps of blockprocessWet
    void processGrains(float* left, float* right, int n);
    void startGrain(float ratio);

private:
    // n input samples into the circle at the write position
    void record(const float* left, const float* right, int n);
    // how many of the next n samples (at least one) may be recorded before any of them is read
    int recordableStretch(int n) const;
    // Samples from now on inside which any stretch of at most kClearStretch samples may be recorded
    // at once (0: unknown); worked out again when it runs out, set to 0 wherever a voice starts or
    // the positions move other than by the gated playback.
    static constexpr int kClearStretch = 4096;
    int64_t clearAhead = 0;
    int64_t computeClearAhead() const;
    void updateGrainLength();
    void updatePitchRatio();
    double wrapIntoBuffer(double position) const;
};
