#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxEffect.h"
#include "QxRamp.h"

// Stereo ring modulator: optional soft-clip drive, then each channel times a carrier whose
// frequency an LFO modulates and whose shape morphs from a flat-topped square through a sine to a
// phase-warped sine. High Quality runs the modulation at four times the rate.
class T2Ring : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 6;
    static constexpr int kMaxPiece = 32;               // input samples per oversampled pass
    static constexpr int kOverSampled = 4 * kMaxPiece; // 128
    static constexpr int kDecimatorHistory = 11;       // oversampled samples before a pass

    T2Ring(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Ring() override;

    // thread that changed the rate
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
    // audio thread; every 32 samples
    void clock() override;
    // audio thread; zone start
    bool prepare() override;
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    // main thread
    bool getBipolarDisplay(unsigned int index) override;

    // The parabolic sine of the carrier and LFO: follows sin(2 pi q) for q in 0..1.
    static float parabolicSine(float q);
    // Carrier of phase x (0..1) for waveform w.
    static float carrier(float x, float w);

    // High Quality state.
    float upHistoryL[3] = {}; // x[n-1], x[n-2], x[n-3]
    float upHistoryR[3] = {};
    alignas(16) float overL[kDecimatorHistory + kOverSampled] = {};
    alignas(16) float overR[kDecimatorHistory + kOverSampled] = {};
    float* workL = overL + kDecimatorHistory;
    float* workR = overR + kDecimatorHistory;

    QxRamp driveRamp, freqRamp, speedRamp, widthRamp, amountRamp, waveRamp;
    float lastL = 0.0f, lastR = 0.0f;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    float fadeSamples = 0.0f;
    float carrierPhase = 0.0f;
    float lfoPhase = 0.0f;
    int32_t hqCounter = 3;
    int32_t quality = 0;
    int32_t lfoShape = 0;
    int32_t gateOff = 1;

private:
    QxRamp& rampOf(unsigned int index);
    void applyDrive(float* left, float* right, int n);
    // LFO factor for the current phase and amount a.
    float lfoFactor(float amount) const;
    // LFO factors m of shape for n phases and amounts.
    static void lfoFactors(int shape, const float* phase, const float* amount, float* m, int n);
    // Control values for each sample of a stretch.
    struct Controls {
        float speed[kOverSampled], amount[kOverSampled], freq[kOverSampled], width[kOverSampled],
            wave[kOverSampled];
    };
    // LFO increment (lfoScale speed + lfoOffset) / rate, carrier increment carrierScale m hz / rate.
    struct Rates {
        float lfoScale, lfoOffset, carrierScale;
    };
    // Both channels of n <= 128 samples times their carriers, the LFO and carrier phases moving on.
    void modulate(float* left, float* right, int n, const Controls& controls, const Rates& rates);
    void modulateStandard(float* left, float* right, int n);
    void modulateHighQuality(float* left, float* right, int n);
    void declick(float* left, float* right, int n);
};
