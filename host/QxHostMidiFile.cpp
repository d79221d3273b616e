/*
 * Turns MIDI input into channel messages timed in beats, from either a standard MIDI file or a
 * line-based text list. read loads the bytes through qxHostReadInput, picks parseSmf when they
 * begin with "MThd" and parseList otherwise, and on failure rewords the parser's message. parseSmf
 * walks the header and the chunks and hands each MTrk chunk to parseTrack, which decodes delta
 * times, running status and channel messages and skips meta and system-exclusive data. Both
 * parsers fill a local vector, stable-sort it by beat and move it into the caller's vector only on
 * success, so a failed parse leaves the caller's events as they were. channelMessageLength sets
 * how many bytes each status takes in both paths.
 */
#include "QxHostMidiFile.h"

#include "QxHostInputFile.h"
#include "QxHostText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

// Anything bigger is not a MIDI file this host wants to hold in memory.
constexpr size_t kMaxFileBytes = 64u << 20;

// Most significant byte first: the bytes 0x00 0x60 with n = 2 give 96. n must be 1 to 4 and p must
// hold n readable bytes; every caller checks the size first.
uint32_t readBigEndian(const uint8_t* p, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | p[i];
    return value;
}

// Variable-length quantity of at most four bytes; false when it runs past `end` or is longer.
bool readVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    value = 0;
    // Seven bits per byte, with the high bit set on every byte but the last: 0x81 0x00 gives (1 <<
    // 7) | 0 = 128. A fifth byte is never read, so a quantity still continuing after four bytes
    // fails at the return below; p is left past the bytes consumed either way.
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t byte = *p++;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// Decodes one MTrk chunk body between p and end and appends one event per channel message, timed
// from the running tick total. It stops at the end-of-track meta event or at end, whichever comes
// first, and ignores anything after end-of-track. On failure error names the track, and events
// already appended stay in events, which parseSmf throws away with its local vector.
bool parseTrack(const uint8_t* p, const uint8_t* end, int trackIndex, double ticksPerBeat,
                std::vector<QxHostMidiEvent>& events, std::string& error) {
    const std::string where = "MIDI track " + std::to_string(trackIndex);
    // Ticks accumulate in 64 bits, so many large delta times cannot wrap.
    uint64_t tick = 0;
    // Zero means no running status is in force, so a data byte at the start of a message fails.
    uint8_t runningStatus = 0;
    while (p < end) {
        uint32_t delta = 0;
        if (!readVarLen(p, end, delta)) {
            error = where + ": broken delta time";
            return false;
        }
        tick += delta;
        if (p >= end) {
            error = where + ": ends inside an event";
            return false;
        }
        uint8_t status = *p;
        if (status == 0xff) { // meta event: type, length, data
            p += 1;
            if (p >= end) {
                error = where + ": truncated meta event";
                return false;
            }
            const uint8_t type = *p++;
            uint32_t length = 0;
            // length is checked against the bytes left before p moves, so p never passes end.
            if (!readVarLen(p, end, length) || length > size_t(end - p)) {
                error = where + ": truncated meta event";
                return false;
            }
            p += length;
            if (type == 0x2f) break; // end of track
            continue;
        }
        if (status == 0xf0 || status == 0xf7) { // system exclusive: length, data
            p += 1;
            uint32_t length = 0;
            if (!readVarLen(p, end, length) || length > size_t(end - p)) {
                error = where + ": truncated system-exclusive message";
                return false;
            }
            p += length;
            // A system-exclusive message cancels running status, so a data byte right after one
            // needs a fresh status.
            runningStatus = 0;
            continue;
        }
        if (status & 0x80) {
            // 0xf1 to 0xfe (0xf0, 0xf7 and 0xff were handled above) are refused inside a track.
            if (status >= 0xf0) {
                error = where + ": unexpected system status byte";
                return false;
            }
            runningStatus = status;
            p += 1;
        } else if (runningStatus) {
            status = runningStatus;
        } else {
            error = where + ": data byte without a status";
            return false;
        }
        const int length = QxHostMidiFile::channelMessageLength(status);
        // length - 1 data bytes must remain, 2 for a note-on. length is never 0 here because
        // status is 0x80 to 0xef.
        if (size_t(end - p) < size_t(length - 1)) {
            error = where + ": truncated channel message";
            return false;
        }
        QxHostMidiEvent event;
        // Example: tick 720 with 480 ticks per beat gives beat 1.5.
        event.beat = double(tick) / ticksPerBeat;
        event.length = uint8_t(length);
        event.data[0] = status;
        for (int i = 1; i < length; ++i) {
            // A status byte where data is expected aborts the track instead of being read as a
            // value.
            if (*p & 0x80) {
                error = where + ": status byte inside a channel message";
                return false;
            }
            event.data[i] = *p++;
        }
        events.push_back(event);
    }
    return true;
}

// strtol with base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal. The whole word must be
// used, and negatives and values over 255 fail: "0x90" gives 144, "256" fails.
bool parseByte(const std::string& word, uint8_t& value) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);
    if (errno || *end || v < 0 || v > 255) return false;
    value = uint8_t(v);
    return true;
}

} // namespace

int QxHostMidiFile::channelMessageLength(uint8_t status) {
    switch (status & 0xf0) {
    case 0x80:
    case 0x90:
    case 0xa0:
    case 0xb0:
    case 0xe0:
        return 3;
    case 0xc0:
    case 0xd0:
        return 2;
    default:
        return 0;
    }
}

bool QxHostMidiFile::parseSmf(const uint8_t* bytes, size_t size, std::vector<QxHostMidiEvent>& events,
                              std::string& error) {
    // 14 bytes is the smallest size that holds "MThd", the header length and the three 16-bit
    // header fields, and the size check comes before any read.
    if (!bytes || size < 14 || readBigEndian(bytes, 4) != 0x4d546864 /* MThd */) {
        error = "not a standard MIDI file";
        return false;
    }
    const uint32_t headerLength = readBigEndian(bytes + 4, 4);
    // size is at least 14 here, so size - 8 cannot underflow. A header longer than 6 bytes is
    // allowed, and its extra bytes are skipped when p is set below.
    if (headerLength < 6 || headerLength > size - 8) {
        error = "MIDI file header is truncated";
        return false;
    }
    const uint32_t format = readBigEndian(bytes + 8, 2);
    const uint32_t trackCount = readBigEndian(bytes + 10, 2);
    const uint32_t division = readBigEndian(bytes + 12, 2);
    if (format > 1) {
        error = "MIDI file format " + std::to_string(format) + " is not supported (use format 0 or 1)";
        return false;
    }
    // The top bit of division selects SMPTE timing. Otherwise division is ticks per quarter note
    // and becomes the divisor of every beat, so it must not be 0.
    if (division & 0x8000) {
        error = "MIDI files timed in SMPTE frames are not supported (use ticks per quarter note)";
        return false;
    }
    if (division == 0) {
        error = "MIDI file gives 0 ticks per quarter note";
        return false;
    }
    std::vector<QxHostMidiEvent> result;
    const uint8_t* p = bytes + 8 + headerLength;
    const uint8_t* end = bytes + size;
    uint32_t found = 0;
    // Stops once the announced number of MTrk chunks is found, or when fewer than 8 bytes (one
    // chunk header) remain; bytes after the last wanted track are ignored.
    while (found < trackCount && size_t(end - p) >= 8) {
        const uint32_t id = readBigEndian(p, 4);
        const uint32_t length = readBigEndian(p + 4, 4);
        p += 8;
        if (length > size_t(end - p)) {
            error = "MIDI file chunk runs past the end of the file";
            return false;
        }
        if (id == 0x4d54726b /* MTrk */) {
            // The chunk's own end bounds the track, so a track cannot read into the next chunk.
            if (!parseTrack(p, p + length, int(found), double(division), result, error)) return false;
            ++found;
        } // other chunk types are skipped, as the format asks
        p += length;
    }
    if (found < trackCount) {
        error = "MIDI file announces " + std::to_string(trackCount) + " tracks but holds " +
                std::to_string(found);
        return false;
    }
    // Tracks are appended one after another, so this sort merges them; at equal beats, stable_sort
    // keeps track order, and file order within a track.
    std::stable_sort(result.begin(), result.end(),
                     [](const QxHostMidiEvent& a, const QxHostMidiEvent& b) { return a.beat < b.beat; });
    events = std::move(result);
    return true;
}

// Stops at the first bad line, and events is then left unchanged.
bool QxHostMidiFile::parseList(const std::string& text, std::vector<QxHostMidiEvent>& events,
                               std::string& error) {
    std::vector<QxHostMidiEvent> result;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // Everything from the first '#' on is dropped before splitting, so a blank or comment-only
        // line gives no fields and is skipped.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> fields{std::istream_iterator<std::string>(words), {}};
        if (fields.empty()) continue;
        const std::string where = "MIDI list line " + std::to_string(lineNumber);
        char* end = nullptr;
        errno = 0;
        // strtod must use the whole word: "1.5" gives 1.5, while "1.5x", infinities, NaN and
        // negatives fail the check below.
        const double beat = std::strtod(fields[0].c_str(), &end);
        if (errno || *end || !std::isfinite(beat) || beat < 0) {
            error = where + ": '" + qxHostQuoted(fields[0]) + "' is not a beat position";
            return false;
        }
        if (fields.size() < 2) {
            error = where + ": missing status byte";
            return false;
        }
        QxHostMidiEvent event;
        event.beat = beat;
        if (!parseByte(fields[1], event.data[0])) {
            error = where + ": '" + qxHostQuoted(fields[1]) + "' is not a byte";
            return false;
        }
        // Only channel statuses have a nonzero length, so 0xf0 and up are refused. The field count
        // must then match exactly: "2 0x90 60" is refused because a note-on takes two data bytes.
        const int length = channelMessageLength(event.data[0]);
        if (length == 0) {
            error = where + ": '" + qxHostQuoted(fields[1]) + "' is not a channel message status";
            return false;
        }
        if (int(fields.size()) != length + 1) {
            error = where + ": this status takes " + std::to_string(length - 1) + " data bytes";
            return false;
        }
        for (int i = 1; i < length; ++i) {
            // parseByte allows up to 255, so the extra check keeps the high bit clear in data
            // bytes.
            if (!parseByte(fields[size_t(i) + 1], event.data[i]) || event.data[i] > 127) {
                error = where + ": '" + qxHostQuoted(fields[size_t(i) + 1]) + "' is not a data byte (0..127)";
                return false;
            }
        }
        event.length = uint8_t(length);
        result.push_back(event);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QxHostMidiEvent& a, const QxHostMidiEvent& b) { return a.beat < b.beat; });
    events = std::move(result);
    return true;
}

// On any failure, error carries a message that names path.
bool QxHostMidiFile::read(const std::string& path, std::vector<QxHostMidiEvent>& events, std::string& error) {
    std::string bytes;
    if (!qxHostReadInput(path, "MIDI file", kMaxFileBytes, bytes, error)) return false;
    // judged by what was read: /dev/null and a pipe closed at once are as empty as an empty file
    if (bytes.empty()) {
        error = "MIDI file '" + path + "' is empty: neither a standard MIDI file nor a list of events";
        return false;
    }
    std::string why;
    // compare on a string shorter than 4 bytes compares unequal, so a short file goes to
    // parseList.
    const bool ok = bytes.compare(0, 4, "MThd") == 0
                        ? parseSmf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), events, why)
                        : parseList(bytes, events, why);
    if (ok) return true;
    // Bytes no text holds: the file is neither form, which says more than the list's first error.
    const bool binary = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f;
    });
    // For binary bytes without an MThd header, parseList's message is wrapped in one saying the
    // file is neither form. Otherwise the parser's message is only prefixed with the path.
    if (binary && bytes.compare(0, 4, "MThd") != 0)
        error = "'" + path + "' is neither a standard MIDI file (no MThd header) nor a list of events (" +
                why + ")";
    else
        error = "'" + path + "': " + why;
    return false;
}
