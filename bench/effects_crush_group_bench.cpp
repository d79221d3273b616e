// Crush, Tonalizer, Modulation and Phaser as their slot runs them: one second of stereo noise at
// 44.1 kHz in 32-sample pieces with a clock tick after each and one parameter moving.
// "x_realtime" is seconds of audio per second of work; "allocations" counts operator new calls
// made while processing (expected 0).
#include <memory>

#include "BenchSupport.h"
#include "QxDenormals.h"
#include "T2Flanger.h"
#include "T2Overdrive.h"
#include "T2Phaser.h"
#include "T2Tonalizer.h"

namespace {

using qxbench::BenchSystem;

// Starts a zone on the effect, as its slot does, and runs it with denormals flushed.
void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter) {
    QxDenormals flush;
    fx.onSRATEChange();
    fx.setGate(0);
    fx.setGate(1);
    fx.prepareWithTotalRunTime(qxbench::kRate, false);
    qxbench::runOneSecond(fx, state, movingParameter);
}

// Bit curve 0..4 with the sample-rate stage in mode 3 ("Smooth"); the drive moves.
void BM_Crush(benchmark::State& state) {
    BenchSystem host;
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
    BenchSystem host;
    T2Tonalizer fx(6, host.info);
    fx.setAttribute(3, static_cast<int>(state.range(0)));
    runOneSecond(fx, state, 0);
}
BENCHMARK(BM_Tonalizer)->DenseRange(0, 1)->ArgName("panning");

// Flanger and chorus range; the cutoff moves (both output filters recompute).
void BM_Modulation(benchmark::State& state) {
    BenchSystem host;
    T2Flanger fx(10, host.info);
    fx.setAttribute(2, static_cast<int>(state.range(0)));
    runOneSecond(fx, state, 5);
}
BENCHMARK(BM_Modulation)->DenseRange(0, 1)->ArgName("range");

// A single core (sine) and the two Bode cores; the frequency moves.
void BM_Phaser(benchmark::State& state) {
    BenchSystem host;
    std::unique_ptr<T2Phaser> fx = std::make_unique<T2Phaser>(9, host.info);
    fx->setAttribute(3, static_cast<int>(state.range(0)));
    runOneSecond(*fx, state, 0);
}
BENCHMARK(BM_Phaser)->Arg(0)->Arg(6)->ArgName("shape");

} // namespace
