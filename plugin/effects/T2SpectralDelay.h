#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxArray.h"
#include "QxETOASSE.h"
#include "QxEffect.h"
#include "QxRamp.h"
#include "QxSmallFilterSSE.h"
#include "T2Declick.h"
#include "T2SpectrumBands.h"

// Spectral delay: the input runs into two sixteen-beat lines; 32 bands each read them at a delay
// of their own, pass the read-out through a band-pass of their own and are summed back with
// band-wise panning. Band frequencies, gains and delays glide; a limiter closes each channel.
class T2SpectralDelay : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 7;
    static constexpr int kBands = kT2SpecBands;

    // One band's linear glide of its delay time, advanced once per clock tick.
    struct DelayGlide {
        float target = 0.0f;
        float step = 0.0f;
        float current = 0.0f;
        int32_t ticksLeft = 0;
        float ticksPerMs = 0.0f;
    };

    T2SpectralDelay(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2SpectralDelay() override;

    // thread that changed the tempo; may grow the lines
    void onBPMChange() override;
    // thread that changed the rate; may grow the lines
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
    // audio thread or suspended audio; clears the lines, band filters and limiter
    void reset() override;
    // audio thread; every 32 samples while a zone plays
    void clock() override;
    // audio thread; zone start
    bool prepare() override;
    // any thread
    bool needsClock() const override { return true; }
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    bool getBipolarDisplay(unsigned int index) override { return index == 1; }
    // any thread
    float getNumSteps(unsigned int index, int mode) const override;

    // audio thread; band frequency targets from "Frequency", band count and layout
    void setCutoff();
    // audio thread; band delays from "Delay", "Diffusion" and the pattern, set at once or glided
    void calculateDelayTimes(bool immediate);

    // Resonance parameter to the band-pass damping complement: 0..0.9 below 0.5, 0.9..0.995 above.
    static float resoTransform(float r);

    QxETOASSE<kBands> bandFrequencies;
    QxETOASSE<kBands> bandGains;
    QxSmallFilterSSE<kBands> leftFilters;
    QxSmallFilterSSE<kBands> rightFilters;
    double leftEnvelope = 0.0, leftAttack = 0.0, leftRelease = 0.0;
    double rightEnvelope = 0.0, rightAttack = 0.0, rightRelease = 0.0;
    int32_t bandCount = kBands;
    DelayGlide delayGlides[kBands];
    float bandsCoefficient = 0.9719069f, smoothedBands = 0.0f;
    float panCoefficient = 0.9719069f, smoothedPan = 0.0f;
    float resonanceCoefficient = 0.9719069f, smoothedResonance = 0.0f;
    float inputCoefficient = 0.9719069f, smoothedInput = 0.0f;
    T2Declick declick;
    uint32_t writePosition = 0;
    float lastFrequency = -1.0f;
    float lineLength = 0.0f; // L: sixteen beats
    float fadeLength = 32.0f;
    float inverseRateRatio = 1.0f;
    QxRamp delayRamps[kBands];
    // The band delays, what they were worked out from, and whether every band's glide and ramp
    // rested on them at the last tick.
    struct DelayTable {
        int32_t pattern = 0;
        float delay = 0.0f, diffusion = 0.0f, samplesPerBeat = 0.0f, sampleRate = 0.0f, maxDelay = 0.0f;
        bool valid = false;
        bool resting = false;
        float delays[kBands] = {};
    } delayTable;
    QxArray<float> leftLine;
    QxArray<float> rightLine;
    int32_t fadeCounter = -1;
    int32_t attribute1 = 0, attribute5 = 0, appliedThinning = -1;
    int32_t attribute0 = 0, attribute6 = 0, attribute2 = 0, attribute3 = 0;
    int32_t gate = 0;
    bool fresh = true;
    alignas(16) float leftWeights[kBands];
    alignas(16) float rightWeights[kBands];

private:
    // Samples per pass of the band stage: the band read-outs of one pass stay in the cache.
    static constexpr int kChunk = 32;

    void processBands(float* left, float* right, int n);
    // n <= kChunk
    void processChunk(float* left, float* right, int n);
    // Whether band k reads the chunk as one straight run of the lines, from entry `first` on at one
    // fraction.
    inline bool straightRun(int k, const float* counters, const uint32_t* positions, bool contiguous, int n,
                            uint32_t& first, float& frac) const;
    void readBand(int k, const float* counters, const uint32_t* positions, bool contiguous, int n);
    // One sample of both lines at delay d (already limited), faded in by the counter.
    void readSample(float counter, uint32_t position, float d, float& outL, float& outR) const;

    // Where the band filters of a chunk find their per-sample values (a row of lanes and the floats
    // from one sample's row to the next, 0 when one row serves the chunk), and which groups of four
    // bands they run.
    struct SampleRoutes {
        const float* frequency = nullptr;
        int frequencyStep = 0;
        const float* gain = nullptr;
        int gainStep = 0;
        const float* damping = nullptr; // all lanes alike, from sample sharedFrom on
        int dampingStep = 0;
        int sharedFrom = 0;
        const float* weight[2] = {}; // per channel
        int weightStep = 0;
        uint32_t active = 0; // bit j: group j runs
        uint32_t silent = 0; // bit j: group j leaves its output out
    };
    // The band filters of both channels at sample t of the chunk.
    template <bool kSharedDamping, bool kAllBand, bool kLast, bool kUnitWeights>
    void filterSample(int t, const SampleRoutes& routes);
    template <bool kAllBand, bool kUnitWeights> void filterSamples(int n, const SampleRoutes& routes);
    void limit(float* left, float* right, int n);

    // Line read-outs per band (band-major) for bands off a straight run, and per sample
    // (sample-major) for the band filters, whose weighted outputs replace them in place.
    alignas(16) float bandInput[2][kBands][kChunk] = {};
    alignas(16) float sampleInput[2][kChunk][kBands] = {};
    // Per-sample controls of one chunk: band filter frequencies, band gains times the level, the
    // damping when all lanes share it, and the pan weights of each channel.
    alignas(16) float frequencyTrack[kChunk][kBands] = {};
    alignas(16) float gainTrack[kChunk][kBands] = {};
    alignas(16) float dampingTrack[kChunk][4] = {};
    alignas(16) float weightTrack[2][kChunk][kBands] = {};
    // No line entry is NaN or anywhere near overflow; cleared lines are.
    bool linesTame = true;
};
