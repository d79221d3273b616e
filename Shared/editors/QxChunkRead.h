#pragma once
// What the step-data readers of the editors answer from read(), and the check they make before
// they trust a stored count. A reader validates a whole record before it changes anything, so a
// refused record leaves the object as it was.
#include <cstdint>
#include <limits>

#include "QxChunk.h"

// A record cut short: the words it announces are not in the chunk.
constexpr int kQxReadMissing = 0;
constexpr int kQxReadOk = 1;
// The record's version is newer than this reader knows.
constexpr int kQxReadNewer = 2;
// Not this kind of record: wrong marker, or sizes no object of this kind can have (also the
// answer of a zone handler whose audio side stayed busy).
constexpr int kQxReadForeign = 3;

inline uint64_t qxWordsLeft(const QxChunk& chunk) {
    return chunk.getBytesRemaining() / 4;
}

// True when count records of wordsEach words are still in the chunk (no overflow on forged counts).
inline bool qxWordsAvailable(const QxChunk& chunk, uint64_t count, uint64_t wordsEach = 1) {
    if (wordsEach == 0) return true;
    return count <= qxWordsLeft(chunk) / wordsEach;
}

// The six words the line-shaped records (step lines, glide tables) start with: marker, version,
// line count, step count, current line and maximum.
struct QxLineRecordHead {
    int lines = 0;
    int steps = 0;
    int maximum = 0;
};

// The maximum as the record's whole number, held to the int range: a maximum taken from a record
// may be one float step beyond it (2147483647 reads as 2^31).
inline int32_t qxWholeMaximum(float value) {
    if (!(value > -2147483648.0f)) return value < 0.0f ? std::numeric_limits<int32_t>::min() : 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

inline void qxWriteLineRecordHead(QxChunk& chunk, int32_t marker, int32_t version, uint64_t lines,
                                  uint64_t steps, uint64_t currentLine, float maximum) {
    chunk.addInt(marker);
    chunk.addInt(version);
    chunk.addInt(static_cast<int>(lines));
    chunk.addInt(static_cast<int>(steps));
    chunk.addInt(static_cast<int>(currentLine));
    chunk.addInt(qxWholeMaximum(maximum));
}

// kQxReadOk with the sizes and maximum read, else why the record is refused. The current line is
// the editor's, not the record's, and is passed over.
inline int qxReadLineRecordHead(QxChunk& chunk, int32_t marker, int32_t version, QxLineRecordHead& head) {
    if (!qxWordsAvailable(chunk, 6)) return kQxReadMissing;
    const int readMarker = chunk.getInt();
    const int readVersion = chunk.getInt();
    head.lines = chunk.getInt();
    head.steps = chunk.getInt();
    chunk.getInt();
    head.maximum = chunk.getInt();
    if (readMarker != marker || head.lines < 0 || head.steps < 0) return kQxReadForeign;
    if (readVersion > version) return kQxReadNewer;
    return kQxReadOk;
}
