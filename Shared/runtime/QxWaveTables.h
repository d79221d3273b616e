#pragma once
#include <cstdint>

// The framework's oscillator wave tables: nine waves of 1024 points plus a guard point equal to
// point 0 (kQxWaveTableStride floats each, stored one after another), and their step tables holding
// each point's difference to the next, so a reader interpolates as value + step x fraction.
// Built on first use; read-only afterwards and safe to read from any thread.
constexpr uint32_t kQxWaveTableSize = 1024;
constexpr uint32_t kQxWaveTableStride = kQxWaveTableSize + 1;
constexpr uint32_t kQxNumWaveTables = 9;

// All nine tables, one after another (9 x 1025 floats).
const float* audiotable();
const float* audiotablestep();

// Table k and its step table (k = 0..8); null for any other k.
const float* getTable(uint32_t k);
const float* getTableStep(uint32_t k);
// "saw", "sine", "square", "tri" for k = 0..3, "empty" otherwise.
const char* getTableName(uint32_t k);
// A fixed value per table close to its mean absolute value (k = 0..3); 0 for any other k.
float getWaveIntegral(uint32_t k);

// 0: falling saw whose fall slows down towards the end
const float* getSawTable();
const float* getSawStep();
// 1: sin(2 pi i / 1024)
const float* getSineTable();
const float* getSineStep();
const float* getSineTableRM();
const float* getSineStepRM();
// 2: square with exponentially drooping half-waves
const float* getSquareTable();
const float* getSquareStep();
// 3: triangle with rounded corners
const float* getTriTable();
const float* getTriStep();
// 4: drooping square with edges spread over about 20 points
const float* getSquareAliasTable();
const float* getSquareAliasStep();
// 5: saw with a rounded return
const float* getSawAliasTable();
const float* getSawAliasStep();
// 6: exact falling saw 1 - i / 512
const float* getSawTableRM();
const float* getSawStepRM();
// 7: exact square
const float* getSquareTableRM();
const float* getSquareStepRM();
const float* getPureSquare();
const float* getPureSquareStep();
// 8: exact triangle
const float* getTriTableRM();
const float* getTriStepRM();
