#pragma once
#include <cstdint>

#include "QxChunk.h"

// A memory chunk for writing that grows its buffer as it goes: no counting pass, no preallocated
// buffer. The buffer doubles from 128 words; the base's capacity is the buffer's size in words.
// Integers and floats are always written; strings and byte blocks honour the counting flag as the
// base does. Reading works as for any memory chunk.
class QxDynamicWriteChunk : public QxChunk {
public:
    static constexpr uint32_t kFirstCapacity = 128;

    QxDynamicWriteChunk();

    void addFloat(float value) override;
    void add128Bit(QxBitfield128 value) override;
    void addInt(int value) override;
    void writeBytes(const void* data, unsigned int n) override;
    int addString(const char* data, int n) override;
    void addString(const char* text) override;
    void addBytes(const unsigned char* data, unsigned long n) override;

    // The written words, cursor words long (null when nothing was written).
    const uint32_t* data() const { return getBuffer(); }
    uint32_t wordCount() const { return getCursor() < getCapacity() ? getCursor() : getCapacity(); }

private:
    // Makes room for n more words at the cursor; false (overrun set) when the size cannot be had.
    bool ensure(uint64_t n);
};
