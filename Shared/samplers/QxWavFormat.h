#pragma once
// The body of a WAV "fmt " chunk, as both WAV readers take it. An extensible header (tag 0xFFFE)
// names its real format in a sub-format GUID: the PCM and IEEE float GUIDs read as their plain
// tags, any other keeps the extensible tag, which no reader takes.
#include <cstdint>
#include <cstdio>

struct QxWavFormat {
    static constexpr uint32_t kPCM = 1;
    static constexpr uint32_t kFloat = 3;
    static constexpr uint32_t kExtensible = 0xFFFE;

    uint32_t formatTag = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t blockAlign = 0;
    uint32_t bitsPerSample = 0; // the container's bits for an extensible header

    // Reads the body of a "fmt " chunk of chunkSize bytes from the stream's position: the first 16
    // bytes (even from a shorter chunk), and an extensible header's extension, which must fit its
    // chunk. False when the stream ends first or the extension is malformed.
    bool read(FILE* file, uint32_t chunkSize);
};
