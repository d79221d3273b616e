#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxFxFamily.h"

// The delay lines of the framework's two Freeverb-style reverbs: per channel eight low-pass
// feedback combs in parallel and four all-passes in series, the right channel's lines 23 samples
// longer. Lengths are fixed samples, whatever the rate. Every line is registered with the memory
// manager.
class QxFreeverbLines {
public:
    static constexpr int kNumCombs = 8;
    static constexpr int kNumAllPasses = 4;
    static const int32_t combsLsize[kNumCombs];
    static const int32_t combsRsize[kNumCombs];
    static const int32_t allPassLsize[kNumAllPasses];
    static const int32_t allPassRsize[kNumAllPasses];

    struct Comb {
        QxFxBuffer buffer;
        int32_t length = 0;
        int32_t index = 0;
        float store = 0.0f;
    };
    struct AllPass {
        QxFxBuffer buffer;
        int32_t length = 0;
        int32_t index = 0;
    };
    struct Channel {
        Comb combs[kNumCombs];
        AllPass allPasses[kNumAllPasses];
    };

    // main thread; false when a line could not be allocated
    bool alloc(QxMemoryManager* manager);
    // audio thread; every buffer, index and store to 0
    void mute();
    // audio thread; n samples of the fully-dry walk: every index advances and writes a 0
    void clearingWalk(int samples);
    // audio thread; the channel's combs and all-passes for one input sample (index first, then read)
    float processChannel(Channel& channel, float x, float feedback, float damping1, float damping2);
    // audio thread; the same with read-then-advance and denormals read as 0
    float processChannelFlushed(Channel& channel, float x, float feedback, float damping1, float damping2);

    Channel left, right;
};

// Freeverb-style stereo reverb fed with the mono sum, with a high-pass per output. While fully dry
// (dry gain exactly 1) it leaves the blocks untouched and walks zeros through its lines for as long
// as the longest comb, then rests.
class QxReverb : public QxAligned, public QxEffect {
public:
    static constexpr int kNumParameters = 5;

    // main thread; throws std::bad_alloc when a line cannot be allocated
    QxReverb(int id, QxSystemInfo& sysinfo);

    // audio thread; one sample pair in place, the dry signal kept at full level
    void process(float* left, float* right) override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; an index it does not know shows a notice (a caller's fault)
    void setParameter(unsigned int index, float value) override;
    // audio thread; filters pass through, lines cleared
    void reset() override;
    // audio thread; wet levels from strength and width, damping
    void clock() override;
    bool prepare() override;
    bool needsClock() const override;
    // any thread; wet gain v, dry gain 1 - v, mix value v^3
    void setdrywet(float value) override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    float processleft(float x);
    float processright(float x);
    // audio thread; clears every line
    void mute();

    float inputGain = 0.015f;
    float feedback = 0.84f, strength = 0.3333333f, wet1 = 0.0f, wet2 = 0.0f;
    float width = 1.0f, damping1 = 0.0f, damping2 = 1.0f;
    QxFreeverbLines lines;
    QxBsmallfilter highPassLeft, highPassRight;
    int32_t flushCounter = 0;
};
