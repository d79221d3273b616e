#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxDSPWindow.h"
#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxRamp.h"
#include "QxSyncList.h"
#include "T2SilenceTest.h"

// Peak limiter on one delay line's read-out: an envelope with separate attack and release
// coefficients; the signal is divided by the envelope while it exceeds 1.
class T2DelayLimiter {
public:
    // Decay to 1 % in 5 ms at the given rate.
    void setSampleRate(int32_t sampleRateInt);
    void reset() { envelope = 0.0; }
    // audio thread; no allocation
    float process(float x) {
        // The magnitude without a branch on the sign (a zero's sign cannot reach the envelope); a
        // non-number passes as it is.
        const double v = x;
        const double a = x != x ? v : std::fabs(v);
        const double c = attack == release || a > envelope ? attack : release;
        envelope = (envelope - a) * c + a;
        return envelope > 1.0 ? static_cast<float>(x / envelope) : x;
    }

    double envelope = 0.0;
    double attack = 0.0;
    double release = 0.0;
};

// Tempo-synced stereo delay: two lines with a pitch-shifting two-tap windowed read-out, an input
// filter, four routings of input and feedback, a limiter per line and a silence detector that lets
// the effect sleep once the echoes have died away. It adds its echoes to the signal it is given,
// scaled by its own "Wet" parameter. Control values are taken, and silence is tested, every 32
// samples (selfclock) on a grid counted continuously across calls.
class T2Delay : public QxEffect, public T2SilenceTest {
public:
    static constexpr int kNumParameters = 8;
    static constexpr int kStageSize = 32;            // samples per control period
    static constexpr int32_t kBaseHalfWindow = 1024; // tap window half length at 44.1 kHz
    static constexpr int kNumFilterModes = 8;
    // Direct-filter mode of each filter option ("Lowpass", "Highpass", "Comb"); -1 runs unfiltered.
    static constexpr int32_t filtermodmap[kNumFilterModes] = {2, 0, 3, -1, -1, -1, 0, 0};

    // The three division lists of the sync modes 0..2, lengths in beats.
    struct SyncLists {
        QxSyncList s_SyncList64;   // "Sync Plain"
        QxSyncList s_SyncListTP64; // "Sync All"
        QxSyncList s_Sync16;       // "Sync 16"
    };
    // The lists, built once on first use (any thread).
    static const SyncLists& delaySyncLists();
    // The list of a sync mode 0..2, null for any other mode.
    static const QxSyncList* syncListOf(unsigned int mode);

    T2Delay(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Delay() override;

    // thread that changed the tempo; may grow the lines
    void onBPMChange() override;
    // thread that changed the rate; may allocate
    void onSRATEChange() override;
    // audio thread; no allocation; adds the echoes in place, any n
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread; 0, 1 sync modes, 4 routing, 5 filter type
    void setAttribute(int index, int value) override;
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // audio thread; a sleeping effect is set up hard, an awake one only restarts its period
    bool prepare() override;
    bool prepareWithTotalRunTime(double runTime, bool flag) override;
    // audio thread; closing an open gate wakes the effect so that its tail rings out
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    bool getBipolarDisplay(unsigned int index) override;
    float getNumSteps(unsigned int index, int mode) const override;

    // audio thread; the control update every 32 samples
    void selfclock();
    // audio thread; lets the tail ring out as after a gate-off
    void endFeed();

    // Delay time in samples of a sync mode (0..3) and control value; uses this effect's half window.
    unsigned int getSamplesForSyncMode(unsigned int mode, const QxSystemInfo& info, float value) const;
    // Its text; the returned buffer is per thread and valid until this thread's next call.
    static const char* getTextForSyncModeDelay(unsigned int mode, float value, const QxSystemInfo& info,
                                               int minimum);

    bool gate = false;
    QxDSPWindow window;
    QxArray<float> leftLine, rightLine;
    T2DelayLimiter leftLimiter, rightLimiter;
    float wetCoefficient = 0.0f, smoothedWet = 0.0f;
    float panCoefficient = 0.0f, smoothedPan = 0.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    float writeBlend = 1.0f;
    float writeBlendStep = 0.0f;
    QxRamp fadeInRamp;
    QxRamp gateRamp;
    QxRamp filterFadeRamp;
    QxRamp leftGainRamp, rightGainRamp;
    QxRamp feedbackRamp;
    QxDirectFilter inputFilter;
    float leftStage[kStageSize] = {};
    float rightStage[kStageSize] = {};
    uint32_t syncModeLeft = 0, syncModeRight = 0;
    int32_t filterMode = 2;
    uint32_t routing = 0;
    int32_t activeFilterMode = -1;
    uint32_t writePosition = 0;
    int32_t windowLength = 2 * kBaseHalfWindow;
    int32_t halfWindow = kBaseHalfWindow;
    uint32_t stagePosition = 0;
    uint32_t lineLength = 1;
    float leftLength = 0.0f, rightLength = 0.0f;
    double tapOffsetA = kBaseHalfWindow, tapOffsetB = 0.0;
    double driftRate = 0.0; // tap speed back home while the pitch is at rest, per control period

private:
    // Filters and fades the stage samples [from, from + count) in place.
    void treatStage(uint32_t from, uint32_t count);
    // Copies input into the stages; samples that are no number enter as silence.
    void fillStage(const float* left, const float* right, uint32_t from, uint32_t count);
    // How the taps move through a block: per sample by rate, or not at all with fixed weights.
    struct TapMotion {
        double rate = 0.0;
        bool resting = false;
        float weightA = 0.0f, weightB = 0.0f;
    };
    TapMotion tapMotion() const;
    // Samples up to the next control tick, with their sums of magnitudes added.
    void runStretch(float* left, float* right, uint32_t count, const TapMotion& taps, double& sumLeft,
                    double& sumRight);
    // Two windowed taps of one line, `length` samples behind the write position, with the weights of
    // tap A and tap B.
    float readLine(const QxArray<float>& line, uint32_t write, float length, float weightA,
                   float weightB) const;
    // One line's delay-time update at a control tick.
    void updateLength(float& length, QxRamp& gain, unsigned int mode, float value);
    double pitchRate() const;
    double wrapLine(double p) const;
    double wrapWindow(double offset) const;
    float windowWeight(double offset) const;
};
