/*
 * Produces the shared benchmark noise from a seeded Mersenne Twister, so every run gets the same
 * samples. It also drives an effect through one second of audio. Each piece is copied out of the
 * unchanged inputs before the effect overwrites it, so every iteration processes the same signal.
 * The short overload builds its two inputs once per benchmark call.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <random>

namespace qxbench {

std::vector<float> noise(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(kRate);
    for (float& v : x) v = dist(gen);
    return x;
}

void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter, const std::vector<float>& inL,
                  const std::vector<float>& inR) {
    std::vector<float> l(kPiece), r(kPiece);
    float value = 0.3f;
    long during = 0;
    for (auto _ : state) {
        // Only allocations made inside the timed loop are counted, summed over all iterations.
        const long before = allocationsCounted();
        countAllocations(true);
        // 44100 / 32 gives 1378 whole pieces (44096 samples), so the last 4 samples of the second
        // are never played.
        for (int done = 0; done + kPiece <= kRate; done += kPiece) {
            std::copy_n(inL.begin() + done, kPiece, l.begin());
            std::copy_n(inR.begin() + done, kPiece, r.begin());
            fx.blockprocessWet(l.data(), r.data(), kPiece);
            if (movingParameter != kNoMovingParameter) {
                // The value persists across iterations and climbs by 0.001 from 0.3 until it
                // passes 0.7, then drops back to 0.3.
                value = value > 0.7f ? 0.3f : value + 0.001f;
                fx.setParameter(static_cast<unsigned>(movingParameter), value);
            }
            fx.clock();
            benchmark::DoNotOptimize(l.data());
        }
        countAllocations(false);
        during += allocationsCounted() - before;
    }
    // kIsRate divides the iteration count by elapsed time, and each iteration is one second of
    // audio, so the counter reads as a realtime factor.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(during);
}

void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter) {
    const std::vector<float> inL = noise(1), inR = noise(2);
    runOneSecond(fx, state, movingParameter, inL, inR);
}

} // namespace qxbench
