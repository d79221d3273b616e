#pragma once
// Audio files for the stand-in host, read and written through libsndfile (WAV, AIFF, FLAC).
#include "SysSafeFile.h"

#include <cstdint>
#include <string>
#include <vector>

enum class QxHostSampleFormat { float32, pcm24 };

// Interleaved frames of one file.
struct QxHostAudio {
    int sampleRate = 44100;
    int channels = 0;
    std::vector<float> samples;

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};

class QxHostAudioFile {
public:
    // Keeps reads of hostile headers, and renders, bounded: a few hours of 8 channels at 192 kHz
    // is plenty here.
    static constexpr int64_t kMaxSamples = int64_t(1) << 31;

    // main thread. False with a message in `error` for a missing, unreadable or empty file. A file
    // that holds fewer frames than its header says is read as far as it goes, and `warning` (when
    // given) names both counts.
    static bool read(const std::string& path, QxHostAudio& audio, std::string& error,
                     std::string* warning = nullptr);
    // The frame count a WAV or AIFF file's header states (libsndfile counts only what is really
    // there); -1 for other files and headers without one.
    static int64_t headerFrames(const std::string& path);
    // main thread. The container follows the extension (.wav, .aif/.aiff, .flac); FLAC holds no
    // float samples, so float32 is refused there. Whole or not at all: a failure leaves an existing
    // file as it was, and a file of `reads` is never written over (SysSafeFile). False with a
    // message in `error`.
    static bool write(const std::string& path, const QxHostAudio& audio, QxHostSampleFormat format,
                      std::string& error, const std::vector<qxsys::SysSafeFile::Input>& reads = {});
    // The container's libsndfile major format for a file name, 0 when the extension is unknown.
    static int containerFor(const std::string& path);
};
