#pragma once
// Chunk words in and out, shared by the suites that save and load objects through QxChunk.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QxChunk.h"

namespace qxtest {

// Two-pass write of any chunkable object, as the framework saves: count, then write.
template <class T> std::vector<uint32_t> writeWords(T& object) {
    QxChunk counter;
    counter.setCounting(true);
    object.write(counter);
    const uint32_t n = counter.getCursor();
    QxChunk chunk;
    chunk.adoptBuffer(QxChunk::allocateWords(n), n);
    chunk.setCounting(false);
    object.write(chunk);
    EXPECT_EQ(chunk.getCursor(), n) << "second pass wrote a different word count";
    EXPECT_FALSE(chunk.hasOverrun());
    return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + n);
}

// A chunk that reads the given words (and reports how many it consumed).
struct WordChunk {
    explicit WordChunk(std::vector<uint32_t> w)
        : words(std::move(w)), chunk(words.data(), words.size() * 4) {}
    uint32_t consumed() const { return chunk.getCursor(); }
    std::vector<uint32_t> words;
    QxChunk chunk;
};

} // namespace qxtest
