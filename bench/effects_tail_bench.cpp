// Speed of the Delay and Reverb as their slots run them while a zone plays: 32-sample pieces with a
// clock tick after each, stereo at 44.1 kHz, one parameter moving as a lane moves it.
// "x_realtime" is seconds of audio per second of work; "allocations" counts operator new calls
// made while processing (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "QxReverb3LO.h"
#include "QxSystemInfo.h"
#include "T2Delay.h"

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

constexpr int kRate = 44100;
constexpr int kPiece = 32;

struct Host {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    Host() {
        info.setRateDivisor(32.0f);
        info.setSampleRate(static_cast<float>(kRate));
        bpm.informClientsSRate();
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

// Routings 0..3; the pitch shift is on, the feedback filter moves.
void BM_Delay(benchmark::State& state) {
    Host host;
    T2Delay delay(11, host.info);
    delay.setAttribute(4, static_cast<int>(state.range(0)));
    delay.setParameter(3, 0.7f);
    delay.setParameter(7, 0.5f);
    delay.setGate(1);
    delay.prepare();
    runOneSecond(delay, state, 5);
}
BENCHMARK(BM_Delay)->DenseRange(0, 3)->ArgNames({"routing"});

// Comb tunings 0..4; the width moves.
void BM_Reverb(benchmark::State& state) {
    Host host;
    QxReverb3LO reverb(12, host.info);
    reverb.setdrywet(1.0f);
    reverb.setAttribute(0, static_cast<int>(state.range(0)));
    reverb.setParameter(7, 0.5f);
    reverb.setGate(1);
    reverb.prepare();
    runOneSecond(reverb, state, 2);
}
BENCHMARK(BM_Reverb)->DenseRange(0, 4)->ArgNames({"tuning"});

} // namespace
