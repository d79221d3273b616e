// Speed of each effect alone and of the whole engine with all fourteen lanes playing, stereo at
// 44.1 kHz. "x_realtime" is seconds of audio per second of work; the engine should reach 100.
// The whole-engine run also counts allocations on the audio thread after a warm-up ("allocs").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "QxLIB.h"
#include "T2Effects.h"
#include "T2Engine.h"

namespace {

thread_local bool tCountAllocations = false;
std::atomic<long> gAllocations{0};

} // namespace

// The replacements pair malloc with free themselves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    if (tCountAllocations) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (tCountAllocations) gAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kRate = 44100;
constexpr int kPiece = 32;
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
    const std::vector<float> inL = testSignal(1), inR = testSignal(2);
    float l[kPiece], r[kPiece];
    for (auto _ : state) {
        for (int done = 0; done + kPiece <= kRate; done += kPiece) {
            std::copy_n(inL.begin() + done, kPiece, l);
            std::copy_n(inR.begin() + done, kPiece, r);
            fx->blockprocessWet(l, r, kPiece);
            fx->clock();
            benchmark::DoNotOptimize(l);
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
            tCountAllocations = count;
            engine->PreProcessReplacing(l.data(), r.data(), kBlock);
            tCountAllocations = false;
            position += kBlock;
            benchmark::DoNotOptimize(l.data());
        }
    };
    for (int s = 0; s < 30; ++s) second(false);
    gAllocations = 0;
    for (auto _ : state) second(true);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs"] = static_cast<double>(gAllocations.load());
}
BENCHMARK(BM_WholeEngine)->Unit(benchmark::kMillisecond);

} // namespace
