#pragma once
// Shared helpers of the editors suites: float words, chunk words in and out, and a system information
// record.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWordsSupport.h"
#include "QxChunk.h"
#include "QxSystemInfo.h"

namespace qxtest {

inline uint32_t fw(float value) {
    return std::bit_cast<uint32_t>(value);
}
inline float wf(uint32_t word) {
    return std::bit_cast<float>(word);
}

struct SysInfoFixture {
    QxMemoryManager memory;
    QxSystemInfo info{64, &memory, nullptr, nullptr};
};

} // namespace qxtest
