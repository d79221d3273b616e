// Zone edges are heard as the signal they join, never as a click: where a zone starts on an idle
// lane, where it ends and where one zone follows another directly, the output steps by no more
// than a small factor of what the input or the playing effect step by anyway. Every lane, with
// its parameters at 0, mid and 1, rendered through the real bundle on a sine that stands well away
// from zero on every step boundary, and the same at other block sizes.
#include "HostRenderSupport.h"
#include "QxHost.h"
#include "QxHostRenderer.h"
#include "QxUniClient.h"
#include "RenderTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// At 120 BPM and four steps a beat a step lasts 5512.5 samples at 44.1 kHz: 224 Hz puts 28 whole
// periods in a step, so every step boundary falls on the same phase of the sine.
constexpr double kRate = 44100;
constexpr double kTempo = 120;
constexpr double kStepSamples = kRate * 60 / kTempo / 4;
constexpr double kHz = 224;
constexpr double kAmplitude = 0.5;
// On a zero crossing dry and wet are both near 0 and an edge without a fade goes unheard; at 0.3 of
// the amplitude a switch between them jumps by several times what the sine steps by.
const double kBoundaryPhase = std::asin(0.3);
// An edge is watched from its boundary over the longest slot fade and a margin.
constexpr int kEdgeWindow = 4000;
// What an edge may step by, as a multiple of the larger of the input's and the effect's own steps.
constexpr float kFactor = 2.0f;

struct Edge {
    const char* what;
    int step; // the boundary it falls on
};

// Zone A alone (a start on an idle lane and an end), then B followed directly by C.
const Edge kEdges[] = {{"start", 1}, {"end", 3}, {"start", 5}, {"change", 7}, {"end", 9}};

// Zone A over steps 1 and 2, B over 5 and 6 and C over 7 and 8, each at full wet with every
// other parameter at its value.
std::vector<uint8_t> buildState(int lane, float a, float b, float c) {
    std::vector<HostZone> zones;
    for (const auto& [start, value] : {std::pair{1, a}, std::pair{5, b}, std::pair{7, c}}) {
        // for the Delay and Reverb lanes lane 7 is their own wet level
        HostZone z{lane, start, start + 1, 1.0f, {}};
        for (int p = 0; p < kT2DryWetLane; ++p) z.values.push_back({p, value});
        zones.push_back(z);
    }
    return hostBuildState(zones, 3, 16); // four steps a beat
}

struct EdgeCase {
    std::string name;
    int lane;
    float a, b, c; // the parameters of zones A, B and C
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<EdgeCase> edgeCases() {
    std::vector<EdgeCase> cases;
    for (int lane = 0; lane < kHostLaneCount; ++lane) {
        const std::string name = kHostLaneNames[lane];
        cases.push_back({name + "_Zero", lane, 0.0f, 0.0f, 1.0f});
        cases.push_back({name + "_Mid", lane, 0.5f, 0.5f, 0.0f});
        cases.push_back({name + "_One", lane, 1.0f, 1.0f, 0.5f});
        cases.push_back({name + "_HighToLow", lane, 0.9f, 0.9f, 0.1f});
    }
    return cases;
}

class ZoneEdges : public ::testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    }
    QxHostAudio render(const QxHostAudio& input, const QxHostRenderSettings& settings) {
        std::string error;
        QxHostAudio output;
        EXPECT_TRUE(QxHostRenderer::render(host, input, settings, output, error)) << error;
        return output;
    }
    QxHost host;
};

TEST_P(ZoneEdges, NeverStepByMoreThanTheSignalTheyJoin) {
    const EdgeCase& c = GetParam();
    QxHostRenderSettings s;
    s.state = buildState(c.lane, c.a, c.b, c.c);
    ASSERT_FALSE(s.state.empty());
    s.tempo = kTempo;
    const QxHostAudio input =
        hostSineInput(int64_t(std::ceil(11 * kStepSamples)), kRate, kHz, kAmplitude, kBoundaryPhase);
    const float inputStep = hostLargestStep(input);
    s.blockSize = 512;
    const QxHostAudio out = render(input, s);
    ASSERT_EQ(out.frames(), input.frames());

    // What the lane steps by away from its edges, on either side of each: the effect inside a
    // zone once every fade is over, and between zones the dry input, or on the Delay and Reverb
    // lanes the input and the tail that rings on after a zone.
    // A step starts on the sample its boundary falls in; a stretch ends before that sample, so an
    // edge's own first step never counts in what it is weighed against.
    auto firstSample = [](int step) { return int64_t(std::floor(step * kStepSamples)); };
    auto steady = [&](int from, int to) {
        return hostLargestStep(out, firstSample(from) + kEdgeWindow, firstSample(to));
    };
    const int stretches[] = {0, 1, 3, 5, 7, 9, 11}; // before A, A, between, B, C, after C
    for (const Edge& e : kEdges) {
        float around = inputStep;
        for (size_t k = 1; k < std::size(stretches); ++k)
            if (stretches[k - 1] == e.step || stretches[k] == e.step)
                around = std::max(around, steady(stretches[k - 1], stretches[k]));
        const int64_t at = firstSample(e.step);
        const float edge = hostLargestStep(out, at - 64, at + kEdgeWindow);
        EXPECT_LE(edge, kFactor * around) << e.what << " at step " << e.step << " (input steps by "
                                          << inputStep << ", the lane around it by " << around << ")";
    }

    // and the same to the bit however the host cuts its blocks
    // (under the sanitizers over the first edges: block 1 over the first start, block 7 up to B)
    struct Split {
        int32_t block;
        int64_t frames;
    };
    const std::vector<Split> splits =
        qx::test::kFullRenderTables
            ? std::vector<Split>{{1, input.frames()}, {7, input.frames()}, {4096, input.frames()}}
            : std::vector<Split>{{1, firstSample(1) + kEdgeWindow}, {7, firstSample(5)}};
    for (const Split& split : splits) {
        QxHostAudio start = input, reference = out;
        start.samples.resize(size_t(split.frames) * 2);
        reference.samples.resize(start.samples.size());
        s.blockSize = split.block;
        EXPECT_EQ(hostFirstDifference(reference, render(start, s)), -1) << "block " << split.block;
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, ZoneEdges, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

} // namespace
