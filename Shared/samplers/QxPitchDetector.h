#pragma once
// The dominant note of a monophonic signal: 64 resonant state-variable band-pass filters on
// consecutive semitones from a base note, a peak follower per band with a linear release, and
// every 32 samples a decision with hysteresis that moves the detected note to the loudest band.
// Every per-band quantity is an array of 64 floats, so the bands run four to a vector. No heap
// memory: a caller may keep it as a local. One thread at a time.
#include "QxSampleBufferTools.h"
#include "QxSystemInfo.h"

#include <cstdint>

class QxPitchDetector {
public:
    static constexpr int kBands = 64;
    static constexpr int kEvaluationInterval = 32;
    static constexpr uint32_t kEvaluationsBetweenChanges = 61;
    static constexpr int kTableEntries = 121; // 11 resonance rows by 11 frequency columns

    // Band i is tuned to note baseNote + i (MIDI numbering) at info's sample rate.
    QxPitchDetector(QxSystemInfo& info, int baseNote);

    // Empties the bank: coefficients, states, peaks and release rates 0 (the bank stays silent
    // until calcinit and setParameter 0 and 1 run again).
    void init();
    // Band frequencies and table columns from the band notes and the stored rate.
    void calcinit(QxSystemInfo& info);
    // 0 resonance, 1 release, 2 threshold, 3 hold decay; not clamped; other indexes do nothing.
    void setParameter(int index, float value);
    // The decision state returns to the start; the filters keep ringing.
    void reset();
    // Any slicing of the stream gives the same evaluation points; a count below 1 does nothing.
    void analyse(float* samples, int count);

    // Entry k (row × 11 + column) of the two coefficient tables; 0 outside them.
    static float frequencyTable(int k);
    static float dampingTable(int k);

    alignas(16) float bandLevel[kBands];
    alignas(16) float bandFrequency[kBands];
    alignas(16) float column[kBands];
    alignas(16) float upperWeight[kBands];
    alignas(16) float lowerWeight[kBands];
    alignas(16) float coefficientG[kBands];
    alignas(16) float dampingK[kBands];
    alignas(16) float bandPass[kBands];
    alignas(16) float lowPass[kBands];
    alignas(16) float highPass[kBands];
    alignas(16) float peak[kBands];
    alignas(16) float peakDecrement[kBands];
    alignas(16) float releaseRate[kBands];
    alignas(16) float bandNote[kBands];

    int detectedNote;
    int sampleCounter = 0;
    uint32_t evaluationsSinceChange = 0;
    float holdDecay = 0.0f;
    float heldLevel = 0.0f;
    int baseNote;
    int selectionMode = 2; // tested band: 0 lowest above the threshold, 1 highest, 2 strongest
    float samplesPerMs;
    float sampleRate;
    float releaseTime = 109.5f; // milliseconds
    float releaseParameter = 0.05f;
    float resonance = 0.9964f;
    float threshold = 1.0f;

private:
    void evaluate();
    void zeroBank();
};

// Cuts single periods of the detected pitch out of a recording, sixteen times over its length
// (see waveTableCatchPitched); always true.
bool doWaveTableCatchPitched(const float* buffer, uint64_t count, QxSystemInfo& info,
                             QxWaveCycleList& cycles);
