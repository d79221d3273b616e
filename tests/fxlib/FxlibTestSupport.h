#pragma once
// What the effect-library suites share: a system information with its managers at 44.1 kHz and
// 120 BPM under the framework's 200-sample clock, a driver that runs an effect as its owner
// does (block calls of at most one clock interval, cut at the continuous clock grid, with clock()
// at every grid point), test signals and measures, value texts and the parameters' set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "QxEffect.h"
#include "QxSystemInfo.h"

namespace fxlib_test {

struct FxHost {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};

    explicit FxHost(float rate = 44100.0f, double tempo = 120.0) {
        info.setSampleRate(rate);
        info.setBPM(tempo);
    }
};

enum class Path { wet, full };

// Runs the effect over the stereo signal in place. `pieces` are cycled as block lengths; each is
// cut at the clock grid, so no block crosses a clock point.
class FxDriver {
public:
    FxDriver(QxEffect& effect, Path path)
        : fx(effect), path(path), untilClock(effect.sysinfo.rateDivisorInt) {}

    void run(float* left, float* right, size_t n, const std::vector<int>& pieces = {200}) {
        size_t done = 0, p = 0;
        while (done < n) {
            int len = std::min(pieces[p++ % pieces.size()], untilClock);
            len = static_cast<int>(std::min<size_t>(static_cast<size_t>(len), n - done));
            if (beforeBlock) beforeBlock(left + done, right + done, len);
            if (path == Path::wet)
                fx.blockprocessWet(left + done, right + done, len);
            else
                fx.blockprocess(left + done, right + done, len);
            done += static_cast<size_t>(len);
            untilClock -= len;
            if (untilClock == 0) {
                untilClock = fx.sysinfo.rateDivisorInt;
                if (beforeClock) beforeClock();
                fx.clock();
            }
        }
    }
    void run(std::vector<float>& left, std::vector<float>& right, const std::vector<int>& pieces = {200}) {
        run(left.data(), right.data(), std::min(left.size(), right.size()), pieces);
    }
    // Runs the same signal on both channels and returns the left output.
    std::vector<float> runBoth(const std::vector<float>& in, const std::vector<int>& pieces = {200}) {
        std::vector<float> left = in, right = in;
        run(left, right, pieces);
        return left;
    }

    // What the owner does at every clock point before clock(), e.g. setting parameters that an
    // effect expects once per interval.
    std::function<void()> beforeClock;
    // What the owner does with each block's input before the effect processes it, e.g. feeding it
    // to a recorder.
    std::function<void(float*, float*, int)> beforeBlock;

private:
    QxEffect& fx;
    Path path;
    int untilClock;
};

// n samples of uniform noise in -0.5..0.5, the same for the same seed.
inline std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(gen);
    return x;
}

inline std::vector<float> sine(size_t n, double hz, double rate = 44100.0, double amplitude = 0.5) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return x;
}

// Index of the first sample that is not finite or exceeds the bound; -1 when all are fine.
inline long firstBad(const std::vector<float>& x, float bound) {
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > bound) return static_cast<long>(i);
    return -1;
}

// Both channels finite and within the bound; otherwise the first sample where one is not.
inline ::testing::AssertionResult bothBounded(const std::vector<float>& left, const std::vector<float>& right,
                                              float bound) {
    const long badL = firstBad(left, bound), badR = firstBad(right, bound);
    if (badL < 0 && badR < 0) return ::testing::AssertionSuccess();
    const long at = badL >= 0 ? badL : badR;
    return ::testing::AssertionFailure() << "sample " << at << ": " << left[at] << ", " << right[at];
}

// Mean magnitude of x at hz (44.1 kHz) over Hann windows of 1024 samples from sample `from` on,
// compared by magnitude only (each window may start with its own phase).
inline double magnitude(const std::vector<float>& x, double hz, size_t from) {
    double total = 0.0;
    int windows = 0;
    for (size_t start = from; start + 1024 <= x.size(); start += 1024, ++windows) {
        std::complex<double> sum;
        for (size_t i = start; i < start + 1024; ++i)
            sum += std::polar(static_cast<double>(x[i]) *
                                  (0.5 - 0.5 * std::cos(2 * M_PI * (i - start) / 1024.0)),
                              -2 * M_PI * hz * static_cast<double>(i) / 44100.0);
        total += std::abs(sum) / 512.0;
    }
    return total / windows;
}

// The value text written for v, or "<none>" when the effect writes nothing.
inline std::string textOf(QxEffect& fx, unsigned index, float v) {
    char text[kQxValueTextSize];
    std::strcpy(text, "<none>");
    fx.getParameterValueString(index, v, text);
    return text;
}

// One expected value text: parameter, value, text ("<none>" for none).
struct TextCase {
    unsigned index;
    float value;
    const char* text;
};

inline void expectTexts(QxEffect& fx, const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases)
        EXPECT_EQ(textOf(fx, c.index, c.value), c.text) << c.index << " " << c.value;
}

// The parameters as construction leaves them: count, names, defaults and values (the defaults when
// no values are given).
inline void expectParameters(QxEffect& fx, const std::vector<const char*>& names,
                             const std::vector<float>& defaults, std::vector<float> values = {}) {
    if (values.empty()) values = defaults;
    ASSERT_EQ(names.size(), defaults.size());
    ASSERT_EQ(names.size(), values.size());
    EXPECT_EQ(fx.numParameters, static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_STREQ(fx.getParameterName(static_cast<unsigned>(i)), names[i]) << "parameter " << i;
        EXPECT_EQ(fx.getDefaultValue(static_cast<int>(i)), defaults[i]) << "parameter " << i;
        EXPECT_EQ(fx.values[i], values[i]) << "parameter " << i;
    }
}

// RMS of x from sample `from` on.
inline double rms(const std::vector<float>& x, size_t from = 0) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

} // namespace fxlib_test
