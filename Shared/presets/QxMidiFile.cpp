/*
 * Buffers MIDI channel events per channel and writes them as a standard MIDI file.
 * QxMidiFile::addEvent routes each channel message to its channel's QxMidiTrack. The track rounds
 * the position to a 1/240-beat grid, converts it to ticks and stores an owned copy with the tick
 * in deltaFrames. finishNoteOn closes hanging notes, and writeFile then writes the header and each
 * track holding events, each with its own tempo, time-signature and end events. The piece writers
 * use the stream member, which is set only during writeFile.
 */
#include "QxMidiFile.h"

#include "SysSafeFile.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kGridStep = 0.004166666666666667; // 1/240, as the grid has always been applied
// The largest value the three-byte tempo meta event can hold.
constexpr uint32_t kMaxMicrosecondsPerQuarter = 0xFFFFFF;

unsigned char byteAt(const VstMidiEvent* event, int i) {
    return static_cast<unsigned char>(event->midiData[i]);
}

bool isNoteOff(unsigned char status, unsigned char velocity) {
    // A note-on with velocity 0 counts as a note-off.
    return (status >> 4) == 0x8 || ((status >> 4) == 0x9 && velocity == 0);
}

// Data bytes after the status byte: one for program change and channel pressure.
int dataBytes(unsigned char status) {
    const int kind = status >> 4;
    return kind == 0xC || kind == 0xD ? 1 : 2;
}

} // namespace

QxMidiTrack::~QxMidiTrack() {
    for (VstMidiEvent* event : events) delete event;
}

void QxMidiTrack::addEvent(const VstMidiEvent* event, double positionInBeats) {
    if (!event || std::isnan(positionInBeats)) return;
    // Example: position 0.5 at 96 ticks per beat gives 120.5, truncated to 120 grid steps, 0.5
    // beats, then 48 ticks.
    const double rounded = std::trunc(positionInBeats * kQxMidiGridPerBeat + 0.5) * kGridStep;
    // Checked on the rounded position, so an event rounding onto the end is dropped unless it is a
    // note-off.
    if (rounded >= lengthInBeats && !isNoteOff(byteAt(event, 0), byteAt(event, 2))) return;

    auto* stored = new VstMidiEvent();
    stored->type = 0;
    stored->byteSize = 0;
    std::memcpy(stored->midiData, event->midiData, sizeof stored->midiData);
    double tick = rounded > 0.0 ? std::trunc(rounded * division) : 0.0;
    // The negated comparison also clamps an infinite position.
    if (!(tick <= kQxMidiMaxTick)) tick = kQxMidiMaxTick; // no later than a file can say
    stored->deltaFrames = static_cast<VstInt32>(tick);
    events.push_back(stored);
}

QxMidiFile::QxMidiFile(unsigned int tempoBpm, double lengthInBeats, unsigned int ticksPerBeat)
    : division(ticksPerBeat), tempo(tempoBpm) {
    // Every track needs the division and length for rounding and the end check in its addEvent.
    for (QxMidiTrack& track : tracks) {
        track.division = ticksPerBeat;
        track.lengthInBeats = lengthInBeats;
    }
}

QxMidiFile::~QxMidiFile() {
    if (stream) std::fclose(stream);
}

bool QxMidiFile::addEvent(const VstMidiEvent* event, double positionInBeats) {
    if (!event) return true;
    const unsigned char status = byteAt(event, 0);
    // A byte below 0x80 is no status: written first it would read as running status.
    if (status >= 0xF0 || status < 0x80) return true;
    tracks[status & 0x0F].addEvent(event, positionInBeats);
    return true;
}

void QxMidiFile::finishNoteOn(double positionInBeats) {
    for (int channel = 0; channel < kQxMidiFileChannels; ++channel) {
        QxMidiTrack& track = tracks[channel];
        // open[note] above 0 means more note-ons than note-offs on that note in this track.
        int open[128] = {};
        for (const VstMidiEvent* event : track.events) {
            const unsigned char status = byteAt(event, 0), note = byteAt(event, 1),
                                velocity = byteAt(event, 2);
            // Note bytes come from char storage; values above 127 would index past open.
            if (note > 127) continue;
            if ((status >> 4) == 0x9 && velocity > 0)
                ++open[note];
            else if (isNoteOff(status, velocity))
                --open[note];
        }
        for (int note = 0; note < 128; ++note) {
            if (open[note] <= 0) continue;
            VstMidiEvent off;
            off.midiData[0] = static_cast<char>(0x80 | channel);
            off.midiData[1] = static_cast<char>(note);
            off.midiData[2] = 0;
            // Passing through addEvent rounds the note-off like any event and keeps it even at or
            // after the end.
            track.addEvent(&off, positionInBeats);
        }
    }
}

int QxMidiFile::getNumTracks() const {
    int n = 0;
    for (const QxMidiTrack& track : tracks)
        if (!track.events.empty()) ++n;
    return n;
}

uint32_t QxMidiFile::getMicrosecondsPerQuarter() const {
    // Avoids dividing by zero. Example: 120 bpm gives 500000; 3 bpm gives 20000000, clamped to
    // 16777215.
    if (tempo == 0) return kMaxMicrosecondsPerQuarter;
    const uint32_t microseconds = 60000000u / tempo;
    return microseconds > kMaxMicrosecondsPerQuarter ? kMaxMicrosecondsPerQuarter : microseconds;
}

bool QxMidiFile::writeBytes(const void* data, size_t n) {
    return stream && std::fwrite(data, 1, n, stream) == n;
}

bool QxMidiFile::writeBigEndian(uint32_t value, int bytes) {
    unsigned char out[4];
    // Most significant byte first: value 6 in 4 bytes gives 00 00 00 06.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
    return writeBytes(out, static_cast<size_t>(bytes));
}

bool QxMidiFile::writeFileHeader() {
    const int numTracks = getNumTracks();
    // With no events one empty track is still declared, matching writeFile; one track gives format
    // 0, more give format 1.
    const uint32_t written = numTracks > 0 ? static_cast<uint32_t>(numTracks) : 1u;
    return writeBytes("MThd", 4) && writeBigEndian(6, 4) && writeBigEndian(written == 1 ? 0 : 1, 2) &&
           writeBigEndian(written, 2) && writeBigEndian(division & 0xFFFF, 2);
}

bool QxMidiFile::writeTrackHeader(int, int* lengthPosition) {
    if (!stream || !writeBytes("MTrk", 4)) return false;
    // Position of the length field, written as 0 here and patched by writeTrack once the track's
    // size is known.
    const long position = std::ftell(stream);
    if (position < 0) return false;
    if (lengthPosition) *lengthPosition = static_cast<int>(position);
    return writeBigEndian(0, 4);
}

bool QxMidiFile::writeTempo() {
    const unsigned char head[] = {0x00, 0xFF, 0x51, 0x03};
    return writeBytes(head, sizeof head) && writeBigEndian(getMicrosecondsPerQuarter(), 3);
}

bool QxMidiFile::writeTimeSignature() {
    const unsigned char event[] = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    return writeBytes(event, sizeof event);
}

int QxMidiFile::writeVarBit(int value) {
    unsigned char out[5];
    int n = 0;
    if (value < 0) {
        out[n++] = static_cast<unsigned char>(value & 0x7F);
    } else {
        unsigned char groups[5];
        int count = 0;
        uint32_t v = static_cast<uint32_t>(value);
        // Seven-bit groups are taken lowest first and emitted highest first, with bit 7 on all but
        // the last. Example: 200 gives 0x81 0x48.
        do {
            groups[count++] = static_cast<unsigned char>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (count > 0) {
            --count;
            out[n++] = static_cast<unsigned char>(groups[count] | (count > 0 ? 0x80 : 0x00));
        }
    }
    // 0 signals failure, since a successful write always has at least one byte.
    return writeBytes(out, static_cast<size_t>(n)) ? n : 0;
}

bool QxMidiFile::writeTrackEnd() {
    const unsigned char event[] = {0x00, 0xFF, 0x2F, 0x00};
    return writeBytes(event, sizeof event);
}

bool QxMidiFile::writeTrack(const QxMidiTrack& track) {
    int lengthPosition = 0;
    if (!writeTrackHeader(0, &lengthPosition) || !writeTempo() || !writeTimeSignature()) return false;
    // Deltas count from each track's own start.
    lastTick = 0;
    for (const VstMidiEvent* event : track.events) {
        const uint32_t tick = static_cast<uint32_t>(event->deltaFrames);
        // Events go out in the order added; one with an earlier tick than the previous is written
        // with delta 0.
        const int delta = tick > lastTick ? static_cast<int>(tick - lastTick) : 0;
        if (writeVarBit(delta) == 0) return false;
        lastTick = tick;
        unsigned char message[3];
        const unsigned char status = byteAt(event, 0);
        const int n = dataBytes(status);
        message[0] = status;
        // Data bytes keep to seven bits: one with bit 7 set would read as a status.
        for (int i = 1; i <= n; ++i) message[i] = byteAt(event, i) & 0x7F;
        if (!writeBytes(message, static_cast<size_t>(1 + n))) return false;
    }
    if (!writeTrackEnd()) return false;
    const long end = std::ftell(stream);
    if (end < 0 || std::fseek(stream, lengthPosition, SEEK_SET) != 0) return false;
    // Example: length field at 18, end at 60 gives 38 bytes after the field. The stream then
    // returns to the end for the next track.
    if (!writeBigEndian(static_cast<uint32_t>(end - lengthPosition - 4), 4)) return false;
    return std::fseek(stream, 0, SEEK_END) == 0;
}

bool QxMidiFile::writeFile(const char* path) {
    // 0x8000 and up would set the header's time-code bit.
    if (!path || division == 0 || division >= 0x8000) return false;
    if (stream) std::fclose(stream);
    stream = nullptr;
    std::string error;
    const bool written = qxsys::SysSafeFile::writeStream(
        path,
        [&](std::FILE* file) {
            stream = file;
            bool ok = writeFileHeader();
            // A file with no events still gets track 0, matching the count in the header.
            const bool none = getNumTracks() == 0;
            for (int channel = 0; ok && channel < kQxMidiFileChannels; ++channel)
                if (!tracks[channel].events.empty() || (none && channel == 0))
                    ok = writeTrack(tracks[channel]);
            // Cleared so piece writers called later find no stream and fail.
            stream = nullptr;
            return ok;
        },
        error);
    if (written) fileName = path;
    return written;
}
