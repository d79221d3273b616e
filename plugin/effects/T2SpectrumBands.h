#pragma once
#include <cstdint>

class QxSystemInfo;

// The control tables of the spectral delay: where its bands sit in frequency and how far apart
// they sound in time. Pure functions on the audio thread; no allocation.

constexpr int kT2SpecBands = 32;
constexpr int kT2SpecLayouts = 8;       // "Regular" .. "Narrow Up"
constexpr int kT2SpecDelayPatterns = 6; // "Normal" .. "Narrow 2"

// Band filter coefficients at 44.1 kHz, read bilinearly: rows by "Frequency", columns by the
// band's place among the active bands.
extern const float freqdistribution[9][4];

// Slope of the "Synced 3" delay pattern: s = 0 convex 1 - (1 - x)^3, 0.5 straight, 1 concave x^3.
float t2SpecSlope(float x, float s);

// Band filter coefficients (the state-variable f of each band) for "Frequency" 0..1, the active
// band count (clamped to 1..32) and the layout (attribute 3; unknown values use the base layout).
// Bands from the count on get 0. inverseRateRatio (44100 / rate) scales the values to the rate.
void t2SpecBandFrequencies(float frequency, int bands, int layout, float inverseRateRatio,
                           float out[kT2SpecBands]);

// Band delay times in samples for "Delay" and "Diffusion" (0..1) under the delay pattern
// (attribute 0; values outside 0..5 count as "Normal"), each limited to 0 .. maxDelay.
// Note periods come from the system information's note table.
void t2SpecBandDelays(int pattern, float delay, float diffusion, const QxSystemInfo& info, float maxDelay,
                      float out[kT2SpecBands]);

// Frequency of MIDI note n (-36..157, clamped) from the note table.
float t2SpecNoteFrequency(const QxSystemInfo& info, int note);
// Frequency of a fractional MIDI note, linear between the neighbouring whole notes.
float t2SpecFractionalNoteFrequency(const QxSystemInfo& info, float note);
