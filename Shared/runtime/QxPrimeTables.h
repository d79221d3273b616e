#pragma once
#include <cstdint>

constexpr uint32_t kQxNumPrimes = 4590;       // the primes from 2 up to 44101
constexpr uint32_t kQxPrimeIndexSize = 44100; // entries of the prime-position table

// The first 4590 primes as floats, followed by two zeros (4592 entries). Built on first use.
const float* getPrime4590();
// 44100 entries: entry i is the position in getPrime4590 of the largest prime not above i
// (0 for i below 3). Built on first use.
const float* getPrime44100();
