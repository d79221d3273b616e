// Spectrum and Looper A as their slots run them: 32-sample pieces of a repeated noise piece with a
// clock tick after each, stereo at 44.1 kHz.
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "T2LooperX.h"
#include "T2SpectralDelay.h"

namespace {

using qxbench::BenchSystem;

// One 32-sample noise piece over and over.
std::vector<float> repeatedPiece() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> piece(qxbench::kPiece);
    for (float& v : piece) v = dist(rng);
    std::vector<float> x(qxbench::kRate);
    for (size_t i = 0; i < x.size(); ++i) x[i] = piece[i % piece.size()];
    return x;
}

void runSecond(benchmark::State& state, QxEffect& fx) {
    const std::vector<float> in = repeatedPiece();
    qxbench::runOneSecond(fx, state, qxbench::kNoMovingParameter, in, in);
}

void BM_Spectrum(benchmark::State& state) {
    BenchSystem rig;
    T2SpectralDelay fx(5, rig.info);
    fx.setAttribute(0, static_cast<int>(state.range(0)));
    fx.setParameter(5, 1.0f); // all 32 bands
    fx.setGate(1);
    fx.prepare();
    runSecond(state, fx);
}
BENCHMARK(BM_Spectrum)->Arg(0)->Arg(3);

void BM_LooperA(benchmark::State& state) {
    BenchSystem rig;
    T2LooperX fx(0, rig.info);
    fx.setAttribute(2, static_cast<int>(state.range(0))); // pitch mode: 2 is the wobbling one
    fx.setParameter(0, 0.7f);
    fx.setGate(0);
    fx.setGate(1);
    fx.prepareWithTotalRunTime(88200.0, false);
    runSecond(state, fx);
}
BENCHMARK(BM_LooperA)->Arg(0)->Arg(2);

} // namespace
