#pragma once
// The grain-start table of a sample: walking through the left channel, the pitch period at each
// place is found by the smallest mean absolute difference, and every frame of a period maps to the
// period's first frame (a pitch mark), so that grains start in phase with the waveform; frames in
// stretches without a period map to the stretch's start. Expensive: the sampler-plus data caches
// the table beside the sample. Loader thread.
#include <cstdint>

// Analysis modes (the sampler-plus data's analysisMode).
constexpr int kQxAnalyseFull = 0;
constexpr int kQxAnalyseSkipQuiet = 1; // bit 0: quiet windows are skipped (their entries are left)
constexpr int kQxAnalyseSpread = 2;    // bit 1: the table is spread evenly over the marks at the end
constexpr int kQxAnalyseNone = 4;      // 4 and 5: no analysis and no table

// Fills table[0 .. frames - 1]. Positions are 32-bit: frames beyond 2^31 - 1 are left.
void doYinAnalyse(const float* samples, uint32_t* table, uint64_t frames, int mode, float sampleRate);
