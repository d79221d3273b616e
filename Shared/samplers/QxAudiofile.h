#pragma once
// The older, self-contained reader and writer of uncompressed WAV and AIFF files: 16- and 24-bit
// PCM, mono or stereo, read into two float arrays (a mono file fills both), whole with a progress
// callback or piece by piece for streaming; writes 16-bit stereo. One file at a time, through one
// 4096-byte conversion buffer. Main or loader thread.
#include "SysSafeFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class QxAudiofile {
public:
    // Results of openafread and the header readers.
    enum : int { kReadError = 0, kOk = 1, kUnsupported = 2, kCannotOpen = 3 };
    // writefloat without a file open for writing.
    static constexpr int kNotOpenForWriting = 3;
    enum Format : int { kWav = 0, kAiff = 1, kNoFormat = 2 };
    enum OpenMode : int { kClosed = 0, kReading = 1, kWriting = 2 };
    static constexpr int kBufferBytes = 4096;

    explicit QxAudiofile(int sampleRate);
    ~QxAudiofile();
    QxAudiofile(const QxAudiofile&) = delete;
    QxAudiofile& operator=(const QxAudiofile&) = delete;

    // Closes the open file, if any, and applies the reset values; 1.
    int close();
    // Opens and parses a WAV ("RIFF") or AIFF ("FORM") file: kOk with the stream at the first
    // sample, else kReadError, kUnsupported or kCannotOpen with no file open.
    int openafread(const char* path);
    // Starts the file (written whole or not at all on close: SysSafeFile); AIFF when the path ends
    // in 'f', else WAV. 1 or 0.
    int openafwrite(const char* path);
    // The whole sample data (1 or 0); the progress callback hears the share read before each piece.
    int readfloat(float* left, float* right);
    // The next `frames` frames from the current position into left[0], right[0] (1 or 0).
    int readfloat(float* left, float* right, int frames);
    // The whole file as 16-bit values (1 or 0).
    int readshort(short* left, short* right);
    // Header and `frames` stereo frames: 1, 0 on a write failure, kNotOpenForWriting.
    int writefloat(const float* left, const float* right, int frames);

    int readwavheader();
    int readaifheader();
    int writewavheader(int frames);
    int writeaifheader(int frames);
    // Raw interleaved 16-bit data in the byte order of the format (1 or 0).
    int rawwritedata(const void* data, int bytes);
    // Moves the stream past the next occurrence of a four-character identifier: 1, or 0 at the end.
    int seektoident(const char* id);
    void setreadfunction();

    // Decoders: `bytes` bytes of raw data into left[position], right[position]; position advances.
    void read16bitmono(const void* source, float* left, float* right, int& position, int bytes);
    void read16bitmonosw(const void* source, float* left, float* right, int& position, int bytes);
    void read24bitmono(const void* source, float* left, float* right, int& position, int bytes);
    void read24bitmonosw(const void* source, float* left, float* right, int& position, int bytes);
    void read16bitstereo(const void* source, float* left, float* right, int& position, int bytes);
    void read16bitstereosw(const void* source, float* left, float* right, int& position, int bytes);
    void read24bitstereo(const void* source, float* left, float* right, int& position, int bytes);
    void read24bitstereosw(const void* source, float* left, float* right, int& position, int bytes);

    // 1 when all bytes moved, else 0 (also for 0 bytes).
    int rawread(void* buffer, int bytes);
    int rawreadreal(void* buffer, int bytes);
    int rawwrite(const void* data, int bytes);
    // Multiples of 4 bytes only (else 0, nothing moved); every 32-bit word byte-reversed.
    int rawreadswapped(void* buffer, int bytes);
    int rawreadunswapped(void* buffer, int bytes);
    int rawwriteswapped(const void* data, int bytes);

    int getbitrate() const { return bitsPerSample; }
    int getnumchan() const { return numChannels; }
    int getsrate() const { return sampleRate; }
    int getformat() const { return format; }
    int getnumsamples() const { return numSamples; }
    void setwaveformat() { format = kWav; }
    void setaiffformat() { format = kAiff; }
    void sethostformat() { format = kAiff; }
    static int swap4bytes(int value);

    void (*progressCallback)(float progress, void* context) = nullptr;
    void* progressContext = nullptr;
    int readFunction = 0;
    uint8_t* conversionBuffer = nullptr;
    int numSamples = 0;
    int pieceSize = 1024;
    int sampleRate;
    int numChannels = 1;
    int format = kNoFormat;
    int openMode = kClosed;
    int bitsPerSample = 16;
    FILE* file = nullptr;
    // a file being written takes its destination's place only when it is closed whole
    std::unique_ptr<qxsys::SysSafeFile::Pending> pending;
    bool writeFailed = false;

private:
    void decode(const void* source, float* left, float* right, int& position, int bytes);
    int readPieces(float* left, float* right, long long total, bool withProgress);
    // Whether `bytes` more bytes lie between the stream position and the end of the file.
    bool fileHolds(long long bytes);
};
