#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxAligned.h"
#include "QxArray.h"
#include "QxDSPWindow.h"
#include "QxDirectFilter.h"
#include "QxDryWetMixer.h"
#include "QxEffect.h"
#include "QxFxFamily.h"

// Stereo delay with pitch-shifted, filtered echoes: per channel a synced or free delay time; two
// grain heads 1024 samples apart with triangular windows over a 2048-sample cycle transpose the
// delayed signal by up to an octave down or up; echoes pass a soft limiter and feed back; the input
// entering the delay can be filtered (low-pass, comb or high-pass). A time change fades the channel
// out, jumps and fades in. prepare() must run before the first block; clock() must be called once
// per interval although needsClock() stays false. Lives in aligned memory.
class QxPitchDelayWhirlon : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 4;
    static constexpr int kNumPitchModes = 19;
    static constexpr int32_t kGrainCycle = 2048;

    // One linear glide driven by clock(): reaches its target one interval later.
    struct Glide {
        double target = 0.0, current = 0.0, step = 0.0;
        void clock(double reciprocal) { qxFxClockGlide(current, step, target, reciprocal, 1e-8); }
    };

    // One row of the pitch and filter modes of attribute 3.
    struct Mode {
        const char* text;
        bool pitch;
        bool filter;
        int32_t filterType; // QxDirectFilter mode: 2 low-pass, 3 comb, 0 high-pass
        bool invertedCutoff;
        float resonance;
    };
    static const Mode kModes[kNumPitchModes];

    // main thread; throws std::bad_alloc when a buffer cannot be allocated
    QxPitchDelayWhirlon(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxPitchDelayWhirlon() override;

    using QxEffect::getParameterValueString;

    // audio thread; only stores the value (clock, prepare and the blocks read it)
    void setParameter(unsigned int index, float value) override;
    // audio thread; 0 and 1 the delay modes, 3 the pitch and filter mode (19 or more gives 0); the
    // gate mode (2) is not taken
    void setAttribute(int index, int value) override;
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // tempo thread; may grow the rings (content kept); the delays follow at the next clock
    void onBPMChange() override;
    // rate thread; as a tempo change, and the input filter takes the new rate
    void onSRATEChange() override;
    void reset() override {}
    // audio thread; restarts delays, fades, rings and grains; true
    bool prepare() override;
    void unprepare() override {}
    // audio thread; delay jumps behind fades, and the glides
    void clock() override;
    // any thread; the mixer's mix value (deferred while the mixer is mixing)
    void setdrywet(float value) override { mixer.setMixValue(value); }
    // audio thread; no allocation; untouched before the first prepare; longer blocks than one
    // interval are taken in pieces of an interval
    void blockprocess(float* left, float* right, int count) override;

    // Delay in samples of a mode and value: 0 and 1 a list entry, 2 free ((1 - x) beats + 64).
    static int64_t getSamplesForSyncMode(unsigned int mode, const QxSystemInfo& info, float x);
    // The text of such a delay ("." for an unknown mode), into the caller's buffer.
    static void getTextForSyncMode(unsigned int mode, const QxSystemInfo& info, float x, char* text);
    // The pitch step of a mode: 1 + p samples per sample, p from -0.5 to 1.
    static double pitchOf(int32_t mode, float value);

    int32_t leftMode = 0, rightMode = 0;
    int32_t pitchMode = 0;
    int32_t gateMode = 0;
    int32_t filterType = 2;
    QxDSPWindow window{32};
    QxDryWetMixer mixer;
    float* scratchLeft = nullptr;
    float* scratchRight = nullptr;
    int32_t scratchLength = 0;
    QxArray<float> leftRing, rightRing;
    uint32_t ringLength = 0;
    int32_t writePosition = 0;
    Glide leftFade, rightFade, feedbackGlide;
    float leftDelay = 0.0f, rightDelay = 0.0f;
    float gateGain = 1.0f;
    int32_t gateCounter = 0;
    double leftEnvelope = 0.0, leftAttack = 0.0, leftRelease = 0.0;
    double rightEnvelope = 0.0, rightAttack = 0.0, rightRelease = 0.0;
    QxDirectFilter filter;
    double heads[2] = {0.0, 0.0};
    bool prepared = false;

private:
    void process(float* left, float* right, int n);
};
