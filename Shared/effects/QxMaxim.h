#pragma once
#include "QxEffect.h"

// Loudness maximiser: a peak follower on the left channel drives a gain curve that lifts quiet
// signals by up to 30 dB and pulls anything above 0 dB back to 0 dB; the same gain goes to both
// channels. The peak's release is set in eighths of a beat to one beat. Tempo and rate reach the
// release only through update().
class QxMaxim : public QxEffect {
public:
    static constexpr int kNumParameters = 2;

    // main thread
    QxMaxim(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // audio thread; forgets the held peak
    void reset() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // main thread; the eighth-beat time from the current tempo and rate, then both parameters
    // again; the owner calls it after a tempo or rate change
    void update(bool unused = false);

    // The gain curve before the amount: 10^(2u + 2) of the peak's level.
    static double curve(float peak, float ceiling = 2.0f);

    float releaseValue = 0.0f;
    float amount = 0.6699f;
    float unity = 1.0f;
    float eighthBeatTime = 0.0f; // ms
    float peak = 0.0f;
    float peakDecrement = 0.0f;
    float releaseRate = 0.0f;
    float levelCeiling = 2.0f;
};
