/*
 * Reads and writes audio files through libsndfile. read checks the path with stat, opens it,
 * rejects unusable, empty or oversized formats, loads every frame as interleaved floats, and
 * compares the frames obtained with what the header states. headerFrames walks WAV or AIFF chunks
 * by hand so that a truncated file's stated length can be reported. write picks the container from
 * the extension and the encoding from the format, then hands libsndfile the descriptor that
 * SysSafeFile::write supplies.
 */
#include "QxHostAudioFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// The deleter lets read return early on any check without leaking the open file; write closes by
// hand because it needs sf_close's result.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// The extension is taken after the last dot only when that dot follows the last slash: "Take.WAV"
// gives "wav", "dir.v2/take" gives "".
std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// libsndfile's messages as a sentence's end: "System error : File too large." becomes
// "File too large".
std::string libraryReason(const char* text) {
    // Strips any of the three prefixes, then trailing dots, spaces and newlines; an empty or null
    // text becomes "unknown error".
    std::string reason = text ? text : "";
    for (const char* prefix : {"System error : ", "System error :", "System error: "})
        if (reason.rfind(prefix, 0) == 0) reason.erase(0, std::strlen(prefix));
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n'))
        reason.pop_back();
    return reason.empty() ? "unknown error" : reason;
}

constexpr int kMaxChannels = 64;

} // namespace

int QxHostAudioFile::containerFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "wav" || ext == "wave") return SF_FORMAT_WAV;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
    if (ext == "flac") return SF_FORMAT_FLAC;
    // Zero means the extension names no container that write supports.
    return 0;
}

int64_t QxHostAudioFile::headerFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    // A file shorter than the 12-byte RIFF or FORM header has no countable frames.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
    const bool wav = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!wav && !aiff) return -1;
    // Reads n bytes as an unsigned number, little-endian for WAV and big-endian for AIFF: bytes 01
    // 02 give 0x0201 in WAV and 0x0102 in AIFF.
    auto number = [&](const unsigned char* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(p[wav ? i : n - 1 - i]) << (8 * i);
        return v;
    };
    // Walks the chunks: WAV's block size comes before its data size, AIFF states its frames.
    uint64_t blockAlign = 0;
    unsigned char chunk[8];
    // At most 64 chunks are examined, and the walk also stops when a chunk header can't be read.
    for (int guard = 0; guard < 64 && in.read(reinterpret_cast<char*>(chunk), sizeof chunk); ++guard) {
        const uint64_t size = number(chunk + 4, 4);
        unsigned char body[16] = {};
        const std::streamoff bodyStart = in.tellg();
        // Offset 12 of a WAV fmt body is the block alignment, the bytes per frame across all
        // channels.
        if (wav && std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 &&
            in.read(reinterpret_cast<char*>(body), 16))
            blockAlign = number(body + 12, 2);
        if (wav && std::memcmp(chunk, "data", 4) == 0)
            return blockAlign > 0 && size != 0xffffffffu ? int64_t(size / blockAlign) : -1;
        if (aiff && std::memcmp(chunk, "COMM", 4) == 0 && size >= 6 &&
            in.read(reinterpret_cast<char*>(body), 6))
            return int64_t(number(body + 2, 4));
        // clear() resets the failure flags a short read may have set so seekg works; chunk bodies
        // are padded to an even length, hence size & 1.
        in.clear();
        in.seekg(bodyStart + std::streamoff(size + (size & 1)));
    }
    return -1;
}

bool QxHostAudioFile::read(const std::string& path, QxHostAudio& audio, std::string& error,
                           std::string* warning) {
    struct stat st {};
    // stat runs first so a missing file reports the system's reason and a folder gets its own
    // message.
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read audio file '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "'" + path + "' is a folder, not an audio file";
        return false;
    }
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        // With a null handle, sf_strerror reports why the last open failed.
        error = "cannot read audio file '" + path + "': " + libraryReason(sf_strerror(nullptr));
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
    // Dividing the limit instead of multiplying frames by channels keeps the comparison from
    // overflowing.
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
        error = "cannot read the samples of '" + path + "': " + libraryReason(sf_strerror(file.get()));
        return false;
    }
    // A file shorter than its header says keeps what was really there.
    result.samples.resize(size_t(got) * size_t(info.channels));
    // headerFrames returns -1 for FLAC or unparsable headers, leaving libsndfile's count. Example:
    // a header stating 441000 frames with 220500 read produces the warning.
    const int64_t stated = std::max<int64_t>(info.frames, headerFrames(path));
    // The warning is set to empty when nothing is missing, so a caller's earlier text never
    // lingers.
    if (warning)
        *warning = got < stated
                       ? "'" + path + "' holds " + std::to_string(got) + " frames where its header says " +
                             std::to_string(stated) + "; it is cut short, and only what is there is used"
                       : std::string();
    audio = std::move(result);
    return true;
}

bool QxHostAudioFile::write(const std::string& path, const QxHostAudio& audio, QxHostSampleFormat format,
                            std::string& error, const std::vector<qxsys::SysSafeFile::Input>& reads) {
    const int container = containerFor(path);
    // An unknown extension is refused before any file is created.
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
    // Only two encodings are written: 32-bit float or 24-bit PCM.
    info.format = container | (format == QxHostSampleFormat::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    if (!sf_format_check(&info)) {
        error = "libsndfile cannot write this format to '" + path + "'";
        return false;
    }
    return qxsys::SysSafeFile::write(
        path,
        [&](int fd, std::string& why) {
            // SF_FALSE leaves the descriptor open on sf_close, so its closing stays with
            // SysSafeFile.
            SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
            if (!file) {
                why = libraryReason(sf_strerror(nullptr));
                return false;
            }
            // Integer output clips instead of wrapping around.
            sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
            const sf_count_t frames = audio.frames();
            // A short write counts as a failure, and its reason comes from this file handle.
            const bool written = sf_writef_float(file, audio.samples.data(), frames) == frames;
            if (!written) why = libraryReason(sf_strerror(file));
            // closing writes the header's final sizes, which can fail as well
            const int closed = sf_close(file);
            // A close error is reported only when writing succeeded, so the first failure's reason
            // is the one kept.
            if (written && closed != 0) why = libraryReason(sf_error_number(closed));
            return written && closed == 0;
        },
        error, reads);
}
