#pragma once
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define QX_DENORMALS_SSE 1
#endif

// Scoped flush-to-zero: sets FTZ and DAZ for the lifetime of the object and restores the caller's
// floating-point control word afterwards, so decaying filters never drop into slow denormal
// arithmetic while the host's own environment stays as it was.
// audio thread; no allocation
class QxDenormals {
public:
    QxDenormals() noexcept {
#if defined(QX_DENORMALS_SSE)
        saved = _mm_getcsr();
        _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= kFlushToZeroArm;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }
    ~QxDenormals() noexcept {
#if defined(QX_DENORMALS_SSE)
        _mm_setcsr(static_cast<unsigned int>(saved));
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved));
#endif
    }
    QxDenormals(const QxDenormals&) = delete;
    QxDenormals& operator=(const QxDenormals&) = delete;

    static constexpr unsigned int kFlushToZero = 0x8000;    // MXCSR bit 15
    static constexpr unsigned int kDenormalsAreZero = 0x40; // MXCSR bit 6
    static constexpr uint64_t kFlushToZeroArm = 1ull << 24; // FPCR.FZ

private:
    uint64_t saved = 0;
};
