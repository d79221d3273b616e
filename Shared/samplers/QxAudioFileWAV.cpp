#include "QxAudioFileWAV.h"
#include "QxWavFormat.h"

#include <cstring>
#include <sys/types.h>

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The walk keeps offsets in 32 bits: a chunk reaching past 4 GiB would wrap onto earlier chunks.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

} // namespace

uint32_t QxAudioFileWAV::openFile(const char* path, QxString*, float) {
    if (!open(path, false)) return 0;
    return readHeader();
}

uint32_t QxAudioFileWAV::readHeader() {
    if (!file) return 0;
    auto fail = [this] {
        sampleType = kQxSampleNone;
        close();
        return 0u;
    };
    sampleType = kQxSampleNone;
    dataSize = 0;
    // WAV keeps 8-bit samples as unsigned offset binary.
    unsigned8Bit = true;

    uint8_t riff[12];
    if (fseeko(file, 0, SEEK_SET) != 0 || fread(riff, 1, sizeof riff, file) != sizeof riff) return fail();
    QxWavFormat format;
    bool haveFormat = false;
    uint64_t offset = 12;
    for (;;) {
        uint8_t head[8];
        if (fseeko(file, off_t(offset), SEEK_SET) != 0 || fread(head, 1, 8, file) != 8) return fail();
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (!format.read(file, size)) return fail();
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Samples without a format before them cannot be read.
            if (!haveFormat || offset + 8 > kMaxOffset) return fail();
            dataStart = uint32_t(offset + 8);
            dataSize = size;
            break;
        }
        offset += 8 + uint64_t(size) + (size & 1);
        if (offset > kMaxOffset) return fail();
    }

    channels = format.channels;
    if (channels > 2 || channels == 0) return fail();
    sampleRate = format.sampleRate;
    if (sampleRate == 0) return fail();
    bitsPerSample = format.bitsPerSample;
    // Companded or compressed data (and extensible sub-formats other than PCM and float) read as
    // PCM was noise reported as a success.
    const bool ieee = format.formatTag == QxWavFormat::kFloat;
    if (!ieee && format.formatTag != QxWavFormat::kPCM) return fail();

    // A frame is one slot per channel, and the slot's width picks the layout. A sample narrower than
    // its slot (24 bits in 4 bytes) sits in the slot's top bytes, so the slot reads as a whole; a
    // frame that does not divide into its channels, or a sample wider than its slot, cannot be read.
    const uint32_t blockAlign = format.blockAlign;
    if (blockAlign == 0 || blockAlign % channels != 0) return fail();
    const uint32_t slot = blockAlign / channels;
    if (bitsPerSample > 8 * slot || (ieee && (slot < 4 || bitsPerSample != 8 * slot))) return fail();
    uint32_t monoType = kQxSampleNone;
    switch (slot) {
    case 1:
        monoType = kQxMono8;
        break;
    case 2:
        monoType = kQxMono16;
        break;
    case 3:
        monoType = kQxMono24;
        break;
    case 4:
        monoType = ieee ? kQxMono32Float : kQxMono32;
        break;
    case 8:
        // 8-byte integer slots have no conversion: a sample narrower than the slot would go
        // unread as a success, so only the 64-bit layout itself is taken.
        if (!ieee && bitsPerSample != 64) return fail();
        monoType = ieee ? kQxMono64Float : kQxMono64;
        break;
    default:
        return fail();
    }
    sampleType = channels == 1 ? monoType : monoType + (kQxStereo8 - kQxMono8);
    // A data chunk reaching past the end of the file (cut short, or a size field of junk) is
    // refused here rather than leaving callers to allocate for frames that are not there.
    if (!dataFitsStream(dataStart, dataSize)) return fail();
    frames = dataSize / blockAlign;
    return frames;
}

bool QxAudioFileWAV::writeHeader(uint32_t count, uint32_t rate, uint32_t) {
    if (!file) return false;
    // Sizes are 32-bit fields: a count whose RIFF size does not fit cannot be described.
    if (uint64_t(count) * 4 + 36 > 0xFFFFFFFFu) {
        closeUnwritten();
        return false;
    }
    sampleRate = rate;
    uint8_t riff[12], chunk[8], body[16], dataId[4], size[4];
    putTag(riff, "RIFF");
    put32Bit(riff + 4, count * 4 + 36);
    putTag(riff + 8, "WAVE");
    putTag(chunk, "fmt ");
    put32Bit(chunk + 4, 16);
    put16Bit(body, 1);
    put16Bit(body + 2, 2);
    put32Bit(body + 4, rate);
    put32Bit(body + 8, rate * 4);
    put16Bit(body + 12, 4);
    put16Bit(body + 14, 16);
    putTag(dataId, "data");
    put32Bit(size, count * 4);
    const bool ok = fseeko(file, 0, SEEK_SET) == 0 && fwrite(riff, 1, 12, file) == 12 &&
                    fwrite(chunk, 1, 8, file) == 8 && fwrite(body, 1, 16, file) == 16 &&
                    fwrite(dataId, 1, 4, file) == 4 && fwrite(size, 1, 4, file) == 4;
    if (!ok) closeUnwritten();
    return ok;
}
