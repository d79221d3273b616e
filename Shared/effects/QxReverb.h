#pragma once
#include <cstdint>
#include <new>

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

// What the two reverbs do alike, on the fields both declare under the same names (R is QxReverb or
// QxReverb2).

// main thread; the construction after the base part: the lines, the starting tone with two
// clocks, the defaults of "Width" and "Cutoff", cleared dampings. Throws std::bad_alloc when a line
// cannot be allocated.
template <class R> void qxFreeverbConstruct(R& fx) {
    if (!fx.lines.alloc(fx.memoryManager)) throw std::bad_alloc();
    fx.feedback = 0.84f;
    fx.strength = 0.3333333f;
    fx.damping1 = 0.2f;
    fx.clock();
    fx.width = 1.0f;
    fx.clock();
    fx.defaults[3] = 1.0f;
    fx.defaults[4] = 0.0f;
    fx.damping1 = fx.damping2 = 0.0f;
    fx.inputGain = 0.015f;
}

// audio thread; the first part of clock(): wet levels from width and strength, damping 2 from
// damping 1
template <class R> void qxFreeverbLevels(R& fx) {
    fx.wet1 = (fx.width * 0.5f + 0.5f) * fx.strength;
    fx.wet2 = (0.5f - fx.width * 0.5f) * fx.strength;
    fx.damping2 = 1.0f - fx.damping1;
}

// audio thread; parameters 0 to 4 ("Size", "Strength", "Damp", "Width", "Cutoff"); false for
// any other index
template <class R> bool qxFreeverbSetParameter(R& fx, unsigned int index, float value) {
    switch (index) {
    case 0:
        fx.feedback = 0.28f * value + 0.7f;
        return true;
    case 1:
        fx.strength = 3.0f * value;
        fx.clock();
        return true;
    case 2:
        fx.damping1 = 0.4f * value;
        fx.clock();
        return true;
    case 3:
        fx.width = value;
        fx.clock();
        return true;
    case 4: {
        const float c = value * value * value * value;
        if (c <= 1.0f) fx.highPassLeft.freq = fx.highPassRight.freq = c;
        return true;
    }
    default:
        return false;
    }
}

// audio thread; both high-passes pass through, every line cleared
template <class R> void qxFreeverbReset(R& fx) {
    for (QxBsmallfilter* f : {&fx.highPassLeft, &fx.highPassRight})
        f->low = f->high = f->band = f->freq = 0.0;
    fx.lines.mute();
}

// audio thread; one sample pair in place, denormals read as 0, the dry signal kept at full level
template <class R> void qxFreeverbProcess(R& fx, float* left, float* right) {
    const float x = (*left + *right) * fx.inputGain;
    QxFreeverbLines& lines = fx.lines;
    const float l = lines.processChannelFlushed(lines.left, x, fx.feedback, fx.damping1, fx.damping2);
    const float r = lines.processChannelFlushed(lines.right, x, fx.feedback, fx.damping1, fx.damping2);
    *left += fx.wetGain * static_cast<float>(fx.highPassLeft.process(fx.wet1 * l + fx.wet2 * r));
    *right += fx.wetGain * static_cast<float>(fx.highPassRight.process(fx.wet2 * l + fx.wet1 * r));
}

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
