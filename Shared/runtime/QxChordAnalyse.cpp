/*
 * Keeps a 12-bit mask of held pitch classes and re-analyses after each change. The mask, shifted
 * so its lowest held class is bit 0, is looked up in a fixed pattern table that yields a chord
 * number and a root offset. The chord-tone and snap tables let callers pull a note onto a tone of
 * a chord given by number and root. The float copies of root and chord mirror the integer fields
 * after every reset and analysis.
 */
#include "QxChordAnalyse.h"

#include "QxScales.h"

const char* const s_chord[12] = {"Dur",  "Moll", "Dur+",   "Min-",    "Maj", "Min",
                                 "Maj7", "Min7", "k6Plus", "k6Minus", "k9",  "?"};

const uint8_t _scaleInfoDown[10][4] = {
    {0, 4, 7, 12}, {0, 3, 7, 12}, {0, 4, 8, 12}, {0, 3, 6, 9}, {0, 4, 7, 11},
    {0, 3, 7, 10}, {0, 4, 7, 10}, {0, 3, 7, 11}, {0, 4, 7, 9}, {0, 3, 7, 8},
};

const uint8_t _scaleFit[10][12] = {
    {0, 0, 0, 4, 4, 4, 7, 7, 7, 7, 12, 12},  {0, 0, 3, 3, 3, 7, 7, 7, 7, 7, 12, 12},
    {0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12},   {0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12},
    {0, 0, 0, 4, 4, 4, 7, 7, 7, 11, 11, 11}, {0, 0, 3, 3, 3, 7, 7, 7, 10, 10, 10, 12},
    {0, 0, 0, 4, 4, 4, 7, 7, 7, 10, 10, 12}, {0, 0, 3, 3, 3, 7, 7, 7, 11, 11, 11, 12},
    {0, 0, 0, 4, 4, 4, 7, 7, 9, 9, 12, 12},  {0, 0, 3, 3, 3, 7, 7, 7, 8, 8, 12, 12},
};

namespace {

constexpr uint32_t kNumTableChords = 10;

struct ChordPattern {
    uint16_t pattern; // held pitch classes relative to the lowest one
    uint8_t chord;
    uint8_t rootOffset;
};

// Inversions map back to the chord of their root: e.g. 0 4 9 is A minor seen from C.
constexpr ChordPattern kPatterns[] = {
    {1, 0, 0},   {17, 0, 0},   {9, 1, 0},   {145, 0, 0}, {137, 1, 0},  {265, 0, 8}, {545, 0, 5},
    {529, 1, 9}, {289, 1, 5},  {273, 2, 0}, {585, 3, 0}, {2193, 4, 0}, {291, 4, 1}, {393, 4, 8},
    {561, 4, 5}, {1161, 5, 0}, {297, 5, 5}, {549, 5, 2}, {657, 5, 9},
};

} // namespace

const char* getChordName(uint32_t i) {
    // An out-of-range number maps to kNoChord, i.e. "?".
    return s_chord[i < 12 ? i : ChordAnalyse::kNoChord];
}

int getNumChords() {
    // Matches the ten rows of the tone and snap tables, not the twelve names.
    return 10;
}

uint8_t getScaleOffsetUp(uint32_t chord, uint32_t i) {
    // Up and down share one table here.
    return getScaleOffsetDown(chord, i);
}

uint8_t getScaleOffsetDown(uint32_t chord, uint32_t i) {
    if (chord >= kNumTableChords || i >= 4) return 0;
    return _scaleInfoDown[chord][i];
}

void ChordAnalyse::reset() {
    noteMask = 0;
    root = kNoRoot;
    chord = kNoChord;
    rootF = static_cast<float>(kNoRoot);
    chordF = static_cast<float>(kNoChord);
}

void ChordAnalyse::addnote(uint32_t note) {
    // Octaves fold together: notes 2 and 14 set the same bit, so removing either clears both.
    noteMask = static_cast<uint16_t>(noteMask | (1u << (note % 12)));
    analyze();
}

void ChordAnalyse::removenote(uint32_t note) {
    noteMask = static_cast<uint16_t>(noteMask & ~(1u << (note % 12)));
    if (noteMask == 0) {
        reset();
    } else {
        analyze();
    }
}

int ChordAnalyse::analyze() {
    if (noteMask == 0) {
        reset();
        return chord;
    }
    uint32_t lowest = 0;
    while ((noteMask & (1u << lowest)) == 0) ++lowest;
    const uint32_t pattern = static_cast<uint32_t>(noteMask) >> lowest;

    uint8_t found = kNoChord;
    uint32_t offset = 0;
    for (const ChordPattern& p : kPatterns) {
        if (p.pattern == pattern) {
            found = p.chord;
            offset = p.rootOffset;
            break;
        }
    }
    // The root is set even when no pattern matched (offset 0, the lowest held class), so callers
    // must check the chord too.
    root = static_cast<uint8_t>((lowest + offset) % 12);
    chord = found;
    rootF = static_cast<float>(root);
    chordF = static_cast<float>(chord);
    return chord;
}

const char* ChordAnalyse::getScale() const {
    return s_scale[root < 12 ? root : kNoRoot];
}

const char* ChordAnalyse::getChord() const {
    return getChordName(chord);
}

uint32_t ChordAnalyse::fitToChord(uint32_t note, uint32_t root, uint32_t chord) {
    // Invalid chords and roots snap nothing rather than read past the table.
    if (chord >= kNumTableChords || root >= 12) return note;
    // Unsigned on purpose: the distance wraps modulo 2^32 before the modulo 12, as intended.
    const uint32_t distance = (note - root + 12u) % 12u;
    // For note 62, root 0 and chord 0, distance is 2 and _scaleFit[0][2] is 0, giving 0 + 60 + 0 =
    // 60. Note 65 gives distance 5, snap 4, result 64.
    return root + (note / 12u) * 12u + _scaleFit[chord][distance];
}

uint32_t ChordAnalyse::fitToChordIfPossible(uint32_t note) const {
    // Without both a root and a chord there is nothing to snap to, and the note is returned
    // unchanged.
    if (root == kNoRoot || chord == kNoChord) return note;
    return fitToChord(note, root, chord);
}
