#pragma once
// Every file that is neither WAV nor AIFF, decoded by the platform (SysAudioDecoder) to two float
// channels at the rate the caller asks for. Reports 2 channels and sample type 9 whatever the file
// holds; opens no stdio stream and writes nothing.
#include "QxAudioFileBase.h"

namespace qxsys {
class SysAudioDecoder;
}

class QxAudioFileDecoder : public QxAudioFileBase {
public:
    QxAudioFileDecoder();
    ~QxAudioFileDecoder() override;

    // Opens the file for decoding at the wanted rate (stored truncated in sampleRate); the number
    // of frames it gives at that rate, 0 on failure.
    uint32_t openFile(const char* path, QxString* name, float sampleRate) override;
    bool writeFile(const char*, uint32_t, uint32_t, uint32_t) override { return false; }
    bool writeHeader(uint32_t, uint32_t, uint32_t) override { return false; }
    // Decodes the whole file in one call into `frames` floats per channel and closes it; frames the
    // decoder did not give are zero. A second call has no file and fails.
    bool getData(float* left, float* right) override;

    // The platform's open file; null when none is open.
    qxsys::SysAudioDecoder* reference = nullptr;

private:
    void dispose();
};
