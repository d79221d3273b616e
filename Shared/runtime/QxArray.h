#pragma once
#include <cstddef>
#include <cstdint>

#include "QxSystemInfo.h"

template <typename T> class QxArray;

// Growable float array for DSP buffers. Growth is to exactly the size asked for; shrinking and
// growing within the capacity never reallocate. With a memory manager and the register flag set it
// keeps exactly one reset record (fill 0) for its current block.
template <> class QxArray<float> {
public:
    QxArray() = default;
    QxArray(QxMemoryManager* manager, bool registerForReset, bool aligned)
        : memoryManager(manager), registerForReset(registerForReset), aligned(aligned) {}
    ~QxArray();
    QxArray(const QxArray&) = delete;
    QxArray& operator=(const QxArray&) = delete;

    // Sets the owner's choices; a block allocated under the old choices is released first.
    void setup(QxMemoryManager* manager, bool registerForReset, bool aligned);

    // Replaces the block by a zeroed block of n values. On allocation failure the previous block
    // stays and false is returned.
    bool alloc(size_t n);
    // Keeps the contents; grows to exactly n when the capacity is smaller (zeroing the new part).
    // On allocation failure nothing changes and false is returned.
    bool resize(size_t n);
    // Unregisters and frees the block.
    void release();

    float& operator[](size_t i) { return data[i]; }
    const float& operator[](size_t i) const { return data[i]; }

    QxMemoryManager* memoryManager = nullptr;
    float* data = nullptr;
    uint64_t capacity = 0;
    uint64_t size = 0;
    bool registerForReset = false;
    bool aligned = false;

private:
    bool isRegistered() const { return memoryManager != nullptr && registerForReset; }
    float* allocBlock(size_t n) const;
    void freeBlock(float* block) const;
};
