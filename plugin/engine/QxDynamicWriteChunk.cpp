/*
 * Grows the base chunk's word buffer before each write, so the base's write routines always find
 * room at the cursor. Each override reserves the words its write needs and then hands over to the
 * base. Integer and float writes also turn counting off around the base call, so they always land
 * in the buffer.
 */
#include "QxDynamicWriteChunk.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

uint64_t wordsFor(uint64_t bytes) {
    // Rounds up to whole words, so 5 bytes need 2.
    return (bytes + 3) / 4;
}

} // namespace

QxDynamicWriteChunk::QxDynamicWriteChunk() : QxChunk(kQxChunkGrowing) {
    // a growing chunk writes in one pass
    setCounting(false);
}

bool QxDynamicWriteChunk::ensure(uint64_t n) {
    const uint64_t need = uint64_t(getCursor()) + n;
    uint64_t cap = getCapacity();
    // Room only when capacity exceeds cursor plus n, so at least one word is always left spare.
    if (cap > need) return true;
    while (cap <= need) {
        // Starts at kFirstCapacity and doubles: cursor 128 with n 1 needs 129, giving 256.
        cap = cap ? cap * 2 : kFirstCapacity;
        // Refuses a capacity whose size in bytes would not fit in 32 bits.
        if (cap > std::numeric_limits<uint32_t>::max() / 4) {
            setOverrun();
            return false;
        }
    }
    auto* grown = new (std::nothrow) uint32_t[cap]();
    if (!grown) {
        setOverrun();
        return false;
    }
    // Copies only the words written so far, bounded by the old buffer's size.
    const uint32_t keep = getCursor() < getCapacity() ? getCursor() : getCapacity();
    if (keep && getBuffer()) std::memcpy(grown, getBuffer(), size_t(keep) * 4);
    adoptBuffer(grown, static_cast<uint32_t>(cap));
    return true;
}

void QxDynamicWriteChunk::addFloat(float value) {
    ensure(1);
    const bool wasCounting = isCounting();
    setCounting(false);
    QxChunk::addFloat(value);
    setCounting(wasCounting);
}

void QxDynamicWriteChunk::add128Bit(QxBitfield128 value) {
    ensure(4);
    QxChunk::add128Bit(value);
}

void QxDynamicWriteChunk::addInt(int value) {
    ensure(1);
    const bool wasCounting = isCounting();
    setCounting(false);
    QxChunk::addInt(value);
    setCounting(wasCounting);
}

void QxDynamicWriteChunk::writeBytes(const void* data, unsigned int n) {
    // the base copies all n bytes though it advances by whole words only
    ensure(wordsFor(n));
    QxChunk::writeBytes(data, n);
}

int QxDynamicWriteChunk::addString(const char* data, int n) {
    // A zero or negative length reserves nothing before the base call.
    if (n > 0) ensure(wordsFor(static_cast<uint64_t>(n)));
    return QxChunk::addString(data, n);
}

void QxDynamicWriteChunk::addString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    ensure(wordsFor(length) + 1);
    QxChunk::addString(text);
}

void QxDynamicWriteChunk::addBytes(const unsigned char* data, unsigned long n) {
    ensure(wordsFor(data ? n : 0) + 1);
    QxChunk::addBytes(data, n);
}
