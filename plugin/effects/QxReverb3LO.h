#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "T2SilenceTest.h"

// Stereo reverb of eight parallel damped feedback combs and four series all-passes per channel (the
// right channel's delays 23 samples longer), fed with the mono sum of a smoothed pre-delay line,
// with comb tunings to musical notes, width, balance and a high and low cut on its output. It adds
// the reverb to the signal it is given, scaled by its own "Wet" parameter, rings out after its zone
// and sleeps once its tail has stayed quiet for the idle timeout (tested over 32-sample windows that
// a zone start lays on the stream, as the slot lays its pieces).
class QxReverb3LO : public QxEffect, public T2SilenceTest {
public:
    static constexpr int kNumParameters = 8;
    static constexpr int kNumCombs = 8;
    static constexpr int kNumAllpasses = 4;
    static constexpr int kStereoSpread = 23; // samples the left tuned combs are longer
    static constexpr int kNumCombModes = 5;
    static constexpr float kPreDelayScale = 10583.76f; // samples at 44.1 kHz for "Pre-Delay" 1
    static constexpr float kShutInput = 1e-6f;         // of the input gain: nothing enters below it
    static constexpr float kPreDelayBase = 11026.0f;   // pre-delay line beyond a piece, at 44.1 kHz
    // The longest piece that goes through the pre-delay line at once. The line is sized from the
    // rate alone: nothing in the effect follows the block size the host announces.
    static constexpr int32_t kPiece = 1024;

    static const int32_t combsLsize[kNumCombs];
    static const int32_t combsRsize[kNumCombs];
    static const int32_t allpassLsize[kNumAllpasses];
    static const int32_t allpassRsize[kNumAllpasses];

    QxReverb3LO(int id, QxSystemInfo& sysinfo);
    ~QxReverb3LO() override;

    // thread that changed the rate; sets the standard lengths, may allocate
    void onSRATEChange() override;
    // audio thread; no allocation; adds the reverb in place, any n
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread; 0 comb tuning (0..4)
    void setAttribute(int index, int value) override;
    int getAttribute(int index) const override;
    float getSilenceValue(int index) const override;
    // audio thread; clears the output filters and the comb and all-pass memories
    void reset() override;
    // audio thread; a sleeping effect starts without glides, an awake one keeps its tail
    bool prepare() override;
    bool needsClock() const override { return true; }
    // audio thread; closing an open gate wakes the effect so that its tail rings out
    void setGate(unsigned int gate) override;
    // audio thread or main thread; the value is kept, the processing does not read it
    void setdrywet(float value) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    bool getBipolarDisplay(unsigned int index) override;

    // audio thread; applies the comb mode to the comb lengths
    void setCombMode();
    // main thread; standard lengths for the rate; allocates the buffers once, for every tuning at
    // the highest accepted rate
    void allocBuffer();
    void deleteBuffer();
    // audio thread; clears the combs and all-passes, not the output filters
    void mute();
    // audio thread; lets the tail ring out as after a gate-off
    void endFeed();

    // Longest length a comb buffer must hold for any tuning at the highest accepted rate.
    int32_t combCapacity(int comb, bool leftSide) const;

    bool gate = true;
    // The silence test's window, counted on the stream.
    static constexpr int32_t kQuietWindow = 32;
    QxArray<float> leftPreDelay, rightPreDelay;
    int32_t preDelayLength = 0;
    int32_t preDelayWrite = 0;
    float preDelayCoefficient = 0.9719069f, smoothedPreDelay = 0.0f;
    float panCoefficient = 0.9719069f, smoothedPan = 0.0f;
    float inputCoefficient = 0.9719069f, smoothedInputGain = 0.0f;
    float wetCoefficient = 0.9719069f, smoothedWet = 0.0f;
    float widthCoefficient = 0.9719069f, smoothedWidth = 0.0f;
    float highCutCoefficient = 0.9719069f, smoothedHighCut = 0.0f;
    float lowCutCoefficient = 0.9719069f, smoothedLowCut = 0.0f;
    int32_t combMode = 0;
    float inverseRateRatio = 1.0f;
    float allocatedRatio = 0.0f;
    float fixedInputGain = 0.015f;
    float roomFeedback = 0.84f;
    float wetScale = 1.05f;
    float damp = 0.0f;
    int32_t leftCombLengths[kNumCombs] = {}, rightCombLengths[kNumCombs] = {};
    int32_t leftAllpassLengths[kNumAllpasses] = {}, rightAllpassLengths[kNumAllpasses] = {};
    float* leftCombs[kNumCombs] = {};
    int32_t leftCombPositions[kNumCombs] = {};
    float leftCombDamping[kNumCombs] = {};
    float* rightCombs[kNumCombs] = {};
    int32_t rightCombPositions[kNumCombs] = {};
    float rightCombDamping[kNumCombs] = {};
    float* leftAllpasses[kNumAllpasses] = {};
    int32_t leftAllpassPositions[kNumAllpasses] = {};
    float* rightAllpasses[kNumAllpasses] = {};
    int32_t rightAllpassPositions[kNumAllpasses] = {};
    QxBsmallfilter* highCutLeft = nullptr;
    QxBsmallfilter* highCutRight = nullptr;
    QxBsmallfilter* lowCutLeft = nullptr;
    QxBsmallfilter* lowCutRight = nullptr;

    // Capacities of the buffers above, in samples.
    int32_t leftCombCapacity[kNumCombs] = {}, rightCombCapacity[kNumCombs] = {};
    int32_t leftAllpassCapacity[kNumAllpasses] = {}, rightAllpassCapacity[kNumAllpasses] = {};

private:
    // At most one block array and one pre-delay line of samples.
    void processPiece(float* left, float* right, int32_t n);
    void writePreDelay(const float* left, const float* right, int32_t n);
    // n samples read from the line into left and right, from the line's position `start` on.
    void readPreDelay(int32_t start, int32_t n, float* left, float* right);
    // thread that changed the rate; may allocate
    void sizePreDelay();
    void clearFilters();
    // Frequency of a MIDI note from the system information's table.
    float noteFrequency(int note) const;
    // Lengths of the tuned combs of a mode (1..4) at the given rate.
    void tunedLengths(int mode, float sampleRate, int32_t* right, int32_t* left) const;
};
