#pragma once
#include <cstdint>

// Counts the steps from index trunc(start), advancing by one, while the position is below end and
// the entry equals 8.0 exactly; 0 when start is not below end or negative. steps must hold at
// least ceil(end) entries.
float solGlide(float end, float start, const float* steps);
// The same, counting entries equal to 8.0 or 7.0.
float solGlide2(float end, float start, const float* steps);

// The tempo in BPM (rounded to hundredths) of a loop of `length` samples that holds a power-of-two
// number of beats (1 to 32) of `beatLength` samples at 120 BPM; the beat count goes to *beats when
// given. 0 (and *beats untouched) when the length fits no window.
double calculateTempo(uint32_t length, double beatLength, uint32_t* beats);
