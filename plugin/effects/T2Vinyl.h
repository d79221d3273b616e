#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"
#include "QxSyncList.h"
#include "T2Declick.h"

// Stop or start times (rows of lengths in beats, "OFF" first) and scratch-oscillator periods.
const QxSyncList& t2VinylTimeSync();
const QxSyncList& t2VinylLfoSpeed();

constexpr int kT2VinylNumPatterns = 13; // "Off" and twelve cut patterns

// Speed curve of a tape stop or start: linear at s = 0, along (1 - x)^3 at s = 1.
inline float tapeStopSlope(float x, float s) {
    const float a = 1.0f - x;
    return x + (1.0f - (a * a * a + x)) * s;
}

// Shape of the scratch movement for an oscillator value v in -1..1 and a curve c.
inline float scratchStopSlope(float v, float c) {
    const float a = 1.0f - (v > 0.0f ? v : -v);
    const float g = v > 0.0f ? 1.0f - a * a : -(1.0f - a * a);
    return (v * v * v - g) * c + g;
}

// Gate of a cut pattern at an oscillator phase 0..1: 0 where the pattern cuts, else 1 (also for
// pattern numbers outside 1..12).
float evalutePattern(int pattern, float phase);

// Turntable and tape simulation: from each zone start it records its input and plays it back from
// a buffer of 64 beats at a varying speed (tape stop or start), scratched by a tempo-synced
// oscillator whose phase also drives a rhythmic cut pattern.
class T2Vinyl : public QxEffect {
public:
    static constexpr int kNumParameters = 6;

    T2Vinyl(int type, QxSystemInfo& sysinfo);
    ~T2Vinyl() override;

    // thread that changed the tempo; may grow the buffers
    void onBPMChange() override;
    // thread that changed the rate; may grow the buffers
    void onSRATEChange() override;
    // audio thread; no allocation; any n >= 0
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // audio thread or suspended audio; forgets the recording and the filter and fade states
    void reset() override;
    // audio thread; "Speed", "Pattern" and the edge smoothing act once per tick
    void clock() override;
    // audio thread; recording and playback restart at the buffer start
    bool prepare() override;
    // audio thread; only restarts
    bool prepareWithTotalRunTime(double runTime, bool flag) override;
    // any thread
    bool needsClock() const override { return true; }
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // any thread
    float getNumSteps(unsigned int index, int mode) const override;

    // Rows selected by "Time" and "Speed", limited to their lists.
    static uint32_t timeRow(float v);
    static uint32_t speedRow(float v);
    static int patternOf(float v);

    // One smoothed control value: jumps when closer than one step, else walks towards its goal.
    struct Ramp {
        float target = 0.0f;
        float increment = 0.0f;
        float current = 0.0f;
        float follow(float goal, float factor);
    };

    float dcLeft[2] = {};  // last input, last output
    float dcRight[2] = {}; // last input, last output
    Ramp gateRamp;
    float gateSamplesPerMs = 44.1f;
    float gateRampFactor = 1.0f;
    Ramp curveRamp;
    float curveRampFactor = 1.0f;
    QxArray<float> leftBuffer;
    QxArray<float> rightBuffer;
    T2Declick declick;
    float samplesPerMs = 44.1f;
    int32_t pattern = 0;
    uint32_t smoothing = 0;
    uint32_t mode = 0;
    bool startMode = false;
    double scratchRampLength = 441.0;
    uint32_t bufferLength = 0;
    int32_t writePosition = 0;
    // Samples written since the zone start, up to the buffer length: the buffer holds this zone's
    // audio below it and reads as silence above it (as if cleared at the zone start).
    uint32_t recordedCount = 0;
    double elapsed = 0.0;
    double readPosition = 0.0;
    double stopTime = 1e13;
    double fadeStart = 1e13;
    double fadeFactor = 0.0;
    double oscillatorPhase = 0.0;
    double oscillatorIncrement = 0.0;
    bool hardStart = true;

private:
    void updateOscillator();
    void updateGateRampFactor();
};
