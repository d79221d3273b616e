// Bit crusher: construction and parameter laws, the hold rate in steps of 1/80 of 44.1 kHz at any
// host rate, quantisation, the distortion path and its clipper, the ramps, and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxBitCrushAnso2.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

// Full wet, the given settings, the ramps settled.
void settle(QxBitCrushAnso2& fx, float bit, float srate, float dist) {
    fx.setParameter(0, bit);
    fx.setParameter(1, srate);
    fx.setParameter(2, dist);
    fx.setdrywet(1.0f);
    fx.wetLevel = 1.0f;
    fx.distLevel = dist;
}

// Lengths of the runs of equal output samples.
std::vector<int> runs(const std::vector<float>& x) {
    std::vector<int> lengths;
    int n = 1;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i] == x[i - 1]) {
            ++n;
        } else {
            lengths.push_back(n);
            n = 1;
        }
    }
    return lengths;
}

} // namespace

TEST(BitCrush, ConstructionAndLaws) {
    FxHost host;
    QxBitCrushAnso2 fx(11, host.info);
    EXPECT_STREQ(fx.name, "bitchcrush_c");
    fxlib_test::expectParameters(fx, {"bit", "srate", "dist"}, {0.5f, 0.5f, 0.5f}, {0.0f, 0.22f, 0.22f});
    EXPECT_FLOAT_EQ(fx.rate, 0.2125f);
    EXPECT_EQ(fx.stepSize, 0.000001f);
    EXPECT_EQ(fx.wetGain, 0.0f);
    EXPECT_EQ(host.memory.getNumEntries(), 12u); // three states of each of the four filters
    EXPECT_DOUBLE_EQ(fx.highPassLeft.freq, static_cast<double>(0.011859f));
    EXPECT_DOUBLE_EQ(fx.lowPassRight.freq, static_cast<double>(0.38f));
    EXPECT_DOUBLE_EQ(fx.lowPassRight.damp, 1.0);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    EXPECT_EQ(textOf(fx, 0, 0.5f), "<none>");
    const std::vector<float> in = fxlib_test::noise(1000, 1);
    std::vector<float> l = in, r = in;
    fx.blockprocess(l.data(), r.data(), 1000);
    EXPECT_EQ(l, in); // silent until a dry/wet value arrives

    struct Case {
        unsigned index;
        float value, step, rate;
    };
    const Case cases[] = {
        {0, 0.0f, 0.000001f, 0.2125f},    {0, 1.0f, 0.125f, 0.2125f},   {0, 0.5f, 0.0625f, 0.2125f},
        {0, 9.0f, 1.0f, 0.2125f},         {0, NAN, 0.000001f, 0.2125f}, {1, 0.0f, 0.000001f, 0.0125f},
        {1, 0.2149f, 0.000001f, 0.2125f}, {1, 1.0f, 0.000001f, 1.0f},   {1, 5.0f, 0.000001f, 1.0f},
    };
    for (const Case& c : cases) {
        fx.setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(fx.stepSize, c.step) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(fx.rate, c.rate) << c.index << " " << c.value;
    }
}

// A new value is held rate x 44100 times a second whatever the host's rate.
TEST(BitCrush, HoldRateFollows44100) {
    struct Case {
        float hostRate, srate;
        double samplesPerValue;
    };
    const Case cases[] = {{44100.0f, 0.0f, 80.0},
                          {44100.0f, 0.5f, 2.0},
                          {48000.0f, 0.0f, 80.0 * 48000.0 / 44100.0},
                          {96000.0f, 0.25f, 4.0 * 96000.0 / 44100.0}};
    for (const Case& c : cases) {
        FxHost host(c.hostRate);
        QxBitCrushAnso2 fx(11, host.info);
        settle(fx, 0.0f, c.srate, 0.0f);
        std::vector<float> l(20000), r;
        for (size_t i = 0; i < l.size(); ++i) l[i] = 0.1f + static_cast<float>(i) * 1e-5f;
        r = l;
        fx.blockprocess(l.data(), r.data(), static_cast<int>(l.size()));
        const std::vector<int> lengths = runs(l);
        ASSERT_GT(lengths.size(), 10u);
        const double mean = static_cast<double>(l.size() - lengths.front() - lengths.back()) /
                            static_cast<double>(lengths.size() - 2);
        EXPECT_NEAR(mean, c.samplesPerValue, 0.01 * c.samplesPerValue) << c.hostRate << " " << c.srate;
    }
}

TEST(BitCrush, QuantisesTowardsZero) {
    FxHost host;
    QxBitCrushAnso2 fx(11, host.info);
    settle(fx, 1.0f, 1.0f, 0.0f);
    std::vector<float> l = fxlib_test::noise(2000, 2), r = l;
    const std::vector<float> in = l;
    fx.blockprocess(l.data(), r.data(), 2000);
    for (size_t i = 0; i < l.size(); ++i) {
        EXPECT_EQ(std::fmod(l[i], 0.125f), 0.0f) << i;
        EXPECT_LE(std::fabs(l[i]), std::fabs(in[i])) << i;
        EXPECT_LT(std::fabs(in[i] - l[i]), 0.125f) << i;
    }
    // a new step re-quantises the held values at once
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.quantisedLeft, std::trunc(fx.heldLeft / 0.0625f) * 0.0625f);
}

TEST(BitCrush, ClipperAndDistortionPath) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.0f, 0.0f},     {1.0f, 0.875f}, {2.0f, 1.5f},   {-2.0f, -1.5f},
                          {2.5f, 1.71875f}, {2.6f, 2.5f},   {-40.0f, -2.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(QxBitCrushAnso2::clip(c.in), c.out) << c.in;

    // "dist" 1: only the distorted signal at a tenth of its level, bounded by the clip
    FxHost host;
    QxBitCrushAnso2 fx(11, host.info);
    settle(fx, 0.0f, 1.0f, 1.0f);
    std::vector<float> l = fxlib_test::sine(20000, 220.0, 44100.0, 0.9), r = l;
    fx.blockprocess(l.data(), r.data(), 20000);
    float peak = 0.0f;
    for (size_t i = 5000; i < l.size(); ++i) peak = std::max(peak, std::fabs(l[i]));
    EXPECT_GT(peak, 0.15f);
    EXPECT_LT(peak, 0.35f);
    // "dist" 0 passes the clean input
    settle(fx, 0.0f, 1.0f, 0.0f);
    const std::vector<float> in = fxlib_test::noise(500, 4);
    l = r = in;
    fx.blockprocess(l.data(), r.data(), 500);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(l[i], in[i], 1e-6f) << i;
}

TEST(BitCrush, RampsAndReset) {
    FxHost host;
    QxBitCrushAnso2 fx(11, host.info);
    FxDriver driver(fx, Path::full);
    fx.setdrywet(0.8f);
    fx.setParameter(2, 0.6f);
    std::vector<float> l(200, 0.0f), r = l;
    driver.run(l, r);
    EXPECT_FLOAT_EQ(fx.wetStep, 0.8f * 0.005f);
    EXPECT_FLOAT_EQ(fx.distStep, 0.6f * 0.005f);
    driver.run(l, r);
    driver.run(l, r);
    EXPECT_FLOAT_EQ(fx.wetLevel, 0.8f);
    EXPECT_EQ(fx.wetStep, 0.0f);
    EXPECT_FLOAT_EQ(fx.distLevel, 0.6f);
    // reset touches the filters only
    fx.highPassLeft.band = 3.0;
    fx.heldLeft = 0.4f;
    fx.reset();
    EXPECT_EQ(fx.highPassLeft.band, 0.0);
    EXPECT_EQ(fx.heldLeft, 0.4f);
    EXPECT_FLOAT_EQ(fx.wetLevel, 0.8f);
    // a rate change reaches the hold rate only when "srate" is set again
    const float step = fx.phaseStep;
    host.info.setSampleRate(88200.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.phaseStep, step);
    fx.setParameter(1, fx.values[1]);
    EXPECT_FLOAT_EQ(fx.phaseStep, step * 0.5f);
}
