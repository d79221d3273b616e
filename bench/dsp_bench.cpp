/*
 * Times the stereo direct filter in each of its five modes and the EQ, both on fixed pseudo-random
 * noise. Each benchmark keeps a denormal flush alive for its whole run and processes one
 * 4096-sample buffer in place, piece by piece.
 */
#include "QxDenormals.h"
#include "QxDirectFilter.h"
#include "QxEQ.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

struct Rig {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
};

std::vector<float> noise(size_t n) {
    std::vector<float> v(n);
    uint32_t seed = 12345;
    for (float& x : v) {
        // A 32-bit linear congruential step, with wraparound from unsigned overflow, so the same
        // seed always yields the same buffer.
        seed = seed * 1664525u + 1013904223u;
        // Keeps the top 24 bits and scales them by 2^24 into 0..1, then shifts the result to -0.5
        // up to just under 0.5.
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

// Stereo direct filter in one mode, in pieces of `piece` samples as the effect slots call it.
// range(0): mode; range(1): piece length; range(2): 1 = cutoff moves every piece (ramped).
void BM_DirectFilter(benchmark::State& state) {
    QxDenormals flush;
    Rig rig;
    QxDirectFilter filter(rig.info);
    const int mode = static_cast<int>(state.range(0));
    const int piece = static_cast<int>(state.range(1));
    const bool moving = state.range(2) != 0;
    const std::vector<float> src = noise(4096);
    // The buffers are filtered in place and never refilled, so later iterations feed the filter
    // its own earlier output.
    std::vector<float> l = src, r = src;
    filter.prepare(mode, 0.5f, 0.5f);
    float cutoff = 0.5f;
    for (auto _ : state) {
        // 4096 divides evenly into 32 pieces (128) and 512 pieces (8), so no samples are left
        // over.
        for (int i = 0; i + piece <= 4096; i += piece) {
            // Sweeps up from 0.5 in 0.001 steps, and after passing 0.9 restarts at 0.2, so the
            // cutoff changes on every piece.
            if (moving) cutoff = cutoff > 0.9f ? 0.2f : cutoff + 0.001f;
            filter.blockprocessWet(l.data() + i, r.data() + i, piece, mode, cutoff, 0.5f);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096); // stereo sample frames
    // Each iteration is 4096 frames, which is 4096 / 44100 ≈ 0.093 s of audio, so the rate reads
    // as seconds of audio per second of work.
    state.counters["xRealtime@44k1"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 4096 / 44100.0, benchmark::Counter::kIsRate);
}

// Five modes, two piece lengths and two moving settings register 20 runs.
void modes(benchmark::internal::Benchmark* b) {
    for (int mode = 0; mode < 5; ++mode)
        for (int moving : {0, 1}) {
            b->Args({mode, 32, moving});
            b->Args({mode, 512, moving});
        }
    b->ArgNames({"mode", "piece", "moving"});
}

BENCHMARK(BM_DirectFilter)->Apply(modes);

void BM_EQ(benchmark::State& state) {
    QxDenormals flush;
    Rig rig;
    QxEQ eq(0, rig.info);
    eq.hardprepare();
    const std::vector<float> src = noise(4096);
    std::vector<float> l = src, r = src;
    for (auto _ : state) {
        for (int i = 0; i < 4096; i += 32) eq.blockprocessWet(l.data() + i, r.data() + i, 32);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

BENCHMARK(BM_EQ);

} // namespace
