#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "T2LooperX.h"
#include "T2SpectralDelay.h"

// Counts every allocation of this program, so that a processing loop can show it makes none.
namespace {
std::atomic<long> allocations{0};
}
void* operator new(std::size_t bytes) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Rig {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    std::unique_ptr<QxSystemInfo> info;
    Rig() {
        info = std::make_unique<QxSystemInfo>(1, &memory, &bpm, nullptr);
        info->setRateDivisor(32.0f);
        info->setSampleRate(44100.0f);
    }
};

// One second per iteration in 32-sample pieces with a clock tick after each.
template <typename Effect> void runSecond(benchmark::State& state, Effect& fx) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> source(32);
    for (float& v : source) v = dist(rng);
    std::vector<float> l(32), r(32);
    long before = 0, during = 0;
    for (auto _ : state) {
        before = allocations.load();
        for (int piece = 0; piece < 44100 / 32; ++piece) {
            l = source;
            r = source;
            fx.blockprocessWet(l.data(), r.data(), 32);
            fx.clock();
        }
        during += allocations.load() - before;
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocations"] = static_cast<double>(during);
}

void BM_Spectrum(benchmark::State& state) {
    Rig rig;
    T2SpectralDelay fx(5, *rig.info);
    fx.setAttribute(0, static_cast<int>(state.range(0)));
    fx.setParameter(5, 1.0f); // all 32 bands
    fx.setGate(1);
    fx.prepare();
    runSecond(state, fx);
}
BENCHMARK(BM_Spectrum)->Arg(0)->Arg(3);

void BM_LooperA(benchmark::State& state) {
    Rig rig;
    T2LooperX fx(0, *rig.info);
    fx.setAttribute(2, static_cast<int>(state.range(0))); // pitch mode: 2 is the wobbling one
    fx.setParameter(0, 0.7f);
    fx.setGate(0);
    fx.setGate(1);
    fx.prepareWithTotalRunTime(88200.0, false);
    runSecond(state, fx);
}
BENCHMARK(BM_LooperA)->Arg(0)->Arg(2);

} // namespace
