#pragma once
// What the effect and plug-in benchmarks share: allocation counting, a system information at
// 44.1 kHz, one second of test signal and one second of audio through an effect as its slot runs it.
// A benchmark that includes this header lists BenchSupport.cpp and the tests' AllocationCounter.cpp
// among its sources.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/AllocationCounter.h"
#include "QxEffect.h"
#include "QxSystemInfo.h"

namespace qxbench {

constexpr int kRate = 44100;
constexpr int kPiece = 32;
constexpr int kNoMovingParameter = -1;

// Allocations this thread makes while counting is on; the audio path should make none once warm.
using qxtest::allocationsCounted;
using qxtest::countAllocations;

// A system information at 44.1 kHz with the slot's 32-sample clock, as an effect sees it in a lane.
struct BenchSystem {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    BenchSystem() {
        info.setRateDivisor(32.0f);
        info.setSampleRate(static_cast<float>(kRate));
    }
};

// One second of uniform noise in -0.5..0.5, the same for the same seed.
std::vector<float> noise(unsigned seed);

// One second of audio per iteration in 32-sample pieces with a clock tick after each; when
// movingParameter is an index, that parameter moves a little at every tick, as a lane moves it.
// Reports "x_realtime" (seconds of audio per second of work) and "allocations" (while processing).
void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter, const std::vector<float>& inL,
                  const std::vector<float>& inR);

// The same over noise(1) and noise(2).
void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter);

} // namespace qxbench
