#include <benchmark/benchmark.h>

#include <vector>

#include "QxChunk.h"
#include "QxTone.h"
#include "QxUndoManager.h"

namespace {

// One second of 44.1 kHz stereo through the tone effect in 32-sample pieces.
void BM_ToneBlock(benchmark::State& state) {
    QxSystemInfo info(32, nullptr, nullptr, nullptr);
    QxTone tone(0, info, nullptr);
    tone.setParameter(0, 0.4f);
    std::vector<float> left(32, 0.25f), right(32, 0.25f);
    for (auto _ : state) {
        for (int i = 0; i < 44100 / 32; ++i) tone.blockprocess(left.data(), right.data(), 32);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ToneBlock);

// A plug-in state of the given number of words, as an editor edit would snapshot it.
class StatePlugin : public QxUndoClient, public QxChunkableClass {
public:
    explicit StatePlugin(size_t words) : state(words) {
        for (size_t i = 0; i < words; ++i) state[i] = int(i % 97);
    }
    float getUndoParameter(int) override { return 0.0f; }
    void setUndoParameter(int, float) override {}
    void saveUndoState(QxChunk& chunk) override { saveClass(this, chunk); }
    int read(QxChunk&, bool) override { return 1; }
    void write(QxChunk& chunk) override {
        for (int v : state) chunk.addInt(v);
    }
    std::vector<int> state;
};

// Whole-state undo points, plain and compressed (level 9), for a state of range(0) words.
void BM_WholeStateUndoPoint(benchmark::State& state) {
    StatePlugin plugin(static_cast<size_t>(state.range(0)));
    QxUndoManager manager;
    manager.setPluginBase(&plugin);
    manager.compress = state.range(1) != 0;
    for (auto _ : state) manager.createUndo();
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 4);
}
BENCHMARK(BM_WholeStateUndoPoint)->Args({20000, 0})->Args({20000, 1});

} // namespace
