#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxRamp.h"
#include "T2Glide.h"

// "Tonalizer": a tuned resonator bank. The filtered input excites eight stereo comb resonators
// tuned to the notes of a chord on a root note; "Spread" sets how many sound, "Feedback" how long
// they ring. A peak limiter and a DC blocker finish the output.
class T2Tonalizer : public QxEffect {
public:
    static constexpr int kNumParameters = 7;
    static constexpr int kNumVoices = 8;
    static constexpr int kNumChords = 10; // "Unisono" (11th option) detunes by "Spread" instead
    static constexpr int kFullWeightNoteMode = 9;

    enum Panning { kClassic = 0, kChordPan = 1 };

    static const int s_ChordsTable[kNumChords][kNumVoices];
    static const char s_NoteNames[12][3];

    // Linear 5 ms smoothing of one parameter, restarted whenever the parameter changes.
    struct LinearRamp {
        float lastTarget = 0.0f;
        float increment = 0.0f;
        float current = 0.0f;
        float factor = 1.0f;
        float next(float target);
        // True when every next(target) would give the target itself.
        bool isSettled(float target) const {
            return current == target && lastTarget == target && increment == 0.0f;
        }
        void jumpTo(float v) { lastTarget = current = v, increment = 0.0f; }
        void restartFrom(float v) { current = v, increment = 0.0f; }
    };

    T2Tonalizer(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~T2Tonalizer() override;

    // thread that changed the tempo; may allocate (the lines hold six beats)
    void onBPMChange() override;
    // thread that changed the rate; may allocate
    void onSRATEChange() override;
    // audio thread; no allocation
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
    // audio thread; every 32 samples: feedback, root glide, delay times, filter coefficients
    void clock() override;
    // audio thread; zone start; restarts from silence only after a gate-off
    bool prepare() override;
    // audio thread
    bool prepareWithTotalRunTime(double runTime, bool flag) override;
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    float getNumSteps(unsigned int index, int mode) const override;

    // Frequency of a MIDI note (fractional allowed) from the system's table, kept inside it.
    static float noteFrequency(const QxSystemInfo& info, float note);
    // MIDI note of voice k for root r under the current chord.
    float voiceNote(float root, int k) const;

    int32_t feedbackPolarity = 0;
    int32_t filterMode = 0;
    int32_t chord = 0;
    int32_t noteMode = 0;
    int32_t attribute4 = 0;
    int32_t voicePanning = 0;
    float dcLeft[2] = {};  // last input, last output
    float dcRight[2] = {}; // last input, last output
    QxDirectFilter filter;
    double limiterLeft = 0.0;
    double limiterRight = 0.0;
    double limiterCoef = 0.0; // attack and release alike: 1 % left after 5 ms
    QxArray<float> linesLeft[kNumVoices];
    QxArray<float> linesRight[kNumVoices];
    float delayTimes[kNumVoices] = {};
    QxRamp feedback;
    T2Glide voiceGlides[kNumVoices];
    T2Glide noteGlide;
    LinearRamp inputRamp, spreadRamp, stereoRamp;
    uint32_t writePos = 0;
    uint32_t lineLength = 0;
    bool hardStart = true;

private:
    void updateDelayTimes();
    // at most 64 samples
    void processChunk(float* left, float* right, int n);
    void clearLines();
};
