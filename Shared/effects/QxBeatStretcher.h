#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "QxArray.h"
#include "QxEffect.h"

// Reads grains from a recording: each grain plays `length` consecutive samples, the next one starts
// `length x speed` samples after the previous, and the last `crossfade` samples of a grain blend
// into the start of the next. Speed, length and crossfade factor are read from the owner's fields
// at every grain start.
class QxGrainRead {
public:
    // audio thread; no allocation; writes n samples
    void blockProcess(float* left, float* right, int n);
    // The grain's values from the sources: crossfade = trunc((length - 4) x factor + 3).
    void takeSources();

    int32_t base = 0;
    float* leftBuffer = nullptr;
    float* rightBuffer = nullptr;
    int32_t extent = 0;
    int32_t start = 100000000; // forces a restart on the first sample
    int32_t next = 0;
    int32_t position = 0;
    const float* speedSource = nullptr;
    const int32_t* lengthSource = nullptr;
    const float* crossfadeSource = nullptr;
    float speed = 0.0f;
    int32_t length = 1;
    int32_t crossfade = 1;
};

// Gated granular time stretcher: it keeps the last 125 ms of input in a ring; when "Gate" turns on
// it records from there on (the ring's content first) and plays the recording through one grain
// reader whose grains advance more slowly than real time, so the audio after the gate is stretched
// without a change of pitch. A retrigger fades over 100 samples.
class QxBeatStretcher : public QxEffect {
public:
    static constexpr int kNumParameters = 4;
    static constexpr int32_t kShortestGrain = 1760;
    static constexpr int kRetriggerFade = 100;

    // main thread; without a sync list set the default set is kept (no parameter uses it); throws
    // std::bad_alloc when a buffer cannot be allocated
    QxBeatStretcher(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxBeatStretcher() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation; indexes above 3 show a notice
    void setParameter(unsigned int index, float value) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    void fillParamMenu(unsigned int, std::vector<std::string>&) const override {}
    bool needsClock() const override { return true; }
    // audio thread; moves the smoothed mix towards the wet target
    void clock() override;
    void setdrywet(float value) override { wetGain = value; }
    // audio thread; rewinds the ring and forgets the mix and the fade
    void reset() override;
    // tempo thread; may re-size the buffers
    void onBPMChange() override;
    // rate thread; re-sizes and clears the recording and the ring
    void onSRATEChange() override;
    bool prepare() override { return internalprepare(); }
    void unprepare() override { playing = false; }
    // audio thread; no allocation; a block longer than the grain arrays is read in pieces
    void blockprocess(float* left, float* right, int count) override;

    // audio thread; gate on: a fresh recording headed by the ring, the reader at its start
    virtual bool internalprepare();
    // audio thread; the recording and ring writes of blockprocess only
    void blockcontinuescall(float* left, float* right, int count);
    // audio thread; clears the recording and the ring
    void nullbuffer();

    float mix = 0.0f;
    float mixStep = 0.0f;
    float heldL = 0.0f, heldR = 0.0f;
    int32_t fadeCounter = 0;
    float speed = 0.0f;
    int32_t grainLength = kShortestGrain;
    float crossfadeFactor = 0.1f;
    int32_t span = 0;    // two bars
    int32_t preRoll = 0; // G, 125 ms
    int32_t ringPosition = 0;
    int32_t recordPosition = 0;
    int32_t recording = 0;
    bool playing = false;
    float lastGate = 0.0f;
    QxGrainRead reader;

    QxArray<float> recordLeft, recordRight;
    QxArray<float> ringLeft, ringRight;
    QxArray<float> grainLeft, grainRight;

private:
    void record(const float* left, const float* right, int count);
    void bindReader();
};
