/*
 * Checks the chord analyser, the chord tables and the scale helpers against expected values. The
 * main chord test builds every shape in kShapes on each of the 12 roots in each kOctaves voicing
 * and feeds the notes one at a time through addnote. It then checks that the integer fields, their
 * float copies and the name lookups all agree. The scale tests compare getNoteOffset with
 * walkNoteOffset, a plain step-by-step walk over the same scales table, for steps -60 to 60 in
 * every scale. Each case builds a fresh ChordAnalyse, so no notes carry over except where reset
 * and removenote are under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "QxChordAnalyse.h"
#include "QxScales.h"
#include "QxSystemInfo.h"

namespace {

// One chord shape: one interval per chord tone, and the chord number the analyser must report for
// it.
struct Shape {
    const char* name;
    std::vector<int> intervals; // above the root
    int chord;
};

// The chord numbers the analyser reports for each shape, whatever key and voicing.
const Shape kShapes[] = {
    {"major triad", {0, 4, 7}, 0},
    {"minor triad", {0, 3, 7}, 1},
    {"major seventh", {0, 4, 7, 11}, 4},
    {"minor seventh", {0, 3, 7, 10}, 5},
};

// Voicings: which octave each chord tone is played in, and the order they are pressed in.
const std::vector<std::vector<int>> kOctaves = {{4, 4, 4, 4}, {5, 4, 4, 4}, {5, 5, 4, 3}, {2, 6, 3, 7}};

} // namespace

// Each note is 12 * octave + root + interval. For the minor seventh on root 2 in voicing 2 ({5, 5,
// 4, 3}) that gives 62, 65, 57 and 48, which is pitch classes 2, 5, 9 and 0 spread over four
// octaves, so only pitch classes can decide the result.
TEST(ChordAnalyse, RecognisesTriadsAndSeventhsInEveryKeyAndVoicing) {
    for (const Shape& shape : kShapes) {
        for (int root = 0; root < 12; ++root) {
            for (size_t v = 0; v < kOctaves.size(); ++v) {
                std::vector<uint32_t> notes;
                for (size_t i = 0; i < shape.intervals.size(); ++i)
                    notes.push_back(uint32_t(12 * kOctaves[v][i] + root + shape.intervals[i]));
                // Odd voicings are added from the last tone to the first, so the order of addnote
                // calls must not change the result.
                if (v % 2 == 1) std::reverse(notes.begin(), notes.end());
                // A fresh analyser for each combination keeps earlier notes out of the note mask.
                ChordAnalyse analyse;
                for (uint32_t n : notes) analyse.addnote(n);
                SCOPED_TRACE(testing::Message()
                             << shape.name << " on " << s_scale[root] << ", voicing " << v);
                EXPECT_EQ(analyse.chord, shape.chord);
                EXPECT_EQ(analyse.root, root);
                // The float fields must mirror the integer ones exactly.
                EXPECT_EQ(analyse.rootF, float(root));
                EXPECT_EQ(analyse.chordF, float(shape.chord));
                EXPECT_STREQ(analyse.getScale(), s_scale[root]);
                EXPECT_STREQ(analyse.getChord(), s_chord[shape.chord]);
            }
        }
    }
}

// Diminished sevenths and augmented triads repeat every 3 or 4 semitones, so any of their tones
// could be the root. The expected roots show that the lowest pitch class wins: E G# C has pitch
// classes 4, 8 and 0, which gives root 0. A single note or a bare third is named by its lowest
// note.
TEST(ChordAnalyse, SymmetricChordsTakeTheLowestPitchClassAsRoot) {
    struct Case {
        std::vector<uint32_t> notes;
        int chord;
        int root;
    };
    const Case cases[] = {
        {{62, 65, 68, 71}, 3, 2}, // diminished seventh D F G# H
        {{64, 68, 72}, 2, 0},     // augmented E G# C: lowest pitch class C
        {{67}, 0, 7},             // one note counts as its major chord
        {{60, 64}, 0, 0},         // major third
        {{62, 65}, 1, 2},         // minor third D F
    };
    for (const Case& c : cases) {
        ChordAnalyse analyse;
        for (uint32_t n : c.notes) analyse.addnote(n);
        EXPECT_EQ(analyse.chord, c.chord);
        EXPECT_EQ(analyse.root, c.root);
    }
}

// C and D fit no shape, so chord is 11 with root 0 and the chord name "?". After the reset, A C E
// is a minor chord on 9. Removing 81 (81 % 12 = 9) clears pitch class 9 even though 69 was the
// note added, which leaves a C major third.
TEST(ChordAnalyse, UnknownShapesAndRemovalFollowTheRules) {
    ChordAnalyse analyse;
    analyse.addnote(60);
    analyse.addnote(62); // C and D
    EXPECT_EQ(analyse.chord, 11);
    EXPECT_EQ(analyse.root, 0);
    EXPECT_STREQ(analyse.getChord(), "?");

    analyse.reset();
    for (uint32_t n : {69u, 72u, 76u}) analyse.addnote(n); // A C E
    EXPECT_EQ(analyse.chord, 1);
    EXPECT_EQ(analyse.root, 9);
    analyse.removenote(81); // A in another octave clears the pitch class
    // noteMask holds one bit per pitch class, with bit n for pitch class n.
    EXPECT_EQ(analyse.noteMask, (1u << 0) | (1u << 4));
    EXPECT_EQ(analyse.chord, 0); // C E
    analyse.removenote(60);
    analyse.removenote(64);
    EXPECT_EQ(analyse.noteMask, 0u);
    // With the mask empty, root becomes 12, one past the last pitch class, and chord becomes 11,
    // the unknown value.
    EXPECT_EQ(analyse.root, 12);
    EXPECT_EQ(analyse.chord, 11);
    EXPECT_EQ(analyse.rootF, 12.0f);
    EXPECT_EQ(analyse.chordF, 11.0f);
    EXPECT_STREQ(analyse.getScale(), "?");
}

// 11 fitted to C major becomes 12, and 61 fitted to C minor becomes 60. The loop then checks every
// chord 0..9, every root and notes 24..47.
TEST(ChordAnalyse, FitsNotesToTheChord) {
    EXPECT_EQ(ChordAnalyse::fitToChord(11, 0, 0), 12u);
    EXPECT_EQ(ChordAnalyse::fitToChord(61, 0, 1), 60u);
    // Every note lands on a tone of the chord (pitch class check) .
    for (uint32_t chord = 0; chord < 10; ++chord) {
        for (uint32_t root = 0; root < 12; ++root) {
            for (uint32_t note = 24; note < 48; ++note) {
                const uint32_t fitted = ChordAnalyse::fitToChord(note, root, chord);
                // Adding 120, a multiple of 12, keeps the difference from wrapping without
                // changing its pitch class. For example, fitted 26 on root 5 gives (26 - 5 + 120)
                // % 12 = 9.
                const uint32_t above = (fitted - root + 120) % 12;
                bool isTone = false;
                // The four getScaleOffsetDown entries of a chord are its tone offsets above the
                // root.
                for (uint32_t i = 0; i < 4; ++i) isTone |= (getScaleOffsetDown(chord, i) % 12) == above;
                EXPECT_TRUE(isTone) << chord << " " << root << " " << note;
            }
        }
    }
    // With no notes held, fitToChordIfPossible returns the note unchanged. With C major held, 66
    // is moved up to 67.
    ChordAnalyse nothing;
    EXPECT_EQ(nothing.fitToChordIfPossible(61), 61u);
    ChordAnalyse cMajor;
    for (uint32_t n : {60u, 64u, 67u}) cMajor.addnote(n);
    EXPECT_EQ(cMajor.fitToChordIfPossible(66), 67u);
    // Chords without a fit table leave the note alone instead of reading past the table.
    EXPECT_EQ(ChordAnalyse::fitToChord(61, 0, 11), 61u);
    // A root outside 0..11 leaves the note unchanged.
    EXPECT_EQ(ChordAnalyse::fitToChord(61, 40, 0), 61u);
}

// getNumChords reports 10, yet index 10 still has a name, and only indices past the names give
// "?".
TEST(ChordTables, NamesAndOffsets) {
    EXPECT_EQ(getNumChords(), 10);
    EXPECT_STREQ(getChordName(0), "Dur");
    EXPECT_STREQ(getChordName(10), "k9");
    EXPECT_STREQ(getChordName(99), "?");
    EXPECT_EQ(getScaleOffsetUp(4, 3), 11);
    EXPECT_EQ(getScaleOffsetDown(3, 3), 9);
    EXPECT_EQ(getScaleOffsetDown(10, 0), 0);
}

// Scales ---------------------------------------------------------------------------------------

namespace {

// The step walk exactly as described, one position at a time.
int32_t walkNoteOffset(int32_t step, uint32_t scale) {
    // Going up, the walk starts at row[0]; whenever the current entry is 12 or more (the octave
    // marker), it adds 12 and restarts at position 0 before moving one place. Going down, it
    // starts at the octave marker and steps back; reaching an entry of 0 subtracts 12 and jumps
    // back to the marker.
    const int32_t* row = scales[scale];
    const int32_t octPos = getOctPosition(scale);
    if (step == 0) return row[0];
    int32_t octave = 0;
    if (step > 0) {
        int32_t pos = 0;
        for (int32_t k = 0; k < step; ++k) {
            if (row[pos] >= 12) {
                octave += 12;
                pos = 0;
            }
            ++pos;
        }
        return octave + row[pos];
    }
    int32_t pos = octPos;
    for (int32_t k = 0; k < -step; ++k) {
        if (row[pos] == 0) {
            octave -= 12;
            pos = octPos;
        }
        --pos;
    }
    // The downward walk starts at the marker (value 12), not at 0, hence the extra -12. One step
    // down onto an entry of 11 gives 11 - 12 = -1.
    return row[pos] + octave - 12;
}

} // namespace

// In scale 1, step 7 lands one octave up at 12, and step -7 lands one octave down at -12.
TEST(Scales, NoteOffsetsWalkTheScaleAcrossOctaves) {
    EXPECT_EQ(getNoteOffset(3, 11), 7);
    EXPECT_EQ(getNoteOffset(7, 1), 12);
    EXPECT_EQ(getNoteOffset(8, 1), 14);
    EXPECT_EQ(getNoteOffset(-1, 1), -1);
    EXPECT_EQ(getNoteOffset(-7, 1), -12);
    EXPECT_EQ(getNoteOffset(-8, 1), -13);
    for (uint32_t scale = 0; scale < kQxNumScales; ++scale)
        for (int32_t step = -60; step <= 60; ++step)
            ASSERT_EQ(getNoteOffset(step, scale), walkNoteOffset(step, scale)) << scale << " " << step;
    // Extreme steps neither hang nor overflow.
    EXPECT_EQ(getNoteOffset(std::numeric_limits<int32_t>::max(), 11), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(getNoteOffset(std::numeric_limits<int32_t>::min(), 11), std::numeric_limits<int32_t>::min());
}

// Every scale must hold its octave marker 12 at getOctPosition, which is at position 4 or later,
// with no 12 between position 4 and there. getScaledNote snaps a note down onto the scale (61 to
// 60 and 66 to 65 in scale 1, while 71 stays), and a scale index past the end is clamped to the
// last scale.
TEST(Scales, OctavePositionsAndSnapping) {
    for (uint32_t s = 0; s < kQxNumScales; ++s) {
        const int32_t pos = getOctPosition(s);
        EXPECT_GE(pos, 4);
        EXPECT_EQ(scales[s][pos], 12);
        for (int i = 4; i < pos; ++i) EXPECT_NE(scales[s][i], 12);
    }
    EXPECT_EQ(getOctPosition(0), 12);
    EXPECT_EQ(getOctPosition(11), 5);
    EXPECT_EQ(getScaledNote(61, 1), 60u);
    EXPECT_EQ(getScaledNote(66, 1), 65u);
    EXPECT_EQ(getScaledNote(71, 1), 71u);
    EXPECT_EQ(getScaledNote(69, 12), 67u);                                  // minor pentatonic: A -> G
    EXPECT_EQ(getScaledNote(61, 500), getScaledNote(61, kQxNumScales - 1)); // clamped scale
}

// Indices below 0 give the first name, and indices past 33 give the last one.
TEST(Scales, NamesKeepTheirStoredSpelling) {
    EXPECT_STREQ(getScaleName(0), "Chromatic");
    EXPECT_STREQ(getScaleName(25), "Hngarian Minor");
    EXPECT_STREQ(getScaleName(33), "Spanish 8 tone");
    EXPECT_STREQ(getScaleName(-4), "Chromatic");
    EXPECT_STREQ(getScaleName(34), "Spanish 8 tone");
}

// Value 0 names the lowest note and value 1 the highest, with anything outside that range clamped
// to these two ends.
TEST(Scales, ValueToNoteName) {
    char text[16];
    valtonote(0, text);
    EXPECT_STREQ(text, "C -2");
    valtonote(1, text);
    EXPECT_STREQ(text, "G 8");
    valtonote(-3, text); // clamped to note 0
    EXPECT_STREQ(text, "C -2");
    valtonote(1000000, text); // clamped to note 127
    EXPECT_STREQ(text, "G 8");
}

// lookup maps each of the 12 pitch classes to the nearest major-scale tone at or below it, so 1
// maps to 0 and 6 maps to 5.
TEST(Scales, MajorScaleObject) {
    const QxScaleBase& dur = getDurScale();
    EXPECT_EQ(dur.values[0], 5u);
    EXPECT_EQ(dur.numNotes, 7u);
    const uint8_t expected[12] = {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dur.lookup[i], expected[i]) << i;
}

// A QxSystemInfo built with null pointers still carries a working analyser, and D F A gives root
// "D" and the minor chord name.
TEST(Scales, TheSystemInformationCarriesAnAnalyser) {
    QxSystemInfo info(1, nullptr, nullptr, nullptr);
    info.chordAnalyse.addnote(62);
    info.chordAnalyse.addnote(65);
    info.chordAnalyse.addnote(69);
    EXPECT_STREQ(info.chordAnalyse.getScale(), "D");
    EXPECT_STREQ(info.chordAnalyse.getChord(), "Moll");
}
