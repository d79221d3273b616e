// Speed of each effect of the library's second group alone, as its owner runs it: stereo noise at
// 44.1 kHz and 120 BPM in blocks of one clock interval (200 samples) with clock() after each, on
// the full path (blockprocess), started (gate on or prepare) and mixed at 0.7. The comb, a plain
// building block, runs under its own 32-sample clock. "x_realtime" is seconds of audio per second
// of work; "allocations" counts operator new calls made while processing (expected 0).
#include <algorithm>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "QxBeatStretcher.h"
#include "QxBitCrushAnso2.h"
#include "QxChorusXStereo.h"
#include "QxCombFilterZuppa.h"
#include "QxDelay16.h"
#include "QxDenormals.h"
#include "QxDoubleDelay.h"
#include "QxLevelDelay.h"
#include "QxLooperX.h"
#include "QxLooperX2.h"
#include "QxMaxim.h"
#include "QxPitchDelay.h"
#include "QxPitchDelayWhirlon.h"
#include "QxRepeater.h"
#include "QxReverseDelay.h"
#include "QxReverserX.h"
#include "QxReverserX2.h"
#include "QxScratchLooper.h"
#include "QxTapeFingerX.h"
#include "QxTonalDelay.h"
#include "QxVinyl.h"

namespace {

using qxbench::kRate;

// The framework's own clock: 200-sample intervals.
struct FxBenchSystem {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    FxBenchSystem() { info.setSampleRate(static_cast<float>(kRate)); }
};

void report(benchmark::State& state, long allocations) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(allocations);
}

// One second per iteration, the effect started and mixed as an owner would.
void runSecond(QxEffect& fx, benchmark::State& state, int gate) {
    QxDenormals flush;
    if (gate >= 0) fx.setParameter(static_cast<unsigned>(gate), 1.0f);
    fx.prepare();
    fx.setdrywet(0.7f);
    const std::vector<float> inL = qxbench::noise(1), inR = qxbench::noise(2);
    const int piece = fx.sysinfo.rateDivisorInt;
    std::vector<float> l(static_cast<size_t>(piece)), r(static_cast<size_t>(piece));
    long during = 0;
    for (auto _ : state) {
        const long before = qxbench::allocationsCounted();
        qxbench::countAllocations(true);
        for (int done = 0; done + piece <= kRate; done += piece) {
            std::copy_n(inL.begin() + done, piece, l.begin());
            std::copy_n(inR.begin() + done, piece, r.begin());
            fx.blockprocess(l.data(), r.data(), piece);
            fx.clock();
            benchmark::DoNotOptimize(l.data());
        }
        qxbench::countAllocations(false);
        during += qxbench::allocationsCounted() - before;
    }
    report(state, during);
}

template <typename T, int Gate = -1> void BM_Effect(benchmark::State& state) {
    FxBenchSystem host;
    auto fx = std::make_unique<T>(1, host.info, nullptr);
    runSecond(*fx, state, Gate);
}

template <typename T> void BM_PlainEffect(benchmark::State& state) {
    FxBenchSystem host;
    auto fx = std::make_unique<T>(1, host.info);
    runSecond(*fx, state, -1);
}

void BM_CombFilter(benchmark::State& state) {
    QxDenormals flush;
    QxCombFilterZuppa comb;
    comb.setSampleRate(static_cast<float>(kRate), 32.0f);
    comb.setParameter(0, 220.0f);
    comb.setParameter(1, 0.8f);
    comb.reset();
    const std::vector<float> inL = qxbench::noise(1), inR = qxbench::noise(2);
    std::vector<float> l(32), r(32);
    long during = 0;
    for (auto _ : state) {
        const long before = qxbench::allocationsCounted();
        qxbench::countAllocations(true);
        for (int done = 0; done + 32 <= kRate; done += 32) {
            std::copy_n(inL.begin() + done, 32, l.begin());
            std::copy_n(inR.begin() + done, 32, r.begin());
            comb.clock();
            comb.blockprocess(l.data(), r.data(), 32);
            benchmark::DoNotOptimize(l.data());
        }
        qxbench::countAllocations(false);
        during += qxbench::allocationsCounted() - before;
    }
    report(state, during);
}

} // namespace

BENCHMARK(BM_CombFilter);
BENCHMARK(BM_PlainEffect<QxReverseDelay>)->Name("BM_ReverseDelay");
BENCHMARK(BM_Effect<QxLooperX, 4>)->Name("BM_LooperX");
BENCHMARK(BM_Effect<QxBeatStretcher, 3>)->Name("BM_BeatStretcher");
BENCHMARK(BM_Effect<QxDoubleDelay>)->Name("BM_DoubleDelay");
BENCHMARK(BM_Effect<QxReverserX, 3>)->Name("BM_ReverserX");
BENCHMARK(BM_Effect<QxReverserX2, 3>)->Name("BM_ReverserX2");
BENCHMARK(BM_Effect<QxTapeFingerX, 2>)->Name("BM_TapeFingerX");
BENCHMARK(BM_Effect<QxLooperX2, 4>)->Name("BM_LooperX2");
BENCHMARK(BM_Effect<QxScratchLooper, 5>)->Name("BM_ScratchLooper");
BENCHMARK(BM_PlainEffect<QxBitCrushAnso2>)->Name("BM_BitCrushAnso2");
BENCHMARK(BM_PlainEffect<QxTonalDelay>)->Name("BM_TonalDelay");
BENCHMARK(BM_Effect<QxLevelDelay>)->Name("BM_LevelDelay");
BENCHMARK(BM_Effect<QxVinyl>)->Name("BM_Vinyl");
BENCHMARK(BM_Effect<QxRepeater, 4>)->Name("BM_Repeater");
BENCHMARK(BM_Effect<QxDelay16>)->Name("BM_Delay16");
BENCHMARK(BM_Effect<QxPitchDelay>)->Name("BM_PitchDelay");
BENCHMARK(BM_Effect<QxChorusXStereo>)->Name("BM_ChorusXStereo");
BENCHMARK(BM_Effect<QxPitchDelayWhirlon>)->Name("BM_PitchDelayWhirlon");
BENCHMARK(BM_Effect<QxMaxim>)->Name("BM_Maxim");
