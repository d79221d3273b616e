#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Tonalizer.h"
#include "crush_group_helpers.h"

using namespace crush_group;
using filters_test::toneAmplitude;

namespace {

constexpr double kRate = 44100.0;

double equalTempered(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

struct TonalizerFixture {
    ProductInfo info;
    T2Tonalizer tonalizer;

    // Root C3 (MIDI 60) on whole semitones, chord "Major", long resonance, channels apart.
    explicit TonalizerFixture(std::initializer_list<std::pair<int, float>> params = {},
                              std::initializer_list<std::pair<int, int>> attributes = {})
        : info(44100.0f), tonalizer(6, *info) {
        tonalizer.onSRATEChange();
        tonalizer.setParameter(0, 0.6f);
        tonalizer.setParameter(1, 1.0f);
        tonalizer.setParameter(2, 0.95f);
        tonalizer.setParameter(3, 1.0f);
        tonalizer.setParameter(4, 1.0f);
        for (const auto& [index, value] : attributes) tonalizer.setAttribute(index, value);
        for (const auto& [index, value] : params) tonalizer.setParameter(index, value);
        tonalizer.setGate(0);
        startZone(tonalizer);
    }

    // A short burst of noise, then a second of ringing.
    std::vector<float> ring() {
        std::vector<float> l = noise(44100, 11u, 0.5f), r = noise(44100, 12u, 0.5f);
        std::fill(l.begin() + 256, l.end(), 0.0f);
        std::fill(r.begin() + 256, r.end(), 0.0f);
        runEffect(tonalizer, l, r);
        return l;
    }
};

} // namespace

TEST(Tonalizer, MajorChordRingsAtItsNoteFrequencies) {
    TonalizerFixture fx;
    const std::vector<float> out = fx.ring();
    double quietest = 1e9;
    for (int offset : {0, 4, 7, 12, 16, 19, 24, 28}) {
        quietest = std::min(quietest, toneAmplitude(out, 2048, equalTempered(60 + offset), kRate));
    }
    // Notes of no voice (nor of a voice's harmonic) between and around the chord notes.
    double loudestOther = 0.0;
    for (int note : {62, 63, 66, 69, 70}) {
        loudestOther = std::max(loudestOther, toneAmplitude(out, 2048, equalTempered(note), kRate));
    }
    EXPECT_GT(quietest, 5.0 * loudestOther) << quietest << " vs " << loudestOther;
}

TEST(Tonalizer, SpreadChoosesHowManyVoicesSound) {
    // "Spread" 0: voice 0 alone (C and its harmonics), so the E of voice 1 stays quiet.
    TonalizerFixture one({{1, 0.0f}}), all;
    const std::vector<float> a = one.ring(), b = all.ring();
    const double e = equalTempered(64), c = equalTempered(60);
    EXPECT_GT(toneAmplitude(a, 2048, c, kRate), 10.0 * toneAmplitude(a, 2048, e, kRate));
    EXPECT_GT(toneAmplitude(b, 2048, e, kRate), 0.2 * toneAmplitude(b, 2048, c, kRate));
}

TEST(Tonalizer, InverseFeedbackMovesTheResonanceHalfAPeriod) {
    // y = -g y(n - D) rings at odd multiples of f / 2.
    TonalizerFixture fx({{1, 0.0f}}, {{2, 1}});
    const std::vector<float> out = fx.ring();
    const double c = equalTempered(60);
    EXPECT_GT(toneAmplitude(out, 2048, c / 2.0, kRate), 10.0 * toneAmplitude(out, 2048, c, kRate));
    EXPECT_NEAR(fx.tonalizer.feedback.target, 1.0 - 0.05 * 0.05, 1e-7);
}

TEST(Tonalizer, ZoneStartKeepsTheTailUnlessTheGateWasOff) {
    TonalizerFixture fx;
    fx.ring();
    startZone(fx.tonalizer); // directly following zone
    std::vector<float> l(2048, 0.0f), r = l;
    runEffect(fx.tonalizer, l, r);
    EXPECT_GT(peak(l), 1e-3f);
    fx.tonalizer.setGate(0);
    EXPECT_EQ(fx.tonalizer.feedback.value(), 0.0);
    startZone(fx.tonalizer);
    std::vector<float> l2(2048, 0.0f), r2 = l2;
    runEffect(fx.tonalizer, l2, r2);
    EXPECT_EQ(peak(l2), 0.0f);
    // The input fades in over 5 ms after a hard start.
    EXPECT_EQ(fx.tonalizer.inputRamp.current, 2.0f);
    fx.tonalizer.setGate(0);
    startZone(fx.tonalizer);
    std::vector<float> l3(1, 0.0f), r3 = l3;
    fx.tonalizer.blockprocessWet(l3.data(), r3.data(), 1);
    EXPECT_NEAR(fx.tonalizer.inputRamp.current, 2.0f / 220.5f, 1e-4f);
}

TEST(Tonalizer, HardStartGlidesTheVoicesFromTheirLastDelays) {
    // From a fresh object the voices glide up from no delay; after a gate-off, from the last
    // zone's pitch to the new one. Either way 220 samples (5 ms at 44.1 kHz) reach the pitch.
    ProductInfo info(44100.0f);
    T2Tonalizer fx(6, *info);
    fx.onSRATEChange();
    fx.setParameter(0, 0.6f);
    for (float nextNote : {-1.0f, 0.8f}) {
        if (nextNote >= 0.0f) fx.setParameter(0, nextNote);
        const float from = fx.voiceGlides[0].current;
        fx.setGate(0);
        startZone(fx);
        const float to = fx.delayTimes[0];
        std::vector<float> l(1, 0.0f), r = l;
        fx.blockprocessWet(l.data(), r.data(), 1);
        EXPECT_FLOAT_EQ(fx.voiceGlides[0].current, from + (to - from) / 220.0f) << nextNote;
        l.assign(219, 0.0f), r = l;
        runEffect(fx, l, r);
        EXPECT_EQ(fx.voiceGlides[0].current, to) << nextNote;
    }
    EXPECT_NEAR(fx.delayTimes[0], kRate / equalTempered(72), 0.05);
}

// The voices glide from their last delays, which after a drop of the sample rate reach further back
// than the lowest note does now: that stretch was left uncleared, and the first milliseconds of a
// hard start played (and fed back) audio from before the change.
TEST(Tonalizer, HardStartAfterARateDropReadsOnlyClearedLines) {
    ProductInfo info(96000.0f);
    T2Tonalizer fx(6, *info);
    fx.onSRATEChange();
    fx.setParameter(0, 0.0f); // the lowest root: the longest delays
    fx.setParameter(2, 0.95f);
    fx.setGate(0);
    startZone(fx);
    std::vector<float> l = noise(96000, 21u, 0.5f), r = noise(96000, 22u, 0.5f);
    runEffect(fx, l, r);

    info.changeRate(44100.0f);
    fx.setGate(0);
    startZone(fx);
    std::vector<float> quietL(2048, 0.0f), quietR = quietL;
    runEffect(fx, quietL, quietR);
    EXPECT_EQ(peak(quietL), 0.0f);
    EXPECT_EQ(peak(quietR), 0.0f);
}

TEST(Tonalizer, VoicesAreTunedToTheChordTable) {
    TonalizerFixture fx;
    // Root 60: notes 60 64 67 72 76 79 84 88, each a delay of one period.
    const int offsets[8] = {0, 4, 7, 12, 16, 19, 24, 28};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(fx.tonalizer.delayTimes[k], kRate / equalTempered(60 + offsets[k]), 0.05);
    // "Unisono" with "Spread" 0.5: half a semitone per voice; the frequency table interpolates
    // linearly between its semitones.
    fx.tonalizer.setAttribute(1, 10);
    fx.tonalizer.setParameter(1, 0.5f);
    fx.tonalizer.clock();
    for (int k = 0; k < 8; ++k) {
        const int below = 60 + k / 2;
        const double f =
            k % 2 == 0 ? equalTempered(below) : 0.5 * (equalTempered(below) + equalTempered(below + 1));
        EXPECT_NEAR(fx.tonalizer.delayTimes[k], kRate / f, 0.05) << k;
    }
    // Notes past 127 drop an octave; the table index stays inside the table for any note.
    fx.tonalizer.setAttribute(1, 9);
    fx.tonalizer.setParameter(0, 1.0f);
    for (int i = 0; i < 10; ++i) fx.tonalizer.clock();
    EXPECT_NEAR(fx.tonalizer.delayTimes[7], kRate / equalTempered(156), 0.01);
    EXPECT_EQ(T2Tonalizer::noteFrequency(**&fx.info, 1000.0f), fx.info.info->noteFrequencies[193][0]);
    EXPECT_EQ(T2Tonalizer::noteFrequency(**&fx.info, -1000.0f), fx.info.info->noteFrequencies[0][0]);
}

TEST(Tonalizer, TempoChangeResizesTheLinesAndKeepsTheTuning) {
    TonalizerFixture fx;
    EXPECT_EQ(fx.tonalizer.lineLength, 132300u); // six beats at 120 BPM
    const float before = fx.tonalizer.delayTimes[3];
    fx.info.info->setBPM(60.0);
    fx.info.bpm.informClientsBPM();
    EXPECT_EQ(fx.tonalizer.lineLength, 264600u);
    EXPECT_EQ(fx.tonalizer.linesRight[7].size, 264600u);
    EXPECT_EQ(fx.tonalizer.delayTimes[3], before);
}

TEST(Tonalizer, LimiterCoefficientFollowsTheSampleRate) {
    TonalizerFixture fx;
    EXPECT_NEAR(fx.tonalizer.limiterCoef, std::exp2(-6.643856 / (44100 * 0.005 + 0.001)), 1e-6);
    fx.info.changeRate(96000.0f);
    EXPECT_NEAR(fx.tonalizer.limiterCoef, std::exp2(-6.643856 / (96000 * 0.005 + 0.001)), 1e-6);
    EXPECT_NEAR(fx.tonalizer.delayTimes[0], 96000.0 / equalTempered(60), 0.1);
}

TEST(Tonalizer, TextsAndOptions) {
    ProductInfo info;
    T2Tonalizer fx(6, *info);
    fx.onSRATEChange();
    char text[kQxValueTextSize];
    const effect_test::TextCase texts[] = {
        {0, 0, 0.6f, "C3"},    {0, 0, 0.0f, "C0"},      {0, 0, 1.0f, "C5"},      {0, 0, 0.75f, "A3"},
        {4, 0, 0.5f, "100 %"}, {2, 0, 0.87f, "87.0 %"}, {3, 0, 0.05f, "5.00 %"}, {1, 1, 0.8f, "80.0 %"}};
    effect_test::expectTexts(fx, texts);
    fx.getParameterValueStringWithMode(0, 1, 0.75f, text); // note 69
    EXPECT_NEAR(std::atof(text), 440.0, 0.5) << text;
    EXPECT_EQ(fx.getNumSteps(0, 0), 60.0f);
    EXPECT_EQ(fx.getNumSteps(0, 1), 0.0f);
    EXPECT_EQ(fx.getSilenceValue(2), 0.0f);
    EXPECT_EQ(fx.getSilenceValue(4), 0.0f);
    EXPECT_EQ(fx.getSilenceValue(0), -1.0f);
    std::vector<std::string> options;
    fx.getAttributeOptions(1, options);
    EXPECT_EQ(options.size(), 11u);
    EXPECT_EQ(options.back(), "Unisono");
    options.clear();
    fx.getAttributeOptions(4, options);
    EXPECT_TRUE(options.empty());
    fx.setAttribute(4, 3);
    EXPECT_EQ(fx.getAttribute(4), 3);
}

namespace {
const Factory kMakeTonalizer = [](QxSystemInfo& info) { return std::make_unique<T2Tonalizer>(6, info); };
}

TEST(Tonalizer, SilenceStaysSilent) {
    checkSilence(kMakeTonalizer);
}

TEST(Tonalizer, FiniteForEveryParameterAtEveryRate) {
    checkFiniteEverywhere(kMakeTonalizer, {{0, 2}, {1, 11}, {2, 2}, {3, 2}, {5, 4}}, 4.0f);
}

TEST(Tonalizer, SplitBlocksGiveTheSameOutput) {
    checkSplitInvariance(kMakeTonalizer, [](QxEffect& fx) {
        fx.setParameter(0, 0.4f);
        fx.setParameter(2, 0.9f);
        fx.setAttribute(3, 1);
        fx.setAttribute(5, 2);
        fx.setParameter(5, 0.7f);
    });
}
