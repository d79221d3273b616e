// Speed of each effect alone and of the whole engine with all fourteen lanes playing, stereo at
// 44.1 kHz. "x_realtime" is seconds of audio per second of work; the engine should reach 100.
// The whole-engine run also counts allocations on the audio thread after a warm-up ("allocs").
#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "QxLIB.h"
#include "T2Effects.h"
#include "T2Engine.h"

namespace {

using qxbench::kRate;
constexpr int kBlock = 512;

std::vector<float> testSignal(unsigned seed) {
    std::vector<float> x(kRate);
    uint32_t noise = seed;
    for (int i = 0; i < kRate; ++i) {
        noise = noise * 1664525u + 1013904223u;
        x[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * 220.0 * i / kRate) +
                                  0.1 * (static_cast<int32_t>(noise) * 4.656612873077393e-10));
    }
    return x;
}

// One effect alone, driven as its slot drives it: a zone start, then 32-sample pieces with a tick
// after each; one second of audio per iteration.
void BM_Effect(benchmark::State& state) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    std::unique_ptr<QxEffect> fx(t2CreateEffect(static_cast<int>(state.range(0)), info));
    info.setRateDivisor(32.0f);
    info.setSampleRate(static_cast<float>(kRate));
    info.setBPM(120.0);
    bpm.informClientsSRate();
    fx->setGate(1);
    fx->prepareWithTotalRunTime(info.samplesPerBeatD * 16, false);
    state.SetLabel(fx->name);
    qxbench::runOneSecond(*fx, state, qxbench::kNoMovingParameter, testSignal(1), testSignal(2));
}
BENCHMARK(BM_Effect)->DenseRange(0, 13)->ArgNames({"type"})->Unit(benchmark::kMillisecond);

struct Host : T2EngineHost {
    int32_t link = 1;
    const int32_t* getLinkLoopbarSetting() const override { return &link; }
    bool isPrioritizeAutomation() const override { return false; }
    float getAutomationValue(int32_t) const override { return -1.0f; }
    int32_t getFirstParameterIndex(int32_t) const override { return 0; }
};

// The engine with every lane playing one zone over its whole loop; 512-sample host blocks, the song
// position following. One second per iteration; 30 seconds of warm-up first.
void BM_WholeEngine(benchmark::State& state) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    T2SystemInfo info{1, &memory, &bpm, nullptr};
    Host host;
    QxLIB::setRandState(7);
    auto engine = std::make_unique<T2Engine>(info, &host);
    info.setSampleRate(static_cast<float>(kRate));
    info.setBPM(120.0);
    engine->setPattern(0);
    engine->useClockTicks();
    engine->onSRATEChange();
    info.transportValue = 1.0f;
    for (int f = 0; f < kT2NumLanes; ++f) {
        T2ZoneContainer& k = engine->patterns[0][f];
        T2ZoneData& z = k.zones[k.getUnusedZoneIdx()];
        z.copyFrom(&k.zones[kT2DefaultZoneSlot]);
        z.start = 0;
        z.end = 7;
        z.id = k.nextId++;
        z.params[kT2DryWetLane].value = 1.0f;
    }

    const std::vector<float> inL = testSignal(1), inR = testSignal(2);
    std::vector<float> l(kBlock), r(kBlock);
    double position = 0.0;
    auto second = [&](bool count) {
        for (int done = 0; done + kBlock <= kRate; done += kBlock) {
            std::copy_n(inL.begin() + done, kBlock, l.begin());
            std::copy_n(inR.begin() + done, kBlock, r.begin());
            info.ppqPos = position / info.samplesPerBeatD;
            qxbench::countAllocations(count);
            engine->PreProcessReplacing(l.data(), r.data(), kBlock);
            qxbench::countAllocations(false);
            position += kBlock;
            benchmark::DoNotOptimize(l.data());
        }
    };
    for (int s = 0; s < 30; ++s) second(false);
    const long before = qxbench::allocationsCounted();
    for (auto _ : state) second(true);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs"] = static_cast<double>(qxbench::allocationsCounted() - before);
}
BENCHMARK(BM_WholeEngine)->Unit(benchmark::kMillisecond);

} // namespace
