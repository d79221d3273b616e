#include "QxAudioFiles.h"

#include <cctype>
#include <cstring>

uint32_t QxAudioFiles::openFile(const char* path, QxString* name, float sampleRate) {
    if (!path || !*path) return 0;
    delete audioFile;
    audioFile = nullptr;
    const char last = char(std::tolower(static_cast<unsigned char>(path[std::strlen(path) - 1])));
    if (last == 'f')
        audioFile = new QxAudioFileAIFF();
    else if (last == 'v')
        audioFile = new QxAudioFileWAV();
    else
        audioFile = new QxAudioFileDecoder();
    return audioFile->openFile(path, name, sampleRate);
}
