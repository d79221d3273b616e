#pragma once
// RIFF WAVE files: walks the chunks to "fmt " and "data" and leaves the conversion to the base;
// writes two-channel 16-bit PCM (a 44-byte header, then setData).
#include "QxAudioFileBase.h"

class QxAudioFileWAV : public QxAudioFileBase {
public:
    QxAudioFileWAV() { fileKind = 1; }
    ~QxAudioFileWAV() override = default;

    // The file's own rate is reported; nothing is resampled.
    uint32_t openFile(const char* path, QxString* name, float sampleRate) override;
    bool writeHeader(uint32_t frames, uint32_t sampleRate, uint32_t unused) override;

    // Parses the open stream: the frame count, 0 on failure (the stream is then closed). PCM and
    // IEEE float samples, plain or extensible, in slots as wide as the block align gives them.
    uint32_t readHeader();
};
