// Repeater: construction, the gate, the slice length from "Size", repeats counted from "Repeats"
// and scaled by "Feedback", the input scaled by "Dry", repeats starting with the block after the
// slice, and slices kept inside a bar that a tempo change shortened.
#include <gtest/gtest.h>

#include <vector>

#include "FxlibTestSupport.h"
#include "QxRepeater.h"

namespace {

using fxlib_test::FxHost;

constexpr uint32_t kSlice = 3674; // "1/16T" at 120 BPM (3675 less a rounding), the default "Size" 0.6

struct Repeater : ::testing::Test {
    FxHost host;
    QxRepeater fx{15, host.info};

    // Runs the signal through in 200-sample blocks.
    std::vector<float> feed(const std::vector<float>& in) {
        std::vector<float> l = in, r = in;
        for (size_t done = 0; done < l.size(); done += 200) {
            const int n = static_cast<int>(std::min<size_t>(200, l.size() - done));
            fx.blockprocess(l.data() + done, r.data() + done, n);
        }
        return l;
    }
};

} // namespace

TEST_F(Repeater, ConstructionAndGate) {
    EXPECT_STREQ(fx.name, "QxRepeater");
    fxlib_test::expectParameters(fx, {"Size", "Repeats", "Feedback", "Dry", "Gate"},
                                 {0.6f, 1.0f, 0.2f, 0.5f, 0.5f}, {0.6f, 1.0f, 0.2f, 0.0f, 0.0f});
    EXPECT_EQ(fx.bufferLeft.size, 88200u);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_TRUE(fx.getBipolarDisplay(1));
    EXPECT_FALSE(fx.paramCanHaveMenu(0));
    EXPECT_TRUE(host.bpm.isInside(&fx));
    const std::vector<float> in = fxlib_test::noise(1000, 1);
    EXPECT_EQ(feed(in), in); // stopped: untouched

    fx.setParameter(4, 1.0f);
    EXPECT_TRUE(fx.recording);
    EXPECT_EQ(fx.sliceLength, kSlice);
    EXPECT_EQ(fx.repeatsLeft, 16u);
    feed(std::vector<float>(1000, 0.3f));
    fx.repeatGain = 0.5f;
    fx.setParameter(4, 1.0f); // the same value: nothing
    EXPECT_EQ(fx.repeatGain, 0.5f);
    fx.setParameter(4, 0.7f); // another value while running: only the repeat gain returns to 1
    EXPECT_EQ(fx.repeatGain, 1.0f);
    EXPECT_EQ(fx.recordPosition, 1000u);
    fx.setParameter(4, 0.0f);
    EXPECT_EQ(feed(in), in); // stopped at once, the dry scaling with it
}

// A slice of noise repeats "Repeats" times, each "Feedback" times the one before, on top of the
// input scaled by "Dry"; the repeats start with the block after the one where the slice ends.
TEST_F(Repeater, RepeatsDecayByFeedback) {
    struct Case {
        float repeats, feedback, dry;
        uint32_t count;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f, 1}, {0.2f, 0.5f, 0.25f, 4}, {1.0f, 1.0f, 1.0f, 16}, {0.2f, 0.0f, 0.0f, 4}};
    for (const Case& c : cases) {
        FxHost host;
        QxRepeater fx(15, host.info);
        fx.setParameter(1, c.repeats);
        fx.setParameter(2, c.feedback);
        fx.setParameter(3, c.dry);
        fx.setParameter(4, 1.0f);
        std::vector<float> slice = fxlib_test::noise(kSlice, 2);
        std::vector<float> in = slice;
        in.resize(20 * kSlice, 0.1f);
        std::vector<float> l = in, r = in;
        for (size_t done = 0; done < l.size(); done += 200) {
            const int n = static_cast<int>(std::min<size_t>(200, l.size() - done));
            fx.blockprocess(l.data() + done, r.data() + done, n);
        }
        const size_t first = 3800; // the slice ends in the block 3600..3799
        float gain = 1.0f;
        for (uint32_t k = 0; k < c.count; ++k) {
            for (uint32_t j = 0; j < kSlice; j += 131) {
                const size_t t = first + k * kSlice + j;
                ASSERT_NEAR(l[t], in[t] * c.dry + slice[j] * gain, 1e-6f) << k << " " << j;
            }
            gain *= c.feedback;
        }
        const size_t after = first + c.count * kSlice;
        EXPECT_NEAR(l[after + 10], in[after + 10] * c.dry, 1e-7f);
        EXPECT_EQ(fx.repeatsLeft, 0u);
        for (size_t t = 0; t < 3600; t += 97) EXPECT_NEAR(l[t], in[t] * c.dry, 1e-7f) << t;
    }
}

TEST_F(Repeater, RepeatCountsAndSliceLengths) {
    struct Case {
        float value;
        uint32_t repeats;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 9}, Case{1.0f, 16}, Case{-2.0f, 1}, Case{7.0f, 16}})
        EXPECT_EQ(QxRepeater::repeatsFor(c.value), c.repeats) << c.value;
    fx.setParameter(0, 0.0f); // "bar": exactly one bar
    fx.setParameter(4, 1.0f);
    EXPECT_EQ(fx.sliceLength, 88200u);
    // a faster tempo shortens the buffers; the running slice is held inside them
    host.info.setBPM(240.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.bufferLeft.size, 44100u);
    EXPECT_EQ(fx.sliceLength, 44100u);
    const std::vector<float> out = feed(fxlib_test::noise(200000, 3));
    EXPECT_EQ(fxlib_test::firstBad(out, 4.0f), -1);
}
