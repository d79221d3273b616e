#pragma once
// Helpers of the audio file suites: a private temporary folder, sox as the outside writer,
// libsndfile as the outside reader (and the comparisons against it), and a byte builder for
// hand-made headers.
#include "ShellQuote.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

class AudioTempDir {
public:
    AudioTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-audio-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) root = made;
    }
    ~AudioTempDir() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    AudioTempDir(const AudioTempDir&) = delete;
    AudioTempDir& operator=(const AudioTempDir&) = delete;

    std::string path(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

// Runs sox with the arguments; true when it succeeded.
inline bool runSox(const std::string& arguments) {
    const std::string command = "sox -V1 " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// A file as libsndfile reads it: channels de-interleaved, floats normalised its own way.
struct SndfileAudio {
    bool ok = false;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    std::vector<std::vector<float>> data;
    std::vector<short> shorts; // interleaved, when asked for
};

inline SndfileAudio readWithSndfile(const std::string& path, bool asShorts = false) {
    SndfileAudio out;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return out;
    out.channels = info.channels;
    out.rate = info.samplerate;
    out.frames = info.frames;
    if (asShorts) {
        out.shorts.resize(size_t(info.frames * info.channels));
        out.ok = sf_readf_short(f, out.shorts.data(), info.frames) == info.frames;
    } else {
        std::vector<float> interleaved(size_t(info.frames * info.channels));
        out.ok = sf_readf_float(f, interleaved.data(), info.frames) == info.frames;
        out.data.assign(size_t(info.channels), std::vector<float>(size_t(info.frames)));
        for (int64_t i = 0; i < info.frames; ++i)
            for (int c = 0; c < info.channels; ++c)
                out.data[size_t(c)][size_t(i)] = interleaved[size_t(i * info.channels + c)];
    }
    sf_close(f);
    return out;
}

// Writes `frames` frames of a fixed noise-and-sine signal through libsndfile.
inline bool writeWithSndfile(const std::string& path, int format, int channels, int frames, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<double> v(size_t(frames * channels));
    uint32_t noise = 12345;
    for (size_t i = 0; i < v.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        v[i] = 0.5 * std::sin(double(i) * 0.01) + 0.49 * (double(noise >> 8) / 8388608.0 - 1.0);
    }
    const bool ok = sf_writef_double(f, v.data(), frames) == frames;
    sf_close(f);
    return ok;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Hands check every prefix of original (each length up to fineUpTo, then every step-th) and every
// copy with one of its first flipBytes bytes set to 0, 0xFF, 0x80 or 1.
template <class Check>
void forEachDamagedCopy(const std::vector<uint8_t>& original, size_t fineUpTo, size_t step, size_t flipBytes,
                        Check check) {
    for (size_t n = 0; n <= original.size(); n += (n < fineUpTo ? 1 : step))
        check({original.begin(), original.begin() + long(n)});
    for (size_t at = 0; at < flipBytes; ++at)
        for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
            auto m = original;
            m[at] = v;
            check(m);
        }
}

// Reads the file with the class under test and with libsndfile, and compares every sample.
template <class Reader>
void expectSameAsSndfile(const std::string& path, uint32_t expectedType, int channels, uint32_t frames) {
    Reader f;
    ASSERT_EQ(f.openFile(path.c_str(), nullptr, 0), frames) << path;
    EXPECT_EQ(f.sampleType, expectedType) << path;
    EXPECT_EQ(f.channels, uint32_t(channels)) << path;
    EXPECT_EQ(f.sampleRate, 44100u) << path;
    EXPECT_EQ(f.isMono(), channels == 1) << path;
    std::vector<float> l(frames, 9.0f), r(frames, 9.0f);
    ASSERT_TRUE(f.getData(l.data(), r.data())) << path;
    const SndfileAudio ref = readWithSndfile(path);
    ASSERT_TRUE(ref.ok) << path;
    ASSERT_EQ(ref.frames, int64_t(frames)) << path;
    const auto& refRight = ref.data[size_t(channels - 1)];
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(l[i], ref.data[0][i]) << path << " left " << i;
        ASSERT_EQ(r[i], refRight[i]) << path << " right " << i;
    }
}

// A 16-bit stereo file written from l and r: libsndfile reads the truncated samples, and sox's raw
// copy in the file's byte order ("-B" or "-L") equals the file after its header of headerBytes.
inline void expectStereo16ReadBack(const AudioTempDir& dir, const std::string& path,
                                   const std::vector<float>& l, const std::vector<float>& r, int rate,
                                   const std::string& soxByteOrder, size_t headerBytes) {
    const SndfileAudio ref = readWithSndfile(path, true);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(ref.channels, 2);
    EXPECT_EQ(ref.rate, rate);
    ASSERT_EQ(ref.frames, int64_t(l.size()));
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(ref.shorts[2 * i], short(l[i] * 32767.0f)) << i;
        ASSERT_EQ(ref.shorts[2 * i + 1], short(r[i] * 32767.0f)) << i;
    }
    ASSERT_TRUE(runSox(shellQuoted(path) + " -t raw -e signed -b 16 " + soxByteOrder + " " +
                       shellQuoted(dir.path("out.raw"))));
    const auto raw = readBytes(dir.path("out.raw"));
    const auto file = readBytes(path);
    ASSERT_GE(file.size(), headerBytes);
    EXPECT_EQ(raw, std::vector<uint8_t>(file.begin() + long(headerBytes), file.end()));
}

// Hand-made file contents, little- or big-endian numbers as asked.
struct ByteBuilder {
    std::vector<uint8_t> bytes;

    ByteBuilder& tag(const char* t) {
        bytes.insert(bytes.end(), t, t + std::strlen(t));
        return *this;
    }
    ByteBuilder& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteBuilder& le16(uint32_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    ByteBuilder& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    ByteBuilder& be16(uint32_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    ByteBuilder& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    ByteBuilder& raw(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteBuilder& fill(size_t n, uint8_t v = 0) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    size_t size() const { return bytes.size(); }
    void writeTo(const std::string& path) const { writeBytes(path, bytes); }
};

// A WAV file with one "fmt " chunk (16 bytes unless a longer body is asked) and a "data" chunk.
// An extensible tag with a body of 40 bytes or more gets its extension: the extension size, the
// valid bits, a channel mask and the standard GUID of the sub-format.
struct WavSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t blockAlign = 2;
    uint16_t bits = 16;
    uint32_t formatBytes = 16;
    uint16_t validBits = 0;
    uint16_t subFormat = 1;
    uint16_t extensionSize = 22;
};

// Offset of the sub-format GUID in a file from makeWav.
constexpr size_t kWavGuidOffset = 44;

inline ByteBuilder makeWav(const WavSpec& s, const std::vector<uint8_t>& data) {
    ByteBuilder b;
    b.tag("RIFF").le32(uint32_t(4 + 8 + s.formatBytes + 8 + data.size())).tag("WAVE");
    b.tag("fmt ").le32(s.formatBytes).le16(s.formatTag).le16(s.channels).le32(s.rate);
    b.le32(s.rate * s.blockAlign).le16(s.blockAlign).le16(s.bits);
    if (s.formatTag == 0xFFFE && s.formatBytes >= 40) {
        b.le16(s.extensionSize).le16(s.validBits).le32(s.channels == 1 ? 4 : 3);
        b.le32(s.subFormat).raw({0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
        b.fill(s.formatBytes - 40);
    } else {
        b.fill(s.formatBytes - 16);
    }
    b.tag("data").le32(uint32_t(data.size())).raw(data);
    if (data.size() & 1) b.u8(0);
    return b;
}

// The ten bytes of an 80-bit extended whole rate.
inline std::vector<uint8_t> extendedRate(uint32_t rate) {
    std::vector<uint8_t> b(10, 0);
    int high = 31;
    while (!(rate & (1u << high))) --high;
    const uint32_t exponent = 16383u + uint32_t(high);
    const uint32_t mantissa = rate << (31 - high);
    b[0] = uint8_t(exponent >> 8), b[1] = uint8_t(exponent);
    b[2] = uint8_t(mantissa >> 24), b[3] = uint8_t(mantissa >> 16), b[4] = uint8_t(mantissa >> 8);
    b[5] = uint8_t(mantissa);
    return b;
}

// An AIFF (or AIFC with a compression type) file with COMM and SSND.
struct AiffSpec {
    uint16_t channels = 1;
    uint32_t frames = 0; // 0: from the data
    uint16_t bits = 16;
    uint32_t rate = 44100;
    const char* compression = nullptr; // AIFC when set
    uint32_t ssndOffset = 0;
};

inline ByteBuilder makeAiff(const AiffSpec& s, const std::vector<uint8_t>& data) {
    const uint32_t frameBytes = uint32_t(s.channels) * (s.bits / 8u);
    const uint32_t frames = s.frames ? s.frames : uint32_t(data.size() / (frameBytes ? frameBytes : 1));
    const uint32_t commSize = s.compression ? 22 : 18;
    ByteBuilder body;
    body.tag("COMM").be32(commSize).be16(s.channels).be32(frames).be16(s.bits).raw(extendedRate(s.rate));
    if (s.compression) body.tag(s.compression);
    body.tag("SSND").be32(uint32_t(8 + s.ssndOffset + data.size())).be32(s.ssndOffset).be32(0);
    body.fill(s.ssndOffset).raw(data);
    ByteBuilder b;
    b.tag("FORM").be32(uint32_t(4 + body.size())).tag(s.compression ? "AIFC" : "AIFF").raw(body.bytes);
    return b;
}
