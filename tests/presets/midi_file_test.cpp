/*
 * Checks QxMidiFile, which sorts MIDI events placed in beats into per-channel tracks and writes
 * them as a Standard MIDI File. Each test compares the written bytes with a file built here from
 * header, track and meta-event pieces. Tests add events with addEvent, may close hanging notes
 * with finishNoteOn, then write through the fixture's written helper, which reads the file back
 * from a temporary folder. Stored events hold absolute ticks in deltaFrames, which ticks()
 * collects, and the writer turns them into deltas. One test also passes the file to an external
 * Python dump to confirm that another reader agrees.
 */
#include "QxMidiFile.h"
#include "ShellQuote.h"
#include "runtime/services_temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// Builds a three-byte channel message. Unused data bytes default to 0, so one-data-byte messages
// can leave data2 out.
VstMidiEvent ev(int status, int data1, int data2 = 0) {
    VstMidiEvent e;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    // Stored events hold ticks worked out from the beat position, so a stray 77 in a stored event
    // would show this value leaked through.
    e.deltaFrames = 77; // never taken over
    return e;
}

// Joins byte pieces in order, so expected files can be written as a list of header, chunk and
// event parts.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Big-endian 32-bit field, as used for chunk lengths; for example be32(19) gives 00 00 00 13.
Bytes be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Meta events the writer puts at the start of each track (tempo, then time signature) and at its
// end, each with a zero delta before it.
const Bytes kTempo120 = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
const Bytes kFourFour = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Expected MThd chunk: a fixed length of 6, then format, track count and division as 16-bit
// big-endian fields. Format and track count fill only their low byte.
Bytes header(int format, int tracks, int division) {
    return cat({{'M', 'T', 'h', 'd'},
                be32(6),
                {0, static_cast<unsigned char>(format)},
                {0, static_cast<unsigned char>(tracks)},
                {static_cast<unsigned char>(division >> 8), static_cast<unsigned char>(division)}});
}

// Expected MTrk chunk: the default tempo and time signature, the given events, then end-of-track,
// prefixed by the body length. The tempo argument lets tempo tests swap in other bytes.
Bytes track(const Bytes& events, const Bytes& tempo = kTempo120) {
    const Bytes body = cat({tempo, kFourFour, events, kEnd});
    return cat({{'M', 'T', 'r', 'k'}, be32(static_cast<uint32_t>(body.size())), body});
}

// Reads the absolute ticks kept in each stored event's deltaFrames, not the deltas written to the
// file.
std::vector<uint32_t> ticks(const QxMidiTrack& t) {
    std::vector<uint32_t> out;
    for (const VstMidiEvent* e : t.events) out.push_back(static_cast<uint32_t>(e->deltaFrames));
    return out;
}

class MidiFileTest : public ::testing::Test {
protected:
    // Writes through writeFile and returns the file's raw bytes. EXPECT_TRUE lets the test go on
    // and compare whatever bytes exist after a failed write.
    Bytes written(QxMidiFile& file, const std::string& name = "out.mid") {
        EXPECT_TRUE(file.writeFile(dir.path(name).c_str()));
        std::ifstream in(dir.path(name), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Another reader's view of the file (tests/presets/smf_dump.py).
    std::string readBack(const std::string& name) {
        // Both paths are shell-quoted because the temporary folder and the test directory may
        // contain spaces. Merging stderr puts Python errors into the returned text.
        const std::string command = "python3 " +
                                    shellQuoted(std::string(QX_PRESETS_TEST_DIR) + "/smf_dump.py") + " " +
                                    shellQuoted(dir.path(name)) + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        // Returning a marker string instead of failing makes the later equality check show the
        // cause.
        if (!pipe) return "<no python3>";
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        const int status = ::pclose(pipe);
        // A non-zero exit status is prefixed so the mismatch shows the script's own error output.
        return status == 0 ? out : "failed: " + out;
    }
    // Lets the cross-check test skip on machines without python3 instead of failing.
    static bool havePython() { return std::system("python3 -c 'pass' >/dev/null 2>&1") == 0; }

    // Temporary folder for every file the tests write; path(name) gives a file inside it.
    ServicesTempDir dir;
};

} // namespace

// With no events, the file is format 0 with one track that holds only tempo, time signature and
// end-of-track.
TEST_F(MidiFileTest, NoEventsGiveOneBareTrack) {
    QxMidiFile file(120, 4.0, 480);
    const Bytes bytes = written(file);
    EXPECT_EQ(bytes, cat({header(0, 1, 480), track({})}));
    // Bytes 18 to 21 are the track length, after the 14-byte MThd chunk and the "MTrk" tag: 7
    // tempo + 8 time signature + 4 end bytes = 19.
    EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 22), be32(19));
    // After a successful write the file keeps the path it wrote and has closed its stream.
    EXPECT_EQ(file.fileName, dir.path("out.mid"));
    EXPECT_EQ(file.stream, nullptr);
}

// Tracks are indexed by MIDI channel, and only channels with events are written, lowest channel
// first.
TEST_F(MidiFileTest, OneTrackPerChannelInChannelOrder) {
    QxMidiFile single(120, 8.0, 96);
    VstMidiEvent on = ev(0x99, 36, 100), off = ev(0x89, 36, 0);
    single.addEvent(&on, 0.0);
    single.addEvent(&off, 1.0);
    EXPECT_EQ(single.getNumTracks(), 1);
    // One beat at division 96 is delta 0x60. The note-off's zero velocity is written as 0x00.
    EXPECT_EQ(written(single), cat({header(0, 1, 96), track({0x00, 0x99, 36, 100, 0x60, 0x89, 36, 0x00})}));

    QxMidiFile two(120, 8.0, 96);
    VstMidiEvent a = ev(0x93, 60, 90), b = ev(0x90, 64, 80), program = ev(0xC5, 10, 99);
    two.addEvent(&a, 0.5);
    // Added later but on channel 0, this event still comes first: track order follows the channel,
    // not the order of adding.
    two.addEvent(&b, 0.0);
    EXPECT_EQ(two.getNumTracks(), 2);
    // Two non-empty channels switch the header to format 1. The channel-3 note at 0.5 beat lands
    // at tick 48 (0x30).
    EXPECT_EQ(written(two),
              cat({header(1, 2, 96), track({0x00, 0x90, 64, 80}), track({0x30, 0x93, 60, 90})}));

    // Channel pressure and program change take one data byte.
    QxMidiFile one(120, 8.0, 96);
    VstMidiEvent pressure = ev(0xD5, 33, 99);
    // Program change and channel pressure are written with a single data byte, so 99 is dropped
    // and the next byte is the following delta.
    one.addEvent(&program, 0.0);
    one.addEvent(&pressure, 0.0);
    EXPECT_EQ(written(one), cat({header(0, 1, 96), track({0x00, 0xC5, 0x0A, 0x00, 0xD5, 33})}));
}

// A position is rounded to a grid of beats, going by the case comments a 1/240 grid, then
// multiplied by the division and truncated to ticks. Negative positions clamp to 0 and very late
// ones to kQxMidiMaxTick.
TEST_F(MidiFileTest, PositionsRoundToTheGridThenToTicks) {
    struct Case {
        unsigned division;
        double beats;
        uint32_t tick;
    };
    const Case cases[] = {
        {96, 0.999, 96},            // rounds to 1.0 beat
        {960, 31.0 / 240, 123},     // truncated after multiplying by the rounded 1/240
        {960, -0.5, 0},             // before the start
        {480, 0.0, 0},              //
        {480, 1.0 / 960, 0},        // below half a grid step
        {480, 2.5, 1200},           //
        {96, 1e12, kQxMidiMaxTick}, // no later than a file can say
    };
    for (const Case& c : cases) {
        // The length of 1e13 beats keeps every case, even 1e12 beats, before the file's end so
        // none is dropped.
        QxMidiFile file(120, 1e13, c.division);
        VstMidiEvent e = ev(0x80, 60, 0);
        file.addEvent(&e, c.beats);
        ASSERT_EQ(file.tracks[0].events.size(), 1u) << c.beats;
        EXPECT_EQ(ticks(file.tracks[0]), std::vector<uint32_t>{c.tick}) << c.beats;
        const VstMidiEvent* stored = file.tracks[0].events[0];
        // Whatever the caller's event held in these fields, the stored event has them zeroed.
        EXPECT_EQ(stored->type, 0);
        EXPECT_EQ(stored->flags, 0);
        EXPECT_EQ(stored->noteLength, 0);
    }
}

// Length 4 beats at division 96 puts the end at tick 384. From the end on, only note-offs are
// kept, and a note-on with velocity 0 counts as one.
TEST_F(MidiFileTest, AtTheEndOnlyNoteOffsAreKept) {
    QxMidiFile file(120, 4.0, 96);
    const std::pair<VstMidiEvent, double> events[] = {
        {ev(0x90, 60, 100), 4.0},   // dropped
        {ev(0x90, 61, 100), 3.999}, // rounds to 4.0: dropped
        {ev(0x80, 62, 0), 4.0},     // kept
        {ev(0x90, 63, 0), 5.0},     // note-on without velocity is a note-off: kept
        {ev(0xB0, 7, 100), 4.0},    // dropped
        {ev(0x90, 64, 100), 3.99},  // before the end: kept
    };
    for (const auto& [e, beats] : events) file.addEvent(&e, beats);
    std::vector<int> notes;
    for (const VstMidiEvent* e : file.tracks[0].events) notes.push_back(e->midiData[1]);
    EXPECT_EQ(notes, (std::vector<int>{62, 63, 64}));
    // Kept note-offs stay at their own tick (5.0 beats gives 480, not clamped to 384). 3.99 beats
    // rounds on the grid to just under 4, giving tick 383.
    EXPECT_EQ(ticks(file.tracks[0]), (std::vector<uint32_t>{384, 480, 383}));
}

// finishNoteOn compares note-on and note-off counts per channel and note and appends one note-off
// at the given beat for each note with more ons than offs.
TEST_F(MidiFileTest, FinishNoteOnClosesHangingNotes) {
    QxMidiFile file(120, 4.0, 96);
    const std::pair<VstMidiEvent, double> events[] = {
        {ev(0x92, 60, 100), 0.0}, {ev(0x92, 60, 90), 1.0},                          // twice, never closed
        {ev(0x82, 62, 0), 0.0},   {ev(0x92, 62, 100), 1.0},                         // off before on: balanced
        {ev(0x97, 70, 100), 0.0}, {ev(0x97, 70, 0), 1.0},   {ev(0x97, 71, 1), 2.0}, // one closed, one open
    };
    for (const auto& [e, beats] : events) file.addEvent(&e, beats);
    file.finishNoteOn(4.0);

    const QxMidiTrack& two = file.tracks[2];
    // Four added events plus the one note-off for note 60.
    ASSERT_EQ(two.events.size(), 5u);
    const VstMidiEvent* off = two.events.back();
    EXPECT_EQ(static_cast<unsigned char>(off->midiData[0]), 0x82);
    EXPECT_EQ(off->midiData[1], 60);
    EXPECT_EQ(off->midiData[2], 0);
    EXPECT_EQ(off->deltaFrames, 384); // at the end: stored, being a note-off
    // Three added events plus the note-off for 71.
    ASSERT_EQ(file.tracks[7].events.size(), 4u);
    EXPECT_EQ(file.tracks[7].events.back()->midiData[1], 71);
    // The count takes no account of what was appended last time: note 60 still has two note-ons
    // against one note-off, so it gets a second one; then it is balanced.
    file.finishNoteOn(4.0);
    EXPECT_EQ(file.tracks[2].events.size(), 6u);
    EXPECT_EQ(file.tracks[7].events.size(), 4u);
    file.finishNoteOn(4.0);
    EXPECT_EQ(file.tracks[2].events.size(), 6u);
    // getNumTracks counts only channels with events, here 2 and 7, even though tracks is indexed
    // up to channel 7.
    EXPECT_EQ(file.getNumTracks(), 2);
}

// Events are written in the order they were added, with no sorting. A negative step is written as
// delta 0, and the next delta is measured from the previous event's tick.
TEST_F(MidiFileTest, EventsKeepTheOrderTheyWereAddedIn) {
    QxMidiFile file(120, 100.0, 96);
    VstMidiEvent a = ev(0x90, 60, 100), b = ev(0x80, 60, 0), c = ev(0x90, 62, 100);
    // Tick 192 is written as the two-byte variable-length delta 0x81 0x40.
    file.addEvent(&a, 2.0);           // tick 192
    file.addEvent(&b, 1.0);           // backward: delta 0
    // 2.333 beats rounds to tick 224; 224 - 96 = 128, written as 0x81 0x00.
    file.addEvent(&c, 1.0 + 4.0 / 3); // tick 224: 128 after the last tick written
    EXPECT_EQ(written(file), cat({header(0, 1, 96), track({0x81, 0x40, 0x90, 60, 100, 0x00, 0x80, 60, 0x00,
                                                           0x81, 0x00, 0x90, 62, 100})}));
}

// addEvent returns true for system messages, bytes without a status bit and a null event, but
// stores none of them.
TEST_F(MidiFileTest, SystemMessagesAndStrayBytesAreLeftOut) {
    QxMidiFile file(120, 4.0, 96);
    VstMidiEvent sysex = ev(0xF0, 1, 2), clock = ev(0xF8, 0, 0), data = ev(0x45, 60, 100),
                 wide = ev(0x91, 0xBC, 0xFF);
    for (const VstMidiEvent* e : {&sysex, &clock, &data, &wide}) EXPECT_TRUE(file.addEvent(e, 0.0));
    EXPECT_TRUE(file.addEvent(nullptr, 0.0));
    // A NaN position added straight to the track stores nothing, so only the one channel-1 note is
    // written.
    file.tracks[1].addEvent(&wide, std::nan(""));
    EXPECT_EQ(file.getNumTracks(), 1);
    // Data bytes keep to seven bits in the file.
    EXPECT_EQ(written(file), cat({header(0, 1, 96), track({0x00, 0x91, 0x3C, 0x7F})}));
}

// The tempo meta event holds microseconds per beat in three bytes. Tempos 3 and 0, which would
// exceed 24 bits or divide by zero, both give the largest value, 0xFFFFFF.
TEST_F(MidiFileTest, TempoFieldHoldsTwentyFourBits) {
    struct Case {
        unsigned tempo;
        Bytes field;
    };
    const Case cases[] = {{120, {0x07, 0xA1, 0x20}}, {60, {0x0F, 0x42, 0x40}}, {4, {0xE4, 0xE1, 0xC0}},
                          {3, {0xFF, 0xFF, 0xFF}},   {0, {0xFF, 0xFF, 0xFF}},  {1000, {0x00, 0xEA, 0x60}}};
    for (const Case& c : cases) {
        QxMidiFile file(c.tempo, 4.0, 96);
        EXPECT_EQ(written(file), cat({header(0, 1, 96), track({}, cat({{0x00, 0xFF, 0x51, 0x03}, c.field}))}))
            << c.tempo;
    }
}

// writeVarBit writes seven bits per byte, most significant first, with the high bit set on all
// bytes but the last, and returns the byte count. For example 128 gives 0x81 0x00 and 16384 gives
// 0x81 0x80 0x00.
TEST_F(MidiFileTest, VariableLengthQuantities) {
    struct Case {
        int value;
        Bytes bytes;
    };
    const Case cases[] = {{0, {0x00}},
                          {127, {0x7F}},
                          {128, {0x81, 0x00}},
                          {8192, {0xC0, 0x00}},
                          {16383, {0xFF, 0x7F}},
                          {16384, {0x81, 0x80, 0x00}},
                          {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
                          {-1, {0x7F}},
                          {-128, {0x00}}};
    QxMidiFile file(120, 4.0, 96);
    // With no stream open, every low-level writer reports failure, 0 bytes or false, instead of
    // writing.
    EXPECT_EQ(file.writeVarBit(5), 0); // no file open
    EXPECT_FALSE(file.writeFileHeader());
    EXPECT_FALSE(file.writeTrackHeader(0, nullptr));
    EXPECT_FALSE(file.writeTempo());
    EXPECT_FALSE(file.writeTimeSignature());
    EXPECT_FALSE(file.writeTrackEnd());
    for (const Case& c : cases) {
        const std::string path = dir.path("vlq");
        // The test sets and clears stream itself so each value lands in a fresh file and the file
        // object never keeps a closed handle.
        file.stream = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file.stream, nullptr);
        EXPECT_EQ(file.writeVarBit(c.value), static_cast<int>(c.bytes.size())) << c.value;
        std::fclose(file.stream);
        file.stream = nullptr;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), c.bytes)
            << c.value;
    }
}

// Writing must leave the stored events unchanged, so two writes of one file give identical bytes.
TEST_F(MidiFileTest, WritingTwiceGivesTheSameFile) {
    QxMidiFile file(133, 16.0, 480);
    for (int i = 0; i < 40; ++i) {
        // Forty notes spread over channels 0 to 2, all ending before the 16-beat length, so a
        // format-1 file with three tracks is written twice.
        VstMidiEvent on = ev(0x90 | (i % 3), 40 + i, 64), off = ev(0x80 | (i % 3), 40 + i, 0);
        file.addEvent(&on, i * 0.37);
        file.addEvent(&off, i * 0.37 + 0.25);
    }
    EXPECT_EQ(written(file, "a.mid"), written(file, "b.mid"));
}

// The dump prints each event with an absolute tick, as its growing first column shows, so ticks
// here are positions, not deltas.
TEST_F(MidiFileTest, AnotherReaderSeesTheSameEvents) {
    if (!havePython()) GTEST_SKIP() << "python3 is not installed";
    QxMidiFile file(90, 8.0, 480);
    const std::pair<VstMidiEvent, double> events[] = {
        {ev(0x90, 60, 100), 0.0},  {ev(0xB0, 74, 20), 0.5}, {ev(0x80, 60, 0), 1.0},
        {ev(0x9A, 38, 127), 0.25}, {ev(0xEA, 0, 64), 0.75}, {ev(0xCA, 5), 7.99},
        {ev(0x9A, 42, 90), 300.0}, // past the end: dropped
    };
    for (const auto& [e, beats] : events) file.addEvent(&e, beats);
    // Division 480: 7.99 beats rounds on the grid to tick 3836, and the closing note-off at 8.0
    // beats lands at 3840, where end-of-track also sits.
    file.finishNoteOn(8.0); // closes note 38 on channel 10
    written(file, "read.mid");
    EXPECT_EQ(readBack("read.mid"), "header 1 2 480\n"
                                    "track 0\n"
                                    "0 meta 51 0a2c2a\n"
                                    "0 meta 58 04021808\n"
                                    "0 90 3c 64\n"
                                    "240 b0 4a 14\n"
                                    "480 80 3c 00\n"
                                    "480 meta 2f \n"
                                    "track 1\n"
                                    "0 meta 51 0a2c2a\n"
                                    "0 meta 58 04021808\n"
                                    "120 9a 26 7f\n"
                                    "360 ea 00 40\n"
                                    "3836 ca 05\n"
                                    "3840 8a 26 00\n"
                                    "3840 meta 2f \n");
}

// Bad divisions (0, 32768 and above) are refused before any file is created; open and write
// failures return false.
TEST_F(MidiFileTest, FailuresLeaveNoFileOrReportTheWrite) {
    for (unsigned division : {0u, 32768u, 70000u}) {
        QxMidiFile file(120, 4.0, division);
        EXPECT_FALSE(file.writeFile(dir.path("bad.mid").c_str())) << division;
        EXPECT_FALSE(std::ifstream(dir.path("bad.mid")).good()) << division;
    }
    QxMidiFile file(120, 4.0, 96);
    EXPECT_FALSE(file.writeFile(dir.path("no/such/folder/x.mid").c_str()));
    EXPECT_FALSE(file.writeFile(nullptr));
    // Failed writes leave fileName empty, unlike the success case, which stores the path.
    EXPECT_EQ(file.fileName, "");
    // /dev/full exists only on some systems, so this case runs only where it can be opened.
    if (std::ifstream("/dev/full").good()) {
        EXPECT_FALSE(file.writeFile("/dev/full")); // opens, but the writes fail
        // Even when writing fails partway, the stream is closed and reset.
        EXPECT_EQ(file.stream, nullptr);
    }
}
