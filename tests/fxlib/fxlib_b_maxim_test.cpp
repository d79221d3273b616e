// Maxim: construction, the gain curve against its closed form at quiet, moderate, full and loud
// levels, the amount blend, the left channel as the only detector, the release in eighths of a
// beat, and update after a tempo change.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxMaxim.h"

namespace {

using fxlib_test::FxHost;
using fxlib_test::textOf;

// The curve's gain in dB for a steady peak: 2 - level^2 / 2 decades up to 0 dB, -dB above.
double expectedDb(double peakDb) {
    if (peakDb > 0.0) return -peakDb;
    const double level = std::clamp(peakDb + 40.0, 0.0, 120.0) * 0.025 + 1.0;
    return 20.0 * (2.0 - level * level / 2.0);
}

} // namespace

TEST(Maxim, Construction) {
    FxHost host;
    QxMaxim fx(20L, host.info);
    EXPECT_STREQ(fx.name, "maxim");
    EXPECT_STREQ(fx.getParameterName(0), "rel");
    EXPECT_STREQ(fx.getParameterName(1), "max");
    EXPECT_EQ(fx.getDefaultValue(0), 0.0f);
    EXPECT_EQ(fx.getDefaultValue(1), 0.6699f);
    EXPECT_EQ(fx.values[1], 0.6699f);
    EXPECT_NEAR(fx.eighthBeatTime, 62.5f, 1e-4f);
    EXPECT_NEAR(fx.releaseRate, 1.0f / (62.5f * 44.1f), 1e-9f);
    EXPECT_FALSE(host.bpm.isInside(&fx));
    EXPECT_EQ(textOf(fx, 1, 0.25f), "0.250000");
}

TEST(Maxim, GainCurve) {
    for (double db : {-80.0, -40.0, -20.0, -6.0, 0.0, 6.0, 20.0}) {
        const auto peak = static_cast<float>(std::pow(10.0, db / 20.0));
        EXPECT_NEAR(20.0 * std::log10(QxMaxim::curve(peak)), expectedDb(db), 1e-3) << db;
    }
    EXPECT_NEAR(20.0 * std::log10(QxMaxim::curve(0.0f)), 30.0, 1e-3);
    EXPECT_NEAR(20.0 * std::log10(QxMaxim::curve(0.1f)), 17.5, 1e-3);
    EXPECT_NEAR(20.0 * std::log10(QxMaxim::curve(0.5f)), 5.8, 0.05);
}

TEST(Maxim, LoudPeaksComeBackToFullScaleAndAmountBlends) {
    FxHost host;
    QxMaxim fx(20L, host.info);
    fx.setParameter(1, 1.0f);
    std::vector<float> l(1000, 10.0f), r(1000, 5.0f);
    fx.blockprocess(l.data(), r.data(), 1000);
    EXPECT_NEAR(l.back(), 1.0f, 1e-4f);
    EXPECT_NEAR(r.back(), 0.5f, 1e-4f);
    // silence keeps silent at the default amount, whatever its gain
    fx.reset();
    fx.setParameter(1, 0.6699f);
    std::vector<float> z(500, 0.0f), zr = z;
    fx.blockprocess(z.data(), zr.data(), 500);
    EXPECT_EQ(z.back(), 0.0f);
    // only the left channel is measured: a right-only signal gets the silence gain
    std::vector<float> quiet(500, 0.0f), right(500, 0.01f);
    fx.blockprocess(quiet.data(), right.data(), 500);
    const float silenceGain = (std::pow(10.0f, 1.5f) - 1.0f) * 0.6699f + 1.0f;
    EXPECT_NEAR(silenceGain, 21.5f, 0.05f);
    EXPECT_NEAR(right.back(), 0.01f * silenceGain, 1e-4f);
}

TEST(Maxim, ReleaseInEighthsOfABeat) {
    struct Case {
        float release;
        double bpm;
        float ms;
    };
    for (const Case& c : {Case{0.0f, 120.0, 62.5f}, Case{1.0f, 120.0, 500.0f}, Case{0.0f, 60.0, 125.0f}}) {
        FxHost host(44100.0f, c.bpm);
        QxMaxim fx(20L, host.info);
        fx.setParameter(0, c.release);
        std::vector<float> l(1, 1.0f), r(1, 0.0f);
        fx.blockprocess(l.data(), r.data(), 1);
        const int samples = static_cast<int>(c.ms * 44.1f);
        std::vector<float> z(samples / 2, 0.0f), zr = z;
        fx.blockprocess(z.data(), zr.data(), static_cast<int>(z.size()));
        EXPECT_NEAR(fx.peak, 0.5f, 2e-3f) << c.release << " " << c.bpm;
        fx.blockprocess(z.data(), zr.data(), static_cast<int>(z.size()));
        EXPECT_NEAR(fx.peak, 0.0f, 2e-3f) << c.release << " " << c.bpm;
    }
    // a tempo change reaches the release only through update
    FxHost host;
    QxMaxim fx(20L, host.info);
    host.info.setBPM(60.0);
    EXPECT_NEAR(fx.eighthBeatTime, 62.5f, 1e-4f);
    fx.update(true);
    EXPECT_NEAR(fx.eighthBeatTime, 125.0f, 1e-4f);
    EXPECT_NEAR(fx.releaseRate, 1.0f / (125.0f * 44.1f), 1e-9f);
}
