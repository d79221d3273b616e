#include "QxAudioFileWAV.h"

#include <cstring>
#include <sys/types.h>

namespace {

uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// The walk keeps offsets in 32 bits: a chunk reaching past 4 GiB would wrap onto earlier chunks.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;
constexpr uint32_t kExtensibleTag = 0xFFFE;

} // namespace

uint32_t QxAudioFileWAV::openFile(const char* path, QxString*, float) {
    if (!open(path, false)) return 0;
    return readHeader();
}

uint32_t QxAudioFileWAV::readHeader() {
    if (!file) return 0;
    auto fail = [this] {
        close();
        return 0u;
    };
    sampleType = kQxSampleNone;
    dataSize = 0;
    // WAV keeps 8-bit samples as unsigned offset binary.
    unsigned8Bit = true;

    uint8_t riff[12];
    if (fseeko(file, 0, SEEK_SET) != 0 || fread(riff, 1, sizeof riff, file) != sizeof riff) return fail();
    uint8_t format[16] = {};
    bool haveFormat = false;
    uint64_t offset = 12;
    for (;;) {
        uint8_t head[8];
        if (fseeko(file, off_t(offset), SEEK_SET) != 0 || fread(head, 1, 8, file) != 8) return fail();
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // Sixteen bytes even from a shorter chunk; the extension of a longer one is skipped.
            if (fread(format, 1, sizeof format, file) != sizeof format) return fail();
            haveFormat = true;
            // The extensible tag names the real format in its sub-format's first two bytes: without
            // it, stereo 32-bit integers were refused and extensible floats read as integers.
            if (le16(format) == kExtensibleTag && size >= 40) {
                uint8_t extension[24];
                if (fread(extension, 1, sizeof extension, file) != sizeof extension) return fail();
                format[0] = extension[8];
                format[1] = extension[9];
            }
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

    const uint32_t formatTag = le16(format);
    channels = le16(format + 2);
    if (channels > 2 || channels == 0) return fail();
    sampleRate = le32(format + 4);
    if (sampleRate == 0) return fail();
    const uint32_t blockAlign = le16(format + 12);
    bitsPerSample = le16(format + 14);

    const bool mono = channels == 1;
    const bool pcm = formatTag == 1;
    const bool ieee = formatTag == 3;
    switch (blockAlign) {
    case 1:
        sampleType = kQxMono8;
        break;
    case 2:
        sampleType = mono ? kQxMono16 : kQxStereo8;
        break;
    case 3:
        sampleType = kQxMono24;
        break;
    case 4:
        sampleType = !mono ? kQxStereo16 : ieee ? kQxMono32Float : kQxMono32;
        break;
    case 6:
        sampleType = kQxStereo24;
        break;
    case 8:
        if (mono && pcm)
            sampleType = kQxMono64;
        else if (mono && ieee)
            sampleType = kQxMono64Float;
        else if (pcm)
            sampleType = kQxStereo32;
        else if (ieee)
            sampleType = kQxStereo32Float;
        else
            return 0; // stream left open
        break;
    case 16:
        if (pcm)
            sampleType = kQxStereo64;
        else if (ieee)
            sampleType = kQxStereo64Float;
        else
            return 0; // stream left open
        break;
    default:
        return fail();
    }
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
        close();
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
    if (!ok) close();
    return ok;
}
