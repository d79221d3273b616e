#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QxChunk.h"
#include "QxChunkBankManager.h"

namespace {

namespace fs = std::filesystem;

// A preset folder with one "MIDI Programs" bank of `count` plain presets of 1000 words each.
struct PresetFolder {
    fs::path root = fs::temp_directory_path() / ("qx_banks_bench_" + std::to_string(::getpid()));
    explicit PresetFolder(int count) {
        fs::remove_all(root);
        fs::create_directories(root / "MIDI Programs");
        std::vector<uint32_t> words(1000, 0);
        words[0] = 1000;
        words[1] = 24;
        words[4] = kQxMagicPlain;
        words[5] = 5;
        words[6] = 24;
        words[8] = 554534;
        for (int i = 0; i < count; ++i) {
            std::ofstream out(root / "MIDI Programs" / ("P" + std::to_string(100 + i) + ".qxt2"),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
        }
    }
    ~PresetFolder() { fs::remove_all(root); }
    std::string text() const { return root.string() + "/"; }
};

// What a program change costs the audio thread: one lookup in its own read section.
void BM_MidiProgramLookup(benchmark::State& state) {
    PresetFolder folder(128);
    QxChunkBankManager manager("qxt2", 3, 554534);
    manager.scanFolder(folder.text().c_str(), true);
    unsigned long program = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getMidiPrg(program));
        program = (program + 1) & 127;
    }
}
BENCHMARK(BM_MidiProgramLookup);

// A rescan of 128 unchanged presets, alone (arg 0) or while another thread looks programs up in a
// loop (arg 1): the rescan then also waits for the lookups it overlaps to end.
void BM_RescanBank(benchmark::State& state) {
    PresetFolder folder(128);
    QxChunkBankManager manager("qxt2", 3, 554534);
    manager.scanFolder(folder.text().c_str(), true);
    std::atomic<bool> stop{false};
    std::thread reader;
    if (state.range(0))
        reader = std::thread([&] {
            unsigned long program = 0;
            while (!stop.load(std::memory_order_relaxed))
                benchmark::DoNotOptimize(manager.getMidiPrg(program++ & 127));
        });
    for (auto _ : state) manager.rescanBank(0);
    stop = true;
    if (reader.joinable()) reader.join();
    state.counters["liveSets"] = double(manager.liveSetCount());
}
BENCHMARK(BM_RescanBank)->Arg(0)->Arg(1);

} // namespace
