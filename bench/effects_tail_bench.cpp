// Speed of the Delay and Reverb as their slots run them while a zone plays: 32-sample pieces with a
// clock tick after each, stereo at 44.1 kHz, one parameter moving as a lane moves it.
// "x_realtime" is seconds of audio per second of work; "allocations" counts operator new calls
// made while processing (expected 0).
#include "BenchSupport.h"
#include "QxReverb3LO.h"
#include "T2Delay.h"

namespace {

using qxbench::BenchSystem;
using qxbench::runOneSecond;

// Routings 0..3; the pitch shift is on, the feedback filter moves.
void BM_Delay(benchmark::State& state) {
    BenchSystem host;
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
    BenchSystem host;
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
