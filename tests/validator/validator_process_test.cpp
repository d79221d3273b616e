// Processing from the host's side: every common rate and block size, in and out of place, odd and
// extreme rates with random parameter sets, a different block size every call, one very long
// block, and a minute of audio with random parameters and a looping transport.
#include "ValidatorSupport.h"

#include <array>

using namespace validator;

namespace {

struct RateAndBlock {
    double rate;
    int32_t block;
};

// The fixture is parameterized by sample rate alone; the suite is instantiated below with 44100,
// 48000 and 96000.
class ValidatorProcess : public ::testing::TestWithParam<double> {};

} // namespace

TEST_P(ValidatorProcess, EveryBlockSizeInAndOutOfPlaceGivesTheSameCheckedOutput) {
    const double rate = GetParam();
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    bundle.setTransport(rate, 120, true);
    std::mt19937 rng(7);
    std::mt19937 paramRng(11);
    // The sizes include 1 and the odd sizes 17 and 2027 alongside the powers of two, so block
    // edges fall at uneven points.
    for (int32_t block : {1, 17, 64, 128, 256, 512, 1024, 2027, 4096}) {
        SCOPED_TRACE("block " + std::to_string(block));
        // Two instances with the same random settings, one fed out of place and one in place.
        auto a = bundle.make(2);
        auto b = bundle.make(2);
        ASSERT_TRUE(a && b);
        // Copying paramRng into same twice gives both instances an identical random stream and so
        // identical settings. The discard then moves paramRng on, so the next block size draws
        // different ones.
        std::mt19937 same = paramRng;
        randomizeParameters(*a, same);
        same = paramRng;
        randomizeParameters(*b, same);
        paramRng.discard(1000);
        QxHostValidator va(bundle.host, *a, block);
        QxHostValidator vb(bundle.host, *b, block);
        vb.setInPlace(true);
        // The run covers at least three blocks and at least 4096 samples. A block of 1 gives 4096
        // calls, 2027 gives 6081 samples, and 4096 gives 12288 samples. With 17 the loop
        // overshoots to 241 blocks, or 4097 samples.
        const int32_t total = std::max(block * 3, 4096);
        // The locate puts both instances at the song start for each block size, whatever the
        // previous size left behind.
        bundle.host.transport().locate(0);
        bundle.onAudio([&] {
            for (int64_t done = 0; done < total; done += block) {
                fillSignal(va, block, done, rate, 0.5f, rng);
                for (int c = 0; c < 2; ++c) std::copy_n(va.input(c), block, vb.input(c));
                // Both see the same song position: the transport moves once per pair.
                const double beat = bundle.host.transport().getBeatPosition();
                va.process(block);
                bundle.host.transport().locate(beat);
                vb.process(block);
                // The outputs must match sample for sample exactly. The first mismatch records one
                // failure and the return leaves the lambda, which skips the rest of this block
                // size.
                for (int c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < block; ++i)
                        if (va.output(c)[i] != vb.output(c)[i]) {
                            ADD_FAILURE() << "in place differs at " << done + i << " channel " << c;
                            return;
                        }
            }
        });
        EXPECT_EQ(va.failureCount(), 0) << joined(va.failures());
        EXPECT_EQ(vb.failureCount(), 0) << joined(vb.failures());
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ValidatorProcess, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(ValidatorProcessSweep, ExtremeAndOddRatesWithRandomParametersStayFinite) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    std::mt19937 rng(3);
    // Rates outside what the plug-in declares get no instance, rather than one that plays wrong.
    for (double rate : {8000.0, 11025.0, 11049.0, 196001.0, 352800.0, 384000.0}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        bundle.setTransport(rate, 97, true);
        std::string error;
        EXPECT_FALSE(bundle.host.createInstance(2, error));
        EXPECT_NE(error.find("does not run at"), std::string::npos) << error;
    }
    for (double rate : {11050.0, 22050.0, 32000.0, 44056.0, 47999.0, 88200.0, 176400.0, 192000.0, 196000.0,
                        12345.0, 100000.0}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        bundle.setTransport(rate, 97, true);
        auto instance = bundle.make(2);
        ASSERT_TRUE(instance);
        QxHostValidator v(bundle.host, *instance, 512);
        // Three random parameter sets run on one instance. Each set plays 4096 samples in blocks
        // of 512 at amplitude 0.8, and done restarts at 0 for every set.
        for (int set = 0; set < 3; ++set) {
            randomizeParameters(*instance, rng);
            bundle.onAudio([&] {
                for (int64_t done = 0; done < 4096; done += 512) {
                    fillSignal(v, 512, done, rate, 0.8f, rng);
                    v.process(512);
                }
            });
        }
        EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    }
}

TEST(ValidatorProcessSweep, ADifferentBlockSizeEveryCallIncludingOneAndZero) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    std::mt19937 rng(5);
    for (int channels : {1, 2}) {
        auto instance = bundle.make(channels);
        ASSERT_TRUE(instance);
        randomizeParameters(*instance, rng);
        QxHostValidator v(bundle.host, *instance, 4096);
        // The upper bound equals the validator's block capacity of 4096, so a drawn size never
        // exceeds it.
        std::uniform_int_distribution<int32_t> size(0, 4096);
        bundle.onAudio([&] {
            int64_t done = 0;
            for (int call = 0; call < 200; ++call) {
                int32_t n = size(rng);
                // The overrides apply in order, so the later ones win. Call 0 becomes 0, then 1,
                // then 1/64 = 0. Call 77 becomes 1. Calls 91 and 143 end at 0. Call 13 ends at a
                // random size of at most 64.
                if (call % 7 == 0) n = 0;
                if (call % 11 == 0) n = 1;
                if (call % 13 == 0) n = n / 64;
                fillSignal(v, n, done, 44100, 0.5f, rng);
                v.process(n);
                done += n;
            }
        });
        EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    }
}

TEST(ValidatorProcessSweep, OneBlockOfSixteenThousandSamplesAfterShortOnes) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    std::mt19937 rng(9);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    randomizeParameters(*instance, rng);
    // The validator is sized for the long block. The four short calls before it use only 256 of
    // that capacity.
    QxHostValidator v(bundle.host, *instance, 16384);
    bundle.onAudio([&] {
        for (int i = 0; i < 4; ++i) {
            fillSignal(v, 256, i * 256, 44100, 0.5f, rng);
            v.process(256);
        }
        // Starting the long block at sample 1024 continues the signal right after the four short
        // blocks, and the final 100 samples follow at 1024 + 16384.
        fillSignal(v, 16384, 1024, 44100, 0.5f, rng);
        v.process(16384);
        fillSignal(v, 100, 1024 + 16384, 44100, 0.5f, rng);
        v.process(100);
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}

TEST(ValidatorProcessSweep, AMinuteWithRandomParametersEveryTenthSecondAndALoopingTransport) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    bundle.setTransport(44100, 128, true);
    bundle.host.transport().setLoop(true, 0, 16); // four bars of 4/4
    std::mt19937 rng(13);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 512);
    // 600 changes of 4410 samples give 2646000 samples, one minute at 44100.
    const int32_t perChange = 4410; // 100 ms
    int64_t done = 0;
    for (int change = 0; change < 600; ++change) {
        randomizeParameters(*instance, rng, 0.7);
        bundle.onAudio([&] {
            for (int32_t part = 0; part < perChange;) {
                // 4410 is eight blocks of 512 followed by one block of 314.
                const int32_t n = std::min<int32_t>(512, perChange - part);
                fillSignal(v, n, done, 44100, 0.5f, rng);
                v.process(n);
                part += n;
                done += n;
            }
        });
        // The loop stops at the first change that produces a failure, so the report names where
        // things first went wrong rather than piling up repeats.
        if (v.failureCount() > 0) break;
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    // On top of there being no failures, the validator's peak must exceed 0.01.
    EXPECT_GT(v.peak(), 0.01f);
}
