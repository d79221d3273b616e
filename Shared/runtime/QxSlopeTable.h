#pragma once
#include <cstdint>

// The standard slope table: 128 curves of 128 points plus a guard point, each mapping a position
// x = i / 128 to 0..1. Curves 0..63 bend below the diagonal (the higher, the lower; 63 is all 0),
// curve k of 64..127 is 1 minus curve 127 - k. Every guard point is 127/128.
constexpr uint32_t kQxNumSlopeCurves = 128;
constexpr uint32_t kQxSlopeCurvePoints = 128;
constexpr uint32_t kQxSlopeCurveStride = kQxSlopeCurvePoints + 1;

// Builds the table once; later calls do nothing. Any thread; the load-time initialiser calls it.
void initSlopeTable();
// Frees the table; the next initSlopeTable or getStandartSlopeTable builds it again. Also runs at
// program exit. Must not run while anyone still reads the table.
void deInitSlopeTable();
// The 128 curve pointers. Builds the table first when nothing has built it yet, so it is usable
// before or without the load-time initialiser.
float** getStandartSlopeTable();
