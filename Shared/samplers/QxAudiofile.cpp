/*
 * Reads 16- or 24-bit mono or stereo PCM from WAV or AIFF into float left and right arrays, and
 * writes 16-bit stereo WAV or AIFF from float arrays. openafread checks the magic bytes and parses
 * the header into sampleRate, numChannels, bitsPerSample and numSamples, which counts frames. It
 * picks a decoder index and leaves the stream at the first sample byte. readfloat then decodes the
 * data in fixed pieces through conversionBuffer. openafwrite opens a pending file, writefloat
 * writes the header and every frame, and close commits the file only when the flush and all writes
 * succeeded. close also resets every format field, so one object can be reused for another file.
 */
#include "QxAudiofile.h"
#include "QxAudioFiles.h"
#include "QxWavFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <sys/types.h>

namespace {

// 1024 bytes split into whole 2- and 4-byte frames, the 16-bit frame sizes.
constexpr int kPiece = 1024;
// 972 = 3 × 324 = 6 × 162.
constexpr int kPiece24 = 972; // whole frames of 3 and 6 bytes

// AIFF fields are read with be32 and WAV fields with le32.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Values outside -1 .. 1 are limited: their low 16 bits wrapped into full-scale clicks of the
// opposite sign.
int16_t encode16(float v) {
    // Only NaN compares unequal to itself; it encodes as 0. The scaled value is truncated toward
    // zero, so 0.5 becomes 16383.
    if (v != v) return 0;
    const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return int16_t(scaled);
}

template <int SampleBytes, bool Stereo, bool Big>
void decodeFrames(const void* source, float* left, float* right, int& position, int bytes) {
    constexpr int frameBytes = SampleBytes * (Stereo ? 2 : 1);
    if (bytes < frameBytes) return;
    const int n = bytes / frameBytes;
    const auto* p = static_cast<const uint8_t*>(source);
    auto sample = [](const uint8_t* s) {
        if constexpr (SampleBytes == 2) {
            const int16_t v = Big ? int16_t(s[0] << 8 | s[1]) : int16_t(s[1] << 8 | s[0]);
            return float(v) * 3.0517578e-5f;
        } else {
            int32_t v = Big ? (s[0] << 16 | s[1] << 8 | s[2]) : (s[2] << 16 | s[1] << 8 | s[0]);
            // 24-bit values are sign-extended from bit 23, so the three bytes FF FF FF decode from
            // -1.
            if (v & 0x800000) v -= 0x1000000;
            return float(v) * 1.1920929e-7f;
        }
    };
    float* l = left + position;
    float* r = right + position;
    for (int i = 0; i < n; ++i) {
        const uint8_t* f = p + i * frameBytes;
        if constexpr (Stereo) {
            l[i] = sample(f);
            r[i] = sample(f + SampleBytes);
        } else {
            const float v = sample(f);
            l[i] = v;
            r[i] = v;
        }
    }
    position += n;
}

// putLE writes the low byte first, putBE writes it last.
void putLE(uint8_t* d, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d[i] = uint8_t(v >> (8 * i));
}
void putBE(uint8_t* d, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d[bytes - 1 - i] = uint8_t(v >> (8 * i));
}

// 80-bit extended form of a whole rate (exponent, then the mantissa from its top bit).
void encodeRate(uint32_t rate, uint8_t* b) {
    // For 44100 the highest set bit is 15, so the exponent is 16383 + 15 = 16398. The rate is
    // shifted left 16 so that bit lands at bit 31, and the last four mantissa bytes stay zero. A
    // zero rate leaves all ten bytes zero.
    std::memset(b, 0, 10);
    if (rate == 0) return;
    int high = 31;
    while (!(rate & (1u << high))) --high;
    putBE(b, uint32_t(16383 + high), 2);
    putBE(b + 2, rate << (31 - high), 4);
}

} // namespace

QxAudiofile::QxAudiofile(int rate) : conversionBuffer(new uint8_t[kBufferBytes]), sampleRate(rate) {}

QxAudiofile::~QxAudiofile() {
    if (file) close();
    delete[] conversionBuffer;
}

// The pending file is discarded whether or not it was committed. close always returns 1.
int QxAudiofile::close() {
    const bool flushed = !file || fflush(file) == 0;
    if (file) fclose(file);
    file = nullptr;
    if (pending) {
        std::string error;
        if (flushed && !writeFailed) pending->commit(error);
        pending.reset();
    }
    writeFailed = false;
    format = kNoFormat;
    openMode = kClosed;
    bitsPerSample = 16;
    readFunction = 0;
    numSamples = 0;
    pieceSize = kPiece;
    // Reopening an object whose file is still open runs close and resets the rate to 44100, so set
    // sampleRate after openafwrite.
    sampleRate = 44100;
    numChannels = 1;
    return 1;
}

int QxAudiofile::openafread(const char* path) {
    if (file) close();
    // Paths shorter than 2 characters and anything that is not a regular file are refused before
    // opening.
    if (!path || std::strlen(path) < 2 || !qxIsRegularFile(path)) return kCannotOpen;
    file = fopen(path, "rb");
    if (!file) return kCannotOpen;
    char magic[4];
    int result = kUnsupported;
    if (fread(magic, 1, 4, file) == 4) {
        if (std::memcmp(magic, "RIFF", 4) == 0)
            result = readwavheader();
        else if (std::memcmp(magic, "FORM", 4) == 0)
            result = readaifheader();
    }
    openMode = kReading;
    if (result == kOk) return kOk;
    // A header failure closes the file and returns the header's own code.
    close();
    return result;
}

int QxAudiofile::readwavheader() {
    uint8_t w[4];
    if (!rawread(w, 4)) return kUnsupported; // RIFF size, ignored
    if (!rawread(w, 4) || std::memcmp(w, "WAVE", 4) != 0) return kUnsupported;
    // PCM only, mono or stereo; an extensible header with the PCM sub-format reads as plain PCM
    // (refusing it refused most 24-bit files).
    QxWavFormat fmt;
    // seektoident scans forward byte by byte, so chunks before "fmt " are skipped. fmt.read
    // receives the chunk size.
    if (!seektoident("fmt ") || !rawread(w, 4) || !fmt.read(file, le32(w))) return kUnsupported;
    if (fmt.formatTag != QxWavFormat::kPCM || (fmt.channels != 1 && fmt.channels != 2)) return kUnsupported;
    const int channels = int(fmt.channels);
    const uint32_t blockAlign = fmt.blockAlign;
    const uint32_t bits = fmt.bitsPerSample;
    const bool ok = (blockAlign == 2 && bits == 16 && channels == 1) ||
                    (blockAlign == 4 && bits == 16 && channels == 2) ||
                    (blockAlign == 3 && bits == 24 && channels == 1) ||
                    (blockAlign == 6 && bits == 24 && channels == 2);
    if (!ok) return kUnsupported;
    if (!seektoident("data") || !rawread(w, 4)) return kReadError;
    const uint32_t dataSize = le32(w);
    // Sample data that the file does not hold (cut short, or a size of junk) is refused now, not
    // at the read of a missing piece after callers sized their arrays for it.
    if (dataSize > uint32_t(INT_MAX) || !fileHolds(dataSize)) return kReadError;
    sampleRate = int(fmt.sampleRate);
    numChannels = channels;
    bitsPerSample = int(bits);
    // A count of frames: 12000 data bytes of 24-bit stereo give 12000 / 2 / 3 = 2000.
    numSamples = int(dataSize / uint32_t(channels) / (bits / 8));
    format = kWav;
    setreadfunction();
    return kOk;
}

int QxAudiofile::readaifheader() {
    uint8_t w[4];
    if (!rawread(w, 4)) return kReadError; // FORM size, ignored
    if (!rawread(w, 4) || std::memcmp(w, "AIFF", 4) != 0) return kReadError;
    // COMM must follow the form type directly, with no other chunk between.
    if (!rawread(w, 4) || std::memcmp(w, "COMM", 4) != 0) return kReadError;
    uint8_t comm[12];
    if (!rawread(comm, 12)) return kReadError; // size, channels, frames, sample size
    // The COMM body holds the size in bytes 0–3, channels in 4–5 (only the low byte is read),
    // frames in 6–9 and the sample size in 10–11.
    const int channels = comm[5];
    if (channels != 1 && channels != 2) return kReadError;
    const uint32_t frames = be32(comm + 6);
    const int bits = comm[11];
    if (bits != 16 && bits != 24) return kUnsupported;
    uint8_t rate[4];
    if (!rawread(rate, 4)) return kReadError;
    struct {
        uint8_t exponent, m0, m1;
        int rate;
    } static constexpr rates[] = {{0x0E, 0xAC, 0x44, 44100},
                                  {0x0E, 0xBB, 0x80, 48000},
                                  {0x0D, 0xAC, 0x44, 22050},
                                  {0x0F, 0xAC, 0x44, 88200},
                                  {0x0F, 0xBB, 0x80, 96000}};
    int found = 0;
    // Only the extended rate's low exponent byte and top two mantissa bytes are compared with the
    // listed rates; any other rate is refused.
    for (const auto& r : rates)
        if (rate[1] == r.exponent && rate[2] == r.m0 && rate[3] == r.m1) found = r.rate;
    if (!found) return kUnsupported;
    if (!seektoident("SSND")) return kReadError;
    uint8_t ssnd[12];
    if (!rawread(ssnd, 12)) return kReadError; // size, offset, block size
    uint32_t skip = be32(ssnd + 4);
    // The SSND offset is skipped by reading and discarding: 16 bytes at a time into
    // conversionBuffer, then single bytes.
    while (skip > 16) {
        if (!rawread(conversionBuffer, 16)) return kReadError;
        skip -= 16;
    }
    for (; skip > 0; --skip)
        if (!rawread(conversionBuffer, 1)) return kReadError;
    // The frame count is a 32-bit field of the header: refuse one the file cannot hold.
    const uint64_t bytes = uint64_t(frames) * uint64_t(channels) * uint64_t(bits / 8);
    if (bytes > uint64_t(INT_MAX) || !fileHolds((long long)bytes)) return kReadError;
    sampleRate = found;
    numChannels = channels;
    bitsPerSample = bits;
    numSamples = int(frames);
    format = kAiff;
    setreadfunction();
    return kOk;
}

// Measures the bytes left after the current position and restores that position, so the header
// parse can continue where it was.
bool QxAudiofile::fileHolds(long long bytes) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return false;
    return end >= here && end - here >= bytes;
}

// On a match the stream is left just after the identifier. Requiring four bytes read keeps the
// zeroed starting window from matching. Returns 0 at end of file.
int QxAudiofile::seektoident(const char* id) {
    if (!file || !id) return 0;
    // A window of the last four bytes, so that a partial match is never skipped (a byte that broke
    // a match may start the real one, as in "ddata").
    char window[4] = {};
    int seen = 0;
    for (int c; (c = fgetc(file)) != EOF;) {
        std::memmove(window, window + 1, 3);
        window[3] = char(c);
        if (++seen >= 4 && std::memcmp(window, id, 4) == 0) return 1;
    }
    return 0;
}

// The index is 4 for stereo, plus 2 for 24-bit, plus 1 for AIFF, matching decode's cases; stereo
// 24-bit AIFF gives 7. Other combinations leave it as it was.
void QxAudiofile::setreadfunction() {
    if (numChannels != 1 && numChannels != 2) return;
    if (format != kWav && format != kAiff) return;
    const int base = (numChannels == 2 ? 4 : 0) + (bitsPerSample == 16 ? 0 : 2);
    readFunction = base + (format == kAiff ? 1 : 0);
}

void QxAudiofile::decode(const void* source, float* left, float* right, int& position, int bytes) {
    switch (readFunction) {
    case 0:
        read16bitmono(source, left, right, position, bytes);
        break;
    case 1:
        read16bitmonosw(source, left, right, position, bytes);
        break;
    case 2:
        read24bitmono(source, left, right, position, bytes);
        break;
    case 3:
        read24bitmonosw(source, left, right, position, bytes);
        break;
    case 4:
        read16bitstereo(source, left, right, position, bytes);
        break;
    case 5:
        read16bitstereosw(source, left, right, position, bytes);
        break;
    case 6:
        read24bitstereo(source, left, right, position, bytes);
        break;
    case 7:
        read24bitstereosw(source, left, right, position, bytes);
        break;
    default:
        break;
    }
}

// total is a byte count, and left and right must hold total divided by the frame size. Each call
// writes from index 0 onward and reads from the current stream position. Progress, when asked for,
// is reported before each piece. For 1000 frames of 16-bit stereo, 4000 bytes read as three
// 1024-byte pieces and one of 928. Any short read returns 0.
int QxAudiofile::readPieces(float* left, float* right, long long total, bool withProgress) {
    if (openMode != kReading || !file || !left || !right) return 0;
    if (bitsPerSample == 24) pieceSize = kPiece24;
    long long remaining = std::max(total, 0LL);
    int position = 0;
    for (;;) {
        if (withProgress && progressCallback && progressContext)
            progressCallback(total > 0 ? float(double(total - remaining) / double(total)) : 0.0f,
                             progressContext);
        if (remaining >= pieceSize) {
            if (!rawread(conversionBuffer, pieceSize)) return 0;
            decode(conversionBuffer, left, right, position, pieceSize);
            remaining -= pieceSize;
            if (remaining == 0) return 1;
        } else {
            // The last short piece; nothing left at all reads 0 bytes, which fails.
            if (!rawread(conversionBuffer, int(remaining))) return 0;
            decode(conversionBuffer, left, right, position, int(remaining));
            return 1;
        }
    }
}

int QxAudiofile::readfloat(float* left, float* right) {
    // Reads the whole data chunk with progress reporting.
    return readPieces(left, right, (long long)(bitsPerSample / 8) * numSamples * numChannels, true);
}

// Reads the next frames frames without progress; repeated calls continue through the file.
int QxAudiofile::readfloat(float* left, float* right, int frames) {
    return readPieces(left, right, (long long)(bitsPerSample / 8) * frames * numChannels, false);
}

// Decodes into temporary float arrays, then scales by 32767 and truncates. A failed allocation
// returns 0.
int QxAudiofile::readshort(short* left, short* right) {
    if (!left || !right || numSamples < 0) return 0;
    const size_t n = size_t(numSamples);
    float* l = new (std::nothrow) float[n ? n : 1];
    float* r = new (std::nothrow) float[n ? n : 1];
    int result = 0;
    if (l && r) {
        result = readfloat(l, r);
        if (result)
            for (size_t i = 0; i < n; ++i) {
                left[i] = short(l[i] * 32767.0f);
                right[i] = short(r[i] * 32767.0f);
            }
    }
    delete[] l;
    delete[] r;
    return result;
}

int QxAudiofile::openafwrite(const char* path) {
    if (file) close();
    if (!path) return 0;
    auto next = std::make_unique<qxsys::SysSafeFile::Pending>();
    std::string error;
    if (!next->open(path, error)) return 0;
    file = qxsys::SysSafeFile::streamOn(next->fd());
    if (!file) return 0;
    pending = std::move(next);
    openMode = kWriting;
    const size_t length = std::strlen(path);
    // A path ending in 'f', such as .aif or .aiff, writes AIFF; any other ending writes WAV.
    format = length > 0 && path[length - 1] == 'f' ? kAiff : kWav;
    return 1;
}

// Output is always 16-bit stereo, 4 bytes per frame, left then right. Each call writes a header,
// so all frames go in one call.
int QxAudiofile::writefloat(const float* left, const float* right, int frames) {
    if (openMode != kWriting || !file) return kNotOpenForWriting;
    // Every size field is a 32-bit int: a count whose sizes do not fit cannot be described.
    if (!left || !right || frames < 0 || frames > (INT_MAX - 46) / 4) return 0;
    int header = 0;
    if (format == kAiff)
        header = writeaifheader(frames);
    else if (format == kWav)
        header = writewavheader(frames);
    if (!header) return 0;
    const long long total = (long long)frames * 4;
    long long remaining = total;
    int frame = 0;
    for (;;) {
        const int bytes = int(std::min<long long>(remaining, kPiece));
        const int n = bytes / 4;
        for (int i = 0; i < n; ++i) {
            // Samples are staged little-endian; for AIFF, rawwritedata swaps each pair of bytes on
            // the way out.
            putLE(conversionBuffer + 4 * i, uint16_t(encode16(left[frame + i])), 2);
            putLE(conversionBuffer + 4 * i + 2, uint16_t(encode16(right[frame + i])), 2);
        }
        // With no frames at all this is a write of 0 bytes, which fails.
        if (!rawwritedata(conversionBuffer, bytes)) return 0;
        frame += n;
        remaining -= bytes;
        // Success needs the final flush as well as every write.
        if (remaining == 0) return fflush(file) == 0 ? 1 : 0;
    }
}

int QxAudiofile::rawwritedata(const void* data, int bytes) {
    if (format == kWav) return rawwrite(data, bytes);
    // AIFF data must be whole 4-byte frames, and it is swapped through a stack buffer in 1024-byte
    // chunks.
    if (format != kAiff || bytes % 4 != 0) return 0;
    if (bytes <= 0) return rawwrite(data, bytes);
    const auto* p = static_cast<const uint8_t*>(data);
    uint8_t swapped[kPiece];
    for (int at = 0; at < bytes; at += kPiece) {
        const int n = std::min(kPiece, bytes - at);
        for (int i = 0; i < n; i += 2) {
            swapped[i] = p[at + i + 1];
            swapped[i + 1] = p[at + i];
        }
        if (!rawwrite(swapped, n)) return 0;
    }
    return 1;
}

// The 44-byte header holds a format chunk of 16 bytes with tag 1, 2 channels, block align 4 and 16
// bits. The RIFF size is the data size plus 36. The field table below sums to 44.
int QxAudiofile::writewavheader(int frames) {
    if (!file || frames < 0 || frames > (INT_MAX - 36) / 4) return 0;
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    putLE(h + 4, uint32_t(frames) * 4 + 36, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLE(h + 16, 16, 4);
    putLE(h + 20, 1, 2);
    putLE(h + 22, 2, 2);
    putLE(h + 24, uint32_t(sampleRate), 4);
    // The byte rate follows the rate (it was fixed at 44100 × 4 whatever the rate).
    putLE(h + 28, uint32_t(sampleRate) * 4, 4);
    putLE(h + 32, 4, 2);
    putLE(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    putLE(h + 40, uint32_t(frames) * 4, 4);
    static constexpr int fields[] = {4, 4, 4, 4, 4, 2, 2, 4, 4, 2, 2, 4, 4};
    int at = 0;
    for (int n : fields) {
        if (!rawwrite(h + at, n)) return 0;
        at += n;
    }
    return 1;
}

// The 54-byte header has a FORM size of the data plus 46. The SSND size is the data plus 8, which
// covers its zero offset and block size. The field table below sums to 54.
int QxAudiofile::writeaifheader(int frames) {
    if (!file || frames < 0 || frames > (INT_MAX - 46) / 4) return 0;
    uint8_t h[54];
    std::memcpy(h, "FORM", 4);
    putBE(h + 4, uint32_t(frames) * 4 + 46, 4);
    std::memcpy(h + 8, "AIFFCOMM", 8);
    putBE(h + 16, 18, 4);
    putBE(h + 20, 2, 2);
    putBE(h + 22, uint32_t(frames), 4);
    putBE(h + 26, 16, 2);
    // The object's rate (it was always 44100, so other rates played at the wrong speed).
    encodeRate(uint32_t(std::max(sampleRate, 0)), h + 28);
    std::memcpy(h + 38, "SSND", 4);
    putBE(h + 42, uint32_t(frames) * 4 + 8, 4);
    putBE(h + 46, 0, 4);
    putBE(h + 50, 0, 4);
    static constexpr int fields[] = {4, 4, 4, 4, 4, 2, 4, 2, 10, 4, 4, 4, 4};
    int at = 0;
    for (int n : fields) {
        if (!rawwrite(h + at, n)) return 0;
        at += n;
    }
    return 1;
}

void QxAudiofile::read16bitmono(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<2, false, false>(s, l, r, pos, bytes);
}
// The "sw" decoders read big-endian (AIFF) samples; the others read little-endian (WAV) samples.
void QxAudiofile::read16bitmonosw(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<2, false, true>(s, l, r, pos, bytes);
}
void QxAudiofile::read24bitmono(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<3, false, false>(s, l, r, pos, bytes);
}
void QxAudiofile::read24bitmonosw(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<3, false, true>(s, l, r, pos, bytes);
}
void QxAudiofile::read16bitstereo(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<2, true, false>(s, l, r, pos, bytes);
}
void QxAudiofile::read16bitstereosw(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<2, true, true>(s, l, r, pos, bytes);
}
void QxAudiofile::read24bitstereo(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<3, true, false>(s, l, r, pos, bytes);
}
void QxAudiofile::read24bitstereosw(const void* s, float* l, float* r, int& pos, int bytes) {
    decodeFrames<3, true, true>(s, l, r, pos, bytes);
}

// All or nothing: a partial read fails, and so does any count of 0 or less.
int QxAudiofile::rawread(void* buffer, int bytes) {
    return file && bytes > 0 && fread(buffer, size_t(bytes), 1, file) == 1 ? 1 : 0;
}

int QxAudiofile::rawreadreal(void* buffer, int bytes) {
    return rawread(buffer, bytes);
}

int QxAudiofile::rawwrite(const void* data, int bytes) {
    const bool ok = file && bytes > 0 && fwrite(data, size_t(bytes), 1, file) == 1;
    // writeFailed stays set until close, which then skips the commit. A 0-byte write fails without
    // setting it.
    writeFailed = writeFailed || (file && bytes > 0 && !ok);
    return ok ? 1 : 0;
}

int QxAudiofile::rawreadswapped(void* buffer, int bytes) {
    // Reverses the byte order inside each 4-byte group of the buffer.
    if (!file || bytes < 0 || bytes % 4 != 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    (void)!fread(p, 1, size_t(bytes), file); // a short read is not reported
    for (int i = 0; i < bytes; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
    return 1;
}

int QxAudiofile::rawreadunswapped(void* buffer, int bytes) {
    return rawreadswapped(buffer, bytes);
}

// Writes each 4-byte group byte-reversed through a stack buffer in 1024-byte chunks. A zero count
// falls through to a 0-byte rawwrite, which returns 0.
int QxAudiofile::rawwriteswapped(const void* data, int bytes) {
    if (!file || bytes < 0 || bytes % 4 != 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    uint8_t swapped[kPiece];
    for (int at = 0; at < bytes; at += kPiece) {
        const int n = std::min(kPiece, bytes - at);
        for (int i = 0; i < n; i += 4) {
            swapped[i] = p[at + i + 3];
            swapped[i + 1] = p[at + i + 2];
            swapped[i + 2] = p[at + i + 1];
            swapped[i + 3] = p[at + i];
        }
        if (!rawwrite(swapped, n)) return 0;
    }
    return bytes > 0 ? 1 : rawwrite(data, 0);
}

int QxAudiofile::swap4bytes(int value) {
    const uint32_t v = uint32_t(value);
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return int((v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24));
}
