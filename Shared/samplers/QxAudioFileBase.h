#pragma once
// Base of the audio file classes: the open stream, the facts of its sample data, the conversion of
// every stored sample layout into two float channels (getData) and the writing of float channels
// as 16-bit stereo samples (setData). Subclasses parse or write the headers (QxAudioFileWAV,
// QxAudioFileAIFF) or decode through the platform (QxAudioFileDecoder); QxAudioFiles picks one by
// path. Main or loader thread: everything here reads or writes files.
#include "SysSafeFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class QxString;

// Sample layouts (sampleType). Stereo frames store left, then right.
enum QxAudioSampleType : uint32_t {
    kQxSampleNone = 0,
    kQxMono8 = 1,
    kQxMono16 = 2,
    kQxMono24 = 3,
    kQxMono32 = 4,
    kQxMono32Float = 5,
    kQxMono64 = 6, // not converted
    kQxMono64Float = 7,
    kQxStereo8 = 8,
    kQxStereo16 = 9,
    kQxStereo24 = 10,
    kQxStereo32 = 11,
    kQxStereo32Float = 12,
    kQxStereo64 = 13, // not converted
    kQxStereo64Float = 14,
};

// Bytes of one frame of a layout, 0 for none.
uint32_t qxAudioFrameBytes(uint32_t sampleType);

class QxAudioFileBase {
public:
    // getData reads dataSize bytes with int-sized counts: the headers refuse sample data that
    // reaches this size.
    static constexpr uint64_t kMaxDataSize = uint64_t(1) << 31;

    QxAudioFileBase() = default;
    virtual ~QxAudioFileBase();
    QxAudioFileBase(const QxAudioFileBase&) = delete;
    QxAudioFileBase& operator=(const QxAudioFileBase&) = delete;

    // Opens and parses the file; the frame count, 0 on failure. The string is handed through and
    // never written; only the decoder uses the wanted rate.
    virtual uint32_t openFile(const char* path, QxString* name, float sampleRate) = 0;
    // Creates the file and writes its header for that many frames; the third number is unused.
    virtual bool writeFile(const char* path, uint32_t frames, uint32_t sampleRate, uint32_t unused);
    virtual bool writeHeader(uint32_t frames, uint32_t sampleRate, uint32_t unused) = 0;
    // Converts the whole sample data into two channels of `frames` floats each; mono data goes to
    // both with the same values, so one buffer may be passed twice.
    virtual bool getData(float* left, float* right);
    // close(), but only when a stream is open.
    virtual void closeFile();

    // For reading, or for writing whole or not at all (SysSafeFile: the file takes the
    // destination's place when it is closed); sets `writing`. An open stream is closed first.
    bool open(const char* path, bool forWriting);
    // Flushes a written stream, closes it (putting a written file in place), and clears
    // bitsPerSample, dataStart and frames.
    void close();
    // After a failed write: closes, and the destination stays as it was.
    void closeUnwritten();
    // Why the last write could not be opened or put in place.
    const std::string& lastWriteError() const { return writeError; }
    bool isMono() const { return sampleType >= kQxMono8 && sampleType <= kQxMono64Float; }

    // Appends `frames` stereo frames as 16-bit samples at the stream's position (after the header
    // writeFile wrote); closes the file afterwards when asked. A failed write closes the file.
    bool setData(const float* left, const float* right, uint32_t frames, bool closeAfter);

    // The per-layout readers: convert the block's whole frames (bytes / frame bytes) to floats at
    // left[position], right[position] and advance position. Mono readers fill both channels.
    void readMono8Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readMono16Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readMono24Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readMono32Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readMono32BitFloat(const uint8_t* block, float* left, float* right, uint32_t& position,
                            uint32_t bytes);
    void readMono64BitFloat(const uint8_t* block, float* left, float* right, uint32_t& position,
                            uint32_t bytes);
    void readStereo8Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readStereo16Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readStereo24Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readStereo32Bit(const uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
    void readStereo32BitFloat(const uint8_t* block, float* left, float* right, uint32_t& position,
                              uint32_t bytes);
    void readStereo64BitFloat(const uint8_t* block, float* left, float* right, uint32_t& position,
                              uint32_t bytes);

    // Header helpers in the object's byte order (most significant byte first when bigEndian).
    static void put8Bit(uint8_t* destination, uint8_t value) { *destination = value; }
    void put16Bit(uint8_t* destination, uint16_t value) const;
    void put32Bit(uint8_t* destination, uint32_t value) const;
    static void putTag(uint8_t* destination, const char* tag);

    FILE* file = nullptr;
    uint32_t dataStart = 0;
    uint32_t frames = 0;
    uint32_t dataSize = 0; // below kMaxDataSize
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t sampleType = kQxSampleNone;
    uint32_t bitsPerSample = 0;
    uint32_t fileKind = 0; // 1 WAV, 2 AIFF, 0 decoded; not read
    uint32_t bigEndian = 0;
    bool writing = false;
    std::unique_ptr<qxsys::SysSafeFile::Pending> pending;
    std::string writeError;
    // 8-bit data stored as unsigned offset binary (WAV), turned into two's complement on reading.
    bool unsigned8Bit = false;

protected:
    // The file's size in bytes, or -1; keeps the stream position.
    long long streamSize() const;
    // Whether dataSize bytes from dataStart lie inside the file and below kMaxDataSize.
    bool dataFitsStream(uint64_t start, uint64_t size) const;

private:
    void convertBlock(uint8_t* block, float* left, float* right, uint32_t& position, uint32_t bytes);
};
