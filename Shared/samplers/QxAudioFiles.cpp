/*
 * Replaces the held reader with one chosen by the path's last character and opens the path through
 * it, provided it names a regular file.
 */
#include "QxAudioFiles.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

bool qxIsRegularFile(const char* path) {
    struct stat info {};
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

uint32_t QxAudioFiles::openFile(const char* path, QxString* name, float sampleRate) {
    if (!path || !*path) return 0;
    delete audioFile;
    audioFile = nullptr;
    // Only the final character counts: ".aif" and ".aiff" end in 'f', ".wav" in 'v'.
    const char last = char(std::tolower(static_cast<unsigned char>(path[std::strlen(path) - 1])));
    if (last == 'f')
        audioFile = new QxAudioFileAIFF();
    else if (last == 'v')
        audioFile = new QxAudioFileWAV();
    else
        audioFile = new QxAudioFileDecoder();
    // paths come from stored records too: a device or pipe there would block the reader
    if (!qxIsRegularFile(path)) return 0;
    return audioFile->openFile(path, name, sampleRate);
}
