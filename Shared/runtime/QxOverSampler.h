#pragma once
#include <cstdint>

// 2x up- and down-sampling with two work buffers. The mono resamplers keep their filter state in
// areas the owner hands in (usually upState/downState below); the stereo decimator keeps its own
// history. Input and output of one call must not overlap.
class QxOverSampler {
public:
    static constexpr int kUpStateSize = 2;    // last input, last even output
    static constexpr int kDownStateSize = 16; // four sections of x1, x2, y1, y2
    static constexpr int kHistoryPairs = 10;

    QxOverSampler() = default;
    ~QxOverSampler();
    QxOverSampler(const QxOverSampler&) = delete;
    QxOverSampler& operator=(const QxOverSampler&) = delete;

    // Grows both work buffers to 2n floats when they hold fewer; false when the allocation failed
    // (the object is then left without buffers). main thread, or audio thread on a longer block
    bool checkBufferSize(uint32_t n);
    // Zeroes all filter state. audio thread; no allocation
    void init();
    // Frees both work buffers.
    void deinit();

    // n samples into 2n: odd outputs are the input, even outputs interpolate from the previous
    // input and even output. state: kUpStateSize floats. audio thread; no allocation
    void resampleNto2N(const float* in, float* out, uint32_t n, float* state);
    // 2n samples into n through four cascaded two-pole sections at the high rate; each output is
    // the cascade's output for the second sample of its pair. state: kDownStateSize floats.
    // audio thread; no allocation
    void resample2NtoN(const float* in, float* out, uint32_t n, float* state);
    // Stereo 2n samples per channel into n with an 11-tap half-band filter over the history of the
    // last ten input pairs. audio thread; no allocation
    void resample2NtoN(float** in, float** out, uint32_t n);

    float* bufferA = nullptr;
    float* bufferB = nullptr;
    uint32_t capacity = 0; // floats per buffer, twice the largest block

    float upState[2][kUpStateSize] = {};
    float downState[2][kDownStateSize] = {};
    float history[kHistoryPairs][2] = {}; // oldest first, (left, right)
};
