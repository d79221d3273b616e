#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxDryWetMixer.h"
#include "T2EnvelopeFollower.h"
#include "T2ZoneData.h"

class QxEffect;

// Slot states.
enum T2SlotState : uint64_t {
    kT2SlotIdle = 0,
    kT2SlotRunning = 1,
    kT2SlotFadingOut = 2,
    kT2SlotAlwaysRun = 3,
};

// One effect slot of the engine: runs its effect on the wet copy of the signal in pieces of at
// most 32 samples, mixes wet and dry, ticks the zone's modulated lanes every 32 samples, keeps
// the envelope followers and crossfades where a zone starts or ends. Audio thread throughout.
class T2FXContainer : public QxAligned {
public:
    static constexpr int kClockSamples = 32;
    static constexpr int kWorkSize = 1024;
    static_assert(kClockSamples <= kWorkSize, "a piece must fit the work buffers");
    // No crossfade is shorter: an effect's own jump a few samples into a zone, or a signal that
    // moves away from where a fade started, stays inside it.
    static constexpr float kShortestFade = 256.0f;
    // what a zone directly after another adds to it when all its values move from 0 to 1
    static constexpr float kSettleFade = 768.0f;

    T2FXContainer() = default;
    T2FXContainer(const T2FXContainer&) = delete;
    T2FXContainer& operator=(const T2FXContainer&) = delete;

    // audio or main thread; 3 selects the mixer's mode 4
    void setDWMode(int32_t mode);
    // audio thread; a zone becomes active; runTime is its length in samples
    void prepare(double runTime, T2ZoneData* zone);
    // audio thread; no allocation; zone is the lane's playing zone or null
    void process(float* left, float* right, int32_t n, T2ZoneData* zone);
    // audio thread; the effect, mixing and lane ticks
    void innerProcess(float* left, float* right, int32_t n);
    // audio thread; the effect in place, nothing else
    void innerProcessAlways(float* left, float* right, int32_t n);

    // The lanes this slot walks: 0..numParameters-1, then lane 7 as the dry/wet lane.
    int walkParameterCount() const;
    bool hasDryWetLane() const { return noDryWetLane == 0; }

    QxDryWetMixer mixer;
    QxEffect* effect = nullptr;
    T2ZoneData* prevZone = nullptr;
    T2ZoneData* zone = nullptr;
    float dryWet = 1.0f;
    int32_t clockCounter = kClockSamples;
    alignas(32) float wetL[kWorkSize] = {};
    alignas(32) float wetR[kWorkSize] = {};
    float lastL = 0.0f;
    float lastR = 0.0f;
    // the last samples this slot put out, whatever it did with them
    float outL = 0.0f;
    float outR = 0.0f;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    T2EnvelopeFollower followers[kT2NumParamLanes];
    T2EnvelopeFollower* activeFollowers[kT2NumParamLanes] = {};
    uint64_t followerCount = 0;
    uint64_t state = kT2SlotIdle;
    uint8_t noDryWetLane = 0;
    uint8_t startFade = 0;
    // the running fade-in comes from the dry signal as it goes on, not from held samples
    uint8_t fadeFromDry = 0;

private:
    void processPiece(float* left, float* right, int32_t n, T2ZoneData* z);
    void startFadeFrom(float left0, float right0);
    // the shortest crossfade from one zone directly into another
    float changeFade(const T2ZoneData& from, const T2ZoneData& to) const;
    float shortestFade = kShortestFade;
    // crossfades the first samples from lastL/lastR; true when the fade completed
    bool runFade(float* left, float* right, int32_t n);
    // the same from the dry samples in dryL/dryR
    bool runFadeFromDry(float* left, float* right, int32_t n);
    // a fade-in from the dry signal over n samples; true when it completed
    bool fadeInFromDry(float* left, float* right, int32_t n);
    alignas(32) float dryL[kClockSamples] = {};
    alignas(32) float dryR[kClockSamples] = {};
    void tickLanes();
    // followers look at every second sample of the stream, across piece boundaries
    uint32_t followerPhase = 0;
};
