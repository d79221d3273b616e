// Every effect of this group, run as its owner runs it (blocks of at most one clock interval, clock()
// at every interval) on both block paths: built with its name, parameter names and defaults, driven
// with every parameter at its minimum, default and maximum, fed silence, an impulse and noise, it
// must give finite, bounded output; one long run must equal the same signal in odd pieces; after
// NaN poisoning and a reset, silence must come out finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "Qx3StateFilter.h"
#include "QxAmp.h"
#include "QxBtest.h"
#include "QxChorus.h"
#include "QxDelay.h"
#include "QxFlanger.h"
#include "QxLIB.h"
#include "QxLofi.h"
#include "QxLoop.h"
#include "QxPhaser.h"
#include "QxPitcher.h"
#include "QxReverb.h"
#include "QxReverb2.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

struct FxKind {
    const char* label;
    std::function<std::unique_ptr<QxEffect>(QxSystemInfo&)> make;
    const char* name;                // as stored
    std::vector<const char*> params; // parameter names
    bool registersForTempo;
    // False where blockprocess restarts its mix ramp at every block start, so pieces shorter than
    // a clock interval cut the ramp short by design.
    bool fullPathSplits = true;
    // Parameters the owner sets again at every clock interval (the amp's volume and gate act only
    // when set).
    std::vector<unsigned> perInterval = {};
    // What the owner feeds the effect besides the blocks (the loop records the live input).
    std::function<void(QxEffect&, const float*, const float*, int)> feed = nullptr;
};

void PrintTo(const FxKind& kind, std::ostream* os) {
    *os << kind.label;
}

template <typename T> std::function<std::unique_ptr<QxEffect>(QxSystemInfo&)> maker() {
    return [](QxSystemInfo& info) { return std::make_unique<T>(7, info); };
}

float s_noTable[4] = {};

void feedLoop(QxEffect& fx, const float* left, const float* right, int n) {
    static_cast<QxLoop&>(fx).blockcontinuescall(left, right, n);
}

const FxKind kKinds[] = {
    {"Flanger", maker<QxFlanger>(), "Flanger", {"Rate", "Feedback", "Depth", "Offset", "Width"}, true},
    {"Chorus", maker<QxChorus>(), "Chorus", {"Rate", "Depth", "Lfo Type", "Width"}, true, false},
    {"Phaser", maker<QxPhaser>(), "Phaser", {"Rate", "Feedback", "Depth", "Stages", "Width"}, true},
    {"Delay", maker<QxDelay>(), "Delay", {"Delay", "Feedback", "Width", "Cutoff"}, true},
    {"Amp", maker<QxAmp>(), "Amp", {"Amp", "Pan", "Gate"}, false, true, {0, 2}},
    {"Loop", maker<QxLoop>(), "Looper", {"Size", "Direction", "XFade"}, true, true, {}, feedLoop},
    {"Lofi", maker<QxLofi>(), "Lofi", {"Bit", "SampleRate", "Noise", "Distortion"}, false},
    {"SVFFilter", maker<Qx3StateFilter>(), "SVF Filter", {"Cutoff", "Resonance", "Filter type"}, false},
    {"Btest",
     [](QxSystemInfo& info) { return std::make_unique<QxBtest>(7, s_noTable, info); },
     "QxEffect unspecified",
     {"no name set", "no name set", "no name set"},
     false},
    {"Pitcher", maker<QxPitcher>(), "QxEffect unspecified", {"Pitch"}, false},
    {"Reverb", maker<QxReverb>(), "Reverb", {"Size", "Strength", "Damp", "Width", "Cutoff"}, false},
    {"Reverb2", maker<QxReverb2>(), "Reverb", {"Size", "Strength", "Damp", "Width", "Cutoff", "Dry"}, false},
};

constexpr float kBound = 100.0f;

struct GroupASmoke : ::testing::TestWithParam<FxKind> {
    FxHost host;
    std::unique_ptr<QxEffect> fx;

    void SetUp() override {
        fx = GetParam().make(host.info);
        ASSERT_NE(fx, nullptr);
    }

    // A driver that re-sets the kind's per-interval parameters as its owner would.
    FxDriver driver(QxEffect& effect, Path path) {
        FxDriver d(effect, path);
        if (GetParam().feed)
            d.beforeBlock = [&effect, feed = GetParam().feed](float* l, float* r, int n) {
                feed(effect, l, r, n);
            };
        if (!GetParam().perInterval.empty())
            d.beforeClock = [&effect, params = GetParam().perInterval] {
                for (unsigned i : params) effect.setParameter(i, effect.values[i]);
            };
        return d;
    }

    void setAll(int setting) {
        for (int i = 0; i < fx->numParameters; ++i) {
            const float v = setting == 0 ? 0.0f : setting == 1 ? fx->getDefaultValue(i) : 1.0f;
            fx->setParameter(static_cast<unsigned>(i), v);
        }
    }

    ::testing::AssertionResult run(Path path, size_t n, const std::function<float(size_t)>& signal,
                                   const std::vector<int>& pieces = {200}) {
        std::vector<float> l(n), r(n);
        for (size_t i = 0; i < n; ++i) {
            l[i] = signal(i);
            r[i] = 0.5f * signal(i);
        }
        driver(*fx, path).run(l, r, pieces);
        return fxlib_test::bothBounded(l, r, kBound);
    }
};

} // namespace

TEST_P(GroupASmoke, BuildsWithItsNamesAndRegistrations) {
    const FxKind& kind = GetParam();
    EXPECT_STREQ(fx->name, kind.name);
    ASSERT_EQ(fx->numParameters, static_cast<int>(kind.params.size()));
    for (unsigned i = 0; i < kind.params.size(); ++i) EXPECT_STREQ(fx->getParameterName(i), kind.params[i]);
    char text[kQxParameterNameSize];
    const auto count = static_cast<unsigned>(fx->numParameters);
    fx->getParameterName(count, text);
    EXPECT_STREQ(text, "unused");
    EXPECT_STREQ(fx->getParameterName(count), "fail");
    EXPECT_EQ(fx->getDefaultValue(fx->numParameters), 0.0f);
    EXPECT_EQ(host.bpm.isInside(fx.get()), kind.registersForTempo);
    fx.reset();
    EXPECT_TRUE(host.bpm.clients.empty());
    EXPECT_EQ(host.memory.getNumEntries(), 0u) << "every reset record leaves with its effect";
}

TEST_P(GroupASmoke, StaysFiniteAtMinimumDefaultAndMaximum) {
    const std::vector<float> noise = fxlib_test::noise(30000, 11);
    for (Path path : {Path::wet, Path::full}) {
        for (int setting = 0; setting < 3; ++setting) {
            setAll(setting);
            fx->setdrywet(0.6f);
            fx->prepare();
            const char* which = path == Path::wet ? "wet" : "full";
            EXPECT_TRUE(run(path, 4000, [](size_t) { return 0.0f; })) << which << " silence " << setting;
            EXPECT_TRUE(run(path, 12000, [](size_t i) { return i == 0 ? 1.0f : 0.0f; }, {37, 200, 1}))
                << which << " impulse " << setting;
            EXPECT_TRUE(run(path, 30000, [&](size_t i) { return noise[i]; }, {200, 13}))
                << which << " noise " << setting;
            host.info.setBPM(97.0);
            host.bpm.informClientsBPM();
            EXPECT_TRUE(run(path, 4000, [&](size_t i) { return noise[i]; })) << which << " tempo " << setting;
            host.info.setBPM(120.0);
            host.bpm.informClientsBPM();
        }
    }
}

TEST_P(GroupASmoke, OneLongRunEqualsOddPieces) {
    const std::vector<float> noise = fxlib_test::noise(9000, 5);
    for (Path path : {Path::wet, Path::full}) {
        if (path == Path::full && !GetParam().fullPathSplits) continue;
        std::vector<float> l1 = noise, r1 = noise, l2 = noise, r2 = noise;
        auto first = GetParam().make(host.info), second = GetParam().make(host.info);
        for (QxEffect* e : {first.get(), second.get()}) {
            for (int i = 0; i < e->numParameters; ++i) e->setParameter(static_cast<unsigned>(i), 0.6f);
            e->setdrywet(0.7f);
            e->prepare();
        }
        // The full lo-fi path draws from the library's shared random generator.
        QxLIB::setRandState(1);
        driver(*first, path).run(l1, r1, {200});
        QxLIB::setRandState(1);
        driver(*second, path).run(l2, r2, {37, 91, 13, 200, 59});
        for (size_t i = 0; i < l1.size(); ++i) {
            ASSERT_EQ(l1[i], l2[i]) << "left sample " << i;
            ASSERT_EQ(r1[i], r2[i]) << "right sample " << i;
        }
    }
}

TEST_P(GroupASmoke, ResetClearsNaNPoisoning) {
    for (Path path : {Path::wet, Path::full}) {
        setAll(1);
        fx->setdrywet(0.6f);
        fx->prepare();
        ASSERT_TRUE(run(path, 4000, [](size_t i) { return 0.3f * std::sin(static_cast<float>(i) * 0.1f); }));
        std::vector<float> l(200, NAN), r(200, NAN);
        driver(*fx, path).run(l, r);
        fx->reset();
        setAll(1);
        fx->prepare();
        EXPECT_TRUE(run(path, 20000, [](size_t) { return 0.0f; }));
    }
}

// No memory manager and no tempo-change manager: registration is skipped, processing still works.
TEST_P(GroupASmoke, RunsWithoutManagers) {
    QxSystemInfo bare(1, nullptr, nullptr, nullptr);
    auto lone = GetParam().make(bare);
    for (int i = 0; i < lone->numParameters; ++i) lone->setParameter(static_cast<unsigned>(i), 0.6f);
    lone->setdrywet(0.6f);
    lone->prepare();
    for (Path path : {Path::wet, Path::full}) {
        std::vector<float> l = fxlib_test::noise(3000, 9), r = l;
        driver(*lone, path).run(l, r);
        EXPECT_EQ(fxlib_test::firstBad(l, kBound), -1);
    }
    lone->reset();
}

TEST_P(GroupASmoke, EmptyBlocksLeaveTheBufferAlone) {
    float l[4] = {0.25f, 0.5f, 0.75f, 1.0f}, r[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    fx->setdrywet(0.6f);
    fx->prepare();
    fx->blockprocess(l, r, 0);
    fx->blockprocessWet(l, r, -3);
    EXPECT_EQ(l[0], 0.25f);
    EXPECT_EQ(r[3], 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Effects, GroupASmoke, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<FxKind>& p) {
                             return std::string(p.param.label);
                         });
