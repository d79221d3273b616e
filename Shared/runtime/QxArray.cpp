/*
 * Manages one float block per array, allocated plainly or 16-byte aligned. With a memory manager
 * and the register flag set, each block is registered for reset on allocation and unregistered
 * before it is freed. The choices made in setup must stay fixed while a block exists.
 */
#include "QxArray.h"

#include <algorithm>
#include <limits>
#include <new>

#include "QxAligned.h"

QxArray<float>::~QxArray() {
    release();
}

void QxArray<float>::setup(QxMemoryManager* manager, bool registerFlag, bool alignedFlag) {
    // A block must be freed and unregistered under the choices it was made with.
    release();
    memoryManager = manager;
    registerForReset = registerFlag;
    aligned = alignedFlag;
}

float* QxArray<float>::allocBlock(size_t n) const {
    if (aligned) return QxAlocAlignedFloat(n);
    if (n > std::numeric_limits<size_t>::max() / sizeof(float)) return nullptr;
    return new (std::nothrow) float[n];
}

void QxArray<float>::freeBlock(float* block) const {
    if (block == nullptr) return;
    if (aligned) {
        QxDeAlocAligned(block);
    } else {
        delete[] block;
    }
}

void QxArray<float>::release() {
    if (data == nullptr) return;
    if (isRegistered()) memoryManager->removeResetMemory(data);
    freeBlock(data);
    data = nullptr;
    capacity = 0;
    size = 0;
}

bool QxArray<float>::alloc(size_t n) {
    // The new block is taken before the old one goes, so a failure leaves the array as it was.
    float* block = allocBlock(n);
    if (block == nullptr) return false;
    // New blocks start at zero, so a fresh alloc never exposes old memory.
    std::fill(block, block + n, 0.0f);
    release();
    data = block;
    capacity = n;
    size = n;
    if (isRegistered()) memoryManager->addResetMemory(data, static_cast<uint64_t>(n) * sizeof(float));
    return true;
}

bool QxArray<float>::resize(size_t n) {
    if (capacity == 0) return alloc(n);
    // Shrinking only lowers size and keeps capacity. Growing back within it shows the values left
    // from before, not zeros.
    if (capacity >= n) {
        size = n;
        return true;
    }
    float* block = allocBlock(n);
    if (block == nullptr) return false;
    // The whole old capacity is copied, not just size, so values hidden by an earlier shrink come
    // back.
    std::copy(data, data + capacity, block);
    std::fill(block + capacity, block + n, 0.0f);
    float* old = data;
    data = block;
    capacity = n;
    size = n;
    // The old record goes before its block is freed and the new one is added last, so exactly one
    // record exists.
    if (isRegistered()) memoryManager->removeResetMemory(old);
    freeBlock(old);
    if (isRegistered()) memoryManager->addResetMemory(data, static_cast<uint64_t>(n) * sizeof(float));
    return true;
}
