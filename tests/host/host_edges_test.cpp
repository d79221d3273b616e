// Zone edges are heard as the signal they join, never as a click: where a zone starts on an idle
// lane, where it ends and where one zone follows another directly, the output steps by no more
// than a small factor of what the input or the playing effect step by anyway. Every lane, with
// its parameters at 0, mid and 1, rendered through the real bundle on a sine whose zero crossings
// fall on the step boundaries, and the same at other block sizes.
#include "HostTestSupport.h"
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

VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

constexpr int kLaneCount = 14;
const char* const kLaneNames[kLaneCount] = {"LooperA",    "LooperB",   "Grain",  "Ring",   "Vinyl",
                                            "Spectrum",   "Tonalizer", "Crush",  "Filter", "Phaser",
                                            "Modulation", "Delay",     "Reverb", "Level"};

// At 120 BPM and four steps a beat a step lasts 5512.5 samples at 44.1 kHz: 224 Hz puts 28 whole
// periods in two steps and a zero crossing on every step boundary.
constexpr double kRate = 44100;
constexpr double kTempo = 120;
constexpr double kStepSamples = kRate * 60 / kTempo / 4;
constexpr double kHz = 224;
constexpr float kAmplitude = 0.5f;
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

std::vector<uint8_t> buildState(int lane, float a, float b, float c) {
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    T2Engine& engine = client->engine;
    engine.stepRate[0] = 3.0f; // four steps a beat
    engine.setPattern(0);
    engine.setLoop(0, 0, 16);
    struct Span {
        int start, end;
        float value;
    };
    for (const Span& span : {Span{1, 2, a}, Span{5, 6, b}, Span{7, 8, c}}) {
        T2ZoneContainer& container = engine.patterns[0][lane];
        const int slot = container.getUnusedZoneIdx();
        EXPECT_GE(slot, 0);
        if (slot < 0) return {};
        T2ZoneData& zone = container.zones[slot];
        zone.start = uint64_t(span.start);
        zone.end = uint64_t(span.end);
        // for the Delay and Reverb lanes lane 7 is their own wet level
        zone.params[kT2DryWetLane].value = 1.0f;
        for (int p = 0; p < kT2DryWetLane; ++p) zone.params[p].value = span.value;
        zone.id = ++container.nextId;
    }
    client->setParameter(1, 1.0f); // global dry/wet: all of the sequence
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    EXPECT_GT(size, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

QxHostAudio sineInput(int64_t frames) {
    QxHostAudio audio;
    audio.sampleRate = int(kRate);
    audio.channels = 2;
    audio.samples.resize(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i)
        audio.samples[size_t(2 * i)] = audio.samples[size_t(2 * i + 1)] =
            float(kAmplitude * std::sin(2 * M_PI * kHz * double(i) / kRate));
    return audio;
}

// The largest step between frames [from, to) and the one before, over both channels.
float largestStep(const QxHostAudio& a, int64_t from, int64_t to) {
    float most = 0;
    from = std::max<int64_t>(from, 1);
    to = std::min(to, a.frames());
    for (int64_t i = from; i < to; ++i)
        for (int c = 0; c < a.channels; ++c)
            most = std::max(most, std::fabs(a.samples[size_t(i * a.channels + c)] -
                                            a.samples[size_t((i - 1) * a.channels + c)]));
    return most;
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
    for (int lane = 0; lane < kLaneCount; ++lane) {
        const std::string name = kLaneNames[lane];
        cases.push_back({name + "_Zero", lane, 0.0f, 0.0f, 1.0f});
        if (qx::test::kFullRenderTables) {
            cases.push_back({name + "_Mid", lane, 0.5f, 0.5f, 0.0f});
            cases.push_back({name + "_One", lane, 1.0f, 1.0f, 0.5f});
        }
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
    const QxHostAudio input = sineInput(int64_t(std::ceil(11 * kStepSamples)));
    const float inputStep = largestStep(input, 1, input.frames());
    s.blockSize = 512;
    const QxHostAudio out = render(input, s);
    ASSERT_EQ(out.frames(), input.frames());

    // What the lane steps by away from its edges, on either side of each: the effect inside a
    // zone once every fade is over, and between zones the dry input, or on the Delay and Reverb
    // lanes the input and the tail that rings on after a zone.
    auto boundary = [](int step) { return int64_t(std::ceil(step * kStepSamples)); };
    auto steady = [&](int from, int to) {
        return largestStep(out, boundary(from) + kEdgeWindow, boundary(to));
    };
    const int stretches[] = {0, 1, 3, 5, 7, 9, 11}; // before A, A, between, B, C, after C
    for (const Edge& e : kEdges) {
        float around = inputStep;
        for (size_t k = 1; k < std::size(stretches); ++k)
            if (stretches[k - 1] == e.step || stretches[k] == e.step)
                around = std::max(around, steady(stretches[k - 1], stretches[k]));
        const int64_t at = boundary(e.step);
        const float edge = largestStep(out, at - 64, at + kEdgeWindow);
        EXPECT_LE(edge, kFactor * around) << e.what << " at step " << e.step << " (input steps by "
                                          << inputStep << ", the lane around it by " << around << ")";
    }

    // and the same to the bit however the host cuts its blocks
    for (int32_t block : {1, 7, 4096}) {
        if (!qx::test::kFullRenderTables && block != 7) continue;
        s.blockSize = block;
        const QxHostAudio other = render(input, s);
        ASSERT_EQ(other.frames(), out.frames());
        int64_t first = -1;
        for (size_t i = 0; i < out.samples.size() && first < 0; ++i)
            if (out.samples[i] != other.samples[i]) first = int64_t(i) / 2;
        EXPECT_EQ(first, -1) << "block " << block << " differs from frame " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, ZoneEdges, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

} // namespace
