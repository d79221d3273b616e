#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxSystemInfo.h"

// Multimode filter placed inside effects, chosen per block by a mode number:
//   0 state-variable high-pass, 1 resonant band-pass, 2 four-pole state-variable low-pass,
//   3 saturating comb with a damped feedback path, 4 four-stage ladder low-pass.
// Cutoff values up to 1 are normalised ((0.9 v + 0.1)^3 x 20000 Hz), larger ones are hertz.
// Modes 0 and 2 read their coefficients from two 11 x 11 tables (resonance row, cutoff column)
// and ramp them linearly over a block when cutoff or resonance change. Its two comb delay arrays
// are registered with the memory manager so that an effect reset clears them.
class QxDirectFilter {
public:
    static constexpr int32_t kNumModes = 5;
    static constexpr int32_t kTablePoints = 121;      // 11 resonance rows x 11 cutoff columns
    static constexpr uint32_t kCombBaseLength = 1600; // samples at 44.1 kHz

    explicit QxDirectFilter(QxSystemInfo& info);
    // Unbound: no arrays, no rate constants, no coefficients until setSysinfo.
    QxDirectFilter();
    virtual ~QxDirectFilter();
    QxDirectFilter(const QxDirectFilter&) = delete;
    QxDirectFilter& operator=(const QxDirectFilter&) = delete;

    // main thread; allocates the delay arrays
    void setSysinfo(QxSystemInfo* info);
    // Recomputes the rate constants when the system information's rate changed; grows and zeroes
    // the delay arrays. thread that changed the rate; allocates only on a higher rate than before
    void onSRATEChange();

    // Sets cutoff, resonance and mode, jumps to the new coefficients and clears the state of
    // modes 0, 2, 3 and 4. audio thread; no allocation
    void prepare(int32_t mode, float cutoff, float resonance);
    // Mode 0 clears its state; other modes keep theirs. audio thread
    void resetMode(int32_t mode);
    // Targets of the mode from the stored cutoff (Hz) and resonance. any thread owning the filter
    void calcFinalCoeff(int32_t mode);

    // Filters both buffers in place; coefficients reach their new values at the last sample.
    // audio thread; no allocation
    void blockprocessWet(float* left, float* right, int32_t n, int32_t mode, float cutoff, float resonance);
    // One buffer with the left state, stored mode and stored coefficient ramp; the comb input is
    // not limited here. audio thread; no allocation
    void blockprocessRealMono(float* buffer, int32_t n);

    // The two halves of blockprocessWet for owners that drive the coefficient update themselves:
    // setupBlock maps the cutoff, starts the pair from the current targets and, on a change of
    // cutoff or scaled resonance, recomputes them with per-sample steps of
    // (new target - start) x stepScale; it stores the mode. processStereo then runs the stored
    // mode sample by sample. audio thread; no allocation
    void setupBlock(int32_t mode, float cutoff, float resonance, float stepScale);
    void processStereo(float* left, float* right, int32_t n);
    // first.processStereo then second.processStereo on the same buffers, bit for bit, but a frame
    // at a time through both when their modes are 0 or 2, so that the two recursions overlap.
    // audio thread; no allocation
    static void processStereoSeries(QxDirectFilter& first, QxDirectFilter& second, float* left, float* right,
                                    int32_t n);

    // Normalised cutoffs (0..1) to hertz; values above 1 already are hertz.
    static float mapCutoff(float value);
    // Resonance as the table modes see it (x 0.9 in mode 0, x 0.75 in mode 2).
    static float scaleResonance(int32_t mode, float resonance);

    // Frequency and damping table: 121 (value, difference to the next point) pairs each.
    static const float* get121Filter1();
    static const float* get121Filter2();

    QxSystemInfo* sysinfo = nullptr;
    const float* dampTable;
    const float* freqTable;
    float lastCutoffInput = 0.0f;
    float ladderLeft[7] = {}; // y2, y3, y4, oldx, oldy1, oldy2, oldy3
    float ladderRes = 0.0f, ladderP = 0.0f, ladderK = 0.0f;
    float ladderRight[4] = {}; // oldx, oldy1, oldy2, oldy3
    float ladderY1Left = 0.0f;
    float ladderRightY[4] = {}; // y1, y2, y3, y4
    float coefA = 0.0f, coefAStep = 0.0f, coefB = 0.0f, coefBStep = 0.0f;
    int32_t mode = 0;
    float cutoff = -1.0f;    // Hz of the current coefficients; -1 = none yet
    float resonance = -1.0f; // scaled resonance of the current coefficients; -1 = none yet
    // The last resonance (at least 0) that calcFinalCoeff raised to the power 0.9, and the result.
    float powedResonance = -1.0f;
    float resonancePower = 0.0f;
    float sampleRate = 0.0f; // rate of the rate constants; 0 = none yet
    float cutoffScale = 0.0f;
    float svfF = 0.0f, svfQ = 0.0f;
    float svfLeft[3] = {}, svfRight[3] = {}; // band, low, high
    float bandMax = 0.0f;
    float bandMin = 0.0f;
    float radPerHz = 0.0f;
    float quarterTurn = 1.5707964f;
    float bandB0 = 0.0f, bandX1Left = 0.0f, bandB2 = 0.0f, bandA1 = 0.0f, bandA2 = 0.0f, bandY2Left = 0.0f,
          bandY1Left = 0.0f;
    float bandX1Right = 0.0f, bandY2Right = 0.0f, bandY1Right = 0.0f;
    float svf4F = 0.0f, svf4Q = 0.0f;
    float svf4Left[6] = {}, svf4Right[6] = {}; // band1, low1, high1, band2, low2, high2
    float combFeedback = 0.0f;
    float combDelay = 0.0f; // samples
    float samplesPerMs = 0.0f;
    uint32_t combWrite = 0;
    uint32_t combLength = kCombBaseLength;
    QxArray<float> combLeft;
    float dampInv = 0.0f, dampGm1 = 0.0f;
    float dampStateLeft = 0.0f, dampPrevLeft = 0.0f;
    float dampG = 0.0f;
    float combOutLeft = 0.0f;
    QxArray<float> combRight;
    float dampStateRight = 0.0f, dampPrevRight = 0.0f, combOutRight = 0.0f;

private:
    void bindArrays();
    void zeroStates(bool includeBandPass);
    void zeroCombArrays();
    void setTargetsOfMode(int32_t mode);
    bool combReady() const;
    void processHighPass(float* left, float* right, int32_t n);
    void processBandPass(float* left, float* right, int32_t n);
    void processLowPass4(float* left, float* right, int32_t n);
    void processComb(float* left, float* right, int32_t n, bool limitInput);
    void processLadder(float* left, float* right, int32_t n);
};

// Small state-variable filter that reverbs keep on the heap and step themselves. The three state
// words are registered with the memory manager as 8-byte reset regions while the filter lives.
class QxBsmallfilter {
public:
    // main thread; f and q are taken as single-precision values widened to double
    QxBsmallfilter(QxMemoryManager* manager, float f, float q, bool highOutput)
        : freq(f), damp(q), output(highOutput ? &high : &low), memoryManager(manager) {
        if (memoryManager) {
            memoryManager->addResetMemory(&low, sizeof(double));
            memoryManager->addResetMemory(&high, sizeof(double));
            memoryManager->addResetMemory(&band, sizeof(double));
        }
    }
    ~QxBsmallfilter();
    QxBsmallfilter(const QxBsmallfilter&) = delete;
    QxBsmallfilter& operator=(const QxBsmallfilter&) = delete;

    // audio thread; no allocation
    double process(double x) {
        high = x - (damp * band + low);
        band = high * freq + band;
        low = band * freq + low;
        return *output;
    }

    double low = 0.0;
    double high = 0.0;
    double band = 0.0;
    double freq;
    double damp;
    double* output; // &low (low-pass) or &high (high-pass)
    QxMemoryManager* memoryManager;
};
