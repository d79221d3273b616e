// WAV reading against files written by sox and read by libsndfile, hand-made headers for the
// chunk walk and its refusals, and the 16-bit writer read back by libsndfile and sox.
#include "AudioTestSupport.h"
#include "QxAudioFileWAV.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct SoxFormat {
    const char* name;
    const char* soxArgs;
    int channels;
    uint32_t mono, stereo; // expected sample types
};

std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = uint8_t(i * 13 + 1);
    return d;
}

} // namespace

TEST(AudioFileWAV, ReadsEverySoxFormatAsLibsndfileDoes) {
    // 1237 frames: several blocks and a short tail in every layout. 8-bit WAV is unsigned.
    const SoxFormat formats[] = {
        {"u8", "-b 8 -e unsigned", 0, kQxMono8, kQxStereo8},
        {"s16", "-b 16 -e signed", 0, kQxMono16, kQxStereo16},
        {"s24", "-b 24 -e signed", 0, kQxMono24, kQxStereo24},
        {"s32", "-b 32 -e signed", 0, kQxMono32, kQxStereo32}, // sox writes these as extensible
        {"f32", "-b 32 -e floating-point", 0, kQxMono32Float, kQxStereo32Float},
        {"f64", "-b 64 -e floating-point", 0, kQxMono64Float, kQxStereo64Float},
    };
    AudioTempDir dir;
    for (const SoxFormat& format : formats)
        for (int channels : {1, 2}) {
            const std::string path =
                dir.path(std::string(format.name) + "_" + std::to_string(channels) + ".wav");
            const char* signal = channels == 1 ? "whitenoise" : "whitenoise sine 441";
            ASSERT_TRUE(runSox("-r 44100 -n -c " + std::to_string(channels) + " " + format.soxArgs + " " +
                               path + " synth 1237s " + signal))
                << "sox could not write " << path;
            expectSameAsSndfile<QxAudioFileWAV>(path, channels == 1 ? format.mono : format.stereo, channels,
                                                1237);
        }
}

TEST(AudioFileWAV, TheWalkSkipsOtherChunksWithTheirPadByteAndLongFormatBodies) {
    AudioTempDir dir;
    const auto data = ramp(400);
    for (uint32_t formatBytes : {16u, 18u, 40u}) {
        ByteBuilder b;
        b.tag("RIFF").le32(0).tag("WAVE");
        b.tag("LIST").le32(5).tag("INFOx").u8(0); // odd size, then the pad byte
        b.tag("fmt ").le32(formatBytes).le16(1).le16(2).le32(22050).le32(88200).le16(4).le16(16);
        b.fill(formatBytes - 16, 0);
        b.tag("junk").le32(3).tag("abc").u8(0);
        b.tag("data").le32(400).raw(data);
        b.writeTo(dir.path("walk.wav"));
        QxAudioFileWAV f;
        ASSERT_EQ(f.openFile(dir.path("walk.wav").c_str(), nullptr, 0), 100u) << formatBytes;
        EXPECT_EQ(f.sampleType, uint32_t(kQxStereo16));
        EXPECT_EQ(f.sampleRate, 22050u);
        EXPECT_EQ(f.dataStart, uint32_t(b.size() - 400));
        EXPECT_EQ(f.dataSize, 400u);
    }
}

TEST(AudioFileWAV, BlockAlignFormatTagAndChannelsChooseTheType) {
    struct Row {
        uint16_t tag, channels, align, bits;
        uint32_t dataBytes;
        uint32_t type, frames;
    };
    const Row rows[] = {
        {1, 1, 1, 8, 1000, kQxMono8, 1000},
        {1, 2, 1, 8, 1000, kQxMono8, 1000}, // align 1 does not look at the channels
        {1, 1, 2, 16, 1000, kQxMono16, 500},
        {1, 2, 2, 8, 1000, kQxStereo8, 500},
        {1, 1, 3, 24, 999, kQxMono24, 333},
        {3, 1, 4, 32, 1000, kQxMono32Float, 250},
        {1, 1, 4, 32, 1000, kQxMono32, 250},
        {0xFFFE, 1, 4, 32, 1000, kQxMono32, 250}, // extensible without its sub-format body
        {1, 2, 4, 16, 1000, kQxStereo16, 250},
        {1, 2, 6, 24, 996, kQxStereo24, 166},
        {1, 1, 8, 64, 800, kQxMono64, 100},
        {3, 1, 8, 64, 800, kQxMono64Float, 100},
        {1, 2, 8, 32, 800, kQxStereo32, 100},
        {3, 2, 8, 32, 800, kQxStereo32Float, 100},
        {1, 2, 16, 64, 800, kQxStereo64, 50},
        {3, 2, 16, 64, 800, kQxStereo64Float, 50},
    };
    AudioTempDir dir;
    for (const Row& row : rows) {
        makeWav({.formatTag = row.tag, .channels = row.channels, .blockAlign = row.align, .bits = row.bits},
                ramp(row.dataBytes))
            .writeTo(dir.path("t.wav"));
        QxAudioFileWAV f;
        EXPECT_EQ(f.openFile(dir.path("t.wav").c_str(), nullptr, 0), row.frames)
            << row.align << "/" << row.tag;
        EXPECT_EQ(f.sampleType, row.type) << row.align << "/" << row.tag;
        EXPECT_EQ(f.bitsPerSample, row.bits);
        EXPECT_EQ(f.channels, row.channels);
    }
}

TEST(AudioFileWAV, TheExtensibleSubFormatNamesTheRealFormat) {
    // Without it, stereo 32-bit integers were refused and extensible floats read as integers.
    AudioTempDir dir;
    for (uint16_t sub : {uint16_t(1), uint16_t(3)}) {
        ByteBuilder b;
        b.tag("RIFF").le32(0).tag("WAVE");
        b.tag("fmt ").le32(40).le16(0xFFFE).le16(2).le32(44100).le32(352800).le16(8).le16(32);
        b.le16(22).le16(32).le32(3).le16(sub).fill(14, 0x5A);
        b.tag("data").le32(16).fill(8, 0).le32(0x3F000000).le32(0x40000000);
        b.writeTo(dir.path("x.wav"));
        QxAudioFileWAV f;
        ASSERT_EQ(f.openFile(dir.path("x.wav").c_str(), nullptr, 0), 2u) << sub;
        EXPECT_EQ(f.sampleType, uint32_t(sub == 3 ? kQxStereo32Float : kQxStereo32));
        float l[2], r[2];
        ASSERT_TRUE(f.getData(l, r));
        EXPECT_EQ(r[1], sub == 3 ? 2.0f : 0.5f);
    }
}

TEST(AudioFileWAV, RefusesBrokenHeadersAndClosesTheStream) {
    AudioTempDir dir;
    const auto data = ramp(64);
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bad> bad;
    bad.push_back({"three channels", makeWav({.channels = 3, .blockAlign = 6}, data).bytes});
    bad.push_back({"zero channels", makeWav({.channels = 0}, data).bytes});
    bad.push_back({"block align 5", makeWav({.blockAlign = 5}, data).bytes});
    bad.push_back({"block align 0", makeWav({.blockAlign = 0}, data).bytes});
    bad.push_back({"rate 0", makeWav({.rate = 0}, data).bytes});
    bad.push_back({"no data chunk", ByteBuilder()
                                        .tag("RIFF")
                                        .le32(28)
                                        .tag("WAVE")
                                        .tag("fmt ")
                                        .le32(16)
                                        .le16(1)
                                        .le16(1)
                                        .le32(44100)
                                        .le32(88200)
                                        .le16(2)
                                        .le16(16)
                                        .bytes});
    bad.push_back({"data before fmt", ByteBuilder()
                                          .tag("RIFF")
                                          .le32(0)
                                          .tag("WAVE")
                                          .tag("data")
                                          .le32(4)
                                          .fill(4)
                                          .tag("fmt ")
                                          .le32(16)
                                          .le16(1)
                                          .le16(1)
                                          .le32(44100)
                                          .le32(88200)
                                          .le16(2)
                                          .le16(16)
                                          .bytes});
    {
        auto cut = makeWav({}, ramp(2000)).bytes; // data size past the end of the file
        cut.resize(cut.size() - 2);
        bad.push_back({"data cut short", cut});
        auto huge = makeWav({}, data).bytes;
        huge[40] = huge[41] = huge[42] = huge[43] = 0xFF;
        bad.push_back({"data size of junk", huge});
    }
    {
        // A chunk whose size wraps the 32-bit offset back onto the start must end the walk.
        ByteBuilder b;
        b.tag("RIFF").le32(0).tag("WAVE").tag("LIST").le32(0xFFFFFFF0u).fill(8);
        bad.push_back({"wrapping chunk", b.bytes});
    }
    bad.push_back({"short riff", {'R', 'I', 'F', 'F', 0, 0}});
    bad.push_back({"not a wav", std::vector<uint8_t>(100, 0x41)});
    for (const Bad& b : bad) {
        writeBytes(dir.path("bad.wav"), b.bytes);
        QxAudioFileWAV f;
        EXPECT_EQ(f.openFile(dir.path("bad.wav").c_str(), nullptr, 0), 0u) << b.name;
        EXPECT_EQ(f.file, nullptr) << b.name;
        EXPECT_EQ(f.frames, 0u) << b.name;
    }
    QxAudioFileWAV missing;
    EXPECT_EQ(missing.openFile(dir.path("none.wav").c_str(), nullptr, 0), 0u);
}

TEST(AudioFileWAV, AnUnknownTagWithBlockAlignEightOrSixteenFailsButKeepsTheStream) {
    AudioTempDir dir;
    for (uint16_t align : {uint16_t(8), uint16_t(16)}) {
        makeWav({.formatTag = 2, .channels = 2, .blockAlign = align, .bits = 4}, ramp(64))
            .writeTo(dir.path("a.wav"));
        QxAudioFileWAV f;
        EXPECT_EQ(f.openFile(dir.path("a.wav").c_str(), nullptr, 0), 0u);
        EXPECT_NE(f.file, nullptr); // closed by the destructor
    }
}

TEST(AudioFileWAV, EveryTruncationOrFlippedByteIsRefusedOrReadInBounds) {
    // Buffers are sized by the reported frames exactly, so any overrun shows under AddressSanitizer.
    AudioTempDir dir;
    ASSERT_TRUE(runSox("-r 44100 -n -c 2 -b 24 " + dir.path("src.wav") + " synth 300s whitenoise"));
    const auto original = readBytes(dir.path("src.wav"));
    auto check = [&](const std::vector<uint8_t>& bytes) {
        writeBytes(dir.path("m.wav"), bytes);
        QxAudioFileWAV f;
        const uint32_t frames = f.openFile(dir.path("m.wav").c_str(), nullptr, 0);
        if (frames == 0) return;
        std::vector<float> l(frames), r(frames);
        f.getData(l.data(), r.data());
    };
    forEachDamagedCopy(original, 120, 97, 96, check);
}

TEST(AudioFileWAV, WritesTheFortyFourByteHeader) {
    AudioTempDir dir;
    QxAudioFileWAV f;
    ASSERT_TRUE(f.writeFile(dir.path("zero.wav").c_str(), 0, 44100, 123));
    EXPECT_TRUE(f.writing);
    EXPECT_EQ(f.sampleRate, 44100u);
    f.close();
    const auto b = readBytes(dir.path("zero.wav"));
    const std::vector<uint8_t> expected = ByteBuilder()
                                              .tag("RIFF")
                                              .le32(36)
                                              .tag("WAVE")
                                              .tag("fmt ")
                                              .le32(16)
                                              .le16(1)
                                              .le16(2)
                                              .le32(44100)
                                              .le32(176400)
                                              .le16(4)
                                              .le16(16)
                                              .tag("data")
                                              .le32(0)
                                              .bytes;
    EXPECT_EQ(b, expected);
    EXPECT_FALSE(f.writeFile(dir.path("no/such/folder.wav").c_str(), 1, 44100, 0));
    // A count whose RIFF size does not fit 32 bits cannot be described.
    EXPECT_FALSE(f.writeFile(dir.path("big.wav").c_str(), 0x40000000u, 44100, 0));
    EXPECT_EQ(f.file, nullptr);
}

TEST(AudioFileWAV, WrittenFilesReadBackInLibsndfileAndSox) {
    AudioTempDir dir;
    const uint32_t frames = 1000; // several 256-frame blocks and a short one
    std::vector<float> l(frames), r(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        l[i] = std::sin(float(i) * 0.05f) * 0.9f;
        r[i] = float(int(i % 200) - 100) / 100.0f;
    }
    const std::string path = dir.path("out.wav");
    QxAudioFileWAV w;
    ASSERT_TRUE(w.writeFile(path.c_str(), frames, 48000, 0));
    ASSERT_TRUE(w.setData(l.data(), r.data(), frames, true));

    // sox takes the header as it is and gives the same samples as raw little-endian data.
    ASSERT_NO_FATAL_FAILURE(expectStereo16ReadBack(dir, path, l, r, 48000, "-L", 44));

    // And our own reader reads what we wrote.
    QxAudioFileWAV back;
    ASSERT_EQ(back.openFile(path.c_str(), nullptr, 0), frames);
    std::vector<float> l2(frames), r2(frames);
    ASSERT_TRUE(back.getData(l2.data(), r2.data()));
    for (uint32_t i = 0; i < frames; ++i) ASSERT_EQ(l2[i], float(short(l[i] * 32767.0f)) / 32768.0f);
}
