#pragma once
// One voice of the granular sample player: it starts overlapping grains on its 16 readers of a
// QxSamplerPlusData at a fixed interval, each reading a grain length of the sample from the voice's
// position at the voice's pitch under a window, and sums the active grains. With no grain slots it
// outputs the sample value at the position instead. Audio thread (process and the one-sample
// path); the owner sets position, slots, length, interval and pitch between calls.
#include "QxArray.h"
#include "QxSamplerPlusData.h"
#include "QxSystemInfo.h"

#include <cstdint>

class QxSamplerPlus {
public:
    QxSamplerPlus();
    ~QxSamplerPlus() = default;
    QxSamplerPlus(const QxSamplerPlus&) = delete;
    QxSamplerPlus& operator=(const QxSamplerPlus&) = delete;

    // main thread; scratch blocks of the clock interval.
    void init(int voice, QxSystemInfo* info, QxSamplerPlusData* data);
    // At least 0.1; a sample at another rate than the host's plays at its own speed.
    void setPitch(double p);
    // audio thread; overwrites n samples while the data is ready, else leaves the buffers alone.
    void process(float* left, float* right, int n);
    // audio thread; one sample; the caller has checked the data's ready flag.
    void processSampleNoReadyCheck(float* left, float* right);

    int64_t voiceIndex = 0;
    int64_t firstSlot = 0;
    QxSystemInfo* sysInfo = nullptr;
    uint64_t position = 0;
    uint64_t grainSlots = 16; // 0: plain mode; at most 16 are used
    uint64_t grainLength = 3528;
    float grainInterval = 882.0f; // a grain starts every interval + 1 frames
    double pitch = 1.0;
    QxSamplerPlusData* data = nullptr;
    QxArray<float> scratchLeft;
    QxArray<float> scratchRight;
    uint64_t currentSlot = 0;
    float msPerSample = 0.0f;
    float samplesPerMs = 0.0f;

private:
    uint64_t slotsInUse() const;
    bool voiceFits() const;
    // Starts grains until the voice's countdown is at least 1.
    void startGrains();
    void startGrain();
    void processBlock(float* left, float* right, int n);
};
