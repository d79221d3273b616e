// WAV reading against files written by sox and read by libsndfile, hand-made headers for the
// chunk walk and its refusals, and the 16-bit writer read back by libsndfile and sox.
#include "AudioTestSupport.h"
#include "QxAudioFileWAV.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// One row of the sox table: the file-name stem, the sox arguments that choose the encoding, and
// the sample types QxAudioFileWAV must report.
struct SoxFormat {
    const char* name;
    const char* soxArgs;
    int channels;
    // Expected sample types for one-channel and two-channel files; the test picks one by the
    // channel count of its loop.
    uint32_t mono, stereo; // expected sample types
};

// Varied, repeatable bytes for data chunks whose content is not checked: each byte is i × 13 + 1
// cut to 8 bits, so i = 0 gives 1, i = 1 gives 14 and i = 20 gives 261 − 256 = 5.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = uint8_t(i * 13 + 1);
    return d;
}

} // namespace

// Six encodings times one and two channels: twelve sox files, each compared sample by sample with
// libsndfile's reading of the same file.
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
            // In stereo, sox gives each channel its own signal, noise on the left and a 441 Hz
            // sine on the right, so swapped or doubled channels would not match libsndfile.
            const char* signal = channels == 1 ? "whitenoise" : "whitenoise sine 441";
            ASSERT_TRUE(runSox("-r 44100 -n -c " + std::to_string(channels) + " " + format.soxArgs + " " +
                               shellQuoted(path) + " synth 1237s " + signal))
                << "sox could not write " << path;
            expectSameAsSndfile<QxAudioFileWAV>(path, channels == 1 ? format.mono : format.stereo, channels,
                                                1237);
        }
}

// Builds a header by hand with chunks the reader must step over before and after "fmt ", once for
// each of the three fmt body lengths.
TEST(AudioFileWAV, TheWalkSkipsOtherChunksWithTheirPadByteAndLongFormatBodies) {
    AudioTempDir dir;
    const auto data = ramp(400);
    for (uint32_t formatBytes : {16u, 18u, 40u}) {
        ByteBuilder b;
        // The RIFF size is left at 0 and the file still opens, so the walk does not depend on that
        // field.
        b.tag("RIFF").le32(0).tag("WAVE");
        // A LIST chunk of odd size 5; the following zero is its pad byte, which the walk must skip
        // to land on "fmt ".
        b.tag("LIST").le32(5).tag("INFOx").u8(0); // odd size, then the pad byte
        // PCM, 2 channels, 22050 Hz, byte rate 22050 × 4 = 88200, block align 4, 16 bits: stereo
        // 16-bit.
        b.tag("fmt ").le32(formatBytes).le16(1).le16(2).le32(22050).le32(88200).le16(4).le16(16);
        // Pads the fmt body to 16, 18 or 40 bytes with zeros; with tag 1 the extra bytes must be
        // skipped and not read as an extension.
        b.fill(formatBytes - 16, 0);
        // A second odd-sized chunk, 3 bytes plus pad, between fmt and data.
        b.tag("junk").le32(3).tag("abc").u8(0);
        b.tag("data").le32(400).raw(data);
        b.writeTo(dir.path("walk.wav"));
        QxAudioFileWAV f;
        // 400 data bytes at 4 bytes a frame give 100 frames; the wanted rate passed is 0, yet the
        // header's own rate is reported below.
        ASSERT_EQ(f.openFile(dir.path("walk.wav").c_str(), nullptr, 0), 100u) << formatBytes;
        EXPECT_EQ(f.sampleType, uint32_t(kQxStereo16));
        EXPECT_EQ(f.sampleRate, 22050u);
        // The data chunk is last, so its body starts 400 bytes before the end of the built file,
        // counted from the file's first byte.
        EXPECT_EQ(f.dataStart, uint32_t(b.size() - 400));
        EXPECT_EQ(f.dataSize, 400u);
    }
}

// libsndfile writes plain and extensible WAV in five encodings, mono and stereo: twenty files,
// each compared with libsndfile's own reading.
TEST(AudioFileWAV, ReadsPlainExtensibleAndWideSlotFilesAsLibsndfileDoes) {
    // Extensible headers (what recorders and sox write for 24 bits) were refused or misread, and 24
    // bits in 8-byte stereo frames were read with a stride of 6 from frame 121 on. 1237 frames run
    // through several blocks and a short tail of every layout.
    constexpr uint32_t kFrames = 1237;
    struct Written {
        int subtype;
        uint32_t mono;
    };
    // Only mono types are listed; the stereo type is taken as the mono one plus 7, as the call
    // further down relies on.
    const Written written[] = {{SF_FORMAT_PCM_U8, kQxMono8},
                               {SF_FORMAT_PCM_16, kQxMono16},
                               {SF_FORMAT_PCM_24, kQxMono24},
                               {SF_FORMAT_PCM_32, kQxMono32},
                               {SF_FORMAT_FLOAT, kQxMono32Float}};
    AudioTempDir dir;
    for (int container : {SF_FORMAT_WAV, SF_FORMAT_WAVEX})
        for (const Written& w : written)
            for (int channels : {1, 2}) {
                // The file name carries the combined libsndfile format bits, so each of the twenty
                // files gets its own path.
                const std::string path = dir.path("sf" + std::to_string(container | w.subtype) + "_" +
                                                  std::to_string(channels) + ".wav");
                ASSERT_TRUE(writeWithSndfile(path, container | w.subtype, channels, kFrames, 44100)) << path;
                const auto bytes = readBytes(path);
                // With "fmt " as the first chunk, offsets 20–21 hold its format tag,
                // little-endian: 12 bytes of RIFF header plus 8 bytes of chunk header.
                const uint32_t tag = bytes[20] | bytes[21] << 8;
                EXPECT_EQ(tag, container == SF_FORMAT_WAVEX   ? 0xFFFEu
                               : w.subtype == SF_FORMAT_FLOAT ? 3u
                                                              : 1u)
                    << path;
                expectSameAsSndfile<QxAudioFileWAV>(path, w.mono + (channels == 1 ? 0 : 7), channels,
                                                    kFrames);
            }

    // 24-bit samples in the top bytes of 4-byte slots, as a plain header (24 bits, libsndfile tells
    // such files by their data) and as an extensible one (32-bit container, 24 valid bits).
    struct Wide {
        uint16_t tag, channels, bits, validBits;
        uint32_t type;
    };
    const Wide wide[] = {{1, 1, 24, 0, kQxMono32},
                         {1, 2, 24, 0, kQxStereo32},
                         {0xFFFE, 1, 32, 24, kQxMono32},
                         {0xFFFE, 2, 32, 24, kQxStereo32}};
    for (const Wide& w : wide) {
        std::vector<uint8_t> data;
        // A linear congruential sequence, so the noise is the same on every run.
        uint32_t noise = 777;
        for (uint32_t i = 0; i < kFrames * w.channels; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The first four samples alternate 0x7FFFFF and 0x800000, the largest and the most
            // negative 24-bit values; the rest take the top 24 bits of the sequence.
            const uint32_t sample = i < 4 ? (i & 1 ? 0x800000u : 0x7FFFFFu) : noise >> 8;
            // Each 4-byte slot holds a zero low byte, then the 24-bit sample little-endian, so the
            // sample fills the slot's top three bytes.
            data.insert(data.end(), {0, uint8_t(sample), uint8_t(sample >> 8), uint8_t(sample >> 16)});
        }
        const std::string path =
            dir.path("wide" + std::to_string(w.tag) + "_" + std::to_string(w.channels) + ".wav");
        // A plain tag has a 16-byte fmt body; the extensible tag 0xFFFE needs 40 bytes to hold its
        // valid-bits field.
        makeWav({.formatTag = w.tag,
                 .channels = w.channels,
                 .blockAlign = uint16_t(4 * w.channels),
                 .bits = w.bits,
                 .formatBytes = w.tag == 1 ? 16u : 40u,
                 .validBits = w.validBits},
                data)
            .writeTo(path);
        expectSameAsSndfile<QxAudioFileWAV>(path, w.type, w.channels, kFrames);
        QxAudioFileWAV f;
        ASSERT_EQ(f.openFile(path.c_str(), nullptr, 0), kFrames);
        std::vector<float> l(kFrames), r(kFrames);
        ASSERT_TRUE(f.getData(l.data(), r.data()));
        // Sample 0 sits in its slot as 0x7FFFFF00; divided by 2^31 this is (2^23 − 1) / 2^23, the
        // same as 8388607 / 8388608.
        EXPECT_EQ(l[0], 8388607.0f / 8388608.0f) << path;
        // Sample 1, 0x80000000 in its slot, must read as exactly −1. In mono it is the second left
        // sample, in stereo the first right one.
        EXPECT_EQ(w.channels == 1 ? l[1] : r[0], -1.0f) << path;
    }
}

// The frame count is data bytes divided by block align: 999 / 3 = 333 and 996 / 6 = 166. The type
// follows the slot width (block align / channels) and the format tag. Header bits narrower than
// the slot widen the type, as 24 bits in 4 bytes gives a 32-bit type. Rows whose slot is not
// whole, is 6 or 16 bytes, or is narrower than the bits, and tags 2 and 6, are refused.
TEST(AudioFileWAV, FormatTagAndTheSlotsOfTheBlockAlignChooseTheType) {
    // A frame holds one slot per channel. Frames that do not divide into their channels, samples
    // wider than their slot and formats other than PCM and float were read as noise and called a
    // success; they are refused.
    struct Row {
        const char* name;
        WavSpec spec;
        uint32_t dataBytes;
        uint32_t type, frames; // kQxSampleNone: refused
    };
    const Row rows[] = {
        {"mono 8", {.channels = 1, .blockAlign = 1, .bits = 8}, 1000, kQxMono8, 1000},
        {"mono 16", {.channels = 1, .blockAlign = 2, .bits = 16}, 1000, kQxMono16, 500},
        {"stereo 8", {.channels = 2, .blockAlign = 2, .bits = 8}, 1000, kQxStereo8, 500},
        {"mono 24", {.channels = 1, .blockAlign = 3, .bits = 24}, 999, kQxMono24, 333},
        {"mono float",
         {.formatTag = 3, .channels = 1, .blockAlign = 4, .bits = 32},
         1000,
         kQxMono32Float,
         250},
        {"mono 32", {.channels = 1, .blockAlign = 4, .bits = 32}, 1000, kQxMono32, 250},
        {"mono 24 in 4", {.channels = 1, .blockAlign = 4, .bits = 24}, 1000, kQxMono32, 250},
        {"stereo 16", {.channels = 2, .blockAlign = 4, .bits = 16}, 1000, kQxStereo16, 250},
        {"stereo 8 in 2", {.channels = 2, .blockAlign = 4, .bits = 8}, 1000, kQxStereo16, 250},
        {"stereo 24", {.channels = 2, .blockAlign = 6, .bits = 24}, 996, kQxStereo24, 166},
        {"mono 64", {.channels = 1, .blockAlign = 8, .bits = 64}, 800, kQxMono64, 100},
        {"mono double",
         {.formatTag = 3, .channels = 1, .blockAlign = 8, .bits = 64},
         800,
         kQxMono64Float,
         100},
        {"stereo 32", {.channels = 2, .blockAlign = 8, .bits = 32}, 800, kQxStereo32, 100},
        {"stereo 24 in 4", {.channels = 2, .blockAlign = 8, .bits = 24}, 800, kQxStereo32, 100},
        {"stereo float",
         {.formatTag = 3, .channels = 2, .blockAlign = 8, .bits = 32},
         800,
         kQxStereo32Float,
         100},
        {"stereo 64", {.channels = 2, .blockAlign = 16, .bits = 64}, 800, kQxStereo64, 50},
        {"stereo double",
         {.formatTag = 3, .channels = 2, .blockAlign = 16, .bits = 64},
         800,
         kQxStereo64Float,
         50},
        {"stereo in 1 byte", {.channels = 2, .blockAlign = 1, .bits = 8}, 1000, kQxSampleNone, 0},
        {"stereo in 3 bytes", {.channels = 2, .blockAlign = 3, .bits = 8}, 999, kQxSampleNone, 0},
        {"mono 6-byte slot", {.channels = 1, .blockAlign = 6, .bits = 24}, 996, kQxSampleNone, 0},
        {"mono 16-byte slot", {.channels = 1, .blockAlign = 16, .bits = 64}, 800, kQxSampleNone, 0},
        {"24 bits in 2", {.channels = 2, .blockAlign = 4, .bits = 24}, 1000, kQxSampleNone, 0},
        {"32 bits in 8", {.channels = 1, .blockAlign = 8, .bits = 32}, 800, kQxSampleNone, 0},
        {"float in 8", {.formatTag = 3, .channels = 1, .blockAlign = 8, .bits = 32}, 800, kQxSampleNone, 0},
        {"float in 2", {.formatTag = 3, .channels = 2, .blockAlign = 4, .bits = 16}, 1000, kQxSampleNone, 0},
        {"a-law", {.formatTag = 6, .channels = 1, .blockAlign = 1, .bits = 8}, 1000, kQxSampleNone, 0},
        {"adpcm in 8", {.formatTag = 2, .channels = 2, .blockAlign = 8, .bits = 4}, 64, kQxSampleNone, 0},
        {"adpcm in 16", {.formatTag = 2, .channels = 2, .blockAlign = 16, .bits = 4}, 64, kQxSampleNone, 0},
    };
    AudioTempDir dir;
    for (const Row& row : rows) {
        // Each row overwrites the same path, and each row opens it with a new reader.
        makeWav(row.spec, ramp(row.dataBytes)).writeTo(dir.path("t.wav"));
        QxAudioFileWAV f;
        EXPECT_EQ(f.openFile(dir.path("t.wav").c_str(), nullptr, 0), row.frames) << row.name;
        EXPECT_EQ(f.sampleType, row.type) << row.name;
        // A refused header leaves no stream open, and no further field is checked.
        if (row.type == kQxSampleNone) {
            EXPECT_EQ(f.file, nullptr) << row.name;
            continue;
        }
        // bitsPerSample keeps the header's value even where the type is wider, as for 24 bits in
        // 4-byte slots.
        EXPECT_EQ(f.bitsPerSample, row.spec.bits) << row.name;
        EXPECT_EQ(f.channels, row.spec.channels) << row.name;
        // The chosen type's frame size must equal the file's block align, or every frame after the
        // first would be read from the wrong offset.
        EXPECT_EQ(qxAudioFrameBytes(f.sampleType), row.spec.blockAlign) << row.name;
    }
}

// One change at a time to a 40-byte extensible stereo 32-bit header; only PCM or float sub-formats
// with an extension whole within its chunk and the file are read.
TEST(AudioFileWAV, ExtensibleHeadersReadOnlyWhenWholeAndPcmOrFloat) {
    AudioTempDir dir;
    const WavSpec stereo32{
        .formatTag = 0xFFFE, .channels = 2, .blockAlign = 8, .bits = 32, .formatBytes = 40};
    // Two stereo frames of 4-byte slots. The last slot's bytes 00 00 00 3F read as 0.5f as a
    // float, and as 0x3F000000 / 2^31 = 63 / 128 = 0.4921875 as an integer.
    const std::vector<uint8_t> data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x3F};
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t type;
    };
    // The stereo 32-bit header with one change.
    auto with = [&](auto change) {
        WavSpec s = stereo32;
        change(s);
        return makeWav(s, data).bytes;
    };
    // Edits a single byte of the unchanged header, for changes the spec has no field for.
    auto patched = [&](size_t at, uint8_t v) {
        auto b = with([](WavSpec&) {});
        b[at] = v;
        return b;
    };
    std::vector<Row> rows = {
        {"pcm", with([](WavSpec&) {}), kQxStereo32},
        {"float", with([](WavSpec& s) { s.subFormat = 3; }), kQxStereo32Float},
        {"a longer body", with([](WavSpec& s) { s.formatBytes = 48, s.extensionSize = 30; }), kQxStereo32},
        {"a-law sub-format",
         with([](WavSpec& s) { s.subFormat = 6, s.channels = 1, s.blockAlign = 1, s.bits = 8; }),
         kQxSampleNone},
        {"extensible sub-format", with([](WavSpec& s) { s.subFormat = 0xFFFE; }), kQxSampleNone},
        {"another GUID", patched(kWavGuidOffset + 15, 0x72), kQxSampleNone},
        {"GUID with high tag bytes", patched(kWavGuidOffset + 2, 1), kQxSampleNone},
        {"no extension", with([](WavSpec& s) { s.formatBytes = 16; }), kQxSampleNone},
        {"18-byte body", with([](WavSpec& s) { s.formatBytes = 18; }), kQxSampleNone},
        {"extension size 0", with([](WavSpec& s) { s.extensionSize = 0; }), kQxSampleNone},
        {"extension past its chunk", with([](WavSpec& s) { s.extensionSize = 23; }), kQxSampleNone},
        {"valid bits above the container", with([](WavSpec& s) { s.validBits = 33; }), kQxSampleNone},
    };
    {
        // The chunk says 40 bytes, the file ends inside the GUID.
        auto cut = with([](WavSpec&) {});
        // The chunk still claims 40 bytes, but the file stops 6 bytes into the GUID.
        cut.resize(kWavGuidOffset + 6);
        rows.push_back({"file ends in the extension", cut, kQxSampleNone});
        // A 38-byte chunk: the extension's last bytes are the next chunk's header.
        auto shortChunk = with([](WavSpec&) {});
        // Offset 16 is the low byte of the fmt chunk size: 12 bytes of RIFF header plus the 4-byte
        // tag.
        shortChunk[16] = 38;
        rows.push_back({"chunk too short for the extension", shortChunk, kQxSampleNone});
    }
    for (const Row& row : rows) {
        writeBytes(dir.path("x.wav"), row.bytes);
        QxAudioFileWAV f;
        // Each row is written to the same path and opened with a new reader.
        const uint32_t frames = f.openFile(dir.path("x.wav").c_str(), nullptr, 0);
        EXPECT_EQ(f.sampleType, row.type) << row.name;
        if (row.type == kQxSampleNone) {
            EXPECT_EQ(frames, 0u) << row.name;
            EXPECT_EQ(f.file, nullptr) << row.name;
            continue;
        }
        ASSERT_EQ(frames, 2u) << row.name;
        float l[2], r[2];
        ASSERT_TRUE(f.getData(l, r));
        // Only the last right sample is checked; its expected value tells the float reading from
        // the integer one.
        EXPECT_EQ(r[1], row.type == kQxStereo32Float ? 0.5f : 0.4921875f) << row.name;
    }
}

// Each damaged file must fail to open, leave no stream held and report zero frames.
TEST(AudioFileWAV, RefusesBrokenHeadersAndClosesTheStream) {
    AudioTempDir dir;
    const auto data = ramp(64);
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bad> bad;
    // Three channels fit none of the types, even with a block align of 6 that divides into 2-byte
    // slots.
    bad.push_back({"three channels", makeWav({.channels = 3, .blockAlign = 6}, data).bytes});
    bad.push_back({"zero channels", makeWav({.channels = 0}, data).bytes});
    bad.push_back({"block align 5", makeWav({.blockAlign = 5}, data).bytes});
    bad.push_back({"block align 0", makeWav({.blockAlign = 0}, data).bytes});
    bad.push_back({"rate 0", makeWav({.rate = 0}, data).bytes});
    // The RIFF size 28 covers "WAVE" plus the fmt chunk (4 + 8 + 16), so the file ends without a
    // data chunk.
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
    // The data chunk comes before fmt, and this is refused, so a data chunk is only taken after a
    // fmt chunk.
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
        // The data chunk claims 2000 bytes, but the last 2 are cut from the file.
        auto cut = makeWav({}, ramp(2000)).bytes; // data size past the end of the file
        cut.resize(cut.size() - 2);
        bad.push_back({"data cut short", cut});
        auto huge = makeWav({}, data).bytes;
        // In the 44-byte layout, offsets 40–43 hold the data size; all 0xFF claims 4294967295
        // bytes.
        huge[40] = huge[41] = huge[42] = huge[43] = 0xFF;
        bad.push_back({"data size of junk", huge});
    }
    {
        // A chunk whose size wraps the 32-bit offset back onto the start must end the walk.
        ByteBuilder b;
        // LIST starts at offset 12; in 32-bit arithmetic the next chunk would be at 12 + 8 +
        // 0xFFFFFFF0, which wraps to 4, before the chunk itself.
        b.tag("RIFF").le32(0).tag("WAVE").tag("LIST").le32(0xFFFFFFF0u).fill(8);
        bad.push_back({"wrapping chunk", b.bytes});
    }
    // Six bytes, shorter than the 12-byte RIFF/WAVE header.
    bad.push_back({"short riff", {'R', 'I', 'F', 'F', 0, 0}});
    bad.push_back({"not a wav", std::vector<uint8_t>(100, 0x41)});
    for (const Bad& b : bad) {
        writeBytes(dir.path("bad.wav"), b.bytes);
        QxAudioFileWAV f;
        EXPECT_EQ(f.openFile(dir.path("bad.wav").c_str(), nullptr, 0), 0u) << b.name;
        EXPECT_EQ(f.file, nullptr) << b.name;
        EXPECT_EQ(f.frames, 0u) << b.name;
    }
    // A path that does not exist also returns 0 frames.
    QxAudioFileWAV missing;
    EXPECT_EQ(missing.openFile(dir.path("none.wav").c_str(), nullptr, 0), 0u);
}

// Damaged copies of a 300-frame stereo 24-bit file from sox: each must either fail to open or be
// read within the buffers sized from its own frame count.
TEST(AudioFileWAV, EveryTruncationOrFlippedByteIsRefusedOrReadInBounds) {
    // Buffers are sized by the reported frames exactly, so any overrun shows under AddressSanitizer.
    AudioTempDir dir;
    ASSERT_TRUE(
        runSox("-r 44100 -n -c 2 -b 24 " + shellQuoted(dir.path("src.wav")) + " synth 300s whitenoise"));
    const auto original = readBytes(dir.path("src.wav"));
    auto check = [&](const std::vector<uint8_t>& bytes) {
        writeBytes(dir.path("m.wav"), bytes);
        QxAudioFileWAV f;
        const uint32_t frames = f.openFile(dir.path("m.wav").c_str(), nullptr, 0);
        // A refused copy needs no read.
        if (frames == 0) return;
        std::vector<float> l(frames), r(frames);
        // The result is ignored: a read may fail on damaged data, and only staying in bounds is
        // checked.
        f.getData(l.data(), r.data());
    };
    forEachDamagedCopy(original, 120, 97, 96, check);
}

// With 0 frames the writer emits only the header: the RIFF size is 44 − 8 = 36, the byte rate
// 44100 × 4 = 176400 and the block align 4, for 16-bit stereo, and the data size is 0.
TEST(AudioFileWAV, WritesTheFortyFourByteHeader) {
    AudioTempDir dir;
    QxAudioFileWAV f;
    ASSERT_TRUE(f.writeFile(dir.path("zero.wav").c_str(), 0, 44100, 123));
    EXPECT_TRUE(f.writing);
    EXPECT_EQ(f.sampleRate, 44100u);
    // The bytes are read back only after close.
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
    // A path in a missing folder cannot be created, so the call fails.
    EXPECT_FALSE(f.writeFile(dir.path("no/such/folder.wav").c_str(), 1, 44100, 0));
    // A count whose RIFF size does not fit 32 bits cannot be described.
    EXPECT_FALSE(f.writeFile(dir.path("big.wav").c_str(), 0x40000000u, 44100, 0));
    // A failed write leaves no stream held.
    EXPECT_EQ(f.file, nullptr);
}

TEST(AudioFileWAV, WrittenFilesReadBackInLibsndfileAndSox) {
    AudioTempDir dir;
    // 1000 frames are three full blocks of 256 and a tail of 232.
    const uint32_t frames = 1000; // several 256-frame blocks and a short one
    std::vector<float> l(frames), r(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        l[i] = std::sin(float(i) * 0.05f) * 0.9f;
        // The right channel is a ramp from −1.00 up to 0.99 in steps of 0.01, repeating every 200
        // frames, so it includes full-scale −1.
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
    // The writer scales by 32767 and cuts toward zero; the reader divides by 32768. For l = 0.9:
    // 0.9 × 32767 = 29490.3, cut to 29490, read as 29490 / 32768 ≈ 0.89996.
    for (uint32_t i = 0; i < frames; ++i) ASSERT_EQ(l2[i], float(short(l[i] * 32767.0f)) / 32768.0f);
}
