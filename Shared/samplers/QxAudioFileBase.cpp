/*
 * Shared reading and writing for the audio file formats. A subclass's header parse sets
 * sampleType, bigEndian, frames, dataStart and dataSize; getData then reads that byte range in
 * fixed blocks. convertBlock dispatches each block by sampleType to a per-layout template loop
 * that fills the left and right float channels. For writing, open goes through a SysSafeFile
 * pending file and writeHeader and setData fill it. close commits it only when the final flush
 * succeeded, while closeUnwritten abandons it. A header parse must run before getData, and
 * writeFile before setData.
 */
#include "QxAudioFileBase.h"

#include "SysSafeFile.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

namespace {

// Every block buffer lives in the call; 1024 bytes hold whole frames of every layout but the
// 3- and 6-byte ones, which read 972 (324 mono or 162 stereo frames).
constexpr uint32_t kBlockBytes = 1024;
constexpr uint32_t kBlockBytes24 = 972;

// The big flag chooses the byte order; results are unsigned, and the from* converters reinterpret
// them as signed.
inline uint32_t load16(const uint8_t* p, bool big) {
    return big ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}
inline uint32_t load24(const uint8_t* p, bool big) {
    return big ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
               : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint32_t load32(const uint8_t* p, bool big) {
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint64_t load64(const uint8_t* p, bool big) {
    const uint64_t a = load32(p, big), b = load32(p + 4, big);
    return big ? a << 32 | b : b << 32 | a;
}

// Full scale is 1.0 for every integer width: 8-bit samples take 1/128 like the rest (a scale of
// 1/256 played 8-bit files at half level).
inline float from8(const uint8_t* p, bool) {
    // The byte is read as signed. Unsigned 8-bit data was already flipped by convertBlock, so 0x80
    // arrives as 0 and 0xFF as 127/128.
    return float(int8_t(*p)) * (1.0f / 128.0f);
}
inline float from16(const uint8_t* p, bool big) {
    // The factor is 1/32768, so -32768 maps to exactly -1.0.
    return float(int16_t(uint16_t(load16(p, big)))) * 3.0517578125e-05f;
}
inline float from24(const uint8_t* p, bool big) {
    int32_t v = int32_t(load24(p, big));
    // Sign-extends the 24-bit value: 0xFFFFFF becomes -1, and 0x800000 becomes -8388608, which
    // scales to -1.0.
    if (v >= 8388608) v -= 16777216;
    return float(double(v) * 0x1p-23);
}
inline float from32(const uint8_t* p, bool big) {
    return float(double(int32_t(load32(p, big))) * 0x1p-31);
}
inline float from32Float(const uint8_t* p, bool big) {
    // The bits are assembled in host order first, then copied into the float unchanged.
    const uint32_t bits = load32(p, big);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
inline float from64Float(const uint8_t* p, bool big) {
    const uint64_t bits = load64(p, big);
    double v;
    std::memcpy(&v, &bits, 8);
    return float(v);
}

// One layout's loop, with the byte order fixed so that the compiler can vectorise it.
template <uint32_t SampleBytes, bool Stereo, float (*Convert)(const uint8_t*, bool), bool Big>
void convertFrames(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes) {
    constexpr uint32_t frameBytes = SampleBytes * (Stereo ? 2 : 1);
    // Only whole frames are converted; the bytes of a trailing partial frame are left unused.
    const uint32_t n = bytes / frameBytes;
    float* l = left + position;
    float* r = right + position;
    if constexpr (Stereo) {
        for (uint32_t i = 0; i < n; ++i) {
            l[i] = Convert(block + i * frameBytes, Big);
            r[i] = Convert(block + i * frameBytes + SampleBytes, Big);
        }
    } else if (l == r) {
        for (uint32_t i = 0; i < n; ++i) l[i] = Convert(block + i * frameBytes, Big);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const float v = Convert(block + i * frameBytes, Big);
            l[i] = v;
            r[i] = v;
        }
    }
    position += n;
}

template <uint32_t SampleBytes, bool Stereo, float (*Convert)(const uint8_t*, bool)>
void convertOrdered(bool big, const uint8_t* block, float* left, float* right, uint32_t& position,
                    uint32_t bytes) {
    // Turns the runtime byte-order flag into a template argument, so each loop is compiled for one
    // order.
    if (big)
        convertFrames<SampleBytes, Stereo, Convert, true>(block, left, right, position, bytes);
    else
        convertFrames<SampleBytes, Stereo, Convert, false>(block, left, right, position, bytes);
}

int16_t toSample16(float v) {
    // Clamps to the symmetric range of plus or minus 32767; NaN fails both comparisons, so it is
    // caught only after them.
    if (v > 1.0f) return 32767;
    if (v < -1.0f) return -32767;
    if (v != v) return 0; // NaN has no integer value
    return int16_t(v * 32767.0f);
}

} // namespace

// Bytes per frame for each sampleType value; values of 15 and above give 0, which makes
// convertBlock convert nothing.
uint32_t qxAudioFrameBytes(uint32_t sampleType) {
    static constexpr uint32_t table[15] = {0, 1, 2, 3, 4, 4, 8, 8, 2, 4, 6, 8, 8, 16, 16};
    return sampleType < 15 ? table[sampleType] : 0;
}

// Closing here means a file still open for writing is committed or abandoned when the object goes
// away.
QxAudioFileBase::~QxAudioFileBase() {
    close();
}

bool QxAudioFileBase::getData(float* left, float* right) {
    if (!file || !left || !right) return false;
    // Seeks to dataStart on every call, so the data can be read again.
    if (fseeko(file, off_t(dataStart), SEEK_SET) != 0) return false;
    // By the frame, not by the bits: 24-bit samples in 8-byte stereo frames read in 972-byte blocks
    // lost half a frame per block, every sample from frame 121 on wrong.
    const uint32_t frameBytes = qxAudioFrameBytes(sampleType);
    const uint32_t blockSize = frameBytes == 3 || frameBytes == 6 ? kBlockBytes24 : kBlockBytes;
    uint8_t block[kBlockBytes];
    uint32_t remaining = dataSize;
    uint32_t position = 0;
    // Full blocks first, then the rest. Example: a dataSize of 2500 with 1024-byte blocks reads
    // 1024, 1024 and 452 bytes.
    while (remaining >= blockSize) {
        if (fread(block, 1, blockSize, file) != blockSize) return false;
        convertBlock(block, left, right, position, blockSize);
        remaining -= blockSize;
        // Data that ends on a block boundary returns here without a zero-byte read.
        if (remaining == 0) return true;
    }
    if (fread(block, 1, remaining, file) != remaining) return false;
    convertBlock(block, left, right, position, remaining);
    return true;
}

void QxAudioFileBase::convertBlock(uint8_t* block, float* left, float* right, uint32_t& position,
                                   uint32_t bytes) {
    // The caller's channels hold `frames` floats: never convert past them, whatever the header said.
    const uint32_t frameBytes = qxAudioFrameBytes(sampleType);
    if (frameBytes == 0 || position >= frames) return;
    // Example: with frames = 100, position = 90 and 4-byte frames, at most 40 bytes are converted.
    bytes = uint32_t(std::min<uint64_t>(bytes, uint64_t(frames - position) * frameBytes));
    // Unsigned 8-bit samples are flipped to signed in place before conversion, so the caller's
    // block is changed.
    if (unsigned8Bit && (sampleType == kQxMono8 || sampleType == kQxStereo8))
        for (uint32_t i = 0; i < bytes; ++i) block[i] ^= 0x80;
    switch (sampleType) {
    case kQxMono8:
        readMono8Bit(block, left, right, position, bytes);
        break;
    case kQxMono16:
        readMono16Bit(block, left, right, position, bytes);
        break;
    case kQxMono24:
        readMono24Bit(block, left, right, position, bytes);
        break;
    case kQxMono32:
        readMono32Bit(block, left, right, position, bytes);
        break;
    case kQxMono32Float:
        readMono32BitFloat(block, left, right, position, bytes);
        break;
    case kQxMono64Float:
        readMono64BitFloat(block, left, right, position, bytes);
        break;
    case kQxStereo8:
        readStereo8Bit(block, left, right, position, bytes);
        break;
    case kQxStereo16:
        readStereo16Bit(block, left, right, position, bytes);
        break;
    case kQxStereo24:
        readStereo24Bit(block, left, right, position, bytes);
        break;
    case kQxStereo32:
        readStereo32Bit(block, left, right, position, bytes);
        break;
    case kQxStereo32Float:
        readStereo32BitFloat(block, left, right, position, bytes);
        break;
    case kQxStereo64Float:
        readStereo64BitFloat(block, left, right, position, bytes);
        break;
    default:
        break; // 64-bit integers have no conversion: read and dropped
    }
}

void QxAudioFileBase::closeUnwritten() {
    // Resetting pending before close keeps close from committing the half-written file.
    if (pending) pending->abandon();
    pending.reset();
    close();
}

void QxAudioFileBase::closeFile() {
    if (file) close();
}

bool QxAudioFileBase::open(const char* path, bool forWriting) {
    // Any stream still open is closed first, which commits or abandons a previous write.
    close();
    if (!path) return false;
    writing = forWriting;
    if (!forWriting) {
        file = fopen(path, "rb");
        return file != nullptr;
    }
    auto next = std::make_unique<qxsys::SysSafeFile::Pending>();
    if (!next->open(path, writeError)) return false;
    file = qxsys::SysSafeFile::streamOn(next->fd());
    if (!file) return false;
    // pending is stored only once its stream exists; on the earlier returns, file stays null and
    // pending is empty.
    pending = std::move(next);
    return true;
}

void QxAudioFileBase::close() {
    if (file) {
        // Written data is flushed before fclose so that a failed flush is seen. The pending file
        // is committed only when both the flush and the commit succeed, and is abandoned
        // otherwise.
        const bool flushed = !writing || fflush(file) == 0;
        fclose(file);
        if (pending && !(flushed && pending->commit(writeError))) pending->abandon();
    }
    pending.reset();
    file = nullptr;
    // sampleType, channels and dataSize are left as they are; readHeader resets those itself.
    bitsPerSample = 0;
    dataStart = 0;
    frames = 0;
}

bool QxAudioFileBase::writeFile(const char* path, uint32_t count, uint32_t rate, uint32_t unused) {
    if (!open(path, true)) return false;
    // AIFF's writeHeader closes the file unwritten when it fails after the stream is open.
    return writeHeader(count, rate, unused);
}

bool QxAudioFileBase::setData(const float* left, const float* right, uint32_t count, bool closeAfter) {
    if (!file || !left || !right) return false;
    uint8_t block[kBlockBytes];
    const bool big = bigEndian != 0;
    uint32_t done = 0;
    while (done < count) {
        // One 1024-byte block holds 256 stereo 16-bit frames. Example: 600 frames go out as 256,
        // 256 and 88.
        const uint32_t n = std::min(kBlockBytes / 4, count - done);
        for (uint32_t i = 0; i < n; ++i) {
            // The int16 to uint16 cast keeps the two's complement bits for the byte split.
            const uint16_t l = uint16_t(toSample16(left[done + i]));
            const uint16_t r = uint16_t(toSample16(right[done + i]));
            uint8_t* p = block + 4 * i;
            if (big) {
                p[0] = uint8_t(l >> 8), p[1] = uint8_t(l), p[2] = uint8_t(r >> 8), p[3] = uint8_t(r);
            } else {
                p[0] = uint8_t(l), p[1] = uint8_t(l >> 8), p[2] = uint8_t(r), p[3] = uint8_t(r >> 8);
            }
        }
        // A full disk shows only when the buffer goes out, so the flush counts as part of the write.
        if (fwrite(block, 1, 4 * n, file) != 4 * n || fflush(file) != 0) {
            closeUnwritten();
            return false;
        }
        done += n;
    }
    // Without closeAfter the file stays open, so further setData calls append and a later close
    // commits.
    if (closeAfter) close();
    return true;
}

void QxAudioFileBase::readMono8Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    // One-byte samples have no byte order, so false is passed whatever bigEndian holds.
    convertOrdered<1, false, from8>(false, b, l, r, pos, n);
}
void QxAudioFileBase::readMono16Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<2, false, from16>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readMono24Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<3, false, from24>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readMono32Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<4, false, from32>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readMono32BitFloat(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<4, false, from32Float>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readMono64BitFloat(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<8, false, from64Float>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readStereo8Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<1, true, from8>(false, b, l, r, pos, n);
}
void QxAudioFileBase::readStereo16Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<2, true, from16>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readStereo24Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<3, true, from24>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readStereo32Bit(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<4, true, from32>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readStereo32BitFloat(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<4, true, from32Float>(bigEndian, b, l, r, pos, n);
}
void QxAudioFileBase::readStereo64BitFloat(const uint8_t* b, float* l, float* r, uint32_t& pos, uint32_t n) {
    convertOrdered<8, true, from64Float>(bigEndian, b, l, r, pos, n);
}

void QxAudioFileBase::put16Bit(uint8_t* d, uint16_t v) const {
    if (bigEndian)
        d[0] = uint8_t(v >> 8), d[1] = uint8_t(v);
    else
        d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
}

void QxAudioFileBase::put32Bit(uint8_t* d, uint32_t v) const {
    // Byte i of the value goes to slot i, or to slot 3 - i when big-endian. Example: 0x12345678
    // becomes 12 34 56 78.
    for (int i = 0; i < 4; ++i) d[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

void QxAudioFileBase::putTag(uint8_t* destination, const char* tag) {
    // Copies strlen(tag) bytes and no terminator, so a 4-character tag fills exactly its 4-byte
    // field.
    std::memcpy(destination, tag, std::strlen(tag));
}

long long QxAudioFileBase::streamSize() const {
    if (!file) return -1;
    // Remembers the position, seeks to the end for the size and seeks back, so reading continues
    // where it was; any failed step returns -1.
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return -1;
    return end;
}

bool QxAudioFileBase::dataFitsStream(uint64_t start, uint64_t size) const {
    // Refuses sizes of kMaxDataSize and more and any range that ends past the end of the file; an
    // unknown file size also refuses.
    if (size >= kMaxDataSize) return false;
    const long long total = streamSize();
    return total >= 0 && start + size <= uint64_t(total);
}
