#pragma once
#include <atomic>
#include <cstdint>

// Mixes a dry and a wet stereo pair in place by one mix value turned into four gains (dry L, dry R,
// wet L, wet R) by a gain law; gain changes ramp linearly over 32 samples.
//
// A ramp is counted in samples, not in calls: the gain at its k-th sample is the same however the
// calls cut it, and setting the target it already runs to leaves it running. Only a new target
// restarts it, from the gains in force at that sample.
//
// doMix runs on the audio thread; the setters may run on any thread. The busy byte keeps the
// target gains and the ramp counter owned by one side at a time: doMix holds it (1) while it
// mixes, a setter holds it (2) while it writes new targets. A setter that finds it taken only
// leaves its value in `pending`, which the next mix without a running ramp applies; doMix never
// waits for a setter (it then mixes with the gains in force and leaves the ramp for the next call).
class QxDryWetMixer {
public:
    static constexpr uint32_t kRampLength = 32;
    static constexpr float kNoPending = -1.0f;
    static constexpr int32_t kNumModes = 7;

    QxDryWetMixer();
    QxDryWetMixer(const QxDryWetMixer&) = delete;
    QxDryWetMixer& operator=(const QxDryWetMixer&) = delete;

    // any thread; stores the gain law (0..6; others keep the targets) and re-applies the value
    void setMode(int32_t newMode);
    // any thread; new mix value, 0 = dry, 1 = wet (clamped into 0..1 for the gains)
    void setMixValue(float v);
    // any thread; non-zero passes the dry pair only; an unchanged value does nothing
    void setBypass(float b);

    // audio thread; no allocation, no lock. Result in dryL/dryR; the wet buffers end up scaled by
    // their gains (untouched on the full-wet copy path). Buffers need no alignment.
    void doMix(float* dryL, float* dryR, float* wetL, float* wetR, unsigned int n);

    // any thread; true while a ramp runs or a deferred value waits to start one
    bool isSettling() const { return rampLeft.load() != 0 || pending.load() != kNoPending; }

    // The four gains of a law for value v (already clamped), without bypass. False for an unknown
    // mode (gains untouched).
    static bool computeGains(int32_t mode, float v, float gains[4]);

    std::atomic<int32_t> mode{0};
    std::atomic<float> value{1.0f};
    std::atomic<float> bypass{0.0f};
    std::atomic<float> pending{kNoPending};
    std::atomic<uint32_t> rampLeft{0};
    uint32_t rampLength = kRampLength;
    float target[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // the gains in force at the next sample to mix
    float current[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // the gains the running ramp started from, and how many of its samples have been mixed
    float rampStart[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t rampDone = 0;
    std::atomic<uint8_t> busy{0};

private:
    static constexpr uint8_t kIdle = 0;
    static constexpr uint8_t kMixing = 1;
    static constexpr uint8_t kSetting = 2;

    // Setters: apply v now when the busy byte can be taken, else defer it.
    void requestGainUpdate(float v);
    // Caller owns the busy byte.
    void applyGainUpdate(float v);
    // The value a re-apply should use: a deferred one is newer than the stored one.
    float latestValue() const;
    // Caller owns the busy byte. The gain of the running ramp at its sample `at`.
    float rampGain(int i, uint32_t at) const;
    // Caller owns the busy byte.
    void mixRamp(float* dryL, float* dryR, float* wetL, float* wetR, unsigned int n);
    void mixSteady(float* dryL, float* dryR, float* wetL, float* wetR, unsigned int n, bool applyPending);
};
