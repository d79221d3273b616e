#include "QxHostAudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Keeps reads of hostile headers bounded: a few hours of 8 channels at 192 kHz is plenty here.
constexpr int64_t kMaxSamples = int64_t(1) << 31;
constexpr int kMaxChannels = 64;

} // namespace

int QxHostAudioFile::containerFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "wav" || ext == "wave") return SF_FORMAT_WAV;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
    if (ext == "flac") return SF_FORMAT_FLAC;
    return 0;
}

bool QxHostAudioFile::read(const std::string& path, QxHostAudio& audio, std::string& error) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1) {
        error = "audio file '" + path + "' has an unusable format";
        return false;
    }
    if (info.frames <= 0) {
        error = "audio file '" + path + "' holds no samples";
        return false;
    }
    if (info.frames > kMaxSamples / info.channels) {
        error = "audio file '" + path + "' is too long";
        return false;
    }
    QxHostAudio result;
    result.sampleRate = info.samplerate;
    result.channels = info.channels;
    result.samples.resize(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_float(file.get(), result.samples.data(), info.frames);
    if (got <= 0) {
        error = "cannot read the samples of '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    // A file shorter than its header says keeps what was really there.
    result.samples.resize(size_t(got) * size_t(info.channels));
    audio = std::move(result);
    return true;
}

bool QxHostAudioFile::write(const std::string& path, const QxHostAudio& audio, QxHostSampleFormat format,
                            std::string& error) {
    const int container = containerFor(path);
    if (!container) {
        error = "unknown output type for '" + path + "' (use .wav, .aif, .aiff or .flac)";
        return false;
    }
    if (audio.channels < 1 || audio.sampleRate < 1) {
        error = "nothing to write to '" + path + "'";
        return false;
    }
    if (container == SF_FORMAT_FLAC && format == QxHostSampleFormat::float32) {
        error = "FLAC cannot hold float samples; write '" + path + "' with --format 24";
        return false;
    }
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = container | (format == QxHostSampleFormat::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    if (!sf_format_check(&info)) {
        error = "libsndfile cannot write this format to '" + path + "'";
        return false;
    }
    SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        error = "cannot create '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // Integer output clips instead of wrapping around.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = audio.frames();
    if (sf_writef_float(file.get(), audio.samples.data(), frames) != frames) {
        error = "cannot write the samples of '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    return true;
}
