#pragma once
#include <cstdint>

constexpr int kQxNumScales = 34;
constexpr int kQxScaleLength = 13;

// Note names by pitch class; index 12 is "no root".
extern const char* const s_scale[13];
extern const int32_t scales[kQxNumScales][kQxScaleLength];
extern const char scaleNames[kQxNumScales][18];
// Position of each scale's first octave value (12), searched from position 4 on.
extern const int32_t s_ScaleOctPos[kQxNumScales];

const char* getScaleName(int32_t i);
int32_t getOctPosition(uint32_t i);
uint32_t getScaledNote(uint32_t note, uint32_t scale);
int32_t getNoteOffset(int32_t step, uint32_t scale);
// Writes "name octave" of the note at control value v (0..1 over 0..127); text holds at least 16 bytes.
void valtonote(int32_t v, char* text);

// A scale given by twelve values: the note count followed by the semitones.
class QxScaleBase {
public:
    QxScaleBase(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10, uint32_t v11);

    uint32_t values[12];
    uint8_t lookup[12]; // pitch class -> nearest scale tone at or below it
    uint32_t numNotes;
};

// The major scale (count 5 as the framework stores it, then the scale tones).
const QxScaleBase& getDurScale();
