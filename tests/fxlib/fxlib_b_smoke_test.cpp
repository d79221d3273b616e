// Every effect of this group, run as its owner runs it (blocks of at most one clock interval, clock()
// at every interval): built with names for its parameters, driven with every parameter at its
// minimum, default and maximum, fed silence, an impulse and noise, must give finite, bounded output;
// after NaN poisoning, the memory manager's clear and a reset, silence must come out finite; odd
// pieces within the clock grid give what whole intervals give once the mixes rest; a system
// information without managers is enough.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxBeatStretcher.h"
#include "QxBitCrushAnso2.h"
#include "QxChorusXStereo.h"
#include "QxDelay16.h"
#include "QxDoubleDelay.h"
#include "QxLevelDelay.h"
#include "QxLooperX.h"
#include "QxLooperX2.h"
#include "QxMaxim.h"
#include "QxPitchDelay.h"
#include "QxPitchDelayWhirlon.h"
#include "QxRepeater.h"
#include "QxReverseDelay.h"
#include "QxReverserX.h"
#include "QxReverserX2.h"
#include "QxScratchLooper.h"
#include "QxTapeFingerX.h"
#include "QxTonalDelay.h"
#include "QxVinyl.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

struct FxKind {
    const char* name;
    std::function<std::unique_ptr<QxEffect>(QxSystemInfo&)> make;
    int gate; // index of the start/stop parameter, or -1
};

template <typename T> std::unique_ptr<QxEffect> makeSynced(QxSystemInfo& info) {
    return std::make_unique<T>(9, info, nullptr);
}

const FxKind kKinds[] = {
    {"LooperX", makeSynced<QxLooperX>, 4},
    {"BeatStretcher", makeSynced<QxBeatStretcher>, 3},
    {"DoubleDelay", makeSynced<QxDoubleDelay>, -1},
    {"ReverserX", makeSynced<QxReverserX>, 3},
    {"ReverserX2", makeSynced<QxReverserX2>, 3},
    {"TapeFingerX", makeSynced<QxTapeFingerX>, 2},
    {"LooperX2", makeSynced<QxLooperX2>, 4},
    {"ScratchLooper", makeSynced<QxScratchLooper>, 5},
    {"BitCrushAnso2", [](QxSystemInfo& info) { return std::make_unique<QxBitCrushAnso2>(9, info); }, -1},
    {"LevelDelay", makeSynced<QxLevelDelay>, -1},
    {"Vinyl", makeSynced<QxVinyl>, -1},
    {"Repeater", makeSynced<QxRepeater>, 4},
    {"Delay16", makeSynced<QxDelay16>, -1},
    {"PitchDelay", makeSynced<QxPitchDelay>, -1},
    {"ChorusXStereo", makeSynced<QxChorusXStereo>, -1},
    {"PitchDelayWhirlon", makeSynced<QxPitchDelayWhirlon>, -1},
    {"Maxim", makeSynced<QxMaxim>, -1},
    {"TonalDelay", [](QxSystemInfo& info) { return std::make_unique<QxTonalDelay>(9, info); }, -1},
    {"ReverseDelay", [](QxSystemInfo& info) { return std::make_unique<QxReverseDelay>(9, info); }, -1},
};

void PrintTo(const FxKind& kind, std::ostream* os) {
    *os << kind.name;
}

constexpr float kBound = 64.0f;

struct GroupSmoke : ::testing::TestWithParam<FxKind> {
    FxHost host;
    std::unique_ptr<QxEffect> fx;
    std::unique_ptr<FxDriver> driver;

    void SetUp() override {
        fx = GetParam().make(host.info);
        ASSERT_NE(fx, nullptr);
        driver = std::make_unique<FxDriver>(*fx, Path::full);
    }

    void start() {
        const int gate = GetParam().gate;
        if (gate >= 0) {
            fx->setParameter(static_cast<unsigned>(gate), 0.0f);
            fx->setParameter(static_cast<unsigned>(gate), 1.0f);
        }
        fx->prepare();
        fx->setdrywet(0.6f);
    }

    ::testing::AssertionResult run(size_t n, const std::function<float(size_t)>& signal,
                                   const std::vector<int>& pieces = {200}) {
        std::vector<float> l(n), r(n);
        for (size_t i = 0; i < n; ++i) l[i] = r[i] = signal(i);
        driver->run(l, r, pieces);
        return fxlib_test::bothBounded(l, r, kBound);
    }
};

} // namespace

TEST_P(GroupSmoke, NamesItsParametersAndRefusesOthers) {
    char text[kQxParameterNameSize];
    const auto count = static_cast<unsigned>(fx->numParameters);
    EXPECT_GT(count, 0u);
    fx->getParameterName(count, text);
    EXPECT_STREQ(text, "unused");
    EXPECT_STREQ(fx->getParameterName(count), "fail");
    EXPECT_EQ(fx->getDefaultValue(fx->numParameters), 0.0f);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_GE(fx->getDefaultValue(static_cast<int>(i)), 0.0f);
        EXPECT_LE(fx->getDefaultValue(static_cast<int>(i)), 1.0f);
    }
}

TEST_P(GroupSmoke, StaysFiniteAtMinimumDefaultAndMaximum) {
    const std::vector<float> noise = fxlib_test::noise(40000, 11);
    for (int setting = 0; setting < 3; ++setting) {
        for (int i = 0; i < fx->numParameters; ++i) {
            if (i == GetParam().gate) continue;
            const float v = setting == 0 ? 0.0f : setting == 1 ? fx->getDefaultValue(i) : 1.0f;
            fx->setParameter(static_cast<unsigned>(i), v);
        }
        start();
        EXPECT_TRUE(run(6000, [](size_t) { return 0.0f; })) << "silence, setting " << setting;
        EXPECT_TRUE(run(20000, [](size_t i) { return i == 0 ? 1.0f : 0.0f; }, {37, 200, 1}))
            << "impulse, setting " << setting;
        EXPECT_TRUE(run(40000, [&](size_t i) { return noise[i]; }, {200, 13}))
            << "noise, setting " << setting;
        fx->onBPMChange();
        EXPECT_TRUE(run(4000, [&](size_t i) { return noise[i]; })) << "after a tempo change " << setting;
    }
}

// Poisoned at each end of every parameter's range, so that short delays carry the NaN into their
// feedback paths within the poisoned block.
TEST_P(GroupSmoke, ResetClearsNaNPoisoning) {
    for (float setting : {0.0f, 1.0f}) {
        for (int i = 0; i < fx->numParameters; ++i)
            if (i != GetParam().gate) fx->setParameter(static_cast<unsigned>(i), setting);
        start();
        ASSERT_TRUE(run(4000, [](size_t i) { return 0.3f * std::sin(static_cast<float>(i) * 0.1f); }));
        std::vector<float> l(600, NAN), r(600, NAN);
        driver->run(l, r);
        // the fullest recovery an effect offers: registered memory cleared, its own reset, defaults
        // applied again, then a new start
        host.memory.resetAllMemory();
        fx->reset();
        for (int i = 0; i < fx->numParameters; ++i)
            if (i != GetParam().gate) fx->setParameter(static_cast<unsigned>(i), fx->getDefaultValue(i));
        start();
        EXPECT_TRUE(run(100000, [](size_t) { return 0.0f; })) << "setting " << setting;
    }
}

// Two instances with the same history: once their mix ramps rest, odd pieces inside the clock grid
// must give what whole intervals give.
TEST_P(GroupSmoke, OddPiecesEqualWholeIntervals) {
    std::unique_ptr<QxEffect> other = GetParam().make(host.info);
    FxDriver otherDriver(*other, Path::full);
    const std::vector<float> noise = fxlib_test::noise(30000, 21);
    for (QxEffect* f : {fx.get(), other.get()}) {
        for (int i = 0; i < f->numParameters; ++i)
            if (i != GetParam().gate) f->setParameter(static_cast<unsigned>(i), f->getDefaultValue(i));
        if (GetParam().gate >= 0) f->setParameter(static_cast<unsigned>(GetParam().gate), 1.0f);
        f->prepare();
        f->setdrywet(0.6f);
    }
    std::vector<float> a(noise.begin(), noise.begin() + 4000), ar = a, b = a, br = a;
    driver->run(a, ar);
    otherDriver.run(b, br);
    a.assign(noise.begin() + 4000, noise.end());
    ar = b = br = a;
    driver->run(a, ar);
    otherDriver.run(b, br, {7, 13, 200, 1, 64});
    EXPECT_EQ(a, b);
    EXPECT_EQ(ar, br);
}

TEST_P(GroupSmoke, RunsWithoutManagers) {
    QxSystemInfo bare(1, nullptr, nullptr, nullptr);
    std::unique_ptr<QxEffect> alone = GetParam().make(bare);
    ASSERT_EQ(alone->memoryManager, nullptr);
    FxDriver bareDriver(*alone, Path::full);
    if (GetParam().gate >= 0) alone->setParameter(static_cast<unsigned>(GetParam().gate), 1.0f);
    alone->prepare();
    alone->setdrywet(0.6f);
    bare.setBPM(90.0);
    alone->onBPMChange(); // told by hand: there is no manager to tell it
    std::vector<float> l = fxlib_test::noise(20000, 22), r = l;
    bareDriver.run(l, r);
    EXPECT_EQ(fxlib_test::firstBad(l, kBound), -1);
    alone->reset();
}

INSTANTIATE_TEST_SUITE_P(Effects, GroupSmoke, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<FxKind>& p) { return std::string(p.param.name); });
