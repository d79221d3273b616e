#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"

// Wow: the input plays through a short delay whose length follows a synced sine wobble, so the
// pitch sways like a warped record. "speed" sets the wobble period from the sync list, "size" its
// depth, "slope" the shape of the swing, and "g" restarts it at its peak. Mixes itself linearly.
class QxVinyl : public QxEffect {
public:
    static constexpr int kNumParameters = 4;

    // main thread; without a sync list set the one-beat default set is used; throws
    // std::bad_alloc when a buffer cannot be allocated
    QxVinyl(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxVinyl() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; "todo" for every parameter
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // tempo thread; re-derives the wobble rate
    void onBPMChange() override;
    // rate thread; may grow the buffers, clears them
    void onSRATEChange() override;
    bool needsClock() const override { return true; }
    // audio thread; the wet ramp and the 15 ms glides of shape and depth
    void clock() override;
    // 1 % of the dry signal always remains
    void setdrywet(float value) override { wetGain = value * 0.99f; }
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // A value glided in clock steps over 15 ms.
    struct Glide {
        float value = 0.0f, step = 0.0f, lastTarget = 0.0f;
        int32_t counter = 0;
        void clock(float target, int32_t steps);
    };

    float speed = 0.8499f, size = 1.0f, slope = 0.9799f, g = 1.0f;
    float wetLevel = 0.0f, wetStep = 0.0f;
    float wobbleRate = 0.0f;
    float restartState = 0.0f;
    float wobbleValue = 0.0f;
    float wobblePhase = 0.0f;
    float shapeTarget = 0.0f;
    Glide shapeGlide;
    float shape = 0.0f, shapeStep = 0.0f;
    float depthScale = 0.0f;
    float depthTarget = 0.0f;
    Glide depthGlide;
    float depth = 0.0f, depthStep = 0.0f;
    float lastLeft = 0.0f, lastRight = 0.0f;
    int32_t writeIndex = 0;
    int32_t bufferLength = 8000;
    QxArray<float> bufferLeft, bufferRight;
};
