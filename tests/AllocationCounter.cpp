/*
 * Counts allocations made by threads that switched counting on, in one process-wide atomic total.
 * Without AddressSanitizer it replaces every form of operator new and delete: each new counts and
 * then allocates with malloc or aligned_alloc, and each delete frees. Under the sanitizer it
 * installs malloc and free hooks during static initialisation, and the malloc hook counts. Because
 * the flag is thread-local, allocations from threads that never turned counting on are left out.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under AddressSanitizer; clang reports the same through __has_feature.
#define QX_COUNTER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_COUNTER_ASAN 1
#endif
#endif

namespace {
// Per thread, so a test can count its own work while other threads allocate uncounted.
thread_local bool tCounting = false;
// A relaxed atomic: increments from several threads are never lost, but they carry no ordering.
std::atomic<long> gAllocations{0};

void count() {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace qxtest {

void countAllocations(bool on) {
    tCounting = on;
}

long allocationsCounted() {
    return gAllocations.load(std::memory_order_relaxed);
}

void resetAllocationCount() {
    gAllocations.store(0, std::memory_order_relaxed);
}

} // namespace qxtest

#ifdef QX_COUNTER_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));

namespace {
void countMalloc(const volatile void*, std::size_t) {
    count();
}
void ignoreFree(const volatile void*) {}
// The initialiser runs the installation before main; the stored result is not used.
const int gHooks = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
} // namespace
#else
namespace {
void* allocate(std::size_t size) {
    count();
    // malloc(0) may return null, so at least one byte is requested and null then always means
    // failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    count();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc takes a size that is a multiple of the alignment. Size 10 with alignment 64
    // rounds up to 64, and size 70 rounds up to 128.
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

template <typename Allocate> void* allocateOrNull(Allocate allocate) noexcept {
    // Turns the bad_alloc of the throwing path into null for the nothrow forms, which still count
    // once.
    try {
        return allocate();
    } catch (...) {
        return nullptr;
    }
}
} // namespace

// The replacements pair malloc with free themselves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Every form of new ends in allocate or allocateAligned, so each allocation counts exactly once.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull([&] { return allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull([&] { return allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateOrNull([&] { return allocateAligned(size, align); });
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateOrNull([&] { return allocateAligned(size, align); });
}
// Every delete calls free, which releases memory from both malloc and aligned_alloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif
