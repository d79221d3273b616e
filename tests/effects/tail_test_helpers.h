#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "QxEffect.h"
#include "QxSystemInfo.h"

namespace tail_test {

// A system information as the product runs it: 32-sample clock ticks at the given rate.
struct Info {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    std::unique_ptr<QxSystemInfo> info;

    explicit Info(float rate = 44100.0f, double tempo = 120.0) {
        info = std::make_unique<QxSystemInfo>(1, &memory, &bpm, nullptr);
        info->setRateDivisor(32.0f);
        info->setSampleRate(rate);
        info->setBPM(tempo);
    }
    // As the plug-in object tells its effects.
    void changeRate(float rate) {
        info->setSampleRate(rate);
        bpm.informClientsSRate();
    }
    void changeTempo(double tempo) {
        info->setBPM(tempo);
        bpm.informClientsBPM();
    }
    void changeBlockSize(int n) {
        info->blockSize = n;
        bpm.informClientsBlockSize();
    }
    QxSystemInfo& operator*() { return *info; }
    QxSystemInfo* operator->() { return info.get(); }
};

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// Runs the effect as its slot does while a zone plays: pieces cut at a continuous 32-sample grid,
// clock() after each full period. `phase` carries the grid across calls.
inline void run(QxEffect& fx, Stereo& s, size_t from = 0, size_t count = SIZE_MAX, int* phase = nullptr) {
    int local = 0;
    int& done32 = phase ? *phase : local;
    const size_t end = std::min(s.size(), count == SIZE_MAX ? s.size() : from + count);
    size_t i = from;
    while (i < end) {
        const int n = static_cast<int>(std::min<size_t>(end - i, static_cast<size_t>(32 - done32)));
        fx.blockprocessWet(s.left.data() + i, s.right.data() + i, n);
        i += static_cast<size_t>(n);
        done32 += n;
        if (done32 == 32) {
            done32 = 0;
            fx.clock();
        }
    }
}

// Runs the effect in the given repeating piece lengths, ignoring the 32-sample grid.
inline void runPieces(QxEffect& fx, Stereo& s, const std::vector<int>& pieces) {
    size_t i = 0, k = 0;
    while (i < s.size()) {
        const int n = static_cast<int>(
            std::min<size_t>(s.size() - i, static_cast<size_t>(pieces[k++ % pieces.size()])));
        fx.blockprocessWet(s.left.data() + i, s.right.data() + i, n);
        i += static_cast<size_t>(n);
    }
}

// Runs the effect over the whole signal either on the slot's grid or in odd pieces off the grid.
inline void runWholeOrInOddPieces(QxEffect& fx, Stereo& s, bool odd) {
    if (odd)
        runPieces(fx, s, {271, 17, 1, 813, 32, 5});
    else
        run(fx, s);
}

// Both channels equal sample for sample.
inline void expectSameSamples(const Stereo& a, const Stereo& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a.left[i], b.left[i]) << i;
        ASSERT_EQ(a.right[i], b.right[i]) << i;
    }
}

inline Stereo noise(size_t n, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        s.left[i] = d(rng);
        s.right[i] = d(rng);
    }
    return s;
}

inline bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

// Amplitude of the component at freq in x[from..], projected over a whole number of periods.
inline double toneAmplitude(const std::vector<float>& x, size_t from, double freq, double rate) {
    const double period = rate / freq;
    size_t count = x.size() - from;
    const auto periods = static_cast<size_t>(static_cast<double>(count) / period);
    if (periods > 0) count = static_cast<size_t>(std::llround(static_cast<double>(periods) * period));
    double s = 0.0, c = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double ph = 2.0 * std::numbers::pi * freq * static_cast<double>(from + i) / rate;
        s += x[from + i] * std::sin(ph);
        c += x[from + i] * std::cos(ph);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(count);
}

} // namespace tail_test
