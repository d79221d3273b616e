#pragma once
#include <cstdint>

// Chord names by chord number; 11 is "no chord".
extern const char* const s_chord[12];
// Chord tones above the root, four per chord (chords 0..9).
extern const uint8_t _scaleInfoDown[10][4];
// For each distance 0..11 above the root, the chord tone the note snaps to (chords 0..9).
extern const uint8_t _scaleFit[10][12];

const char* getChordName(uint32_t i);
int getNumChords();
uint8_t getScaleOffsetUp(uint32_t chord, uint32_t i);
uint8_t getScaleOffsetDown(uint32_t chord, uint32_t i);

// Recognises a chord from the pitch classes of the held notes.
class ChordAnalyse {
public:
    static constexpr uint8_t kNoRoot = 12;
    static constexpr uint8_t kNoChord = 11;

    ChordAnalyse() { reset(); }
    virtual ~ChordAnalyse() = default;

    void reset();
    void addnote(uint32_t note);
    void removenote(uint32_t note);
    int analyze();

    const char* getScale() const; // name of the root
    const char* getChord() const;

    static uint32_t fitToChord(uint32_t note, uint32_t root, uint32_t chord);
    uint32_t fitToChordIfPossible(uint32_t note) const;

    float rootF = 12.0f;
    float chordF = 11.0f;
    uint16_t noteMask = 0;
    uint8_t root = kNoRoot;
    uint8_t chord = kNoChord;
};
