/*
 * Checks QxTone, whose one parameter blends a one-pole low-pass of the left input with its
 * complementary high-pass and scales the mix by 1.6, writing the same result to both channels. The
 * helpers supply the signals: a sine, and a fixed-seed noise. render feeds the tone in uneven
 * blocks and checks that the right channel matches the left. amplitudeAt measures one frequency in
 * the output, and the reference test rebuilds the filter in double precision to compare it sample
 * by sample.
 */
#include "QxTone.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Amplitude of the given frequency in the signal's tail, by projection onto a complex phasor.
double amplitudeAt(const std::vector<float>& signal, size_t from, double frequency, double rate) {
    // A sine of amplitude A sums to about A·N/2 against the phasor, hence the factor 2 below.
    // Starting at from skips the filter's settling, and from must stay below the signal size so
    // the divisor is not zero.
    std::complex<double> sum = 0.0;
    for (size_t n = from; n < signal.size(); ++n)
        sum += double(signal[n]) * std::polar(1.0, -2.0 * kPi * frequency * double(n) / rate);
    return 2.0 * std::abs(sum) / double(signal.size() - from);
}

std::vector<float> sine(double frequency, double rate, size_t length) {
    std::vector<float> out(length);
    for (size_t n = 0; n < length; ++n) out[n] = float(std::sin(2.0 * kPi * frequency * double(n) / rate));
    return out;
}

// Runs the tone over left in odd-sized pieces; right gets its own signal, which must not matter.
std::vector<float> render(QxTone& tone, std::vector<float> left, float rightValue = 0.0f) {
    std::vector<float> right(left.size(), rightValue);
    for (size_t start = 0; start < left.size();) {
        // Blocks of 37 put block boundaries at odd places, so the filter state must carry across
        // calls. For example, 2000 samples give 54 full blocks and a last block of 2.
        int piece = int(std::min<size_t>(left.size() - start, 37));
        tone.blockprocess(left.data() + start, right.data() + start, piece);
        start += size_t(piece);
    }
    // The tone's left result is expected on the right channel too, replacing rightValue.
    for (size_t n = 0; n < left.size(); ++n) EXPECT_EQ(left[n], right[n]);
    return left;
}

std::vector<float> noise(size_t length) {
    std::vector<float> out(length);
    // A fixed seed makes every call return the same noise, so separate renders can be compared
    // exactly.
    uint32_t state = 12345;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 fall in [0, 1), and the scaling maps that to [-1, 1).
        v = float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }
    return out;
}

} // namespace

TEST(Tone, NamesDefaultAndValueText) {
    QxSystemInfo info(64, nullptr, nullptr, nullptr);
    QxTone tone(3, info, nullptr);
    EXPECT_STREQ(tone.name, "QxTone");
    EXPECT_STREQ(tone.getParameterName(0u), "tone");
    EXPECT_EQ(tone.getDefaultValue(0), 1.0f);
    EXPECT_EQ(tone.values[0], 1.0f);
    char text[kQxValueTextSize];
    tone.getParameterValueString(0, 0.3f, text);
    EXPECT_STREQ(text, "todo");
}

TEST(Tone, FullLowPassIsThreeDecibelsDownAtTheSplitFrequency) {
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        QxSystemInfo info(64, nullptr, nullptr, nullptr);
        ASSERT_TRUE(info.setSampleRate(float(rate)));
        QxTone tone(3, info, nullptr);
        // The rate is set on the info first and then announced to the tone, the order this test
        // follows.
        tone.onSRATEChange();
        tone.setParameter(0, 0.0f);
        std::vector<float> out = render(tone, sine(1160.0, rate, size_t(rate)));
        // At value 0 the output is 1.6 times the low-pass, which is 3 dB down at 1160 Hz: 1.6/√2 ≈
        // 1.131. Measuring from a quarter second on skips the start.
        EXPECT_NEAR(amplitudeAt(out, size_t(rate) / 4, 1160.0, rate), 1.6 / std::sqrt(2.0), 2e-3);
    }
}

TEST(Tone, MatchesADoublePrecisionReferenceAcrossTheRange) {
    QxSystemInfo info(64, nullptr, nullptr, nullptr);
    QxTone tone(3, info, nullptr);
    const std::vector<float> input = noise(2000);
    for (float value : {0.0f, 0.3f, 0.5f, 0.85f, 1.0f}) {
        SCOPED_TRACE(value);
        // Clears the filter state so each value starts from silence, matching low = 0 in the
        // reference.
        tone.low = 0.0f;
        tone.setParameter(0, value);
        std::vector<float> out = render(tone, input, 0.7f);

        // No rate was set on info, so the reference expects 44100 Hz. b and gain give the one-pole
        // whose -3 dB point the previous test checks.
        double b = 2.0 - std::cos(2.0 * kPi * 1160.0 / 44100.0);
        double gain = 1.0 - (b - std::sqrt(b * b - 1.0));
        double low = 0.0;
        for (size_t n = 0; n < input.size(); ++n) {
            low += (input[n] - low) * gain;
            double high = input[n] - low;
            // Value 0 keeps only the low-pass and value 1 keeps only the high-pass.
            double expected = 1.6 * ((1.0 - value) * low + value * high);
            ASSERT_NEAR(out[n], expected, 2e-5) << n;
        }
    }
    // Halfway the two parts add back up to the input.
    tone.setParameter(0, 0.5f);
    // The state is not reset here, but at 0.5 the output is 1.6·0.5·(low + input − low) =
    // 0.8·input, whatever low holds.
    std::vector<float> out = render(tone, input);
    for (size_t n = 0; n < input.size(); ++n) ASSERT_NEAR(out[n], 0.8f * input[n], 1e-6f);
}

TEST(Tone, OutOfRangeValuesAreClampedBeforeChoosingOutputs) {
    QxSystemInfo info(64, nullptr, nullptr, nullptr);
    const std::vector<float> input = noise(300);
    struct Case {
        float given;
        float same;
    } cases[] = {{5.0f, 1.0f},
                 {1.5f, 1.0f},
                 {-3.0f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Fresh tones for each case start both filters alike, so their outputs can be compared bit
        // for bit.
        QxTone clamped(3, info, nullptr), reference(3, info, nullptr);
        clamped.setParameter(0, c.given);
        reference.setParameter(0, c.same);
        EXPECT_EQ(clamped.values[0], c.same);
        std::vector<float> a = render(clamped, input), b = render(reference, input);
        for (size_t n = 0; n < input.size(); ++n) ASSERT_EQ(a[n], b[n]);
    }
    QxTone tone(3, info, nullptr);
    tone.setParameter(4, 0.2f); // no such parameter
    EXPECT_EQ(tone.values[0], 1.0f);
}

TEST(Tone, RightInputAndDryWetNeverReachTheOutput) {
    QxSystemInfo info(64, nullptr, nullptr, nullptr);
    QxTone tone(3, info, nullptr);
    tone.setParameter(0, 0.3f);
    std::vector<float> silentLeft(256, 0.0f);
    // With a silent left input the output stays zero, whatever value is on the right.
    for (float v : render(tone, silentLeft, 0.9f)) ASSERT_EQ(v, 0.0f);

    const std::vector<float> input = noise(256);
    QxTone other(3, info, nullptr);
    other.setParameter(0, 0.3f);
    // The second tone differs only by dry/wet 0. tone has processed only silence so far, so the
    // two outputs are expected to match exactly.
    other.setdrywet(0.0f);
    std::vector<float> a = render(tone, input), b = render(other, input);
    for (size_t n = 0; n < input.size(); ++n) ASSERT_EQ(a[n], b[n]);
}
