#pragma once
// Helpers of the sampler suites: a preference domain of their own, signal files written through
// libsndfile (exact samples) or made by sox, chunk words in and out, and analytic signals.
#include "AudioTestSupport.h"
#include "ChunkWordsSupport.h"
#include "QxChunk.h"
#include "QxLIB.h"
#include "QxSystemInfo.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace samplertest {

// Gives the test a preference domain no other test process shares, and restores the old name.
class PrefsScope {
public:
    PrefsScope() : old(QxLIB::getApplicationName()) {
        static std::atomic<int> counter{0};
        QxLIB::setApplicationName("SamplersTest" + std::to_string(::getpid()) + "_" +
                                  std::to_string(counter++));
    }
    ~PrefsScope() { QxLIB::setApplicationName(old); }
    PrefsScope(const PrefsScope&) = delete;
    PrefsScope& operator=(const PrefsScope&) = delete;

private:
    std::string old;
};

// Writes the channels (one or two) as a file of the given libsndfile format.
inline bool writeSignal(const std::string& path, const std::vector<std::vector<float>>& channels, int rate,
                        int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    const bool ok = sf_writef_float(f, interleaved.data(), sf_count_t(frames)) == sf_count_t(frames);
    sf_close(f);
    return ok;
}

inline std::vector<float> sine(size_t n, double period, float amplitude, double phase = 0.0) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * float(std::sin(2.0 * std::numbers::pi * (double(i) / period) + phase));
    return v;
}

// +a for the first half of every period of p samples, -a for the second.
inline std::vector<float> square(size_t n, int p, float a) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = int(i % size_t(p)) < p / 2 ? a : -a;
    return v;
}

// Rising from -a to a over each period, then falling back at once.
inline std::vector<float> sawtooth(size_t n, double period, float a) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double phase = std::fmod(double(i), period) / period;
        v[i] = a * float(2.0 * phase - 1.0);
    }
    return v;
}

using qxtest::WordChunk;
using qxtest::writeWords;

template <class T> int readFrom(T& object, std::vector<uint32_t> words, bool skip = false) {
    WordChunk in(std::move(words));
    return object.read(in.chunk, skip);
}

// Words of a chunk string: length, then the bytes padded with zeros.
inline void appendString(std::vector<uint32_t>& words, const std::string& text) {
    words.push_back(uint32_t(text.size()));
    std::vector<uint32_t> body((text.size() + 3) / 4, 0);
    std::memcpy(body.data(), text.data(), text.size());
    words.insert(words.end(), body.begin(), body.end());
}

struct SysInfo {
    QxMemoryManager memory;
    QxSystemInfo info{256, &memory, nullptr, nullptr};
};

inline size_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : size_t(n);
}

} // namespace samplertest
