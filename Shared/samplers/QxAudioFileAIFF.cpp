/*
 * Parses and writes AIFF headers for the shared audio-file base. readHeader walks the IFF chunks
 * from byte 12: COMM sets channels, frames, sample bits and rate, and in AIFC the byte order or
 * float type; SSND ends the walk. It then picks sampleType and stores dataStart and dataSize,
 * which the base's getData reads. writeHeader lays out a fixed 54-byte stereo 16-bit header ahead
 * of setData's samples. The rate helpers convert between whole-number rates and the 80-bit
 * extended field.
 */
#include "QxAudioFileAIFF.h"

#include <cstring>
#include <sys/types.h>

namespace {

uint32_t be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}

// The walk keeps offsets in 32 bits: a chunk reaching past 4 GiB would wrap onto earlier chunks.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

} // namespace

uint32_t QxAudioFileAIFF::openFile(const char* path, QxString*, float) {
    if (!open(path, false)) return 0;
    return readHeader();
}

uint32_t QxAudioFileAIFF::readHeader() {
    if (!file) return 0;
    // Every failure goes through fail, so the stream is closed whenever 0 is returned.
    auto fail = [this] {
        close();
        return 0u;
    };
    // A previous "sowt" file must not leave its byte order behind.
    bigEndian = 1;
    sampleType = kQxSampleNone;
    dataSize = 0;
    channels = 0;
    unsigned8Bit = false;

    uint8_t form[12];
    if (fseeko(file, 0, SEEK_SET) != 0 || fread(form, 1, sizeof form, file) != sizeof form) return fail();
    const bool aifc = std::memcmp(form + 8, "AIFC", 4) == 0;
    bool floats32 = false, floats64 = false;
    uint32_t sampleBits = 0;
    uint64_t offset = 12;
    for (;;) {
        uint8_t head[8];
        // Each chunk starts with a 4-byte id and a 32-bit big-endian size that excludes these 8
        // bytes.
        if (fseeko(file, off_t(offset), SEEK_SET) != 0 || fread(head, 1, 8, file) != 8) return fail();
        const uint32_t size = be32(head + 4);
        if (std::memcmp(head, "COMM", 4) == 0) {
            uint8_t comm[18];
            if (fread(comm, 1, sizeof comm, file) != sizeof comm) return fail();
            channels = be16(comm);
            frames = be32(comm + 2);
            sampleBits = be16(comm + 6);
            bitsPerSample = sampleBits;
            sampleRate = decodeSamplerate(comm + 8);
            // The compression type follows the 18 standard COMM bytes, so it is read only from an
            // AIFC COMM long enough to hold it; otherwise the defaults set above stand.
            if (aifc && size >= 19) {
                uint8_t type[4];
                if (fread(type, 1, 4, file) != 4) return fail();
                floats32 = floats64 = false;
                if (std::memcmp(type, "NONE", 4) == 0) {
                    bigEndian = 1;
                } else if (std::memcmp(type, "sowt", 4) == 0) {
                    bigEndian = 0;
                } else if (std::memcmp(type, "fl32", 4) == 0) {
                    floats32 = true;
                } else if (std::memcmp(type, "fl64", 4) == 0) {
                    floats64 = true;
                } else {
                    return fail();
                }
            }
        } else if (std::memcmp(head, "SSND", 4) == 0) {
            break;
        }
        // Odd chunk sizes are followed by a pad byte. Example: a 5-byte chunk at 12 puts the next
        // one at 12 + 8 + 5 + 1 = 26.
        offset += 8 + uint64_t(size) + (size & 1);
        if (offset > kMaxOffset) return fail();
    }
    uint8_t ssnd[4];
    if (fread(ssnd, 1, 4, file) != 4) return fail();
    // Skips the chunk head, the 4-byte offset field just read, the offset itself and the 4-byte
    // block size. Example: SSND at 54 with offset 0 gives start 66.
    const uint64_t start = offset + 8 + 4 + uint64_t(be32(ssnd)) + 4;

    if (channels > 2 || channels == 0 || sampleRate == 0) return fail();
    const bool mono = channels == 1;
    uint32_t sampleBytes = 0;
    switch (sampleBits) {
    case 8:
        sampleType = mono ? kQxMono8 : kQxStereo8, sampleBytes = 1;
        break;
    case 16:
        sampleType = mono ? kQxMono16 : kQxStereo16, sampleBytes = 2;
        break;
    case 24:
        sampleType = mono ? kQxMono24 : kQxStereo24, sampleBytes = 3;
        break;
    case 32:
        sampleType = floats32 ? (mono ? kQxMono32Float : kQxStereo32Float) : (mono ? kQxMono32 : kQxStereo32);
        sampleBytes = 4;
        break;
    case 64:
        sampleType = floats64 ? (mono ? kQxMono64Float : kQxStereo64Float) : (mono ? kQxMono64 : kQxStereo64);
        sampleBytes = 8;
        break;
    default:
        return fail(); // also a file without COMM before SSND
    }
    // Computed wide: frame counts of junk must not wrap into a small size. Sample data reaching
    // past the end of the file is refused here rather than at getData's short read.
    const uint64_t size = uint64_t(channels) * frames * sampleBytes;
    if (start > kMaxOffset || !dataFitsStream(start, size)) {
        sampleType = kQxSampleNone;
        return fail();
    }
    dataStart = uint32_t(start);
    dataSize = uint32_t(size);
    return frames;
}

bool QxAudioFileAIFF::writeHeader(uint32_t count, uint32_t rate, uint32_t) {
    if (!file) return false;
    // Sizes are 32-bit fields: a count whose FORM size does not fit cannot be described.
    if (uint64_t(count) * 4 + 46 > 0xFFFFFFFFu) {
        closeUnwritten();
        return false;
    }
    uint8_t h[54] = {};
    putTag(h, "FORM");
    // FORM size is count x 4 data bytes plus 46, which is 54 minus the 8-byte FORM head. Example:
    // 1000 frames give 4046, with an SSND size of 4008.
    put32Bit(h + 4, count * 4 + 46);
    putTag(h + 8, "AIFF");
    putTag(h + 12, "COMM");
    put32Bit(h + 16, 18);
    put16Bit(h + 20, 2);
    put32Bit(h + 22, count);
    put16Bit(h + 26, 16);
    encodeSamplerate(rate, h + 28);
    putTag(h + 38, "SSND");
    put32Bit(h + 42, count * 4 + 8);
    put32Bit(h + 46, 0);
    put32Bit(h + 50, 0);
    // Field by field, as the format lays them out.
    static constexpr uint8_t fields[] = {4, 4, 4, 4, 4, 2, 4, 2, 10, 4, 4, 4, 4};
    bool ok = fseeko(file, 0, SEEK_SET) == 0;
    size_t at = 0;
    for (uint8_t n : fields) {
        if (!ok) break;
        ok = fwrite(h + at, 1, n, file) == n;
        at += n;
    }
    if (!ok) closeUnwritten();
    return ok;
}

uint32_t QxAudioFileAIFF::decodeSamplerate(const uint8_t* b) {
    // The exponent bytes are 0x40 and b[1], so the value is the 64-bit mantissa times 2^(b[1] -
    // 62); top holds the mantissa's highest 31 bits. Example: for 44100 the bytes start 40 0E AC
    // 44, top is 0xAC44 << 15, and the shift of 29 - 14 = 15 gives 44100.
    if (b[0] != 0x40 || b[1] > 28) return 0;
    const uint32_t top =
        uint32_t(b[2]) << 23 | uint32_t(b[3]) << 15 | uint32_t(b[4]) << 7 | uint32_t(b[5]) >> 1;
    return top >> (29 - b[1]);
}

void QxAudioFileAIFF::encodeSamplerate(uint32_t rate, uint8_t* b) {
    if (rate < 2) {
        b[0] = 0x3F, b[1] = 0xFF, b[2] = 0x80;
        return;
    }
    b[0] = 0x40;
    // These rates keep only exponent 29, which decodeSamplerate refuses, so they read back as 0.
    if (rate >= (1u << 30)) {
        b[1] = 29;
        return;
    }
    int high = 31;
    while (!(rate & (1u << high))) --high;
    b[1] = uint8_t(high - 1);
    const uint32_t mantissa = rate << (31 - high);
    b[2] = uint8_t(mantissa >> 24), b[3] = uint8_t(mantissa >> 16), b[4] = uint8_t(mantissa >> 8);
    b[5] = uint8_t(mantissa);
}
