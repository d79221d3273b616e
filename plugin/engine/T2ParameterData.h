#pragma once
#include <atomic>
#include <cstdint>

#include "QxClockInterface.h"
#include "T2EnvelopeFollower.h"

class QxChunk;
class T2GuiHelper;

// Modulation modes of a parameter lane.
enum T2ModMode : int8_t {
    kT2ModRaw = 0,
    kT2ModSlope = 1,
    kT2ModStepSeq = 2,
    kT2ModStepTrain = 3,
    kT2ModEnvFollow = 4,
    kT2ModAttackRelease = 5,
    kT2ModSine = 6,
    kT2ModSquare = 7,
    kT2ModTriangle = 8,
    kT2ModSaw = 9,
    kT2ModRandom = 10,
};

constexpr int kT2NumSteps = 32;
constexpr int kT2NumSubParameters = 12;

// Shapes shared by the lanes and the modulation display.
float t2Slope(float x, float curve);
float t2lfo(float x, float w, int shape);
float t2stepsmooth(float from, float to, float pos, float smooth);
float t2stepsmooth2(float amp, float x, float attack, float decay);

// The lanes' random generator: x * 16807 mod (2^31 - 1), wrapping in 32 bits.
int32_t t2NextRandom(int32_t x);
// Maps a generator state to 0..1.
float t2RandomToFloat(int32_t x);

// Coefficient of a follower time t (seconds) at rate r; it covers 99 % of a change in t seconds
// when the follower runs every second sample.
double t2FollowerCoef(float seconds, float sampleRate);

// A float the audio thread writes while a state save on another thread reads it (a controller
// moving a zone's setting): both sides go through these, so the save holds the value as it was
// just before or just after the write.
inline float t2LoadShared(const float& x) {
    return std::atomic_ref<float>(const_cast<float&>(x)).load(std::memory_order_relaxed);
}
inline void t2StoreShared(float& x, float v) {
    std::atomic_ref<float>(x).store(v, std::memory_order_relaxed);
}
// the tempo (QxSystemInfo::bpm), which the audio thread sets on a host tempo change
inline double t2LoadShared(const double& x) {
    return std::atomic_ref<double>(const_cast<double&>(x)).load(std::memory_order_relaxed);
}

// One parameter lane of a zone: the value of one effect parameter and how it is modulated.
class T2ParameterData : public QxClockInterface {
public:
    int32_t paramIndex = -1;
    float value = 0.0f;
    int8_t mode = kT2ModRaw;
    float steps[kT2NumSteps] = {};
    double position = 0.0;
    const double* stepClock = nullptr;
    float from = 0.0f;
    float to = 0.0f;
    float efAmount = 0.0f;
    float efAttack = 0.5f;
    float efRelease = 0.5f;
    double efAttackCoef = static_cast<double>(0.99f);
    double efReleaseCoef = static_cast<double>(0.99f);
    float stepSmooth = 0.0f;
    float trainDecay = 0.0f;
    float slopeRepeat = 0.0f;
    float depth = 0.5f;
    float phase = 0.0f;
    float rate = 0.3f;
    float slopeTarget = 0.5f;
    float slopeCurve = 0.5f;
    int32_t rndState = 123456;
    int32_t rndSeed = 123456;
    T2EnvelopeFollower* envelope = nullptr;

    // Back to a new lane's values; the step clock pointer is kept.
    void setDefaults();

    // audio thread; no allocation. Advances the lane by 32 samples and returns its value.
    float clock() override;

    // main thread; sub-parameter 0..11, other indices change nothing. Values are limited to
    // their range (mode to 0..127, efAmount to -1..1, the rest to 0..1).
    void setDataIndexed(int index, float v, float sampleRate);
    void setDataIndexed(int index, float v, const T2GuiHelper* guiHelper);
    void updateEFPreCalc(float sampleRate);

    // Stored settings only (no run-time fields).
    void copySettingsFrom(const T2ParameterData& other);

    // Random settings for the lane (T2Randomizer.cpp); the mode stays. Any thread; no allocation.
    void randomize(float sampleRate);
    // A random modulation mode with fitting settings.
    void smartModeRandomize();

    // The lane's record in a state chunk (T2EngineRecords.cpp); read leaves the lane as it was
    // and returns false for a short or malformed record.
    void write(QxChunk& chunk) const;
    bool read(QxChunk& chunk, bool);
};

// The plug-in's current sample rate as the editor's shared state reaches it (44100 without one).
float t2SampleRateOf(const T2GuiHelper* guiHelper);
