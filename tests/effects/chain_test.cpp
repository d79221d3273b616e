// The whole chain through the engine: every effect type active in its lane, in the default order and
// in a permuted one, at 44.1 and 96 kHz. The output must be finite, the same on a second run, the
// same for one block size as for odd splits, and the audio thread must not allocate once warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "QxLIB.h"
#include "T2Engine.h"

namespace {

struct Host : T2EngineHost {
    int32_t link = 1;
    const int32_t* getLinkLoopbarSetting() const override { return &link; }
    bool isPrioritizeAutomation() const override { return false; }
    float getAutomationValue(int32_t) const override { return -1.0f; }
    int32_t getFirstParameterIndex(int32_t) const override { return 0; }
};

constexpr int32_t kPermutedOrder[kT2NumLanes] = {13, 2, 7, 0, 11, 4, 9, 1, 12, 5, 3, 10, 8, 6};

// An engine with every lane playing: zone A on steps 0..4, a one-step gap, zone B on steps 6..7,
// in a loop of eight steps at four steps per beat: half a second at 240 BPM.
struct Chain {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    T2SystemInfo info{1, &memory, &bpm, nullptr};
    Host host;
    std::unique_ptr<T2Engine> engine;
    double position = 0.0;   // samples since the song start
    bool countAudio = false; // count allocations inside the engine's processing

    Chain(float rate, bool permuted) {
        QxLIB::setRandState(12345);
        engine = std::make_unique<T2Engine>(info, &host);
        info.setSampleRate(rate);
        info.setBPM(240.0);
        engine->stepRate[0] = 3.0f;
        engine->setPattern(0);
        engine->useClockTicks();
        engine->onSRATEChange();
        if (permuted) {
            EXPECT_TRUE(engine->setFxOrder(kPermutedOrder));
        }
        info.transportValue = 1.0f;
        for (int f = 0; f < kT2NumLanes; ++f) {
            addZone(f, 0, 4);
            addZone(f, 6, 7);
        }
    }

    void addZone(int f, uint64_t start, uint64_t end) {
        T2ZoneContainer& k = engine->patterns[0][f];
        const int slot = k.getUnusedZoneIdx();
        ASSERT_GE(slot, 0);
        T2ZoneData& z = k.zones[slot];
        z.copyFrom(&k.zones[kT2DefaultZoneSlot]);
        z.start = start;
        z.end = end;
        z.id = k.nextId++;
        z.params[kT2DryWetLane].value = 1.0f;
    }

    // Renders `total` samples of the test signal in blocks of the given sizes (cycled).
    std::vector<float> render(int total, const std::vector<int>& sizes) {
        std::vector<float> l(total), r(total);
        uint32_t noise = 1;
        for (int i = 0; i < total; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = (position + i) / info.sampleRate;
            l[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * 220.0 * t) +
                                      0.1 * (static_cast<int32_t>(noise) * 4.656612873077393e-10));
            r[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * 330.0 * t));
        }
        int done = 0;
        size_t k = 0;
        while (done < total) {
            const int n = std::min(sizes[k++ % sizes.size()], total - done);
            info.ppqPos = (position + done) / info.samplesPerBeatD;
            qxtest::countAllocations(countAudio);
            engine->PreProcessReplacing(l.data() + done, r.data() + done, n);
            qxtest::countAllocations(false);
            done += n;
        }
        position += total;
        std::vector<float> out(l);
        out.insert(out.end(), r.begin(), r.end());
        return out;
    }
};

struct Setting {
    float rate;
    bool permuted;
};

struct WholeChain : ::testing::TestWithParam<Setting> {};

} // namespace

// Three quarters of a second: zone starts, a gate-off in the gap, the loop's wrap and a restart.
TEST_P(WholeChain, FiniteAndIndependentOfBlockSizes) {
    const Setting s = GetParam();
    const int total = static_cast<int>(s.rate * 0.75f);
    Chain first(s.rate, s.permuted);
    const std::vector<float> a = first.render(total, {1024});
    Chain second(s.rate, s.permuted);
    const std::vector<float> c = second.render(total, {1, 7, 513, 31, 1000, 64, 3, 250});

    double energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a[i])) << i;
        ASSERT_LT(std::fabs(a[i]), 16.0f) << i;
        energy += static_cast<double>(a[i]) * a[i];
    }
    EXPECT_GT(energy, 1.0); // the chain does not silence everything
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], c[i]) << "odd splits, sample " << i % total;
}

INSTANTIATE_TEST_SUITE_P(RatesAndOrders, WholeChain,
                         ::testing::Values(Setting{44100.0f, false}, Setting{44100.0f, true},
                                           Setting{96000.0f, false}, Setting{96000.0f, true}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return std::string(info.param.rate > 50000.0f ? "96k" : "44k") +
                                    (info.param.permuted ? "Permuted" : "Default");
                         });

// Two runs of the same settings give the same output, sample for sample.
TEST(WholeChainRuns, AreDeterministic) {
    Chain first(44100.0f, true);
    const std::vector<float> a = first.render(33075, {512});
    Chain second(44100.0f, true);
    const std::vector<float> b = second.render(33075, {512});
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

// After a warm-up that lets every buffer reach its size, the audio thread allocates nothing.
TEST(WholeChainAllocations, NoneInSteadyState) {
    Chain chain(44100.0f, true);
    chain.render(22050, {1024});
    qxtest::resetAllocationCount();
    chain.countAudio = true;
    chain.render(44100, {1024, 17, 256});
    EXPECT_EQ(qxtest::allocationsCounted(), 0);
}
