// Crush, Tonalizer, Modulation and Phaser as their slot runs them: one second of stereo noise at
// 44.1 kHz in 32-sample pieces with a clock tick after each and one parameter moving.
// "x_realtime" is seconds of audio per second of work; "allocations" counts operator new calls
// made while processing (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "QxDenormals.h"
#include "QxSystemInfo.h"
#include "T2Flanger.h"
#include "T2Overdrive.h"
#include "T2Phaser.h"
#include "T2Tonalizer.h"

namespace {
std::atomic<long> allocations{0};
}

// The replaced operator new hands out malloc blocks, so free is the matching release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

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

constexpr int kRate = 44100;
constexpr int kPiece = 32;

struct Host {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    Host() {
        info.setRateDivisor(32.0f);
        info.setSampleRate(static_cast<float>(kRate));
    }
};

std::vector<float> noise(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(kRate);
    for (float& v : x) v = dist(gen);
    return x;
}

void runOneSecond(QxEffect& fx, benchmark::State& state, unsigned movingParameter) {
    QxDenormals flush;
    fx.onSRATEChange();
    fx.setGate(0);
    fx.setGate(1);
    fx.prepareWithTotalRunTime(kRate, false);
    const std::vector<float> inL = noise(1), inR = noise(2);
    std::vector<float> l(kPiece), r(kPiece);
    float value = 0.3f;
    long during = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        for (int done = 0; done + kPiece <= kRate; done += kPiece) {
            std::copy_n(inL.begin() + done, kPiece, l.begin());
            std::copy_n(inR.begin() + done, kPiece, r.begin());
            fx.blockprocessWet(l.data(), r.data(), kPiece);
            value = value > 0.7f ? 0.3f : value + 0.001f;
            fx.setParameter(movingParameter, value);
            fx.clock();
            benchmark::DoNotOptimize(l.data());
        }
        during += allocations.load() - before;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(during);
}

// Bit curve 0..4 with the sample-rate stage in mode 3 ("Smooth"); the drive moves.
void BM_Crush(benchmark::State& state) {
    Host host;
    T2Overdrive fx(7, host.info);
    fx.setAttribute(4, static_cast<int>(state.range(0)));
    fx.setAttribute(5, 3);
    fx.setParameter(4, 0.3f);
    fx.setParameter(5, 0.2f);
    runOneSecond(fx, state, 0);
}
BENCHMARK(BM_Crush)->DenseRange(0, 4)->ArgName("curve");

// Classic and chord panning; the root note moves (voice glides run).
void BM_Tonalizer(benchmark::State& state) {
    Host host;
    T2Tonalizer fx(6, host.info);
    fx.setAttribute(3, static_cast<int>(state.range(0)));
    runOneSecond(fx, state, 0);
}
BENCHMARK(BM_Tonalizer)->DenseRange(0, 1)->ArgName("panning");

// Flanger and chorus range; the cutoff moves (both output filters recompute).
void BM_Modulation(benchmark::State& state) {
    Host host;
    T2Flanger fx(10, host.info);
    fx.setAttribute(2, static_cast<int>(state.range(0)));
    runOneSecond(fx, state, 5);
}
BENCHMARK(BM_Modulation)->DenseRange(0, 1)->ArgName("range");

// A single core (sine) and the two Bode cores; the frequency moves.
void BM_Phaser(benchmark::State& state) {
    Host host;
    std::unique_ptr<T2Phaser> fx = std::make_unique<T2Phaser>(9, host.info);
    fx->setAttribute(3, static_cast<int>(state.range(0)));
    runOneSecond(*fx, state, 0);
}
BENCHMARK(BM_Phaser)->Arg(0)->Arg(6)->ArgName("shape");

} // namespace
