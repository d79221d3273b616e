#pragma once
#include <cmath>

#include "QxEffect.h"

// Moves a value to its target along a straight line of about one millisecond, one sample at a time.
class T2LevelGlide {
public:
    // audio thread; one sample towards target
    float next(float target) {
        if (std::fabs(target - current) > std::fabs(step)) {
            if (target != lastTarget) {
                lastTarget = target;
                step = (target - current) * glideFactor;
            }
            current += step;
        } else {
            step = 0.0f;
            current = target;
            lastTarget = target;
        }
        return current;
    }
    void snapTo(float v) {
        current = v;
        lastTarget = v;
    }
    void setSamplesPerMs(float samples) {
        samplesPerMs = samples;
        glideFactor = 1.0f / std::fmax(samples, 1.0f);
    }

    float lastTarget = 0.0f;
    float step = 0.0f;
    float current = 0.0f;
    float samplesPerMs = 0.0f;
    float glideFactor = 1.0f;
};

// Level follower of one channel (double precision).
struct T2LevelEnvelope {
    double envelope = 0.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;

    double follow(double x) {
        const double c = x > envelope ? attackCoef : releaseCoef;
        envelope = (envelope - x) * c + x;
        return envelope;
    }
};

// "Level": input gain, envelope limiter, stereo width, volume and pan, each gliding to its target
// within about a millisecond so that step changes do not click.
class T2Level : public QxEffect {
public:
    enum { kVolume = 0, kPan, kGain, kLimiter, kStereo, kNumParameters };
    static constexpr int kLimiterSpeedAttribute = 3;

    T2Level(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Level() override;

    // thread that changed the sample rate
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; the limiter speed applies from the next prepare
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // any thread
    float getSilenceValue(int index) const override;
    // audio thread; after a gate-off, snaps the glides and clears the envelopes
    bool prepare() override;
    // audio thread; gate 0 arms the reset of the next prepare
    void setGate(unsigned int gate) override;
    // main thread
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    bool getBipolarDisplay(unsigned int index) override;

    T2LevelGlide volumeGlide;
    T2LevelGlide panGlide;
    T2LevelGlide limiterGlide;
    T2LevelGlide gainGlide;
    T2LevelGlide stereoGlide;
    T2LevelEnvelope leftEnvelope;
    T2LevelEnvelope rightEnvelope;
    int32_t limiterSpeed = 0;
    bool resetPending = true;

private:
    // n <= 64 samples
    void process(float* left, float* right, int n);
};
