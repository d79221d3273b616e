#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};

void* allocate(std::size_t size) {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
} // namespace

// The replacements pair malloc with free themselves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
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
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return operator new(size, align, std::nothrow);
}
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

namespace qxbench {

void countAllocations(bool on) {
    tCounting = on;
}

long allocationsCounted() {
    return gAllocations.load(std::memory_order_relaxed);
}

std::vector<float> noise(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(kRate);
    for (float& v : x) v = dist(gen);
    return x;
}

void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter, const std::vector<float>& inL,
                  const std::vector<float>& inR) {
    std::vector<float> l(kPiece), r(kPiece);
    float value = 0.3f;
    long during = 0;
    for (auto _ : state) {
        const long before = allocationsCounted();
        countAllocations(true);
        for (int done = 0; done + kPiece <= kRate; done += kPiece) {
            std::copy_n(inL.begin() + done, kPiece, l.begin());
            std::copy_n(inR.begin() + done, kPiece, r.begin());
            fx.blockprocessWet(l.data(), r.data(), kPiece);
            if (movingParameter != kNoMovingParameter) {
                value = value > 0.7f ? 0.3f : value + 0.001f;
                fx.setParameter(static_cast<unsigned>(movingParameter), value);
            }
            fx.clock();
            benchmark::DoNotOptimize(l.data());
        }
        countAllocations(false);
        during += allocationsCounted() - before;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(during);
}

void runOneSecond(QxEffect& fx, benchmark::State& state, int movingParameter) {
    const std::vector<float> inL = noise(1), inR = noise(2);
    runOneSecond(fx, state, movingParameter, inL, inR);
}

} // namespace qxbench
