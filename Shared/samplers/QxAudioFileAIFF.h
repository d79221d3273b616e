#pragma once
// AIFF and AIFC files ("NONE", "sowt", "fl32", "fl64"): walks the IFF chunks to "COMM" and "SSND"
// and leaves the conversion to the base; writes two-channel 16-bit AIFF (a 54-byte header, then
// setData's big-endian samples).
#include "QxAudioFileBase.h"

class QxAudioFileAIFF : public QxAudioFileBase {
public:
    QxAudioFileAIFF() {
        fileKind = 2;
        bigEndian = 1;
    }
    ~QxAudioFileAIFF() override = default;

    // The file's own rate is reported; nothing is resampled.
    uint32_t openFile(const char* path, QxString* name, float sampleRate) override;
    // Does not store the rate in sampleRate.
    bool writeHeader(uint32_t frames, uint32_t sampleRate, uint32_t unused) override;

    // Parses the open stream: the frame count, 0 on failure (the stream is then closed).
    uint32_t readHeader();

    // The whole-number part of an 80-bit extended rate from 2 up to below 2^30, else 0.
    static uint32_t decodeSamplerate(const uint8_t* bytes);
    // Fills the bytes it needs of a zeroed 10-byte field: a rate below 2 is written as 1.0, rates
    // of 2^30 and more get only their exponent.
    static void encodeSamplerate(uint32_t rate, uint8_t* bytes);
};
