#pragma once
// Free tools for mono buffers of 32-bit float samples: quarter-sine fades, normalising, DC
// removal, measures, the search for the lag at which a buffer repeats itself, and two ways of
// cutting a buffer into single wave cycles for wavetables. None keeps state between calls. Main or
// worker thread (the cycle captures allocate).
#include "QxSystemInfo.h"

#include <cmath>
#include <cstdint>
#include <vector>

// One captured wave cycle; the capturing function allocates it and its samples, the caller owns both
// (deleting the record frees the samples).
struct QxWaveCycle {
    QxWaveCycle() = default;
    ~QxWaveCycle() { delete[] samples; }
    QxWaveCycle(const QxWaveCycle&) = delete;
    QxWaveCycle& operator=(const QxWaveCycle&) = delete;

    float level = 0.0f;       // mean magnitude of the cycle (1.0 for pitched capture)
    int32_t length = 0;       // samples in the cycle
    float sign = 1.0f;        // +1 or -1 (see doWaveTableCatch); 1.0 for pitched capture
    float* samples = nullptr; // length + 1 floats: the cycle, then its last sample again
};

using QxWaveCycleList = std::vector<QxWaveCycle*>;

// Quarter-sine gain: a fade-in goes from 0 to just below 1, a fade-out from 1 to just above 0.
void sinefade(float* buffer, uint64_t count, bool fadeIn);
// Scales to the target peak when the peak is above 1e-6; quieter buffers stay as they are.
void normalize(float* buffer, uint64_t count, float target);
void removeDC(float* buffer, uint64_t count);
float getMaxPeak(const float* buffer, uint32_t count);
// Sum of magnitudes, four at a time (the buffer is meant to be 16-byte aligned; any works).
float getIntegralAlignedBuffer(const float* buffer, uint32_t count);
// One sum of magnitudes per whole block, in order; a last partial block is left out.
void getBlockedIntegral(const float* source, int32_t count, float* destination, int32_t blockSize);
// Mean magnitude of the difference between the first count samples and the count that follow.
float compareBuffer(const float* buffer, uint32_t count, float unused);

// Lag searches over lowest <= lag < limit: the buffer holds at least 2 × limit − 1 samples, the
// work buffer limit floats. They give the lag whose shifted copy differs least from the start.
// A lag is a candidate only when its first sample lies within 0.1 of the buffer's first; -1: none.
int32_t getRepeatposition(const float* buffer, float* work, int32_t lowestLag, int32_t lagLimit);
// Coarse pass over every second lag and sample (sums stop past 200), then every lag within 3 of the
// coarse result in full; -1: none.
int32_t getRepeatpositionFast(const float* buffer, float* work, int32_t lowestLag, int32_t lagLimit);
// Skips lags whose sample lies more than 0.05 below the first (one-sided); 0: none.
uint32_t getRepeatPositionSSE(const float* buffer, uint32_t lowestLag, uint32_t lagLimit);

// Appends every stretch of at least 5 samples between two changes of sign; always true.
bool doWaveTableCatch(const float* buffer, uint64_t count, QxWaveCycleList& cycles);

namespace qxsamplers {

constexpr int kPitchedLeadIn = 12789;    // samples the detector hears before the first capture
constexpr int kPitchedSilentRun = 200;   // silent runs this long shrink to one sample
constexpr double kPitchedSilence = 1e-4; // magnitudes below this are silent

// Removes silent runs of kPitchedSilentRun samples or more down to their last sample; returns the
// condensed length.
uint64_t condenseSilence(const float* in, uint64_t count, float* out);

// One captured period of `period` samples of `source`.
QxWaveCycle* makePitchedCycle(const float* source, int32_t period);

// The pitched capture with any detector built as Detector(QxSystemInfo&, int baseNote), fed
// through analyse(float*, int), answering in detectedNote and choosing by selectionMode (2 =
// loudest band). doWaveTableCatchPitched is this with the filter-bank detector.
template <class Detector>
bool waveTableCatchPitched(const float* buffer, uint64_t count, QxSystemInfo& info, QxWaveCycleList& cycles) {
    if (count == 0 || !buffer) return true;
    std::vector<float> copy(count);
    const uint64_t m = condenseSilence(buffer, count, copy.data());
    if (m < uint64_t(kPitchedLeadIn) + 1) return true;
    Detector detector(info, 12);
    detector.analyse(copy.data(), kPitchedLeadIn);
    detector.selectionMode = 2;
    const uint64_t step = m / 16;
    for (uint64_t i = 0; i + kPitchedLeadIn < m; ++i) {
        detector.analyse(copy.data() + kPitchedLeadIn + i, 1);
        if (i % step != 0) continue;
        // The table's entry of a MIDI note n sits at n + 36; the period is counted at 44100 Hz
        // whatever the system's rate, as the tables were made that way.
        const int index = detector.detectedNote + 36;
        if (index < 0 || index >= kQxNumNoteFrequencies) continue;
        const float frequency = info.noteFrequencies[index][0];
        if (!(frequency > 0.0f)) continue;
        const float periodF = 44100.0f / frequency;
        if (!(periodF >= 1.0f) || double(periodF) > double(m - i)) continue; // never past the copy
        cycles.push_back(makePitchedCycle(copy.data() + i, int32_t(periodF)));
    }
    return true;
}

} // namespace qxsamplers
