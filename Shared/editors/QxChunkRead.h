#pragma once
// What the step-data readers of the editors answer from read(), and the check they make before
// they trust a stored count. A reader validates a whole record before it changes anything, so a
// refused record leaves the object as it was.
#include <cstdint>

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
