// Grain: envelope shapes against their closed forms, the number of overlapping grains and the
// loudness target, grain placement, pitch ratios, and long pieces against 32-sample pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "EffectTestSupport.h"
#include "QxGrainChild.h"
#include "QxLIB.h"

namespace {

struct Grain : ::testing::Test {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    std::unique_ptr<QxGrainChild> fx;

    void SetUp() override {
        fx = std::make_unique<QxGrainChild>(2, info);
        // as the plug-in object does after building the engine
        info.setRateDivisor(32.0f);
        info.setSampleRate(44100.0f);
        info.setBPM(120.0);
        bpm.informClientsSRate();
    }

    void startZone() {
        fx->setGate(1);
        fx->prepareWithTotalRunTime(info.samplesPerBeatD * 4, false);
    }

    // Runs pieces of `piece` samples of a sine, with a tick every 32 samples when asked.
    std::vector<float> run(int total, int piece, bool tick) {
        std::vector<float> out(total);
        std::vector<float> l(piece), r(piece);
        int sinceTick = 0;
        for (int done = 0; done < total; done += piece) {
            const int n = std::min(piece, total - done);
            for (int i = 0; i < n; ++i) l[i] = r[i] = static_cast<float>(0.5 * std::sin(0.05 * (done + i)));
            fx->blockprocessWet(l.data(), r.data(), n);
            std::memcpy(out.data() + done, l.data(), sizeof(float) * n);
            sinceTick += n;
            if (tick && sinceTick >= 32) {
                fx->clock();
                sinceTick = 0;
            }
        }
        return out;
    }
};

// Renders one voice of length g over a constant source of 1 and returns its output.
std::vector<float> renderVoice(uint32_t shape, int g, int* valid) {
    std::vector<float> source(4096, 1.0f);
    QxGrain voice;
    voice.shape = &shape;
    voice.sourceLeft = voice.sourceRight = source.data();
    voice.sourceLength = static_cast<uint32_t>(source.size());
    voice.grainLength = g;
    voice.remaining = static_cast<uint32_t>(g);
    voice.readPosition = 10.0;
    voice.speed = 1.0;
    voice.active = true;
    std::vector<float> out(g + 64), right(g + 64);
    *valid = 0;
    for (int done = 0; done < g + 64 && voice.active; done += 32)
        *valid += voice.blockProcess(&out[done], &right[done], 32);
    EXPECT_FALSE(voice.active);
    return out;
}

} // namespace

// Each shape at x = remaining / length (1 at the grain start, 0 at its end) against its closed form.
TEST(GrainVoice, EnvelopeShapesMatchTheirClosedForms) {
    const int g = 2000;
    struct Shape {
        uint32_t shape;
        double (*form)(double x, double r);
        double tolerance;
    };
    const Shape shapes[] = {
        // a parabolic Hann bell, within its approximation error of sin^2
        {0, [](double x, double) { return std::pow(std::sin(std::numbers::pi * x), 2.0); }, 0.06},
        {1, [](double x, double) { return 1.0 - std::fabs(2.0 * x - 1.0); }, 1e-5},
        {2, [](double x, double) { return std::pow(1.0 - std::fabs(2.0 * x - 1.0), 2.0); }, 1e-5},
        {3, [](double x, double) { return 4.0 * x * (1.0 - x); }, 1e-5},
        // "Slow": peak (1.0) a fifth into the grain, then a long quadratic fall to 0
        {4,
         [](double x, double) {
             const double u = 1.0 - x;
             return u > 0.25 ? 1.0666666 * std::pow(1.25 * (1.0 - u), 2.0)
                             : 1.0 - 4.0 * std::pow(0.5 - 2.5 * u, 2.0);
         },
         1e-4},
        {5,
         [](double x, double) {
             return x > 0.25 ? 1.0666666 * std::pow(1.25 * (1.0 - x), 2.0)
                             : 1.0 - 4.0 * std::pow(0.5 - 2.5 * x, 2.0);
         },
         1e-4},
        // 200-sample linear fades at both ends
        {6,
         [](double, double r) {
             return std::min({1.0, r / 200.0, (2000.0 - r) / 200.0});
         },
         1e-4},
        {7, [](double, double) { return 0.0; }, 0.0},
    };
    for (const Shape& s : shapes) {
        int valid = 0;
        const std::vector<float> out = renderVoice(s.shape, g, &valid);
        EXPECT_EQ(valid, g - 1) << "a grain of length G contributes G - 1 samples";
        for (int i = 0; i < g; i += 37) {
            const double r = g - i;
            EXPECT_NEAR(out[i], s.form(r / g, r), s.tolerance) << "shape " << s.shape << " sample " << i;
        }
    }
    // the bell peaks in the middle; "Slow" and "Fast" a fifth from the start and the end
    int valid = 0;
    EXPECT_NEAR(renderVoice(0, g, &valid)[1000], 1.0f, 1e-5f);
    EXPECT_NEAR(renderVoice(4, g, &valid)[400], 1.0f, 1e-5f);
    EXPECT_NEAR(renderVoice(5, g, &valid)[1600], 1.0f, 1e-5f);
}

// The read-out against a sample-by-sample reading of the circle: a running read position that
// wraps at both ends, linear interpolation towards the next sample (the first after the last),
// the envelope and the channel gain. Whole, fractional, backward and off-grid speeds, starts near
// both ends of the circle, pieces of odd sizes; written and added voices, which leave out the
// grain's last sample. The results must match to the bit.
TEST(GrainVoice, ReadOutMatchesASampleBySampleReading) {
    constexpr uint32_t kLength = 1000;
    std::vector<float> srcL(kLength), srcR(kLength);
    uint32_t seed = 5;
    for (uint32_t i = 0; i < kLength; ++i) {
        seed = seed * 1664525u + 1013904223u;
        srcL[i] = static_cast<float>(static_cast<int32_t>(seed)) * 4.6566e-10f;
        srcR[i] = 0.3f * srcL[i] + 0.001f * static_cast<float>(i % 17);
    }
    const struct {
        double start, speed;
    } cases[] = {
        {10.0, 1.0}, {3.25, -1.0},   {990.5, 1.0},       {700.125, static_cast<float>(1.2599210498948732)},
        {5.0, -1.5}, {998.75, 0.75}, {400.3, 1.0 / 3.0}, {2.0, -2.0}};
    const uint32_t shape = 2;
    const int g = 700;
    for (const auto& c : cases)
        for (bool add : {false, true}) {
            QxGrain voice;
            voice.shape = &shape;
            voice.sourceLeft = srcL.data();
            voice.sourceRight = srcR.data();
            voice.sourceLength = kLength;
            voice.grainLength = g;
            voice.remaining = g;
            voice.readPosition = c.start;
            voice.speed = c.speed;
            voice.gainLeft = 0.75f;
            voice.gainRight = 0.5f;
            voice.active = true;
            std::vector<float> outL(g + 64, 0.125f), outR(g + 64, -0.25f);
            const int pieces[] = {32, 7, 64, 1, 100, 13};
            int done = 0, valid = 0;
            for (int k = 0; voice.active; ++k) {
                const int n = pieces[k % 6];
                valid += add ? voice.blockAdd(&outL[done], &outR[done], n)
                             : voice.blockProcess(&outL[done], &outR[done], n);
                done += n;
            }
            EXPECT_EQ(valid, g - 1);
            double position = c.start;
            for (int i = 0; i < g; ++i) {
                const auto k = static_cast<uint32_t>(position);
                const uint32_t k2 = k == kLength - 1 ? 0 : k + 1;
                const double w = position - k;
                const int64_t r = g - i;
                const float e = QxGrain::envelope(shape, static_cast<float>(r) / g, r, g);
                const auto sl = static_cast<float>(srcL[k] + (srcL[k2] - srcL[k]) * w);
                const auto sr = static_cast<float>(srcR[k] + (srcR[k2] - srcR[k]) * w);
                float wantL = sl * 0.75f * e, wantR = sr * 0.5f * e;
                if (add) {
                    // the grain's last sample does not count
                    wantL = i < g - 1 ? 0.125f + wantL : 0.125f;
                    wantR = i < g - 1 ? -0.25f + wantR : -0.25f;
                }
                ASSERT_EQ(outL[i], wantL) << c.start << " " << c.speed << " " << add << " at " << i;
                ASSERT_EQ(outR[i], wantR) << c.start << " " << c.speed << " " << add << " at " << i;
                position += c.speed;
                if (position < 0.0) position += kLength;
                if (position >= kLength) position -= kLength;
            }
            if (add) EXPECT_EQ(outL[g + 10], 0.125f) << "nothing added after the grain";
        }
}

// "Density" 1 with "Grainsize" 1: 200 ms grains every 22.2 ms, nine sounding at once, and the
// loudness target 1 - 9 x 0.0578125.
TEST_F(Grain, DenseLongGrainsOverlapNineFold) {
    fx->setParameter(1, 1.0f);
    fx->setParameter(2, 1.0f);
    EXPECT_EQ(fx->grainLength, 8820);
    startZone();
    run(20000, 32, true);
    EXPECT_EQ(fx->activeVoiceCount(), 9);
    fx->clock();
    run(32, 32, false);
    EXPECT_DOUBLE_EQ(fx->gain, 0.4796875);
    EXPECT_DOUBLE_EQ(QxGrainChild::gainTarget(16), static_cast<double>(0.075f));
}

// "Ping Pong" with "Width" 1: the first grain plays forward on the left only, the second backward
// on the right only.
TEST_F(Grain, PingPongAlternatesDirectionAndSide) {
    fx->setAttribute(2, 2);
    fx->setParameter(4, 1.0f);
    startZone();
    run(1200, 32, true); // grains start every 574 samples at the defaults
    ASSERT_TRUE(fx->voices[0].active);
    ASSERT_TRUE(fx->voices[1].active);
    EXPECT_GT(fx->voices[0].speed, 0.0);
    EXPECT_EQ(fx->voices[0].gainLeft, 1.0f);
    EXPECT_EQ(fx->voices[0].gainRight, 0.0f);
    EXPECT_LT(fx->voices[1].speed, 0.0);
    EXPECT_EQ(fx->voices[1].gainLeft, 0.0f);
    EXPECT_EQ(fx->voices[1].gainRight, 1.0f);
}

// "Tempo" 1 with "Pitch" at the centre: every grain starts one sample behind the input sample being
// processed, without jitter even at "Jitter" 1. "Tempo" 0.5 freezes the start point.
TEST_F(Grain, GrainStartsFollowTheReadPoint) {
    for (float tempo : {1.0f, 0.5f}) {
        SetUp();
        fx->setParameter(0, tempo);
        // jitter acts only off real time, so it is on only where it must have no effect
        fx->setParameter(5, tempo == 1.0f ? 1.0f : 0.0f);
        run(1000, 32, false); // history, gate closed
        const double zoneStart = fx->writePosition;
        startZone();
        run(1200, 32, true);
        // grains start every 574 samples at the defaults; the read point moves `step` meanwhile
        const double step = tempo == 1.0f ? 574.0 : 0.0;
        for (int k = 0; k < 2; ++k) {
            const QxGrain& voice = fx->voices[k];
            ASSERT_TRUE(voice.active);
            const double played = voice.grainLength - static_cast<double>(voice.remaining);
            EXPECT_DOUBLE_EQ(voice.readPosition - played, zoneStart + k * step - 1.0) << tempo << " " << k;
        }
    }
}

TEST_F(Grain, PitchRatiosOfSteppedAndFreeModes) {
    fx->setParameter(3, 0.3f);
    EXPECT_NEAR(fx->pitchRatio, std::pow(2.0, -4.0 / 12.0), 1e-6); // truncation(-4.8) = -4
    fx->setAttribute(3, 1);
    EXPECT_NEAR(fx->pitchRatio, 0.8, 1e-6);
    fx->setParameter(3, 1.0f);
    EXPECT_NEAR(fx->pitchRatio, 2.0, 1e-6);
    fx->setAttribute(3, 0);
    EXPECT_NEAR(fx->pitchRatio, 2.0, 1e-6); // +12 semitones
}

// A grain at a pitch ratio replays a recorded sine at that many times its frequency.
TEST_F(Grain, GrainReplaysAtItsPitchRatio) {
    fx->setParameter(3, 0.75f); // +6 semitones
    fx->setParameter(1, 1.0f);  // 200 ms grains
    fx->setParameter(2, 0.0f);  // one grain at a time
    fx->setAttribute(1, 6);     // flat envelope
    std::vector<float> l(44100), r(44100);
    const double hz = 300.0;
    for (int i = 0; i < 44100; ++i)
        l[i] = r[i] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 44100));
    fx->blockprocessWet(l.data(), r.data(), 22050); // history, gate closed
    for (int i = 0; i < 44100; ++i)
        l[i] = r[i] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 44100));
    startZone();
    for (int done = 22050; done < 44100; done += 32)
        fx->blockprocessWet(&l[done], &r[done], std::min(32, 44100 - done));
    int first = -1, last = -1, count = 0;
    for (int i = 22050 + 500; i < 22050 + 8000; ++i)
        if (l[i - 1] < 0.0f && l[i] >= 0.0f) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    ASSERT_GT(count, 10);
    EXPECT_NEAR((count - 1) * 44100.0 / (last - first), hz * std::pow(2.0, 0.5), hz * 0.01);
}

// Pieces far longer than a clock tick, with several grains sounding, give what 32-sample pieces
// give.
TEST_F(Grain, LongPiecesMatchShortPieces) {
    auto render = [&](int piece) {
        SetUp();
        fx->setParameter(0, 1.0f);
        fx->setParameter(2, 1.0f);
        fx->setAttribute(1, 1);
        startZone();
        return run(6000, piece, false);
    };
    const std::vector<float> shortPieces = render(32);
    const std::vector<float> longPieces = render(1500);
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(shortPieces[i], longPieces[i]) << i;
}

TEST_F(Grain, ClosedGateLeavesInputAndRecords) {
    fx->setGate(0);
    const int32_t before = fx->writePosition;
    std::vector<float> l(100, 0.25f), r(100, -0.25f);
    fx->blockprocessWet(l.data(), r.data(), 100);
    EXPECT_EQ(l[50], 0.25f);
    EXPECT_EQ(r[50], -0.25f);
    EXPECT_EQ(fx->writePosition, before + 100);
}

TEST_F(Grain, Texts) {
    const effect_test::TextCase texts[] = {
        {1, 0, 0.0f, "10 ms"},   {1, 0, 1.0f, "200 ms"}, {0, 0, 0.0f, "-100 %"}, {0, 0, 1.0f, "100 %"},
        {0, 0, 0.75f, "50.0 %"}, {3, 0, 0.3f, "-4.00"},  {3, 1, 0.3f, "-4.80"},  {2, 0, 0.7f, "0.70"}};
    effect_test::expectTexts(*fx, texts);
    EXPECT_TRUE(fx->getBipolarDisplay(0));
    EXPECT_TRUE(fx->getBipolarDisplay(3));
    EXPECT_FALSE(fx->getBipolarDisplay(1));
    EXPECT_EQ(fx->values[4], 0.0f); // "Width" and "Jitter" wait for the slot
    EXPECT_EQ(fx->getDefaultValue(4), 0.5f);
}
