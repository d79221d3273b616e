#pragma once
// One NKS preset in memory: a RIFF file of form "NIKS" with the sound information ("NISI"), the
// parameter assignments ("NICA"), the plug-in identifier ("PLID") and the plug-in's own state
// blob ("PCHK"). Framework API for plug-ins that import or export NKS presets. Main thread.
#include "QxNKSRecords.h"

#include <cstdint>
#include <vector>

class QxChunkNKS {
public:
    // Reads the file. Never fails: an unreadable or foreign file leaves an empty preset. The
    // unpacked sound information is printed to standard output.
    QxChunkNKS(const char* path, unsigned int vstMagic);
    // Holds the caller's blob (not copied, never released) when both pointer and size are set.
    QxChunkNKS(void* chunk, unsigned int chunkSize, unsigned int vstMagic);
    ~QxChunkNKS();
    QxChunkNKS(const QxChunkNKS&) = delete;
    QxChunkNKS& operator=(const QxChunkNKS&) = delete;

    // Releases a blob the reader allocated, then holds the caller's pointer and size as given;
    // the caller's blob must outlive the object.
    void setChunk(void* chunk, unsigned int chunkSize);
    // False, outputs untouched, when there is no blob. Ownership does not move.
    bool getChunk(void** chunk, unsigned int* chunkSize) const;

    // False when the file can't be created, the chunks don't fit the format's 32-bit sizes, or a
    // write fails.
    bool writeNKS(const char* path);

    // The packed "NISI" and "NICA" payloads, byte for byte as writeNKS writes them, in a new[]
    // array the caller deletes with delete[]; returns the byte count (0 and *out null when
    // packing fails).
    static unsigned int toBinary(qxnks::SoundInfoChunk& info, unsigned char** out);
    static unsigned int toBinary(std::vector<qxnks::ParameterAssignment>& assignments, unsigned char** out);

    qxnks::SoundInfoChunk soundInfo;
    std::vector<qxnks::ParameterAssignment> assignments;
    bool chunkAllocated = false;
    unsigned int vstMagic = 0;
    unsigned int chunkSize = 0;
    unsigned char* chunk = nullptr;
    bool chunkKept = true;

private:
    void releaseChunk();
    void read(const char* path);
};
