#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// What the two real-time reversers share. Both record their input into a one-bar ring; while
// triggered they play the most recent segment of synced length backwards, segment after segment,
// each shaped by fades of adjustable width and scaled by a decaying gain, added to the dry signal.
// The second kind waits one segment after the trigger (it reverses what came after the trigger),
// restarts the decay at every segment and holds its wet ramp while it waits.
class QxReverserBase : public QxEffect {
public:
    static constexpr int kNumParameters = 4;

    ~QxReverserBase() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation; indexes above 3 show a notice
    void setParameter(unsigned int index, float value) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // main thread; may allocate
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    float getNumSteps(unsigned int index, int mode) const override;
    bool needsClock() const override { return true; }
    // audio thread; moves the smoothed mix towards the wet target
    void clock() override;
    void setdrywet(float value) override { wetGain = value; }
    // audio thread; clears the rings, rewinds the ring and forgets the mix
    void reset() override;
    // tempo thread; may grow the rings
    void onBPMChange() override;
    // rate thread; re-sizes and clears the rings
    void onSRATEChange() override;
    void unprepare() override { playing = false; }
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; starts when idle, else asks for a retrigger at the next boundary
    bool internalprepare();
    // audio thread; the ring write of blockprocess
    void recordAlwaysBuffer(const float* left, const float* right, int count);
    // audio thread; clears both rings
    void nullbuffer();

    float mix = 0.0f;
    float mixStep = 0.0f;
    QxArray<float> ringLeft, ringRight;
    bool retrigger = false;
    float fadeWidth = 0.0f; // "XFade" as taken at the last boundary
    int32_t bar = 0;
    int32_t ringPosition = 0;
    int32_t playPosition = 0;
    int32_t segmentCount = 0;
    int32_t segmentLength = 100;
    int32_t pendingLength = 100;
    float lastTrigger = 0.0f;
    float crossfade = 0.0f; // "XFade"
    float decay = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    bool playing = false;
    bool lengthChangePending = false;
    bool waiting = true; // second kind only: the first segment after a start is silent

protected:
    // main thread; throws std::bad_alloc when a ring cannot be allocated
    QxReverserBase(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists, bool waitsFirst);

private:
    bool resizeRings();
    void start();
    void applyDecay();

    const bool waitsFirst;
};

// Reverses what came before the trigger.
class QxReverserX : public QxReverserBase {
public:
    // main thread; without a sync list set the one-beat default set is used
    QxReverserX(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr)
        : QxReverserBase(id, sysinfo, syncLists, false) {}
};
