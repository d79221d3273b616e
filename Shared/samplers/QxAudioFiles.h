#pragma once
// The holder through which sample users open audio files: picks the class by the path's last
// letter ("f": AIFF, "v": WAV, anything else: the platform decoder) and owns the object.
#include "QxAudioFileAIFF.h"
#include "QxAudioFileDecoder.h"
#include "QxAudioFileWAV.h"

// True for an existing plain file (not a folder, device or pipe).
bool qxIsRegularFile(const char* path);

class QxAudioFiles {
public:
    QxAudioFiles() = default;
    ~QxAudioFiles() { delete audioFile; }
    QxAudioFiles(const QxAudioFiles&) = delete;
    QxAudioFiles& operator=(const QxAudioFiles&) = delete;

    // The number of frames, 0 on failure. A missing or empty path changes nothing; otherwise the
    // held object is replaced, and after a failure the new (closed) object stays held.
    uint32_t openFile(const char* path, QxString* name, float sampleRate);

    // The held object, null before the first open.
    QxAudioFileBase* get() const { return audioFile; }
    uint32_t getSampleRate() const { return audioFile ? audioFile->sampleRate : 0; }
    uint32_t getChannels() const { return audioFile ? audioFile->channels : 0; }
    uint32_t getFrames() const { return audioFile ? audioFile->frames : 0; }
    bool isMono() const { return audioFile && audioFile->isMono(); }
    bool getData(float* left, float* right) { return audioFile && audioFile->getData(left, right); }

private:
    QxAudioFileBase* audioFile = nullptr;
};
