#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "QxEffect.h"
#include "T2EngineHost.h"
#include "T2FXContainer.h"
#include "T2SystemInfo.h"
#include "T2ZoneContainer.h"

class QxChunk;
class T2GuiHelper;

constexpr int kT2NumPatterns = 12;
constexpr int kT2NumLanes = 14;
constexpr int kT2NumStepRates = 11;

// Steps per beat of each step-rate index.
extern const double s_t2tempis[kT2NumStepRates];

// The step sequencer: twelve patterns of fourteen lanes, the fourteen effects and their slots, the
// order in which the slots run, and the step clock. Lane i is played by slot i, which holds the
// effect of type i.
class T2Engine {
public:
    T2Engine(T2SystemInfo& sysInfo, T2EngineHost* client);
    ~T2Engine();
    T2Engine(const T2Engine&) = delete;
    T2Engine& operator=(const T2Engine&) = delete;

    // main thread; builds the effect of `type` into lane `slot`; nothing when either is above 13
    void allocFX(int slot, int type);

    // main thread; switches the playing pattern (0..11; others are refused)
    bool setPattern(int p);
    // main thread; applies pattern p's normalised step rate to the system information
    void applyStepRate(int p);
    // main thread, under the edit handshake; pattern p's step-rate index (0..10, others are
    // refused), which re-times the step clock when p is the playing pattern
    void setStepRate(int p, int index);
    // Stored step-rate value -> table index 0..10 (values of 12 and more are limited to 10).
    static int normaliseStepRateIndex(float x);

    // main thread, a paste under the edit handshake. dst -1 copies pattern src to the
    // process-wide clipboard; otherwise the clipboard is pasted into dst (src is not read, so
    // copyPattern(-1, dst) and copyPattern(src, dst) both paste). False when refused: a pattern
    // out of range, or a paste before anything was copied.
    bool copyPattern(int src, int dst);

    std::string getFXName(int i) const;
    bool isActive(const T2ZoneData* zone) const;

    // main thread; ends every lane's zone; the slots fade their outputs out
    void doFadeOut();
    // main thread; applies a zone's stored values to lane f's effect at once
    void doRealtimeUpdate(int f, T2ZoneData* zone);
    // main thread; follower coefficients of every used zone at the current sample rate
    void onSRATEChange();

    // main thread; switches the system information to 32-sample clock ticks and tells every effect
    // the sample rate again, so values derived from the clock follow the new tick. The plug-in
    // object calls it once, after construction, before the first block.
    void useClockTicks();

    // main thread (under the edit handshake); checked setters for values from stored data
    bool setLoop(int p, int32_t start, int32_t end);
    bool setFxOrder(const int32_t order[kT2NumLanes]);
    static bool isValidLoop(int32_t start, int32_t end);
    static bool isValidFxOrder(const int32_t order[kT2NumLanes]);

    // audio thread; no allocation, no lock. Processes the two channels in place.
    void PreProcessReplacing(float* left, float* right, int32_t n);
    // audio thread; applies a pending step change, then processes n samples; newStepLength is the
    // length of the step that begins at the first sample, 0 to compute it
    void processReplacing(float* left, float* right, int32_t n, uint32_t newStepLength);

    // The engine section of a state chunk (T2EngineRecords.cpp). read parses the whole section
    // first and changes nothing when it is refused (false); the caller holds the edit handshake.
    // write stores `current` as the current pattern when it is 0..11 (one the audio thread is
    // about to switch to), with its step rate as the switch will leave it.
    void write(QxChunk& chunk, int32_t current = -1) const;
    bool read(QxChunk& chunk, bool, bool);

    // Randomisation of a pattern's loop range, the playing pattern's unless one is given
    // (T2Randomizer.cpp). Any thread that sets the randomise trigger, the audio thread included: no
    // allocation once prepareRandomizer has run (main thread, after the effects are built).
    // randomize(extraRuns) deletes the zones that start inside the loop and runs extraRuns + 1
    // passes (none when negative); randomize() takes the run count from the plug-in object and
    // counts the run in its randomCount.
    void prepareRandomizer();
    void randomize();
    void randomizePattern(int32_t p);
    void randomize(int32_t extraRuns);
    void randomize(int32_t extraRuns, int32_t p);
    void randomizeSingleRun(int32_t p);
    void randomizeZone(T2ZoneData* zone, int32_t lane);
    void randomizeFilter(T2ZoneData* zone, int32_t lane);
    void randomizeLevel(T2ZoneData* zone, int32_t lane);
    void randomizeStepTrain(T2ZoneData* zone, T2ParameterData* lane);
    // Options of each lane's effect attributes, read once by prepareRandomizer.
    int8_t attributeOptionCount[kT2NumLanes][kT2NumParamLanes] = {};
    std::atomic<bool> randomizerPrepared{false};

    // The loop length of the playing pattern; a range whose end is not above its start plays as
    // one step.
    int32_t loopLength() const;
    int32_t playingPattern() const;

    T2ZoneContainer patterns[kT2NumPatterns][kT2NumLanes];
    int32_t fxOrder[kT2NumLanes];
    QxEffect* effects[kT2NumLanes] = {};
    T2FXContainer* slots[kT2NumLanes] = {};
    char fxNames[kT2NumLanes][kQxEffectNameSize] = {};
    T2ZoneData* currentZone[kT2NumLanes] = {};
    T2LoopLink loopLink;
    std::atomic<float> fxEnable[kT2NumLanes];
    T2SystemInfo* sysInfo;
    T2EngineHost* client;
    T2GuiHelper* guiHelper = nullptr;
    int32_t randomSeed = 0;
    float stepRate[kT2NumPatterns];
    double songPosSteps = 0.0;
    // Samples a step lasts on the song position's own clock (set per piece): where steps land,
    // how long they last and how long a zone runs.
    double gridStepSamples = 0.0;
    double stepIncrement = 0.0;
    int32_t stepSamples = 0;
    int32_t sampleInStep = 0;
    int32_t lastStep = -1;
    int32_t currentStep = -1;
    std::atomic<int32_t> currentPattern{0};
    int32_t loopEnd[kT2NumPatterns];
    int32_t loopStart[kT2NumPatterns];
    std::atomic<float> swing{0.0f};
    std::atomic<uint8_t> retrigger[kT2NumLanes];

private:
    void applyStepChange(uint32_t newStepLength);
    void continueZone(int f, T2ZoneData& z);
    void activateZone(int f, T2ZoneData& z);
    void startRandomSequence(int f, int lane, T2ParameterData& pd, T2ZoneData& z, int32_t pos);
    void feed(int f, int lane, float v, bool stepRule);
    float presentValue(int f, int lane) const;
    int32_t stepLengthFor(int64_t step) const;

    // stands in for the plug-in's loop-link setting while no host is given
    int32_t ownLinkSetting = 0;
};
