#include <cmath>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "QxUniClient.h"

// Allocations made while the plug-in processes; the audio path should make none once the block
// size is known.
namespace {

VstTimeInfo gTime;

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&gTime);
    if (opcode == audioMasterVersion) return 2;
    return 0;
}

// Preferences and content folders of a private temporary home, never the user's.
void useTemporaryHome() {
    static bool done = false;
    if (done) return;
    done = true;
    char pattern[] = "/tmp/qx-plugin-bench-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root) return;
    const std::string home(root);
    setenv("HOME", home.c_str(), 1);
    setenv("QX_PREFS_DIR", (home + "/prefs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
}

// Every lane gets a zone over the whole default loop, so all fourteen effects play.
void fillAllLanes(QxUniClient& c) {
    for (int f = 0; f < kT2NumLanes; ++f) {
        T2ZoneContainer& lane = c.engine.patterns[0][f];
        T2ZoneData& z = lane.zones[0];
        z.copyFrom(lane.getDefaultZone());
        z.start = 0;
        z.end = 7;
        z.id = lane.nextId++;
    }
}

// One second of 44.1 kHz stereo in host blocks of range(0) samples; range(1) 1 = every lane plays.
void BM_PluginStereo(benchmark::State& state) {
    useTemporaryHome();
    const int block = static_cast<int>(state.range(0));
    gTime = VstTimeInfo{};
    gTime.tempo = 120.0;
    gTime.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
    std::unique_ptr<QxUniClient> client(new QxUniClient(benchHost, 0, false));
    client->setBlockSize(block);
    client->resume();
    if (state.range(1)) fillAllLanes(*client);

    std::vector<float> l(block), r(block);
    float* io[2] = {l.data(), r.data()};
    long phase = 0;
    const long before = qxbench::allocationsCounted();
    for (auto _ : state) {
        for (int done = 0; done < 44100; done += block) {
            for (int i = 0; i < block; ++i, ++phase) {
                l[i] = 0.5f * std::sin(0.031f * static_cast<float>(phase % 100000));
                r[i] = l[i];
            }
            qxbench::countAllocations(true);
            client->processReplacing(io, io, block);
            qxbench::countAllocations(false);
            gTime.ppqPos += block / 22050.0;
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs/s"] = benchmark::Counter(
        static_cast<double>(qxbench::allocationsCounted() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PluginStereo)->Args({512, 0})->Args({512, 1})->Args({64, 1})->Unit(benchmark::kMillisecond);

} // namespace
