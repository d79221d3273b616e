// The base's sample conversions, block reading and 16-bit writing, on hand-made WAV data.
#include "AudioTestSupport.h"
#include "QxAudioFileWAV.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// One frame's raw bytes, their sample type and byte order, and the left and right values the
// reader must produce.
struct Case {
    const char* name;
    uint32_t type;
    bool big;
    std::vector<uint8_t> bytes;
    float left, right;
};

} // namespace

// Each reader converts whole frames from the block and advances position by the frames it wrote.
// The 9 left in l[1] checks that one frame's bytes write one slot. 8-bit samples are read signed:
// 0x80 is -128 and gives -1, and 0x7F gives 127/128. Floats pass through unclamped, so 1.5 and
// -2.0 come out as they are.
TEST(AudioFileBase, EveryReaderConvertsOneFrameAsItsLayoutSays) {
    const float max24 = float(8388607.0 / 8388608.0); // 0.99999988
    const Case cases[] = {
        // 8-bit integers have the full scale of every other width (1/128).
        {"mono8 0x80", kQxMono8, false, {0x80}, -1.0f, -1.0f},
        {"mono8 0x7F", kQxMono8, false, {0x7F}, 0.9921875f, 0.9921875f},
        {"stereo8", kQxStereo8, false, {0x40, 0xC0}, 0.5f, -0.5f},
        {"mono16 -32768", kQxMono16, false, {0x00, 0x80}, -1.0f, -1.0f},
        {"mono16 big", kQxMono16, true, {0x40, 0x00}, 0.5f, 0.5f},
        {"stereo16", kQxStereo16, false, {0x00, 0x40, 0x00, 0xC0}, 0.5f, -0.5f},
        {"mono24 FF FF 7F", kQxMono24, false, {0xFF, 0xFF, 0x7F}, max24, max24},
        {"mono24 big", kQxMono24, true, {0x80, 0x00, 0x00}, -1.0f, -1.0f},
        {"stereo24", kQxStereo24, false, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, 0.5f, -0.5f},
        {"mono32", kQxMono32, false, {0x00, 0x00, 0x00, 0x80}, -1.0f, -1.0f},
        {"stereo32 big", kQxStereo32, true, {0x40, 0, 0, 0, 0xC0, 0, 0, 0}, 0.5f, -0.5f},
        {"mono32 float", kQxMono32Float, false, {0x00, 0x00, 0xC0, 0x3F}, 1.5f, 1.5f},
        {"stereo32 float big", kQxStereo32Float, true, {0x3F, 0xC0, 0, 0, 0xBF, 0x00, 0, 0}, 1.5f, -0.5f},
        {"mono64 float", kQxMono64Float, false, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, 0.5f, 0.5f},
        {"stereo64 float big",
         kQxStereo64Float,
         true,
         {0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0},
         0.5f,
         -2.0f},
    };
    for (const Case& c : cases) {
        QxAudioFileWAV f;
        f.bigEndian = c.big;
        float l[2] = {9, 9}, r[2] = {9, 9};
        uint32_t position = 0;
        const uint32_t n = uint32_t(c.bytes.size());
        switch (c.type) {
        case kQxMono8:
            f.readMono8Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxMono16:
            f.readMono16Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxMono24:
            f.readMono24Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxMono32:
            f.readMono32Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxMono32Float:
            f.readMono32BitFloat(c.bytes.data(), l, r, position, n);
            break;
        case kQxMono64Float:
            f.readMono64BitFloat(c.bytes.data(), l, r, position, n);
            break;
        case kQxStereo8:
            f.readStereo8Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxStereo16:
            f.readStereo16Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxStereo24:
            f.readStereo24Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxStereo32:
            f.readStereo32Bit(c.bytes.data(), l, r, position, n);
            break;
        case kQxStereo32Float:
            f.readStereo32BitFloat(c.bytes.data(), l, r, position, n);
            break;
        case kQxStereo64Float:
            f.readStereo64BitFloat(c.bytes.data(), l, r, position, n);
            break;
        }
        EXPECT_EQ(position, 1u) << c.name;
        EXPECT_EQ(l[0], c.left) << c.name;
        EXPECT_EQ(r[0], c.right) << c.name;
        EXPECT_EQ(l[1], 9.0f) << c.name;
    }
    // A block shorter than one frame converts nothing.
    QxAudioFileWAV f;
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    float l[1] = {9}, r[1] = {9};
    uint32_t position = 0;
    f.readStereo24Bit(five, l, r, position, 5);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(l[0], 9.0f);
}

// 700 little-endian 16-bit mono frames. Each getData must start again from the data, since the
// second call hands in one buffer for both channels.
TEST(AudioFileBase, MonoFillsBothChannelsAndOneBufferMayServeTwice) {
    AudioTempDir dir;
    std::vector<uint8_t> data;
    for (int i = 0; i < 700; ++i) data.push_back(uint8_t(i * 37)), data.push_back(uint8_t(i * 11));
    makeWav({}, data).writeTo(dir.path("m.wav"));
    QxAudioFileWAV f;
    ASSERT_EQ(f.openFile(dir.path("m.wav").c_str(), nullptr, 0), 700u);
    EXPECT_TRUE(f.isMono());
    std::vector<float> l(700), r(700), both(700);
    ASSERT_TRUE(f.getData(l.data(), r.data()));
    EXPECT_EQ(l, r);
    ASSERT_TRUE(f.getData(both.data(), both.data())); // seeks back to the data each time
    EXPECT_EQ(both, l);
    for (int i = 0; i < 700; ++i)
        EXPECT_EQ(l[size_t(i)],
                  float(int16_t(data[size_t(2 * i)] | data[size_t(2 * i + 1)] << 8)) / 32768.0f);
}

// 972 bytes are 324 frames. 973 leave one stray byte, and 1949 give 649 frames with two stray
// bytes. The extra slot preset to 7 must stay untouched.
TEST(AudioFileBase, TwentyFourBitBlocksHoldWholeFramesAndAnOddByteIsDropped) {
    AudioTempDir dir;
    for (size_t bytes : {size_t(972), size_t(973), size_t(972 * 2 + 5)}) {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + 3);
        makeWav({.blockAlign = 3, .bits = 24}, data).writeTo(dir.path("m24.wav"));
        QxAudioFileWAV f;
        const uint32_t frames = f.openFile(dir.path("m24.wav").c_str(), nullptr, 0);
        ASSERT_EQ(frames, bytes / 3);
        std::vector<float> l(frames + 1, 7.0f), r(frames + 1, 7.0f);
        ASSERT_TRUE(f.getData(l.data(), r.data()));
        for (uint32_t i = 0; i < frames; ++i) {
            int32_t v = data[3 * i] | data[3 * i + 1] << 8 | data[3 * i + 2] << 16;
            if (v >= 8388608) v -= 16777216;
            ASSERT_EQ(l[i], float(v) / 8388608.0f) << bytes << " " << i;
        }
        EXPECT_EQ(l[frames], 7.0f); // nothing past the frames
    }
}

// getData fails when no file is open or either channel pointer is null. On a zero-frame file it
// succeeds and writes nothing. close must reset the file, frame count, data start and bit depth.
TEST(AudioFileBase, GetDataRefusesWithoutAFileOrAChannelAndLeavesEmptyDataAlone) {
    AudioTempDir dir;
    float l[4] = {5, 5, 5, 5}, r[4] = {5, 5, 5, 5};
    QxAudioFileWAV closed;
    EXPECT_FALSE(closed.getData(l, r));

    makeWav({}, {}).writeTo(dir.path("empty.wav"));
    QxAudioFileWAV f;
    EXPECT_EQ(f.openFile(dir.path("empty.wav").c_str(), nullptr, 0), 0u);
    EXPECT_NE(f.file, nullptr); // zero frames is a parsed file, not a failure
    EXPECT_FALSE(f.getData(l, nullptr));
    EXPECT_FALSE(f.getData(nullptr, r));
    EXPECT_TRUE(f.getData(l, r));
    EXPECT_EQ(l[0], 5.0f);
    f.close();
    EXPECT_EQ(f.file, nullptr);
    EXPECT_EQ(f.frames, 0u);
    EXPECT_EQ(f.dataStart, 0u);
    EXPECT_EQ(f.bitsPerSample, 0u);
    EXPECT_FALSE(f.getData(l, r));
}

// The type is recognised and getData succeeds, but the buffers keep their 3.0 because nothing is
// converted.
TEST(AudioFileBase, SixtyFourBitIntegersAreReadButNotConverted) {
    AudioTempDir dir;
    makeWav({.blockAlign = 8, .bits = 64}, std::vector<uint8_t>(80, 0x11)).writeTo(dir.path("i64.wav"));
    QxAudioFileWAV f;
    ASSERT_EQ(f.openFile(dir.path("i64.wav").c_str(), nullptr, 0), 10u);
    EXPECT_EQ(f.sampleType, uint32_t(kQxMono64));
    std::vector<float> l(10, 3.0f), r(10, 3.0f);
    EXPECT_TRUE(f.getData(l.data(), r.data()));
    EXPECT_EQ(l, std::vector<float>(10, 3.0f));
}

// Samples are scaled by 32767, clamped to ±32767 and truncated toward zero. So ±1.5 give ±32767,
// and 0.5 x 32767 = 16383.5 gives 16383. NaN gives 0, and 0.99999 gives 32766.67, stored as 32766.
// The true flag closes the file after writing.
TEST(AudioFileBase, SetDataLimitsTruncatesAndOrdersTheBytes) {
    AudioTempDir dir;
    const float left[] = {1.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    const float right[] = {-1.5f, -0.5f, -1.0f, 0.99999f};
    const int16_t expected[] = {32767, -32767, 16383, -16383, 0, -32767, 32767, 32766};
    for (bool big : {false, true}) {
        QxAudioFileWAV f;
        f.bigEndian = big;
        const std::string path = dir.path(big ? "be.wav" : "le.wav");
        ASSERT_TRUE(f.writeFile(path.c_str(), 4, 44100, 0));
        ASSERT_TRUE(f.setData(left, right, 4, true));
        EXPECT_EQ(f.file, nullptr);
        const auto bytes = readBytes(path);
        ASSERT_EQ(bytes.size(), 44u + 16u);
        for (int i = 0; i < 8; ++i) {
            const uint8_t* p = bytes.data() + 44 + 2 * i;
            const int16_t v = big ? int16_t(p[0] << 8 | p[1]) : int16_t(p[1] << 8 | p[0]);
            EXPECT_EQ(v, expected[i]) << i << (big ? " big" : " little");
        }
        // The header's numbers follow the same order; the tags do not.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        // The RIFF size is 36 + 16 = 52. Its low byte sits at offset 4 when little-endian and at
        // offset 7 when big-endian.
        EXPECT_EQ(bytes[big ? 7 : 4], 16 + 36);
    }
}

// setData fails before writeFile and with a null channel. Zero frames succeed and leave just the
// 44-byte header.
TEST(AudioFileBase, SetDataNeedsAnOpenFileAndBothChannelsAndZeroFramesWriteNothing) {
    AudioTempDir dir;
    const float v[1] = {0.0f};
    QxAudioFileWAV f;
    EXPECT_FALSE(f.setData(v, v, 1, false));
    ASSERT_TRUE(f.writeFile(dir.path("z.wav").c_str(), 0, 44100, 0));
    EXPECT_FALSE(f.setData(v, nullptr, 1, false));
    EXPECT_TRUE(f.setData(v, v, 0, true));
    EXPECT_EQ(readBytes(dir.path("z.wav")).size(), 44u);
}

TEST(AudioFileBase, AFailedWriteClosesTheFile) {
    // /dev/full takes the header into the stream's buffer and fails at the flush of the samples.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::vector<float> v(5000, 0.25f);
    QxAudioFileWAV f;
    ASSERT_TRUE(f.writeFile("/dev/full", 5000, 44100, 0));
    EXPECT_FALSE(f.setData(v.data(), v.data(), 5000, false));
    EXPECT_EQ(f.file, nullptr);
}

// Only types 1 to 7 count as mono; 0 and 8 to 15 do not.
TEST(AudioFileBase, MonoTypesAreOneToSeven) {
    QxAudioFileWAV f;
    for (uint32_t t = 0; t <= 15; ++t) {
        f.sampleType = t;
        EXPECT_EQ(f.isMono(), t >= 1 && t <= 7) << t;
    }
}

// put32Bit and put16Bit follow the object's bigEndian flag. putTag and put8Bit are static and copy
// their bytes in order.
TEST(AudioFileBase, HeaderHelpersFollowTheObjectsByteOrder) {
    QxAudioFileWAV f;
    uint8_t b[4] = {};
    f.put32Bit(b, 0x11223344);
    EXPECT_EQ(b[0], 0x44);
    f.put16Bit(b, 0xAABB);
    EXPECT_EQ(b[0], 0xBB);
    f.bigEndian = 1;
    f.put32Bit(b, 0x11223344);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[3], 0x44);
    f.put16Bit(b, 0xAABB);
    EXPECT_EQ(b[0], 0xAA);
    QxAudioFileBase::putTag(b, "SSND");
    EXPECT_EQ(std::memcmp(b, "SSND", 4), 0);
    QxAudioFileBase::put8Bit(b, 7);
    EXPECT_EQ(b[0], 7);
}
