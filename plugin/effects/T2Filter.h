#pragma once
#include <cstdint>

#include "MicrotrackerMoog.h"
#include "MusicDSPMoog.h"
#include "OberheimVariationMoog.h"
#include "QxAligned.h"
#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxVowelFilter.h"
#include "StereoLadder.h"
#include "StilsonMoog.h"
#include "biquad_d1.h"

// Stereo filter with sixteen types in three families (direct filter, 12/24 dB biquads, four
// ladder models), blended with a two-formant vowel filter. The cutoff glides over about 25 ms; a
// type change is declicked by a crossfade from the last output whose length grows with the jump.
class T2Filter : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 7;
    static constexpr int kNumTypes = 16;
    static constexpr int kMaxPiece = 32; // samples per pass through the work buffers

    T2Filter(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Filter() override;

    // thread that changed the rate; resets every filter at once
    void onSRATEChange() override;
    // audio thread; in place, no allocation; longer pieces go through in passes of 32
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread; 0 filter type (0..15), 3 vowel filter variant
    void setAttribute(int index, int value) override;
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // audio thread; nothing to do: prepare() resets what needs it
    void reset() override;
    // audio thread; every 32 samples: cutoff glide and coefficient set-up
    void clock() override;
    // audio thread; zone start: resets the filters after a gate-off or a type change
    bool prepare() override;
    bool needsClock() const override { return true; }
    // audio thread; a gate-off makes the next prepare reset every filter
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    bool getBipolarDisplay(unsigned int index) override;
    float getNumSteps(unsigned int index, int mode) const override;

    // Cutoff target in Hz of a "Cutoff" value: v^3 x 18000 + 30.
    static float cutoffOf(float value) { return value * value * value * 18000.0f + 30.0f; }

    int32_t filterType = 0;
    int32_t sectionType = 0;
    int32_t lastType = 0;
    QxVowelFilter vowelFilter;
    QxDirectFilter directFilter;
    float glideTarget = 0.0f;
    float glideStep = 0.0f;
    float glideCutoff = 0.0f;
    int32_t glideTicks = 0;
    float ticksPerMs = 0.0f;
    biquad_d1 biquadLeft, biquadRight;
    biquad_d1 biquadLeft2, biquadRight2;
    StereoLadder<MicrotrackerMoog> microtracker;
    StereoLadder<StilsonMoog> stilson;
    StereoLadder<MusicDSPMoog> musicDsp;
    StereoLadder<OberheimVariationMoog> oberheim;
    float lastOutLeft = 0.0f, lastOutRight = 0.0f;
    float fadePos = 1.0f;
    float fadeStep = 0.0f;
    float fadeScale = 0.0f;
    float cutoffHz = 0.0f;
    float biquadQ = 0.0f;
    bool bandBoost = false;
    bool resetPending = true;

private:
    void setLadderCoefficients(float cutoff, float resonance);
    void processPiece(float* left, float* right, int n);
    void declick(float* left, float* right, int n);

    alignas(16) float fl[kMaxPiece] = {};
    alignas(16) float fr[kMaxPiece] = {};
    alignas(16) float vl[kMaxPiece] = {};
    alignas(16) float vr[kMaxPiece] = {};
};
