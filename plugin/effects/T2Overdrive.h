#pragma once
#include <cstdint>
#include <memory>

#include "QxEQ.h"
#include "QxEffect.h"

// "Crush": a soft-clipping waveshaper with a smoothed drive at four times the rate (fixed
// interpolator in front, fixed decimation filter behind), a three-band EQ, then a bit-depth
// quantiser with five curves and a sample-and-hold rate reducer with four modes.
class T2Overdrive : public QxEffect {
public:
    static constexpr int kNumParameters = 6;
    static constexpr int kMaxPiece = 32;               // input samples per oversampled pass
    static constexpr int kOverSampled = 4 * kMaxPiece; // 128
    static constexpr int kPhaseHistory = 3;            // values of each phase from earlier passes
    static constexpr int kPhaseLength = kPhaseHistory + kMaxPiece;

    enum BitCurve { kBitNormal = 0, kBitHigh, kBitLow, kBitClip, kBitProgressive };
    enum RateMode { kRateNormal = 0, kRateDynamic, kRateAbsurd, kRateSmooth };

    T2Overdrive(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Overdrive() override;

    // thread that changed the rate; no allocation
    void onSRATEChange() override;
    // audio thread; no allocation; any n >= 0 (longer calls run in passes of 32)
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // any thread
    float getSilenceValue(int index) const override;
    // audio thread; the control period's "Progressive" reference
    void clock() override;
    // audio thread; a zone start after a gate-off restarts from a clean state
    bool prepare() override;
    // any thread
    bool needsClock() const override;
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    // main thread
    bool getBipolarDisplay(unsigned int index) override;

    // Glide of a held value in "Smooth" mode: linear, reaching each new value in about 0.1 ms.
    struct HoldGlide {
        float lastTarget = 0.0f;
        float step = 0.0f;
        float current = 0.0f;
        float samplesPerMs = 0.0f;
        float factor = 1.0f;
        float next(float held);
    };

    std::unique_ptr<QxEQ> eq;
    float bitCoef = 0.0f;
    float bitDepth = 0.0f; // smoothed
    float rateCoef = 0.0f;
    float rateAmount = 0.0f; // smoothed
    float driveCoef = 0.0f;
    float drive = 0.0f; // smoothed, at the oversampled rate
    HoldGlide glideL, glideR;
    float upL[3] = {}; // last three inputs, newest first
    float upR[3] = {};
    // The four-times stream of each channel, kept as its four phases: phase p holds the stream's
    // values 4i + p of the pass from kPhaseHistory on, behind the last values of earlier passes
    // that the decimator still needs. Kept this way, every step works on runs of one phase.
    alignas(16) float phasesL[4][kPhaseLength] = {};
    alignas(16) float phasesR[4][kPhaseLength] = {};
    int32_t bitCurve = 0;
    int32_t rateMode = 0;
    float heldL = 0.0f, heldR = 0.0f;
    float previousL = 0.0f, previousR = 0.0f; // "Progressive" reference of this control period
    float latestL = 0.0f, latestR = 0.0f;     // last sample after the bit-depth stage
    int32_t holdCounter = 0;
    bool resetPending = true;

private:
    void processPass(float* left, float* right, int n);
    void upsample(const float* in, float* history, float (*phases)[kPhaseLength], int n);
    void shape(int n);
    void decimate(float (*phases)[kPhaseLength], float* out, int n);
    void crushBits(float* left, float* right, int n);
    void reduceRate(float* left, float* right, int n);
};
