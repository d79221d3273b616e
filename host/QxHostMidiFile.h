#pragma once
// MIDI input for the stand-in host: a standard MIDI file (format 0 or 1, ticks per quarter note)
// or a small text list of events, both turned into channel messages timed in beats.
#include <cstdint>
#include <string>
#include <vector>

struct QxHostMidiEvent {
    double beat = 0;      // quarter notes from the song start
    uint8_t data[3] = {}; // status and up to two data bytes
    uint8_t length = 0;   // 1 to 3
};

class QxHostMidiFile {
public:
    // main thread. Reads `path` as a standard MIDI file when it starts with "MThd", else as an
    // event list. Events come out ordered by beat (ties keep file order). False with a message.
    static bool read(const std::string& path, std::vector<QxHostMidiEvent>& events, std::string& error);

    // A standard MIDI file in memory. Only channel messages are kept: meta events (tempo too:
    // the host's own tempo rules) and system-exclusive messages are skipped.
    static bool parseSmf(const uint8_t* bytes, size_t size, std::vector<QxHostMidiEvent>& events,
                         std::string& error);

    // The event list: one event per line, "BEAT STATUS [DATA1 [DATA2]]", bytes as decimal or
    // 0x-prefixed hex, '#' starts a comment. Example: "1.5 0x90 60 100".
    static bool parseList(const std::string& text, std::vector<QxHostMidiEvent>& events, std::string& error);

    // Number of bytes a channel message with this status carries, 0 for a non-channel status.
    static int channelMessageLength(uint8_t status);
};
