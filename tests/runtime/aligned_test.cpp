/*
 * Checks the aligned allocator. Blocks of every tested size, zero included, start on each
 * power-of-two alignment and can be freed. The float helper gives 16-byte alignment, freeing null
 * is allowed, and requests that cannot be met return null.
 */
#include "QxAligned.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

TEST(AlignedAllocation, BlocksHonourTheirAlignment) {
    for (size_t alignment : {8u, 16u, 32u, 64u, 4096u}) {
        for (size_t bytes : {0u, 1u, 17u, 1000u}) {
            void* p = _aligned_malloc_impl(bytes, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            _aligned_free_impl(p);
        }
    }
    float* f = QxAlocAlignedFloat(5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 16, 0u);
    QxDeAlocAligned(f);
    QxDeAlocAligned(nullptr);
}

// max - 3 bytes and half of max floats cannot be counted without wrapping, and 24 is refused as an
// alignment.
TEST(AlignedAllocation, OversizedRequestsFailInsteadOfWrapping) {
    EXPECT_EQ(QxAlocAligned(std::numeric_limits<size_t>::max() - 3), nullptr);
    EXPECT_EQ(QxAlocAlignedFloat(std::numeric_limits<size_t>::max() / 2), nullptr);
    EXPECT_EQ(_aligned_malloc_impl(16, 24), nullptr); // not a power of two
}
