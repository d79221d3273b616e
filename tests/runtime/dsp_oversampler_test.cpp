#include "QxOverSampler.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine(size_t n, double cyclesPerSample, double amp = 0.5) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2.0 * kPi * cyclesPerSample * i));
    return v;
}

// Amplitude of a steady sine from its power (robust with few samples per cycle).
double amplitude(const std::vector<float>& v, size_t from) {
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(2.0 * sum / static_cast<double>(v.size() - from));
}

// |H| of the stereo decimator's 11 taps at the high rate, w in radians per high-rate sample.
double halfBandGain(double w) {
    const double taps[11] = {0.001095, 0, -0.058844, 0, 0.298639, 0.499836,
                             0.298639, 0, -0.058844, 0, 0.001095};
    std::complex<double> h = 0;
    for (int k = 0; k < 11; ++k) h += taps[k] * std::polar(1.0, -w * k);
    return std::abs(h);
}

// |H| of the mono decimator's cascade y = x + b1 x1 + b2 x2 - (a1 y1 + a2 y2).
double cascadeGain(double w) {
    const double s[4][4] = {{1.9839919, 1, 1.8497005, 0.86941105},
                            {1.8737696, 1, 1.767204, 0.891102},
                            {1.7279114, 1, 1.6619232, 0.92858517},
                            {1.6312314, 1, 1.606661, 0.97498435}};
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    std::complex<double> h = 1;
    for (const auto& c : s) h *= (1.0 + c[0] * z1 + c[1] * z2) / (1.0 + c[2] * z1 + c[3] * z2);
    return std::abs(h);
}

} // namespace

TEST(OverSampler, BuffersGrowToTwiceTheLargestBlockAndAreFreed) {
    QxOverSampler os;
    EXPECT_EQ(os.capacity, 0u);
    EXPECT_EQ(os.bufferA, nullptr);
    ASSERT_TRUE(os.checkBufferSize(64));
    EXPECT_EQ(os.capacity, 128u);
    float* a = os.bufferA;
    ASSERT_TRUE(os.checkBufferSize(32)); // smaller: nothing changes
    EXPECT_EQ(os.bufferA, a);
    ASSERT_TRUE(os.checkBufferSize(100));
    EXPECT_EQ(os.capacity, 200u);
    os.bufferA[199] = os.bufferB[199] = 1.0f; // whole capacity is usable
    os.deinit();
    EXPECT_EQ(os.capacity, 0u);
    EXPECT_EQ(os.bufferA, nullptr);
    EXPECT_EQ(os.bufferB, nullptr);
}

TEST(OverSampler, UpsamplerKeepsInputsOnOddOutputsAndSettlesOnDc) {
    QxOverSampler os;
    ASSERT_TRUE(os.checkBufferSize(64));
    std::vector<float> in(64, 0.25f), out(128);
    os.resampleNto2N(in.data(), out.data(), 64, os.upState[0]);
    for (size_t k = 0; k < 64; ++k) EXPECT_EQ(out[2 * k + 1], in[k]);
    // First even output from zero state: 0 + 0.5 (x - 0) ...
    EXPECT_FLOAT_EQ(out[0], 0.125f);
    // ... then each even output interpolates the previous input and even output.
    EXPECT_FLOAT_EQ(out[2], 0.25f + 0.5f * (0.25f - 0.125f));
    EXPECT_NEAR(out[126], 0.25f, 1e-6f);
    EXPECT_EQ(os.upState[0][0], in[63]);
    EXPECT_EQ(os.upState[0][1], out[126]);
}

TEST(OverSampler, SplitBlocksMatchOneBlock) {
    const std::vector<float> in = sine(813 * 2, 0.013);
    const uint32_t pieces[] = {271, 271, 271};

    QxOverSampler whole, split;
    ASSERT_TRUE(whole.checkBufferSize(813));
    ASSERT_TRUE(split.checkBufferSize(813));

    // Upsampler.
    std::vector<float> upWhole(1626), upSplit(1626);
    whole.resampleNto2N(in.data(), upWhole.data(), 813, whole.upState[0]);
    for (uint32_t done = 0; uint32_t p : pieces) {
        split.resampleNto2N(in.data() + done, upSplit.data() + 2 * done, p, split.upState[0]);
        done += p;
    }
    EXPECT_EQ(upWhole, upSplit);

    // Mono decimator.
    std::vector<float> dnWhole(813), dnSplit(813);
    whole.resample2NtoN(in.data(), dnWhole.data(), 813, whole.downState[0]);
    for (uint32_t done = 0; uint32_t p : pieces) {
        split.resample2NtoN(in.data() + 2 * done, dnSplit.data() + done, p, split.downState[0]);
        done += p;
    }
    EXPECT_EQ(dnWhole, dnSplit);

    // Stereo decimator, including pieces shorter than its history.
    const std::vector<float> inR = sine(813 * 2, 0.031);
    std::vector<float> lw(813), rw(813), ls(813), rs(813);
    {
        float* ins[2] = {const_cast<float*>(in.data()), const_cast<float*>(inR.data())};
        float* outs[2] = {lw.data(), rw.data()};
        whole.resample2NtoN(ins, outs, 813);
    }
    const uint32_t odd[] = {1, 3, 4, 200, 605};
    for (uint32_t done = 0; uint32_t p : odd) {
        float* ins[2] = {const_cast<float*>(in.data()) + 2 * done, const_cast<float*>(inR.data()) + 2 * done};
        float* outs[2] = {ls.data() + done, rs.data() + done};
        split.resample2NtoN(ins, outs, p);
        done += p;
    }
    EXPECT_EQ(lw, ls);
    EXPECT_EQ(rw, rs);
}

TEST(OverSampler, StereoDecimatorPassesDcAtTheSumOfItsTaps) {
    QxOverSampler os;
    os.init();
    std::vector<float> l(256, 1.0f), r(256, -0.5f), ol(128), orr(128);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    os.resample2NtoN(ins, outs, 128);
    EXPECT_NEAR(ol[127], 0.981616f, 1e-6f);
    EXPECT_NEAR(orr[127], -0.5f * 0.981616f, 1e-6f);
    // Early outputs see only the taps that reach into the block: history was zero after init.
    EXPECT_NEAR(ol[0], 0.001095f, 1e-7f);
    EXPECT_NEAR(ol[2], 0.499836f + 0.298639f - 0.058844f + 0.001095f, 1e-6f);
}

TEST(OverSampler, StereoDecimatorFollowsItsResponse) {
    // Sines at the high rate; the output runs at half that rate.
    for (double f : {0.0123, 0.1011, 0.2017, 0.3013, 0.4011, 0.4507, 0.4901}) {
        const std::vector<float> in = sine(4096, f);
        std::vector<float> out(2048), outR(2048);
        QxOverSampler os;
        os.init();
        float* ins[2] = {const_cast<float*>(in.data()), const_cast<float*>(in.data())};
        float* outs[2] = {out.data(), outR.data()};
        os.resample2NtoN(ins, outs, 2048);
        const double expected = 0.5 * halfBandGain(2.0 * kPi * f);
        // A sine above the low rate's Nyquist aliases but keeps its amplitude per sample.
        EXPECT_NEAR(amplitude(out, 64), expected, 0.002 + 0.01 * expected) << f;
    }
    EXPECT_LT(halfBandGain(2.0 * kPi * 0.49), 0.02); // strong attenuation next to Nyquist
}

TEST(OverSampler, MonoDecimatorFollowsItsCascade) {
    for (double f : {0.0113, 0.1011, 0.2417, 0.4011, 0.4507}) {
        const std::vector<float> in = sine(16384, f, 0.25);
        std::vector<float> out(8192);
        QxOverSampler os;
        os.init();
        os.resample2NtoN(in.data(), out.data(), 8192, os.downState[0]);
        const double expected = 0.25 * cascadeGain(2.0 * kPi * f);
        EXPECT_NEAR(amplitude(out, 4096), expected, 0.01 * expected) << f;
    }
}

TEST(OverSampler, UpsamplerClearsStateWhenTheBlockOutgrowsTheBuffers) {
    QxOverSampler os; // no buffers: every call starts from zero state
    os.upState[0][0] = 5.0f;
    os.upState[0][1] = 7.0f;
    float in[2] = {1.0f, 1.0f}, out[4];
    os.resampleNto2N(in, out, 2, os.upState[0]);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    os.resampleNto2N(in, out, 0, os.upState[0]); // empty block: no read before the buffer
}
