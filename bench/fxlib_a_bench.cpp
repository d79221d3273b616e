// Speed of each effect of the library's first group alone, as its owner runs it: stereo noise at
// 44.1 kHz in blocks of one clock interval (200 samples) with clock() after each, on the full path
// (blockprocess) that every one of them implements, and on the wet path where it has one.
// "x_realtime" is seconds of audio per second of work; "allocations" counts operator new calls
// made while processing (expected 0).
#include <algorithm>
#include <functional>
#include <memory>

#include "BenchSupport.h"
#include "Qx3StateFilter.h"
#include "QxAmp.h"
#include "QxChorus.h"
#include "QxDelay.h"
#include "QxFlanger.h"
#include "QxLofi.h"
#include "QxLoop.h"
#include "QxPhaser.h"
#include "QxPitcher.h"
#include "QxReverb.h"
#include "QxReverb2.h"

namespace {

using qxbench::kRate;

// The framework's own clock: 200-sample intervals.
struct FxBenchSystem {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    FxBenchSystem() { info.setSampleRate(static_cast<float>(kRate)); }
};

// One second per iteration; `owner` runs before each block (recording, per-interval parameters).
void runSecond(QxEffect& fx, benchmark::State& state, bool wet,
               const std::function<void(float*, float*, int)>& owner) {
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
            if (owner) owner(l.data(), r.data(), piece);
            if (wet)
                fx.blockprocessWet(l.data(), r.data(), piece);
            else
                fx.blockprocess(l.data(), r.data(), piece);
            fx.clock();
            benchmark::DoNotOptimize(l.data());
        }
        qxbench::countAllocations(false);
        during += qxbench::allocationsCounted() - before;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(during);
}

template <typename T> void runEffect(benchmark::State& state, bool wet, float value = 0.6f) {
    FxBenchSystem host;
    auto fx = std::make_unique<T>(3, host.info);
    for (int i = 0; i < fx->numParameters; ++i) fx->setParameter(static_cast<unsigned>(i), value);
    fx->setdrywet(0.7f);
    fx->prepare();
    runSecond(*fx, state, wet, nullptr);
}

void BM_Flanger(benchmark::State& state) {
    runEffect<QxFlanger>(state, state.range(0) != 0);
}
BENCHMARK(BM_Flanger)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_Chorus(benchmark::State& state) {
    runEffect<QxChorus>(state, state.range(0) != 0);
}
BENCHMARK(BM_Chorus)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_Phaser(benchmark::State& state) {
    runEffect<QxPhaser>(state, state.range(0) != 0);
}
BENCHMARK(BM_Phaser)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_Delay(benchmark::State& state) {
    runEffect<QxDelay>(state, state.range(0) != 0);
}
BENCHMARK(BM_Delay)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_Lofi(benchmark::State& state) {
    runEffect<QxLofi>(state, state.range(0) != 0);
}
BENCHMARK(BM_Lofi)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_SVFFilter(benchmark::State& state) {
    runEffect<Qx3StateFilter>(state, state.range(0) != 0);
}
BENCHMARK(BM_SVFFilter)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_Reverb(benchmark::State& state) {
    runEffect<QxReverb>(state, state.range(0) != 0);
}
BENCHMARK(BM_Reverb)->Arg(0)->Arg(1)->ArgNames({"wet"});

void BM_Reverb2(benchmark::State& state) {
    runEffect<QxReverb2>(state, false);
}
BENCHMARK(BM_Reverb2);

void BM_Pitcher(benchmark::State& state) {
    FxBenchSystem host;
    auto fx = std::make_unique<QxPitcher>(3, host.info);
    fx->setParameter(0, 0.8f);
    fx->setdrywet(0.7f);
    runSecond(*fx, state, false, nullptr);
}
BENCHMARK(BM_Pitcher);

// The owner sets volume and gate once per interval, as the amp expects.
void BM_Amp(benchmark::State& state) {
    FxBenchSystem host;
    float level = 0.5f;
    QxAmp fx(3, level, host.info);
    fx.setdrywet(0.7f);
    runSecond(fx, state, false, [&fx](float*, float*, int) {
        fx.setParameter(0, 0.8f);
        fx.setParameter(1, 0.4f);
        fx.setParameter(2, 0.3f);
    });
}
BENCHMARK(BM_Amp);

// The owner records the live input and the loop plays a crossfaded half bar.
void BM_Loop(benchmark::State& state) {
    FxBenchSystem host;
    QxLoop fx(3, host.info);
    fx.setParameter(0, 0.7f);
    fx.setParameter(1, 0.9f);
    fx.setParameter(2, 0.3f);
    fx.setdrywet(0.7f);
    fx.prepare();
    runSecond(fx, state, false, [&fx](float* l, float* r, int n) { fx.blockcontinuescall(l, r, n); });
}
BENCHMARK(BM_Loop);

} // namespace
