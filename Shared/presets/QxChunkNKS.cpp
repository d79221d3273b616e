/*
 * Loads and saves NKS presets as RIFF files. The reading constructor walks the chunks after the
 * 12-byte file header, keeps the last "PCHK" payload as a new[] blob and unpacks "NISI" into
 * soundInfo. writeNKS packs soundInfo, assignments and the plug-in id, and writes them with the
 * blob as four chunks. Blob ownership rests on two flags: chunkAllocated marks a reading object,
 * and chunkKept turns false once setChunk installs a caller's pointer. So releaseChunk deletes
 * only a reader-allocated blob that was never replaced.
 */
#include "QxChunkNKS.h"

#include "SysSafeFile.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// The file header ("RIFF", size, "NIKS") and each chunk header (id, size, version) are three
// 4-byte fields; a chunk's size word counts the version word plus the payload.
constexpr size_t kChunkHeaderBytes = 12; // id, size, version

uint32_t readLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLE32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// With out null this is a size query returning the byte count; otherwise *out gets a new[] copy,
// or stays null with 0 for an empty packing or one too long for unsigned int.
unsigned int toArray(const std::vector<unsigned char>& bytes, unsigned char** out) {
    if (!out) return static_cast<unsigned int>(bytes.size());
    *out = nullptr;
    if (bytes.empty() || bytes.size() > std::numeric_limits<unsigned int>::max()) return 0;
    *out = new unsigned char[bytes.size()];
    std::memcpy(*out, bytes.data(), bytes.size());
    return static_cast<unsigned int>(bytes.size());
}

class FileCloser {
public:
    explicit FileCloser(std::FILE* f) : file(f) {}
    ~FileCloser() {
        if (file) std::fclose(file);
    }
    // Closes now; false when the close (and its final flush) failed.
    bool close() {
        const bool ok = std::fclose(file) == 0;
        file = nullptr;
        return ok;
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    std::FILE* file;
};

} // namespace

QxChunkNKS::QxChunkNKS(const char* path, unsigned int magic) : chunkAllocated(true), vstMagic(magic) {
    read(path);
}

// chunkAllocated stays false, so the destructor never deletes this blob; a null pointer or zero
// size leaves no blob and getChunk returns false.
QxChunkNKS::QxChunkNKS(void* blob, unsigned int blobSize, unsigned int magic) : vstMagic(magic) {
    if (blob && blobSize) {
        chunk = static_cast<unsigned char*>(blob);
        chunkSize = blobSize;
    }
}

QxChunkNKS::~QxChunkNKS() {
    releaseChunk();
}

// Pointer and size are cleared in every case, so getChunk turns false even when nothing was
// deleted.
void QxChunkNKS::releaseChunk() {
    if (chunkAllocated && chunkKept) delete[] chunk;
    chunk = nullptr;
    chunkSize = 0;
}

void QxChunkNKS::setChunk(void* blob, unsigned int blobSize) {
    releaseChunk();
    chunk = static_cast<unsigned char*>(blob);
    chunkSize = blobSize;
    // Keeps releaseChunk from deleting the caller's pointer, even though chunkAllocated may still
    // be true from reading.
    chunkKept = false;
}

bool QxChunkNKS::getChunk(void** blob, unsigned int* blobSize) const {
    if (!chunk || chunkSize == 0) return false;
    if (blob) *blob = chunk;
    if (blobSize) *blobSize = chunkSize;
    return true;
}

void QxChunkNKS::read(const char* path) {
    if (!path) return;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    FileCloser closer(file);
    // Every payload is checked against the bytes left, so that a forged size allocates nothing.
    if (std::fseek(file, 0, SEEK_END) != 0) return;
    const long end = std::ftell(file);
    if (end < 0) return;
    std::rewind(file);
    // left counts the bytes not yet consumed, starting from the whole file length.
    uint64_t left = static_cast<uint64_t>(end);

    unsigned char header[kChunkHeaderBytes];
    // The file header's "RIFF", total size and "NIKS" are not examined.
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return;
    left -= sizeof header;

    while (std::fread(header, 1, sizeof header, file) == sizeof header) {
        left -= sizeof header;
        const uint32_t size = readLE32(header + 4);
        // A chunk shorter than its own version word has no defined payload: the walk ends.
        if (size < 4) return;
        // Example: size 9 gives a 5-byte payload plus one pad byte, since odd payloads are padded
        // to even length.
        const uint64_t payload = size - 4;
        const uint64_t pad = size & 1;
        if (std::memcmp(header, "PCHK", 4) == 0) {
            // Released before the bounds check, so a cut-short or empty later "PCHK" leaves no
            // blob at all.
            releaseChunk(); // a later state replaces an earlier one
            if (payload > left) return;
            if (payload > 0) {
                auto* blob = new (std::nothrow) unsigned char[payload];
                if (!blob) return;
                if (std::fread(blob, 1, payload, file) != payload) {
                    delete[] blob;
                    return;
                }
                chunk = blob;
                chunkSize = static_cast<unsigned int>(payload);
                chunkAllocated = true;
                chunkKept = true;
            }
        } else if (std::memcmp(header, "NISI", 4) == 0) {
            if (payload > left) return; // cut short: the sound information stays as it was
            std::vector<unsigned char> bytes(payload);
            if (std::fread(bytes.data(), 1, payload, file) != payload) return;
            qxnks::unpackSoundInfo(bytes.data(), bytes.size(), soundInfo, stdout);
        } else {
            // Other chunks, "NICA" and "PLID" included, are skipped; their pad byte is checked up
            // front.
            if (payload + pad > left) return;
            if (std::fseek(file, static_cast<long>(payload), SEEK_CUR) != 0) return;
        }
        left -= payload;
        if (pad) {
            // A missing pad byte ends the walk, but the chunk just read is kept.
            if (left == 0 || std::fgetc(file) == EOF) return;
            --left;
        }
    }
}

bool QxChunkNKS::writeNKS(const char* path) {
    if (!path) return false;
    struct Piece {
        const char* id;
        std::vector<unsigned char> packed;
        const unsigned char* data;
        uint64_t size;
    };
    // "PCHK" points at the blob itself rather than a copy and is empty when there is none.
    Piece pieces[4] = {
        {"NISI", qxnks::packSoundInfo(soundInfo), nullptr, 0},
        {"NICA", qxnks::packAssignments(assignments), nullptr, 0},
        {"PLID", qxnks::packPluginId(vstMagic), nullptr, 0},
        {"PCHK", {}, chunk, chunk ? chunkSize : 0u},
    };
    // total is the RIFF size word: the 4-byte "NIKS" plus each chunk's header, payload and pad.
    // Example: payloads of 10, 7, 4 and 0 bytes give 4 + 22 + 20 + 16 + 12 = 74.
    uint64_t total = 4;
    for (int i = 0; i < 3; ++i) {
        // A packer returning nothing fails the write before any file is opened.
        if (pieces[i].packed.empty()) return false;
        pieces[i].data = pieces[i].packed.data();
        pieces[i].size = pieces[i].packed.size();
    }
    for (const Piece& piece : pieces) total += kChunkHeaderBytes + piece.size + (piece.size & 1);
    // Each chunk's size field holds its payload plus 4, the file header the total.
    for (const Piece& piece : pieces)
        if (piece.size + 4 > std::numeric_limits<uint32_t>::max()) return false;
    if (total > std::numeric_limits<uint32_t>::max()) return false;

    std::string error;
    return qxsys::SysSafeFile::writeStream(
        path,
        [&](std::FILE* file) {
            bool ok = true;
            auto write = [&](const void* data, size_t n) {
                // After one failed write ok stays false and later writes are skipped; zero-length
                // writes, such as an empty blob, count as success.
                ok = ok && (n == 0 || std::fwrite(data, 1, n, file) == n);
            };

            unsigned char header[kChunkHeaderBytes];
            std::memcpy(header, "RIFF", 4);
            putLE32(header + 4, static_cast<uint32_t>(total));
            std::memcpy(header + 8, "NIKS", 4);
            write(header, sizeof header);
            for (const Piece& piece : pieces) {
                std::memcpy(header, piece.id, 4);
                putLE32(header + 4, static_cast<uint32_t>(piece.size + 4));
                putLE32(header + 8, 1);
                write(header, sizeof header);
                write(piece.data, piece.size);
                const unsigned char zero = 0;
                // The zero pad is counted in total and matches the pad byte the reader expects.
                if (piece.size & 1) write(&zero, 1);
            }
            return ok;
        },
        error);
}

unsigned int QxChunkNKS::toBinary(qxnks::SoundInfoChunk& info, unsigned char** out) {
    return toArray(qxnks::packSoundInfo(info), out);
}

unsigned int QxChunkNKS::toBinary(std::vector<qxnks::ParameterAssignment>& list, unsigned char** out) {
    return toArray(qxnks::packAssignments(list), out);
}
