// Every effect type the engine builds: constructed, driven with every parameter at its minimum,
// default and maximum, and fed silence, an impulse and noise in 32-sample pieces with a clock tick
// after each, must give finite, bounded output; after NaN poisoning and a reset, silence must come
// out finite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "T2Effects.h"

namespace {

constexpr int kPiece = 32;
constexpr float kBound = 64.0f;

struct AllEffects : ::testing::TestWithParam<int> {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    std::unique_ptr<QxEffect> fx;

    void SetUp() override {
        info.setRateDivisor(32.0f);
        info.calcRateValues();
        info.calcTempoValues();
        fx.reset(t2CreateEffect(GetParam(), info));
        ASSERT_NE(fx, nullptr);
        fx->onSRATEChange();
    }

    // Runs `blocks` pieces; returns false at the first non-finite or unbounded sample.
    ::testing::AssertionResult runPieces(int blocks, const std::function<float(int)>& signal) {
        float l[kPiece], r[kPiece];
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kPiece; ++i) l[i] = r[i] = signal(b * kPiece + i);
            fx->blockprocessWet(l, r, kPiece);
            fx->clock();
            for (int i = 0; i < kPiece; ++i)
                if (!std::isfinite(l[i]) || !std::isfinite(r[i]) || std::fabs(l[i]) > kBound ||
                    std::fabs(r[i]) > kBound)
                    return ::testing::AssertionFailure()
                           << "sample " << b * kPiece + i << ": " << l[i] << ", " << r[i];
        }
        return ::testing::AssertionSuccess();
    }

    void startZone() {
        fx->setGate(1);
        fx->prepareWithTotalRunTime(info.samplesPerBeatD * 4, false);
    }
};

} // namespace

TEST_P(AllEffects, BuildsWithNameAndParameters) {
    EXPECT_EQ(fx->id, GetParam());
    EXPECT_GT(fx->numParameters, 0);
    EXPECT_LE(fx->numParameters, 8);
    // the count the engine reads without building the effect is the built effect's own
    EXPECT_EQ(t2EffectParameterCount(GetParam()), fx->numParameters);
    EXPECT_STRNE(fx->name, "QxEffect unspecified");
    for (int i = 0; i < fx->numParameters; ++i) {
        EXPECT_STRNE(fx->getParameterName(static_cast<unsigned>(i)), "no name set") << i;
        EXPECT_GE(fx->getDefaultValue(i), 0.0f);
        EXPECT_LE(fx->getDefaultValue(i), 1.0f);
    }
}

TEST_P(AllEffects, StaysFiniteAtMinimumDefaultAndMaximum) {
    std::mt19937 rng(GetParam() + 1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int setting = 0; setting < 3; ++setting) {
        for (int i = 0; i < fx->numParameters; ++i) {
            const float v = setting == 0 ? 0.0f : setting == 1 ? fx->getDefaultValue(i) : 1.0f;
            fx->setParameter(static_cast<unsigned>(i), v);
        }
        for (int a = 0; a < 8; ++a) {
            std::vector<std::string> options;
            fx->getAttributeOptions(a, options);
            if (!options.empty())
                fx->setAttribute(a, setting == 2 ? static_cast<int>(options.size()) - 1 : 0);
        }
        startZone();
        EXPECT_TRUE(runPieces(64, [](int) { return 0.0f; })) << "silence, setting " << setting;
        EXPECT_TRUE(runPieces(256, [](int i) { return i == 0 ? 1.0f : 0.0f; }))
            << "impulse, setting " << setting;
        EXPECT_TRUE(runPieces(256, [&](int) { return 0.5f * noise(rng); })) << "noise, setting " << setting;
    }
}

TEST_P(AllEffects, ResetClearsNaNPoisoning) {
    startZone();
    ASSERT_TRUE(runPieces(16, [](int i) { return 0.3f * std::sin(i * 0.1f); }));
    float l[kPiece], r[kPiece];
    for (int i = 0; i < kPiece; ++i) l[i] = r[i] = NAN;
    fx->blockprocessWet(l, r, kPiece);
    fx->clock();
    // the fullest recovery an effect offers: gate off, registered memory cleared, its own reset,
    // then a new zone
    fx->setGate(0);
    memory.resetAllMemory();
    fx->reset();
    for (int i = 0; i < fx->numParameters; ++i)
        fx->setParameter(static_cast<unsigned>(i), fx->getDefaultValue(i));
    startZone();
    EXPECT_TRUE(runPieces(100, [](int) { return 0.0f; }));
}

INSTANTIATE_TEST_SUITE_P(Types, AllEffects, ::testing::Range(0, kT2NumEffectTypes),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Type" + std::to_string(p.param);
                         });

TEST(AllEffectTypes, IdsOutsideTheTypesBuildNothingAndCountNoParameters) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    for (int type : {-1, kT2NumEffectTypes, kT2NumEffectTypes + 1, 1 << 30}) {
        EXPECT_EQ(t2CreateEffect(type, info), nullptr) << type;
        EXPECT_EQ(t2EffectParameterCount(type), 0) << type;
    }
}
