#pragma once
#include <cstdint>

// Output length of a rate conversion of n samples: trunc(n * dstRate / srcRate) in double
// precision; 0 when srcRate is 0 or the result is not a usable length.
int32_t getconvertsize(float srcRate, float dstRate, int32_t n);

// Linear-interpolation resampling of n samples into getconvertsize(...) samples. Writes nothing
// when the rates are equal or srcRate is 0. The last input interpolates toward in[0], as stored
// material was made that way. Always returns true.
bool samplerateconverter(float srcRate, float dstRate, const float* in, float* out, int32_t n);

// Limits every sample to -0.999 .. 0.999 in place.
void clipBuffer(float* buffer, uint32_t n);

// Waveshaper curve 1 - x|x|/4 inside -10..10; outside it jumps to +-15 by design.
float processShaped(float x);
