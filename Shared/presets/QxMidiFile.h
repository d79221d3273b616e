#pragma once
// Collects MIDI channel events at positions in beats, one track per MIDI channel, and writes
// them as a standard MIDI file with a fixed tempo and a 4/4 time signature. Main thread.
#include "AEffect.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kQxMidiFileChannels = 16;
// Positions are rounded to this grid of a beat.
constexpr double kQxMidiGridPerBeat = 240.0;
// The largest delta time a standard MIDI file can carry (four bytes of seven bits).
constexpr uint32_t kQxMidiMaxTick = 0x0FFFFFFF;

class QxMidiTrack {
public:
    QxMidiTrack() = default;
    ~QxMidiTrack();
    QxMidiTrack(const QxMidiTrack&) = delete;
    QxMidiTrack& operator=(const QxMidiTrack&) = delete;

    // Stores a copy: its four MIDI bytes, and its tick in the frame-offset field. At or after the
    // end only note-offs are kept; a position that is no number is dropped.
    void addEvent(const VstMidiEvent* event, double positionInBeats);

    std::vector<VstMidiEvent*> events; // in the order added; owned
    uint32_t division = 0;             // ticks per beat
    double lengthInBeats = 0.0;
};

class QxMidiFile {
public:
    QxMidiFile(unsigned int tempo, double lengthInBeats, unsigned int division);
    ~QxMidiFile();
    QxMidiFile(const QxMidiFile&) = delete;
    QxMidiFile& operator=(const QxMidiFile&) = delete;

    // Always true. System messages (0xF0 and up) and events without a status byte are ignored;
    // the others go to the track of their channel.
    bool addEvent(const VstMidiEvent* event, double positionInBeats);
    // Appends a note-off at the position for every note of every track that has more note-ons
    // than note-offs.
    void finishNoteOn(double positionInBeats);
    // Tracks holding at least one event.
    int getNumTracks() const;

    // True when the whole file was written. False, with no file made, when the division does not
    // fit the header (0, or 32768 and up); false when a write or seek fails (the part written stays).
    bool writeFile(const char* path);

    // Pieces of the format, writing to the open stream; false (or 0) when none is open or a write
    // fails.
    bool writeFileHeader();
    bool writeTrackHeader(int track, int* lengthPosition);
    bool writeTempo();
    bool writeTimeSignature();
    // A variable-length quantity; returns the bytes written. A negative value is the single byte
    // (value AND 0x7F).
    int writeVarBit(int value);
    bool writeTrackEnd();

    void doDrag() {}

    // Microseconds per quarter note as the file carries it: tempos too slow for 24 bits (and 0)
    // give the slowest the format can hold.
    uint32_t getMicrosecondsPerQuarter() const;

    QxMidiTrack tracks[kQxMidiFileChannels];
    uint32_t division = 0;
    uint32_t tempo = 0;
    uint32_t lastTick = 0;
    std::FILE* stream = nullptr;
    std::string fileName;
    bool bigEndian = true;

private:
    bool writeBytes(const void* data, size_t n);
    bool writeBigEndian(uint32_t value, int bytes);
    bool writeTrack(const QxMidiTrack& track);
};
