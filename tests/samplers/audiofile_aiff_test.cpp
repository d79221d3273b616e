// AIFF and AIFC reading against files written by sox (AIFF, AIFC "NONE", "fl32", "fl64") and
// libsndfile ("sowt"), read back by libsndfile; the chunk walk and its refusals on hand-made
// headers; the extended-rate conversions; the 16-bit writer read back by libsndfile and sox.
#include "AudioTestSupport.h"
#include "QxAudioFileAIFF.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// libsndfile writes little-endian AIFF as AIFC with the compression "sowt".
bool writeSowt(const std::string& path, int channels, int frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<short> v(size_t(frames * channels));
    // The samples step by 7919 through the 16-bit range, so neighbouring values differ and swapped
    // bytes show up as wrong samples.
    for (size_t i = 0; i < v.size(); ++i) v[i] = short(int(i * 7919) % 65536 - 32768);
    const bool ok = sf_writef_short(f, v.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// Writes the bytes to path and opens them; the return is the frame count, and 0 means refused.
uint32_t openAiff(const std::vector<uint8_t>& bytes, const std::string& path, QxAudioFileAIFF& f) {
    writeBytes(path, bytes);
    return f.openFile(path.c_str(), nullptr, 0);
}

} // namespace

// Each format is written by sox with 1237 samples (an odd count), first mono as white noise, then
// stereo with a 441 Hz sine on top. The reader must pick the listed type, and its samples are
// checked against libsndfile's reading of the same file.
TEST(AudioFileAIFF, ReadsEverySoxFormatAsLibsndfileDoes) {
    struct Format {
        const char* name;
        const char* soxArgs;
        uint32_t mono, stereo;
    } formats[] = {
        {"s8.aiff", "-b 8 -e signed", kQxMono8, kQxStereo8},
        {"s16.aiff", "-b 16 -e signed", kQxMono16, kQxStereo16},
        {"s24.aiff", "-b 24 -e signed", kQxMono24, kQxStereo24},
        {"s32.aiff", "-b 32 -e signed", kQxMono32, kQxStereo32},
        {"none16.aifc", "-t aifc -b 16 -e signed", kQxMono16, kQxStereo16},
        {"none24.aifc", "-t aifc -b 24 -e signed", kQxMono24, kQxStereo24},
        {"fl32.aifc", "-t aifc -b 32 -e floating-point", kQxMono32Float, kQxStereo32Float},
        {"fl64.aifc", "-t aifc -b 64 -e floating-point", kQxMono64Float, kQxStereo64Float},
    };
    AudioTempDir dir;
    for (const Format& format : formats)
        for (int channels : {1, 2}) {
            const std::string path = dir.path(std::to_string(channels) + format.name);
            const char* signal = channels == 1 ? "whitenoise" : "whitenoise sine 441";
            ASSERT_TRUE(runSox("-r 44100 -n -c " + std::to_string(channels) + " " + format.soxArgs + " " +
                               shellQuoted(path) + " synth 1237s " + signal))
                << "sox could not write " << path;
            expectSameAsSndfile<QxAudioFileAIFF>(path, channels == 1 ? format.mono : format.stereo, channels,
                                                 1237);
        }
}

TEST(AudioFileAIFF, ReadsLittleEndianSowtFromLibsndfile) {
    AudioTempDir dir;
    for (int channels : {1, 2}) {
        const std::string path = dir.path("sowt" + std::to_string(channels) + ".aifc");
        ASSERT_TRUE(writeSowt(path, channels, 777));
        const auto bytes = readBytes(path);
        // Bytes 8 to 11 are the FORM type. Checking them proves libsndfile wrote AIFC, so the
        // "sowt" path is really taken.
        ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AIFC");
        expectSameAsSndfile<QxAudioFileAIFF>(path, channels == 1 ? kQxMono16 : kQxStereo16, channels, 777);
    }
}

// The four data bytes give two 16-bit frames. "NONE" reads big-endian and "sowt" little-endian, so
// the first sample is 0x1234 or 0x3412 over 32768. Every other name is refused with 0 frames, case
// variants like "SOWT" included.
TEST(AudioFileAIFF, CompressionTypesAreExactFourByteNames) {
    AudioTempDir dir;
    const std::vector<uint8_t> data = {0x12, 0x34, 0xFF, 0xFE};
    struct Row {
        const char* compression;
        uint32_t frames;
        bool big;
    } rows[] = {
        {"NONE", 2, true}, {"sowt", 2, false}, {"SOWT", 0, true}, {"twos", 0, true}, {"ima4", 0, true}};
    for (const Row& row : rows) {
        QxAudioFileAIFF f;
        EXPECT_EQ(openAiff(makeAiff({.compression = row.compression}, data).bytes, dir.path("c.aifc"), f),
                  row.frames)
            << row.compression;
        if (!row.frames) continue;
        EXPECT_EQ(f.bigEndian, row.big ? 1u : 0u);
        float l[2], r[2];
        ASSERT_TRUE(f.getData(l, r));
        EXPECT_EQ(l[0], float(int16_t(row.big ? 0x1234 : 0x3412)) / 32768.0f);
    }
    // A reused object reads big-endian again after a "sowt" file.
    QxAudioFileAIFF f;
    ASSERT_EQ(openAiff(makeAiff({.compression = "sowt"}, data).bytes, dir.path("a.aifc"), f), 2u);
    ASSERT_EQ(openAiff(makeAiff({}, data).bytes, dir.path("b.aiff"), f), 2u);
    // The byte order is reset on each open; without that, the flag left by the "sowt" file would
    // swap the plain AIFF samples.
    EXPECT_EQ(f.bigEndian, 1u);
}

// Big-endian 3F C0 00 00 is 1.5f and BF 00 00 00 is -0.5f. Those 32 bits count as floats only
// under "fl32", and 64 bits only under "fl64". Plain AIFF and "NONE" read them as integers.
TEST(AudioFileAIFF, FloatsOnlyWhenAnAifcFileSaysSo) {
    AudioTempDir dir;
    const std::vector<uint8_t> data = {0x3F, 0xC0, 0, 0, 0xBF, 0x00, 0, 0};
    struct Row {
        AiffSpec spec;
        uint32_t type;
    } rows[] = {
        {{.channels = 1, .bits = 32, .compression = "fl32"}, kQxMono32Float},
        {{.channels = 2, .bits = 32, .compression = "fl32"}, kQxStereo32Float},
        {{.channels = 1, .bits = 32}, kQxMono32},
        {{.channels = 2, .bits = 32}, kQxStereo32},
        {{.channels = 1, .bits = 32, .compression = "NONE"}, kQxMono32},
        {{.channels = 1, .bits = 64, .compression = "fl64"}, kQxMono64Float},
        {{.channels = 1, .bits = 64}, kQxMono64},
    };
    for (const Row& row : rows) {
        QxAudioFileAIFF f;
        EXPECT_GT(openAiff(makeAiff(row.spec, data).bytes, dir.path("f.aiff"), f), 0u);
        EXPECT_EQ(f.sampleType, row.type);
    }
    QxAudioFileAIFF f;
    ASSERT_EQ(openAiff(makeAiff({.channels = 1, .bits = 32, .compression = "fl32"}, data).bytes,
                       dir.path("g.aifc"), f),
              2u);
    float l[2], r[2];
    ASSERT_TRUE(f.getData(l, r));
    EXPECT_EQ(l[0], 1.5f);
    EXPECT_EQ(l[1], -0.5f);
}

// The FORM size is left at 0 and the file still opens. The NAME chunk has odd size 3, so the walk
// must step over one pad byte.
TEST(AudioFileAIFF, TheWalkSkipsOddChunksAndIgnoresTheExtraBytesOfAPlainAiffComm) {
    AudioTempDir dir;
    const std::vector<uint8_t> samples = {0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0, 0x00};
    ByteBuilder b;
    b.tag("FORM").be32(0).tag("AIFF");
    b.tag("NAME").be32(3).tag("abc").u8(0); // odd size and its pad byte
    // A 22-byte COMM of a plain AIFF file: the last four bytes are not a compression type.
    b.tag("COMM").be32(22).be16(2).be32(2).be16(16).raw(extendedRate(22050)).tag("xxxx");
    // SSND size is 8 header bytes, 3 offset bytes and 8 sample bytes. With offset 3, the three
    // 0xEE bytes are skipped and the data starts 8 bytes before the end. Big-endian 0x4000 is 0.5
    // and 0xC000 is -0.5.
    b.tag("SSND").be32(8 + 3 + 8).be32(3).be32(0).fill(3, 0xEE).raw(samples);
    QxAudioFileAIFF f;
    ASSERT_EQ(openAiff(b.bytes, dir.path("w.aiff"), f), 2u);
    EXPECT_EQ(f.sampleRate, 22050u);
    EXPECT_EQ(f.dataStart, uint32_t(b.size() - 8));
    EXPECT_EQ(f.dataSize, 8u);
    float l[2], r[2];
    ASSERT_TRUE(f.getData(l, r));
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[0], -0.5f);
    EXPECT_EQ(l[1], 0.25f);
    EXPECT_EQ(r[1], -0.25f);
}

TEST(AudioFileAIFF, RefusesBrokenFilesAndClosesTheStream) {
    AudioTempDir dir;
    const std::vector<uint8_t> data(64, 0x11);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"three channels", makeAiff({.channels = 3, .frames = 8}, std::vector<uint8_t>(48)).bytes},
        {"zero channels", makeAiff({.channels = 0, .frames = 8}, data).bytes},
        {"12-bit samples", makeAiff({.frames = 8, .bits = 12}, data).bytes},
        {"rate below 2", makeAiff({.rate = 1}, data).bytes},
        {"frames past the end", makeAiff({.frames = 33}, data).bytes},
        {"absurd frame count", makeAiff({.frames = 0xFFFFFFFFu}, data).bytes},
        {"offset past the end", makeAiff({.ssndOffset = 0}, data).bytes},
        {"no SSND", ByteBuilder()
                        .tag("FORM")
                        .be32(30)
                        .tag("AIFF")
                        .tag("COMM")
                        .be32(18)
                        .be16(1)
                        .be32(0)
                        .be16(16)
                        .raw(extendedRate(44100))
                        .bytes},
        {"empty", {}},
    };
    // The SSND offset field starts 64 data bytes plus 8 before the end, and +3 is its low
    // big-endian byte. An offset of 0x40 plus the 64 data bytes runs past the file's end.
    bad[6].second[bad[6].second.size() - 64 - 8 + 3] = 0x40; // SSND offset field (low byte): past the data
    {
        // COMM after SSND: the sample size is still 0 when the walk ends.
        ByteBuilder b;
        b.tag("FORM").be32(0).tag("AIFF").tag("SSND").be32(8 + 4).be32(0).be32(0).fill(4);
        b.tag("COMM").be32(18).be16(1).be32(2).be16(16).raw(extendedRate(44100));
        bad.push_back({"COMM after SSND", b.bytes});
        ByteBuilder w;
        // 0xFFFFFFF0 plus the 20 bytes read so far, 0x100000004, wraps a 32-bit position back to
        // 4.
        w.tag("FORM").be32(0).tag("AIFF").tag("APPL").be32(0xFFFFFFF0u).fill(8);
        bad.push_back({"wrapping chunk", w.bytes});
    }
    // Each refusal must also close the stream and leave frames at 0, so no half-opened state
    // survives.
    for (const auto& [name, bytes] : bad) {
        QxAudioFileAIFF f;
        EXPECT_EQ(openAiff(bytes, dir.path("bad.aiff"), f), 0u) << name;
        EXPECT_EQ(f.file, nullptr) << name;
        EXPECT_EQ(f.frames, 0u) << name;
    }
}

TEST(AudioFileAIFF, EveryTruncationOrFlippedByteIsRefusedOrReadInBounds) {
    AudioTempDir dir;
    ASSERT_TRUE(runSox("-r 44100 -n -c 2 -t aifc -b 24 -e signed " + shellQuoted(dir.path("src.aifc")) +
                       " synth 300s whitenoise"));
    const auto original = readBytes(dir.path("src.aifc"));
    // When a damaged copy still opens, its data is read into buffers sized to exactly the reported
    // frame count, so the read must stay within them.
    auto check = [&](const std::vector<uint8_t>& bytes) {
        QxAudioFileAIFF f;
        const uint32_t frames = openAiff(bytes, dir.path("m.aifc"), f);
        if (frames == 0) return;
        std::vector<float> l(frames), r(frames);
        f.getData(l.data(), r.data());
    };
    forEachDamagedCopy(original, 140, 97, 110, check);
}

// Each rate becomes a 10-byte extended number with an explicit leading mantissa bit. 44100 is
// 0xAC44, whose top bit is bit 15, so the exponent is 16383 + 15 = 0x400E and the mantissa starts
// AC 44. 2^30 - 1 has exponent 16383 + 29 = 0x401C and thirty one-bits.
TEST(AudioFileAIFF, ExtendedRatesConvertBothWays) {
    struct Row {
        uint32_t rate;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {8000, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {2, {0x40, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {(1u << 30) - 1, {0x40, 0x1C, 0xFF, 0xFF, 0xFF, 0xFC, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        uint8_t b[10] = {};
        QxAudioFileAIFF::encodeSamplerate(row.rate, b);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 10), row.bytes) << row.rate;
        EXPECT_EQ(QxAudioFileAIFF::decodeSamplerate(row.bytes.data()), row.rate);
    }
    uint8_t b[10] = {};
    // A rate of 1 is still encoded, with the unbiased exponent 0x3FFF.
    QxAudioFileAIFF::encodeSamplerate(1, b);
    EXPECT_EQ(b[0], 0x3F);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0x80);
    uint8_t big[10] = {};
    QxAudioFileAIFF::encodeSamplerate(1u << 30, big);
    EXPECT_EQ(big[0], 0x40);
    EXPECT_EQ(big[1], 29);
    EXPECT_EQ(big[2], 0);

    // Decoding drops fractions: 1.5 gives 0, and 22050.5 gives 22050. A set sign bit, or a value
    // of 2^30 or more, also decodes to 0.
    const uint8_t oneAndAHalf[10] = {0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(QxAudioFileAIFF::decodeSamplerate(oneAndAHalf), 0u);
    const uint8_t fraction[10] = {0x40, 0x0D, 0xAC, 0x44, 0x20, 0, 0, 0, 0, 0}; // 22050.5
    EXPECT_EQ(QxAudioFileAIFF::decodeSamplerate(fraction), 22050u);
    const uint8_t negative[10] = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(QxAudioFileAIFF::decodeSamplerate(negative), 0u);
    const uint8_t tooHigh[10] = {0x40, 29, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(QxAudioFileAIFF::decodeSamplerate(tooHigh), 0u);
    // Every whole rate a sample can have survives the round trip.
    for (uint32_t rate = 2; rate < 400000; rate += 997) {
        uint8_t e[10] = {};
        QxAudioFileAIFF::encodeSamplerate(rate, e);
        ASSERT_EQ(QxAudioFileAIFF::decodeSamplerate(e), rate);
    }
}

// The header for 100 frames is 54 bytes. SSND size 408 is 8 offset and block bytes plus 100 frames
// x 2 channels x 2 bytes, and the FORM size 446 is 54 - 8 + 400.
TEST(AudioFileAIFF, WritesTheFiftyFourByteHeader) {
    AudioTempDir dir;
    QxAudioFileAIFF f;
    ASSERT_TRUE(f.writeFile(dir.path("h.aiff").c_str(), 100, 44100, 0));
    EXPECT_EQ(f.sampleRate, 0u); // the AIFF writer does not keep the rate
    f.close();
    const auto b = readBytes(dir.path("h.aiff"));
    ByteBuilder expected;
    expected.tag("FORM").be32(446).tag("AIFF").tag("COMM").be32(18).be16(2).be32(100).be16(16);
    expected.raw({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}).tag("SSND").be32(408).be32(0).be32(0);
    EXPECT_EQ(b, expected.bytes);
    // With the flag cleared the numbers are little-endian.
    f.bigEndian = 0;
    ASSERT_TRUE(f.writeFile(dir.path("le.aiff").c_str(), 100, 44100, 0));
    f.close();
    const auto le = readBytes(dir.path("le.aiff"));
    EXPECT_EQ(le[4], 0xBE); // 446 = 0x01BE
    EXPECT_EQ(le[5], 0x01);
    // 0x40000000 frames at 4 bytes each need 2^32 bytes, which no 32-bit size field holds, so the
    // writer refuses.
    EXPECT_FALSE(f.writeFile(dir.path("big.aiff").c_str(), 0x40000000u, 44100, 0));
}

// The 700 frames are written at 96000 Hz, and the right channel is the left inverted at half size.
// The last argument of setData closes the file, as in the base tests, before libsndfile and sox
// read it back.
TEST(AudioFileAIFF, WrittenFilesReadBackInLibsndfileAndSox) {
    AudioTempDir dir;
    const uint32_t frames = 700;
    std::vector<float> l(frames), r(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        l[i] = std::sin(float(i) * 0.03f);
        r[i] = -l[i] * 0.5f;
    }
    const std::string path = dir.path("out.aif");
    QxAudioFileAIFF w;
    ASSERT_TRUE(w.writeFile(path.c_str(), frames, 96000, 0));
    ASSERT_TRUE(w.setData(l.data(), r.data(), frames, true));
    expectStereo16ReadBack(dir, path, l, r, 96000, "-B", 54);
}
