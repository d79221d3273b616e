/*
 * Scale tables and note arithmetic for pitch quantising. Each of the 34 rows of scales lists
 * semitone offsets from the root, ascending past the octave 12, and s_ScaleOctPos records where 12
 * sits, worked out at compile time by findOctPos. getScaledNote snaps a note down onto its scale,
 * getNoteOffset turns a count of scale steps into semitones, and getScaleName and valtonote make
 * display text. Every function that takes a scale number clamps it into range first. QxScaleBase
 * builds a pitch-class lookup from a count and a tone list.
 */
#include "QxScales.h"

#include <algorithm>
#include <cstdio>
#include <limits>

const char* const s_scale[13] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "H", "?"};

// Every row is ascending, starts at 0 and holds the octave 12 (checked below).
constexpr int32_t scales[kQxNumScales][kQxScaleLength] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},       {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21},
    {0, 2, 3, 5, 7, 9, 10, 12, 14, 15, 17, 19, 21},   {0, 1, 3, 5, 7, 8, 10, 12, 13, 15, 17, 19, 21},
    {0, 2, 4, 6, 7, 9, 11, 12, 14, 16, 18, 19, 21},   {0, 2, 4, 5, 7, 9, 10, 12, 14, 16, 17, 19, 21},
    {0, 2, 3, 5, 7, 8, 10, 12, 14, 15, 17, 19, 20},   {0, 1, 3, 5, 6, 8, 10, 12, 13, 15, 17, 18, 20},
    {0, 2, 4, 5, 7, 8, 9, 11, 12, 14, 16, 17, 19},    {0, 2, 3, 5, 7, 8, 11, 12, 14, 15, 17, 19, 20},
    {0, 2, 3, 5, 7, 9, 11, 12, 14, 15, 17, 19, 21},   {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24, 26, 28},
    {0, 3, 5, 7, 10, 12, 15, 17, 19, 22, 24, 27, 29}, {0, 3, 4, 7, 8, 11, 12, 15, 16, 19, 20, 23, 24},
    {0, 3, 5, 6, 7, 10, 12, 15, 17, 18, 19, 22, 24},  {0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18},
    {0, 2, 3, 5, 7, 9, 11, 12, 14, 15, 17, 19, 21},   {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24},
    {0, 1, 3, 5, 6, 7, 8, 10, 12, 13, 15, 17, 18},    {0, 2, 3, 4, 5, 7, 9, 10, 12, 14, 15, 16, 17},
    {0, 2, 4, 5, 6, 8, 10, 12, 14, 16, 17, 18, 20},   {0, 1, 3, 7, 8, 12, 13, 15, 19, 20, 24, 25, 27},
    {0, 1, 4, 6, 8, 10, 11, 12, 13, 16, 18, 20, 22},  {0, 1, 4, 5, 7, 9, 10, 12, 13, 16, 17, 19, 21},
    {0, 2, 4, 5, 7, 8, 10, 12, 14, 16, 17, 19, 20},   {0, 2, 3, 6, 7, 8, 11, 12, 14, 15, 18, 19, 20},
    {0, 3, 4, 6, 7, 9, 10, 12, 15, 16, 18, 19, 21},   {0, 1, 5, 7, 8, 12, 13, 17, 19, 20, 24, 25, 28},
    {0, 1, 4, 5, 7, 8, 10, 12, 13, 16, 17, 19, 20},   {0, 1, 3, 5, 7, 9, 11, 12, 13, 15, 17, 19, 21},
    {0, 1, 3, 5, 7, 8, 11, 12, 13, 15, 17, 19, 20},   {0, 1, 3, 5, 6, 9, 10, 12, 13, 15, 17, 18, 21},
    {0, 1, 4, 5, 6, 8, 11, 12, 13, 16, 17, 18, 20},   {0, 1, 3, 4, 5, 6, 8, 10, 12, 13, 15, 16, 17}};

// "Hngarian" is the stored name; presets and displays show it as it is.
constexpr char scaleNames[kQxNumScales][18] = {"Chromatic",
                                               "Major",
                                               "Dorian",
                                               "Phrygian",
                                               "Lydian",
                                               "Mixolydian",
                                               "Aeolian",
                                               "Locrian",
                                               "General Bebop",
                                               "Harmonic Minor",
                                               "Melodic Minor",
                                               "Major Pentatonic",
                                               "Minor Pentatonic",
                                               "Augmented",
                                               "Blues",
                                               "Diminished",
                                               "JazzMinor",
                                               "Whole Tone",
                                               "Bebop",
                                               "Minor Bebop",
                                               "Arabian",
                                               "Balinese",
                                               "Enigmatic",
                                               "Gypsy",
                                               "Hindu",
                                               "Hngarian Minor",
                                               "Hungarian Major",
                                               "Japanese",
                                               "Jewish",
                                               "Neapolitan Major",
                                               "Neapolitan Minor",
                                               "Oriental",
                                               "Persian",
                                               "Spanish 8 tone"};

namespace {

// Returns the index of the first 12 at or after position 4, or -1. The static assertion below
// rules out -1, so every octave position is at least 4 and getNoteOffset never divides by zero.
constexpr int32_t findOctPos(int scale) {
    for (int i = 4; i < kQxScaleLength; ++i)
        if (scales[scale][i] == 12) return i;
    return -1;
}

constexpr bool scalesAreWellFormed() {
    for (int s = 0; s < kQxNumScales; ++s) {
        if (scales[s][0] != 0 || findOctPos(s) < 0) return false;
        for (int i = 1; i < kQxScaleLength; ++i)
            if (scales[s][i] <= scales[s][i - 1]) return false;
    }
    return true;
}
static_assert(scalesAreWellFormed(), "scale rows must ascend from 0 and hold the octave");

// Out-of-range scale numbers select the last scale, 33, instead of failing.
constexpr uint32_t clampScale(uint32_t scale) {
    return scale < static_cast<uint32_t>(kQxNumScales) ? scale : kQxNumScales - 1;
}

// Clamps a 64-bit result into the int32 range, so extreme step counts give INT32_MIN or INT32_MAX
// rather than wrapping.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Computed at compile time, so the table is ready before any static initialiser runs.
constexpr int32_t s_ScaleOctPos[kQxNumScales] = {
    findOctPos(0),  findOctPos(1),  findOctPos(2),  findOctPos(3),  findOctPos(4),  findOctPos(5),
    findOctPos(6),  findOctPos(7),  findOctPos(8),  findOctPos(9),  findOctPos(10), findOctPos(11),
    findOctPos(12), findOctPos(13), findOctPos(14), findOctPos(15), findOctPos(16), findOctPos(17),
    findOctPos(18), findOctPos(19), findOctPos(20), findOctPos(21), findOctPos(22), findOctPos(23),
    findOctPos(24), findOctPos(25), findOctPos(26), findOctPos(27), findOctPos(28), findOctPos(29),
    findOctPos(30), findOctPos(31), findOctPos(32), findOctPos(33)};

const char* getScaleName(int32_t i) {
    // The signed index is clamped to 0..33, so negative indices give the first name and large ones
    // the last.
    return scaleNames[std::clamp<int32_t>(i, 0, kQxNumScales - 1)];
}

int32_t getOctPosition(uint32_t i) {
    return s_ScaleOctPos[clampScale(i)];
}

uint32_t getScaledNote(uint32_t note, uint32_t scale) {
    const int32_t* row = scales[clampScale(scale)];
    const int32_t pitchClass = static_cast<int32_t>(note % 12);
    int32_t snapped = 0;
    // Rows ascend, so the loop stops at the first tone above the pitch class and keeps the largest
    // tone at or below it; row[0] = 0 guarantees a match. Example: note 61 in Major has pitch
    // class 1, snaps to 0 and gives 60.
    for (int i = 0; i < kQxScaleLength && row[i] <= pitchClass; ++i) snapped = row[i];
    return (note - note % 12) + static_cast<uint32_t>(snapped);
}

int32_t getNoteOffset(int32_t step, uint32_t scale) {
    const uint32_t s = clampScale(scale);
    const int32_t* row = scales[s];
    const int64_t octPos = s_ScaleOctPos[s];
    if (step == 0) return row[0];
    // The walk is periodic: every octPos steps it passes the octave and starts over one octave
    // further, so whole octaves are counted directly instead of walking them.
    const int64_t m = step > 0 ? static_cast<int64_t>(step) : -static_cast<int64_t>(step);
    // Steps are counted from 1, so step octPos lands on the octave itself. In Major (octPos 7),
    // step 7 gives row[7] = 12 and step 8 gives 12 + row[1] = 14. The 64-bit magnitude keeps the
    // negation of INT32_MIN from overflowing.
    const int64_t octaves = (m - 1) / octPos;
    const int64_t rest = (m - 1) % octPos + 1;
    if (step > 0) return saturate(12 * octaves + row[rest]);
    // Downward steps mirror the row from the octave: in Major, step -1 gives row[6] - 12 = -1 and
    // step -7 gives row[0] - 12 = -12.
    return saturate(row[octPos - rest] - 12 * octaves - 12);
}

void valtonote(int32_t v, char* text) {
    // v is an integer, so 0 maps to note 0, shown as "C -2"; any v of 1 or more clamps to 127,
    // shown as "G 8"; negative v gives note 0. The octave label is (n - 24) / 12.
    const double scaled = static_cast<double>(v) * 127.0 + 0.5;
    const int32_t n = static_cast<int32_t>(std::clamp(scaled, 0.0, 127.0));
    std::snprintf(text, 16, "%s %d", s_scale[n % 12], (n - 24) / 12);
}

QxScaleBase::QxScaleBase(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5,
                         uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10, uint32_t v11)
    : values{v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11}, lookup{}, numNotes(0) {
    // The tones are the ascending run of pitch classes from the second value on; the first value is
    // kept as given.
    uint32_t tones[11] = {};
    // Collection stops at the first value that is 12 or more or does not rise, so trailing zeros
    // end the list. For getDurScale the values 0, 2, 4, 5, 7, 9, 11 give numNotes 7.
    for (int i = 1; i < 12; ++i) {
        if (values[i] >= 12 || (numNotes > 0 && values[i] <= tones[numNotes - 1])) break;
        tones[numNotes++] = values[i];
    }
    for (uint32_t pc = 0; pc < 12; ++pc) {
        // Pitch classes below the lowest tone map to that lowest tone, and with no tones every
        // entry is 0. For the major scale, lookup[1] = 0, lookup[6] = 5 and lookup[11] = 11.
        uint8_t below = numNotes > 0 ? static_cast<uint8_t>(tones[0]) : 0;
        for (uint32_t t = 0; t < numNotes && tones[t] <= pc; ++t) below = static_cast<uint8_t>(tones[t]);
        lookup[pc] = below;
    }
}

const QxScaleBase& getDurScale() {
    // A function-local static is built once, on the first call; C++ runs its construction only
    // once even when first calls come from several threads at the same time.
    static const QxScaleBase s_durScale(5, 0, 2, 4, 5, 7, 9, 11, 0, 0, 0, 0);
    return s_durScale;
}
