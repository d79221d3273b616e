#include <benchmark/benchmark.h>

#include <vector>

#include "QxDryWetMixer.h"

namespace {

// One second of 44.1 kHz stereo in the engine's 32-sample pieces, with the mix value moving every
// piece (a modulated dry/wet lane) so that every piece ramps.
void BM_DryWetMixerModulated(benchmark::State& state) {
    QxDryWetMixer mixer;
    mixer.setMode(static_cast<int32_t>(state.range(0)));
    std::vector<float> dl(32, 0.5f), dr(32, 0.5f), wl(32, 0.25f), wr(32, 0.25f);
    int piece = 0;
    for (auto _ : state) {
        for (int i = 0; i < 44100 / 32; ++i) {
            mixer.setMixValue((piece++ % 64) / 63.0f);
            mixer.doMix(dl.data(), dr.data(), wl.data(), wr.data(), 32);
        }
        benchmark::DoNotOptimize(dl.data());
    }
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DryWetMixerModulated)->Arg(0)->Arg(1)->Arg(5);

} // namespace
