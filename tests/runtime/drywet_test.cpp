/*
 * Tests QxDryWetMixer, which writes the mixed signal into the dry buffers and scales the wet
 * buffers in place. The tests cover the gain law for each mode, a 32-sample gain ramp that
 * continues across calls of any size, bypass, and values set while busy is raised, which wait in
 * pending until the next doMix applies them. A fresh mixer has value 1 and passes the wet pair
 * through. Buffers gives four fixed ramps, and a second Buffers of the same size provides the
 * untouched input to compare each mixed sample against.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QxDryWetMixer.h"

namespace {

struct Buffers {
    // Four straight lines with different slopes and signs, so the left, right, dry and wet inputs
    // can always be told apart.
    explicit Buffers(size_t n) : dryL(n), dryR(n), wetL(n), wetR(n) {
        for (size_t i = 0; i < n; ++i) {
            dryL[i] = 0.3f + 0.01f * i;
            dryR[i] = -0.2f + 0.02f * i;
            wetL[i] = 0.7f - 0.015f * i;
            wetR[i] = -0.9f + 0.005f * i;
        }
    }
    std::vector<float> dryL, dryR, wetL, wetR;
};

// Mixes n samples starting at offset, so one block can be split into pieces over the same buffers.
void mixAll(QxDryWetMixer& mixer, Buffers& b, size_t offset, unsigned int n) {
    mixer.doMix(b.dryL.data() + offset, b.dryR.data() + offset, b.wetL.data() + offset,
                b.wetR.data() + offset, n);
}

// Lets a ramp started now run out on scratch buffers.
void settle(QxDryWetMixer& mixer) {
    // Two 64-sample calls cover a pending value applied by the first call and a full 32-sample
    // ramp, so the mixer afterward sits at its targets.
    Buffers scratch(64);
    mixAll(mixer, scratch, 0, 64);
    mixAll(mixer, scratch, 0, 64);
    ASSERT_EQ(mixer.rampLeft.load(), 0u);
}

TEST(DryWetMixer, FreshMixerPassesTheWetPairThrough) {
    QxDryWetMixer mixer;
    Buffers b(40);
    const Buffers in(40);
    mixAll(mixer, b, 0, 40);
    EXPECT_EQ(b.dryL, in.wetL);
    EXPECT_EQ(b.dryR, in.wetR);
    // When gains are pure wet, the mixer copies the wet pair to the output and leaves the wet
    // buffers unchanged.
    EXPECT_EQ(b.wetL, in.wetL); // copy path leaves the wet buffers alone
}

TEST(DryWetMixer, EveryLawMixesWithItsGainsAfterTheRamp) {
    struct Case {
        int mode;
        float v, dry, wetL, wetR;
    };
    const float h = std::sqrt(0.5f);
    // Each case gives the mode, the value and the settled gains. For example, mode 0 uses dry 1 -
    // v and wet v, mode 1 uses square roots of these, and mode 5 raises each wet side to 1 while
    // the other falls, as in 0.25 giving left 1 and right 0.5.
    const Case cases[] = {
        {0, 0.25f, 0.75f, 0.25f, 0.25f},
        {0, 0.0f, 1.0f, 0.0f, 0.0f},
        {1, 0.5f, h, h, h},
        {1, 0.2f, std::sqrt(0.8f), std::sqrt(0.2f), std::sqrt(0.2f)},
        {2, 0.4f, 1.0f, 0.4f, 0.4f},
        {3, 0.4f, 0.4f, 1.0f, 1.0f},
        {4, 0.6f, 0.0f, 0.6f, 0.6f},
        {5, 0.0f, 0.0f, 1.0f, 0.0f},
        {5, 0.25f, 0.0f, 1.0f, 0.5f},
        {5, 0.5f, 0.0f, 1.0f, 1.0f},
        {5, 0.75f, 0.0f, 0.5f, 1.0f},
        {5, 1.0f, 0.0f, 0.0f, 1.0f},
        {6, 0.3f, 0.5f, 0.7f, 0.3f},
        {6, 1.0f, 0.5f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        QxDryWetMixer mixer;
        mixer.setMode(c.mode);
        mixer.setMixValue(c.v);
        settle(mixer);
        Buffers b(24);
        const Buffers in(24);
        mixAll(mixer, b, 0, 24);
        for (size_t i = 0; i < 24; ++i) {
            ASSERT_NEAR(b.dryL[i], c.dry * in.dryL[i] + c.wetL * in.wetL[i], 1e-6) << c.mode << " " << c.v;
            ASSERT_NEAR(b.dryR[i], c.dry * in.dryR[i] + c.wetR * in.wetR[i], 1e-6) << c.mode << " " << c.v;
            // The mixing path also scales the wet buffer in place by its wet gain.
            ASSERT_NEAR(b.wetL[i], c.wetL * in.wetL[i], 1e-6);
        }
    }
}

TEST(DryWetMixer, RampReachesItsTargetAtSample32AcrossOddSplits) {
    // Dry 1 and wet 0 make the output the dry-left gain itself.
    for (const std::vector<unsigned int>& splits : {std::vector<unsigned int>{32, 8},
                                                    {5, 7, 13, 11, 4},
                                                    {1, 30, 9},
                                                    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 7}}) {
        QxDryWetMixer mixer;
        mixer.setMode(0);
        // Mode 0 at 0 sends dry from 0 to 1, so sample j gets j/32 and every sample from 32 on
        // gets exactly 1, however the calls are split.
        mixer.setMixValue(0.0f); // from wet 1 / dry 0 to dry 1
        std::vector<float> dl(40, 1.0f), dr(40, 1.0f), wl(40, 0.0f), wr(40, 0.0f);
        size_t offset = 0;
        for (unsigned int n : splits) {
            mixer.doMix(dl.data() + offset, dr.data() + offset, wl.data() + offset, wr.data() + offset, n);
            offset += n;
        }
        for (size_t j = 0; j < 32; ++j) ASSERT_NEAR(dl[j], j / 32.0, 1e-6) << j;
        for (size_t j = 32; j < 40; ++j) ASSERT_EQ(dl[j], 1.0f) << j;
        // current holds the gains in force: index 0 is dry left and index 2 is wet left.
        EXPECT_EQ(mixer.current[0], 1.0f);
        EXPECT_EQ(mixer.current[2], 0.0f);
    }
}

TEST(DryWetMixer, BlocksOf16RampHalfwayThenReachTheTargetThenCopy) {
    QxDryWetMixer mixer;
    mixer.setMixValue(0.0f);
    settle(mixer);
    mixer.setMixValue(1.0f);
    // Settled at dry only, a change to wet only starts a full 32-sample ramp.
    EXPECT_EQ(mixer.rampLeft.load(), 32u);
    Buffers b(48);
    const Buffers in(48);
    mixAll(mixer, b, 0, 16);
    // Half the ramp is done after 16 samples, so dry left and wet right both sit at 0.5.
    EXPECT_EQ(mixer.current[0], 0.5f);
    EXPECT_EQ(mixer.current[3], 0.5f);
    mixAll(mixer, b, 16, 16);
    EXPECT_EQ(mixer.current[0], 0.0f);
    EXPECT_EQ(mixer.current[3], 1.0f);
    mixAll(mixer, b, 32, 16);
    // Once the ramp is done the gains are pure wet again, so the mixer returns to the copy path.
    for (size_t i = 32; i < 48; ++i) EXPECT_EQ(b.dryL[i], in.wetL[i]);
    EXPECT_EQ(b.wetL[40], in.wetL[40]); // copy path
}

TEST(DryWetMixer, UnchangedTargetsStartNoRamp) {
    QxDryWetMixer mixer;
    mixer.setMixValue(1.0f);
    EXPECT_EQ(mixer.rampLeft.load(), 0u);
    // Mode 4 at value 1 gives dry 0 and wet 1, the same targets as before, so no ramp starts.
    mixer.setMode(4); // same gains at v = 1
    EXPECT_EQ(mixer.rampLeft.load(), 0u);
    mixer.setMode(42); // unknown law: targets stay
    EXPECT_EQ(mixer.rampLeft.load(), 0u);
}

TEST(DryWetMixer, BypassReachesTheDryInputExactly) {
    QxDryWetMixer mixer;
    mixer.setMode(1);
    mixer.setMixValue(0.7f);
    settle(mixer);
    // Bypass ramps toward dry only; from sample 32 the output equals the dry input bit for bit and
    // the wet buffers are zeroed.
    mixer.setBypass(1.0f);
    Buffers b(64);
    const Buffers in(64);
    mixAll(mixer, b, 0, 19);
    mixAll(mixer, b, 19, 45);
    for (size_t i = 32; i < 64; ++i) {
        ASSERT_EQ(b.dryL[i], in.dryL[i]) << i;
        ASSERT_EQ(b.dryR[i], in.dryR[i]) << i;
        ASSERT_EQ(b.wetL[i], 0.0f) << i;
    }
    mixer.setBypass(1.0f); // unchanged: nothing happens
    EXPECT_EQ(mixer.rampLeft.load(), 0u);
    mixer.setBypass(0.0f);
    EXPECT_EQ(mixer.rampLeft.load(), 32u);
}

TEST(DryWetMixer, ValueSetWhileBusyWaitsAsPendingForTheNextMix) {
    QxDryWetMixer mixer;
    // With busy raised by hand, the new value goes only to pending; value and ramp keep their old
    // state and the mixer reports that it is settling.
    mixer.busy.store(1); // as if a mix were running
    mixer.setMixValue(0.25f);
    EXPECT_EQ(mixer.pending.load(), 0.25f);
    EXPECT_EQ(mixer.rampLeft.load(), 0u);
    EXPECT_EQ(mixer.value.load(), 1.0f);
    EXPECT_TRUE(mixer.isSettling());
    mixer.busy.store(0);

    Buffers b(8);
    const Buffers in(8);
    mixAll(mixer, b, 0, 8); // applies the value; this call still mixes with the old gains
    EXPECT_EQ(mixer.pending.load(), QxDryWetMixer::kNoPending);
    EXPECT_EQ(mixer.value.load(), 0.25f);
    EXPECT_EQ(mixer.rampLeft.load(), 32u);
    // The mix still uses the old pure-wet gains, so the output equals the wet input.
    EXPECT_EQ(b.dryL, in.wetL);

    mixer.busy.store(1);
    mixer.setMixValue(0.5f);
    mixer.busy.store(0);
    float none = 0.0f;
    // While a ramp is running, a call with no samples leaves the pending value in place.
    mixer.doMix(&none, &none, &none, &none, 0); // ramp running, nothing to mix: pending stays
    EXPECT_EQ(mixer.pending.load(), 0.5f);
}

TEST(DryWetMixer, EmptyCallMayApplyAPendingValue) {
    QxDryWetMixer mixer;
    mixer.busy.store(1);
    mixer.setMixValue(0.0f);
    mixer.busy.store(0);
    float none = 0.0f;
    // With no ramp running, even an empty call applies the pending value: the target moves to dry
    // 1, but current stays at 0 because no sample was mixed.
    mixer.doMix(&none, &none, &none, &none, 0);
    EXPECT_EQ(mixer.value.load(), 0.0f);
    EXPECT_EQ(mixer.target[0], 1.0f);
    EXPECT_EQ(mixer.current[0], 0.0f);
}

TEST(DryWetMixer, ALaterDirectValueWinsOverAnOlderPendingOne) {
    // A value deferred during a mix used to be applied after a newer direct one, undoing it.
    QxDryWetMixer mixer;
    // A direct value set after busy drops must win over the older pending 0.2, so the settled
    // value is 0.9.
    mixer.busy.store(1);
    mixer.setMixValue(0.2f);
    mixer.busy.store(0);
    mixer.setMixValue(0.9f);
    settle(mixer);
    EXPECT_EQ(mixer.value.load(), 0.9f);
}

TEST(DryWetMixer, ModeAndBypassWhileBusyKeepTheNewestValue) {
    QxDryWetMixer mixer;
    mixer.busy.store(1);
    mixer.setMixValue(0.3f);
    // Mode 2 at 0.3 settles at dry 1 and wet 0.3, which shows that the pending value was used.
    mixer.setMode(2); // re-applies the value, which is the pending 0.3, not the stored 1.0
    mixer.busy.store(0);
    settle(mixer);
    EXPECT_EQ(mixer.value.load(), 0.3f);
    EXPECT_EQ(mixer.current[0], 1.0f);
    EXPECT_FLOAT_EQ(mixer.current[2], 0.3f);
}

TEST(DryWetMixer, OutOfRangeValuesGiveFiniteGains) {
    // Values below 0, above 1, and NaN, under the square-root law of mode 1, must still leave
    // every gain finite.
    for (float v : {-0.5f, 1.5f, NAN}) {
        QxDryWetMixer mixer;
        mixer.setMode(1);
        mixer.setMixValue(v);
        settle(mixer);
        for (float g : mixer.current) EXPECT_TRUE(std::isfinite(g)) << v;
    }
}

TEST(DryWetMixer, ARampFollowsTheSamplesNotTheCallsAndRestartsOnlyForANewTarget) {
    // The slot sets the mix value before every piece; the ramp restarted whenever target and
    // current gains differed, so its shape followed the piece boundaries.
    auto run = [](const std::vector<unsigned int>& splits, float second) {
        // The value is set before every piece: 0.8 up to sample 50, then the second value. Output
        // for any split must match the two-piece run exactly, so setting an unchanged value
        // mid-ramp does not restart the ramp.
        QxDryWetMixer mixer;
        mixer.setMode(1);
        Buffers b(120);
        size_t offset = 0;
        for (unsigned int n : splits) {
            mixer.setMixValue(offset < 50 ? 0.8f : second); // a new value from sample 50 on
            mixAll(mixer, b, offset, n);
            offset += n;
        }
        return b.dryL;
    };
    for (float second : {0.8f, 0.3f}) {
        const std::vector<float> whole = run({50, 70}, second);
        for (const std::vector<unsigned int>& splits :
             {std::vector<unsigned int>{1, 1, 1, 5, 7, 35, 3, 30, 37},
              {32, 18, 32, 38},
              {7, 7, 7, 7, 7, 7, 8, 70}}) {
            EXPECT_EQ(run(splits, second), whole) << second;
        }
    }
    // A new target mid-ramp starts from the gains in force there: no jump.
    QxDryWetMixer mixer;
    // Dry 1 and wet 0 make the output the dry gain itself, and it falls from 1 toward 0 as the
    // value rises.
    std::vector<float> dl(64, 1.0f), dr(64, 1.0f), wl(64, 0.0f), wr(64, 0.0f);
    mixer.setMixValue(0.0f);
    mixer.doMix(dl.data(), dr.data(), wl.data(), wr.data(), 16);
    mixer.setMixValue(1.0f);
    // After 16 samples the first ramp is halfway, at 0.5. The new target starts a fresh 32-sample
    // ramp from there, so steps stay within 1/32 and dry reaches exactly 0 at sample 48.
    EXPECT_EQ(mixer.rampLeft.load(), 32u);
    mixer.doMix(dl.data() + 16, dr.data() + 16, wl.data() + 16, wr.data() + 16, 48);
    for (size_t j = 1; j < 64; ++j) EXPECT_LE(std::fabs(dl[j] - dl[j - 1]), 1.0f / 32 + 1e-6f) << j;
    EXPECT_NEAR(dl[16], 0.5f, 1e-6);
    EXPECT_EQ(dl[48], 0.0f);
}

} // namespace
