#pragma once
#include <cstddef>
#include <new>

// Sample type of the framework.
using QxFloat = float;

// 16-byte aligned blocks for four-wide vector processing; null when the system allocation fails
// or the size would overflow.
void* QxAlocAligned(size_t bytes);
QxFloat* QxAlocAlignedQxFloat(size_t count);
float* QxAlocAlignedFloat(size_t count);
void QxDeAlocAligned(void* block);

// The same scheme for any power-of-two alignment. The start of the system block is kept in the
// eight bytes just before the returned address, so freeing needs no size.
void* _aligned_malloc_impl(size_t bytes, size_t alignment);
void _aligned_free_impl(void* block);

// Base of objects with vector members: allocated 32-byte aligned through new/delete.
class QxAligned {
public:
    static void* operator new(size_t bytes) {
        void* p = _aligned_malloc_impl(bytes, 32);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { _aligned_free_impl(p); }
};
