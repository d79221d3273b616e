// Speed of the Ring and Filter effects as the engine runs them: 32-sample pieces with a clock
// tick after each, stereo at 44.1 kHz. "x_realtime" is seconds of audio per second of work.
#include <vector>

#include "BenchSupport.h"
#include "MicrotrackerMoog.h"
#include "MusicDSPMoog.h"
#include "OberheimVariationMoog.h"
#include "StilsonMoog.h"
#include "T2Filter.h"
#include "T2Ring.h"

namespace {

using qxbench::BenchSystem;
using qxbench::kRate;
using qxbench::noise;
using qxbench::runOneSecond;

void BM_Ring(benchmark::State& state) {
    BenchSystem host;
    T2Ring ring(3, host.info);
    ring.setAttribute(0, static_cast<int>(state.range(0)));
    ring.setParameter(4, 0.4f); // drive on
    ring.setParameter(5, 0.7f);
    ring.prepare();
    runOneSecond(ring, state, 0);
}
BENCHMARK(BM_Ring)->Arg(0)->Arg(1)->ArgNames({"quality"});

// Types: 2 direct low-pass, 3 comb, 8 24 dB biquad low-pass, 11 24 dB band-pass, 12..15 ladders.
void BM_Filter(benchmark::State& state) {
    BenchSystem host;
    T2Filter filter(8, host.info);
    filter.setAttribute(0, static_cast<int>(state.range(0)));
    filter.setParameter(1, 0.6f);
    filter.setParameter(2, 0.4f); // both paths audible
    filter.setGate(0);
    filter.prepare();
    runOneSecond(filter, state, 0);
}
BENCHMARK(BM_Filter)->DenseRange(0, 15)->ArgNames({"type"});

template <typename T> void BM_LadderMono(benchmark::State& state) {
    T ladder(static_cast<float>(kRate));
    ladder.SetCutoff(1200.0f);
    ladder.SetResonance(0.5f);
    std::vector<float> x = noise(3);
    for (auto _ : state) {
        ladder.Process(x.data(), static_cast<uint32_t>(x.size()));
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LadderMono<MicrotrackerMoog>);
BENCHMARK(BM_LadderMono<StilsonMoog>);
BENCHMARK(BM_LadderMono<MusicDSPMoog>);
BENCHMARK(BM_LadderMono<OberheimVariationMoog>);

} // namespace
