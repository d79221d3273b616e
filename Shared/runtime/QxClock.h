#pragma once
// Wall-clock readers.
#include <cstdint>

// Milliseconds since 1970-01-01.
uint64_t getCurrentMilliSecond();
// Whole days since 1970-01-01.
uint32_t getCurrentDay();
