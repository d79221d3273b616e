/*
 * Hands out aligned blocks by asking malloc for alignment + 7 extra bytes, rounding the address
 * down to the alignment and storing malloc's pointer in the eight bytes just below it. Freeing
 * reads that pointer back, and the fixed-size helpers all use 16-byte alignment.
 */
#include "QxAligned.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

void* _aligned_malloc_impl(size_t bytes, size_t alignment) {
    // Below eight there is no room for the stored pointer, and a non-power-of-two alignment cannot
    // be reached by masking.
    if (alignment < 8 || (alignment & (alignment - 1)) != 0) return nullptr;
    const size_t extra = alignment + 7;
    if (bytes > std::numeric_limits<size_t>::max() - extra) return nullptr;
    auto* start = static_cast<unsigned char*>(std::malloc(bytes + extra));
    if (!start) return nullptr;
    // Rounding (start + alignment + 7) down always leaves at least eight bytes for the start pointer.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(start) + extra;
    // For start 0x1008 and alignment 16, raw is 0x101F and aligned is 0x1010, eight bytes above
    // start.
    auto* aligned = reinterpret_cast<unsigned char*>(raw & ~(uintptr_t(alignment) - 1));
    reinterpret_cast<void**>(aligned)[-1] = start;
    return aligned;
}

void _aligned_free_impl(void* block) {
    if (!block) return;
    std::free(static_cast<void**>(block)[-1]);
}

void* QxAlocAligned(size_t bytes) {
    return _aligned_malloc_impl(bytes, 16);
}

float* QxAlocAlignedFloat(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(float)) return nullptr;
    return static_cast<float*>(QxAlocAligned(count * sizeof(float)));
}

QxFloat* QxAlocAlignedQxFloat(size_t count) {
    return QxAlocAlignedFloat(count);
}

void QxDeAlocAligned(void* block) {
    _aligned_free_impl(block);
}
