#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxDSPWindow.h"
#include "QxEffect.h"

// Stereo pitch-shifting delay: each channel writes into a ring of an eighth of a beat, and two read
// heads half a ring apart sweep through it at a speed that sets the pitch (0.1 to 2 times), each
// shaped by a window so that their jumps are not heard. The delayed signal is fed back through a
// 70 Hz to 5 kHz band and a soft saturator. Its names are those of the Delay16 class although its
// parameters mean other things: "Delay_Left" the pitch, "Delay_Right" the window.
class QxPitchDelay : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // One-pole low-pass of the feedback band.
    struct OnePole {
        float coefficient = 0.0f, previous = 0.0f, state = 0.0f;
        float process(float u) {
            previous = state;
            state = (u - state) * coefficient + state;
            return state;
        }
        // 1 - z with y = 2 - cos(w), z = y - sqrt(y^2 - 1), held inside 0..1.
        void setFrequency(float hz, float sampleRate);
    };

    // main thread; throws std::bad_alloc when a ring cannot be allocated
    QxPitchDelay(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxPitchDelay() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; "todo" for every parameter
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // tempo thread; may grow the rings; heads back to L - 1 and L / 2
    void onBPMChange() override;
    void onSRATEChange() override { onBPMChange(); }
    bool needsClock() const override { return true; }
    // audio thread; the mix glides over the next interval
    void clock() override;
    void setdrywet(float value) override { mixTarget = value; }
    // audio thread; clears the rings, the feedback samples and the band filters
    void reset() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    double headRate = 0.0;
    double windowSetting = 0.0;
    float feedback = 0.0f;
    float mixTarget = 0.0f;
    uint32_t writePosition = 0;
    uint32_t ringLength = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    double currentMix = 0.0;
    double mixStep = 0.0;
    float headA = 0.0f;
    float headB = 0.0f;
    QxArray<float> leftRing, rightRing;
    QxDSPWindow window{32};
    OnePole left5k, left70, right5k, right70;
};
