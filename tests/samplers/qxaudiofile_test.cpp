// The older WAV/AIFF reader and writer: sox-written files read as libsndfile reads them, the
// header parsers' result codes on hand-made files, piece-wise and streamed reading, and the writer
// read back by libsndfile and sox.
#include "AudioTestSupport.h"
#include "QxAudiofile.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Builds interleaved little-endian 16-bit stereo frames, low byte first, with left = i*97 and
// right = -i*61 cut to int16; frame 2, for example, gives left 194 as bytes C2 00 and right -122
// as bytes 86 FF.
std::vector<uint8_t> stereo16(int frames) {
    std::vector<uint8_t> d;
    for (int i = 0; i < frames; ++i) {
        const int16_t l = int16_t(i * 97), r = int16_t(-i * 61);
        d.push_back(uint8_t(l)), d.push_back(uint8_t(l >> 8)), d.push_back(uint8_t(r)),
            d.push_back(uint8_t(r >> 8));
    }
    return d;
}

// Assembles the little-endian 32-bit word starting at byte offset `at`; bytes at to at+3 must
// exist in the vector.
uint32_t le32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The same frames big-endian, for AIFF.
std::vector<uint8_t> swapped16(std::vector<uint8_t> d) {
    // Swaps each pair of bytes, which turns 16-bit little-endian samples into big-endian ones; a
    // trailing odd byte stays where it is.
    for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
    return d;
}

// Every call overwrites the file at `path` before opening it, so loops can reuse one name; the
// result is the open code itself, with 1 or kOk meaning success.
int openRead(QxAudiofile& a, const std::string& path, const std::vector<uint8_t>& bytes) {
    writeBytes(path, bytes);
    return a.openafread(path.c_str());
}

} // namespace

// The 48000 rate of each file must replace the 44100 given to the constructor, and the samples
// must equal libsndfile's float reading bit for bit, not just approximately.
TEST(QxAudiofile, ReadsOutsideFilesAsLibsndfileDoes) {
    // WAV from sox ("wavpcm": plain PCM headers), extensible WAV from libsndfile (refused before,
    // though most 24-bit files are written so), AIFF from libsndfile, which writes COMM as the first
    // chunk as this reader needs. 1000 frames: several pieces and a short one.
    enum Source { kSoxPlain, kSndfileExtensible, kSndfileAiff };
    AudioTempDir dir;
    for (Source source : {kSoxPlain, kSndfileExtensible, kSndfileAiff})
        for (int bits : {16, 24})
            for (int channels : {1, 2}) {
                const bool aiff = source == kSndfileAiff;
                const std::string path = dir.path(std::to_string(source) + "_" + std::to_string(bits) + "_" +
                                                  std::to_string(channels) + (aiff ? ".aiff" : ".wav"));
                const int subtype = bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
                if (source == kSoxPlain) {
                    ASSERT_TRUE(runSox("-r 48000 -n -c " + std::to_string(channels) + " -b " +
                                       std::to_string(bits) + " -t wavpcm " + shellQuoted(path) +
                                       " synth 1000s whitenoise sine 300"));
                } else {
                    ASSERT_TRUE(writeWithSndfile(path, (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAVEX) | subtype,
                                                 channels, 1000, 48000));
                }
                // The constructor's rate is only a starting value: the header's 48000 is what
                // getsrate reports after a successful open.
                QxAudiofile a(44100);
                ASSERT_EQ(a.openafread(path.c_str()), QxAudiofile::kOk) << path;
                EXPECT_EQ(a.getnumsamples(), 1000);
                EXPECT_EQ(a.getnumchan(), channels);
                EXPECT_EQ(a.getbitrate(), bits);
                EXPECT_EQ(a.getsrate(), 48000);
                EXPECT_EQ(a.getformat(), aiff ? QxAudiofile::kAiff : QxAudiofile::kWav);
                std::vector<float> l(1000), r(1000);
                // Without a frame count readfloat reads the whole file, sized by getnumsamples.
                ASSERT_EQ(a.readfloat(l.data(), r.data()), 1);
                const SndfileAudio ref = readWithSndfile(path);
                ASSERT_TRUE(ref.ok);
                EXPECT_EQ(l, ref.data[0]) << path;
                // For mono files the right array is compared with channel 0, so a mono read fills
                // both arrays with the same samples.
                EXPECT_EQ(r, ref.data[size_t(channels - 1)]) << path;
            }
    // sox puts a comment chunk before COMM: not read.
    ASSERT_TRUE(
        runSox("-r 44100 -n -c 2 -b 16 " + shellQuoted(dir.path("sox.aiff")) + " synth 10s whitenoise"));
    QxAudiofile a(44100);
    // The only difference from the libsndfile AIFF above is the chunk order, and it turns the open
    // into kReadError.
    EXPECT_EQ(a.openafread(dir.path("sox.aiff").c_str()), QxAudiofile::kReadError);
}

TEST(QxAudiofile, SixteenBitStereoGivesTheSameArraysFromWavAndAiff) {
    AudioTempDir dir;
    // 0x4000 is 16384, which divided by 32768 gives 0.5; 0xC000 is -16384 as int16, giving -0.5.
    const std::vector<uint8_t> frame = {0x00, 0x40, 0x00, 0xC0}; // left 0x4000, right 0xC000
    for (bool aiff : {false, true}) {
        QxAudiofile a(44100);
        const auto bytes = aiff ? makeAiff({.channels = 2}, swapped16(frame)).bytes
                                : makeWav({.channels = 2, .blockAlign = 4}, frame).bytes;
        ASSERT_EQ(openRead(a, dir.path(aiff ? "a.aif" : "a.wav"), bytes), QxAudiofile::kOk);
        // AIFF must select a different read function than WAV for the same sample layout, since
        // its samples arrive byte-swapped.
        EXPECT_EQ(a.readFunction, aiff ? 5 : 4);
        float l[1], r[1];
        ASSERT_EQ(a.readfloat(l, r), 1);
        EXPECT_EQ(l[0], 0.5f);
        EXPECT_EQ(r[0], -0.5f);
    }
}

// Each decoder takes raw bytes and a byte count, writes whole frames at `position` and advances
// `position` by the frames it decoded; mono decoders write the same value to both arrays.
TEST(QxAudiofile, DecodersAndTheirByteOrders) {
    QxAudiofile a(44100);
    float l[2] = {9, 9}, r[2] = {9, 9};
    int position = 0;
    // 0x7FFFFF read little-endian is 8388607, giving 8388607/8388608; 80 00 00 read big-endian is
    // 0x800000, which is -8388608, giving exactly -1.0.
    const uint8_t max24[3] = {0xFF, 0xFF, 0x7F}, min24sw[3] = {0x80, 0x00, 0x00};
    a.read24bitmono(max24, l, r, position, 3);
    a.read24bitmonosw(min24sw, l, r, position, 3);
    // Two mono calls with one 3-byte frame each leave position at 2.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(l[0], 8388607.0f / 8388608.0f);
    EXPECT_EQ(r[0], l[0]);
    EXPECT_EQ(l[1], -1.0f);
    position = 0;
    const uint8_t st24[6] = {0, 0, 0x40, 0, 0, 0xC0};
    // Position is 1 here, so the 24-bit stereo frame lands at index 1 and the next call continues
    // there; 00 00 40 is 0x400000, which divided by 8388608 gives 0.5.
    a.read24bitstereo(st24, l, r, position, 6);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[0], -0.5f);
    const uint8_t st16sw[4] = {0x80, 0x00, 0x7F, 0xFF};
    // The swapped 16-bit frame 80 00 | 7F FF reads big-endian as -32768 and 32767, giving -1.0 and
    // 32767/32768 at index 1.
    a.read16bitstereosw(st16sw, l, r, position, 4);
    EXPECT_EQ(l[1], -1.0f);
    EXPECT_EQ(r[1], 32767.0f / 32768.0f);
    // Less than one frame decodes nothing.
    position = 0;
    // Each count is below one frame: 2 bytes against 4 for 16-bit stereo, 4 against 6 for 24-bit
    // stereo, and 1 against 2 for 16-bit mono.
    a.read16bitstereo(st16sw, l, r, position, 2);
    a.read24bitstereosw(st24, l, r, position, 4);
    a.read16bitmonosw(st16sw, l, r, position, 1);
    EXPECT_EQ(position, 0);
}

TEST(QxAudiofile, HeaderResultCodes) {
    AudioTempDir dir;
    const auto frames = stereo16(8);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // Every WAV row shares the same eight frames, so only the header fields decide the result.
    auto wavWithData = [&](WavSpec s) { return makeWav(s, frames).bytes; };
    auto noData = makeWav({.channels = 2, .blockAlign = 4}, frames).bytes;
    // Renames the chunk identifier at byte 36 so that no "data" chunk can be found; this must end
    // in kReadError, not kUnsupported.
    std::memcpy(noData.data() + 36, "dat_", 4);
    auto notComm = makeAiff({.channels = 2}, swapped16(frames)).bytes;
    // Byte 12 is where the first chunk's identifier follows FORM, its size and AIFF, so COMM is no
    // longer the first chunk.
    std::memcpy(notComm.data() + 12, "COMT", 4);
    auto cut = makeWav({.channels = 2, .blockAlign = 4}, frames).bytes;
    // Removing 3 bytes leaves the data chunk shorter than its declared size.
    cut.resize(cut.size() - 3);
    // The COMM chunk claims 0x7FFFFFFF frames while only eight frames of data follow.
    auto hugeAiff = makeAiff({.channels = 2, .frames = 0x7FFFFFFF}, swapped16(frames)).bytes;
    // Stereo 16-bit extensible, with one change.
    auto extensible = [&](auto change) {
        // A valid stereo 16-bit extensible format, 40 format bytes, that each caller alters in one
        // field through `change`.
        WavSpec s{.formatTag = 0xFFFE, .channels = 2, .blockAlign = 4, .bits = 16, .formatBytes = 40};
        change(s);
        return wavWithData(s);
    };
    auto otherGuid = extensible([](WavSpec&) {});
    // Changes one byte inside the sub-format GUID.
    otherGuid[kWavGuidOffset + 8] = 0x81;
    auto cutExtension = otherGuid;
    // The file stops 4 bytes into the GUID.
    cutExtension.resize(kWavGuidOffset + 4);
    const Row rows[] = {
        {"float wav", wavWithData({.formatTag = 3, .channels = 2, .blockAlign = 4}),
         QxAudiofile::kUnsupported},
        {"mono with block align 4", wavWithData({.channels = 1, .blockAlign = 4}), QxAudiofile::kUnsupported},
        {"stereo with block align 2", wavWithData({.channels = 2, .blockAlign = 2}),
         QxAudiofile::kUnsupported},
        {"8-bit", wavWithData({.channels = 1, .blockAlign = 1, .bits = 8}), QxAudiofile::kUnsupported},
        {"three channels", wavWithData({.channels = 3, .blockAlign = 6}), QxAudiofile::kUnsupported},
        {"not RIFF or FORM", std::vector<uint8_t>(64, 'x'), QxAudiofile::kUnsupported},
        {"three bytes", {'R', 'I', 'F'}, QxAudiofile::kUnsupported},
        {"no WAVE", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'E', ' '}, QxAudiofile::kUnsupported},
        {"no data", noData, QxAudiofile::kReadError},
        {"data cut short", cut, QxAudiofile::kReadError},
        {"aifc", makeAiff({.channels = 2, .compression = "NONE"}, swapped16(frames)).bytes,
         QxAudiofile::kReadError},
        {"aiff at 32000", makeAiff({.channels = 2, .rate = 32000}, swapped16(frames)).bytes,
         QxAudiofile::kUnsupported},
        {"aiff 8-bit", makeAiff({.channels = 2, .bits = 8}, frames).bytes, QxAudiofile::kUnsupported},
        {"aiff three channels", makeAiff({.channels = 3, .frames = 4}, std::vector<uint8_t>(24)).bytes,
         QxAudiofile::kReadError},
        {"aiff without COMM first", notComm, QxAudiofile::kReadError},
        {"aiff absurd frame count", hugeAiff, QxAudiofile::kReadError},
        {"aiff at 22050", makeAiff({.channels = 2, .rate = 22050}, swapped16(frames)).bytes,
         QxAudiofile::kOk},
        {"aiff at 96000", makeAiff({.channels = 2, .rate = 96000}, swapped16(frames)).bytes,
         QxAudiofile::kOk},
        {"mono 24-bit wav", wavWithData({.channels = 1, .blockAlign = 3, .bits = 24}), QxAudiofile::kOk},
        // Extensible headers read as their plain counterparts, when whole.
        {"extensible pcm", extensible([](WavSpec&) {}), QxAudiofile::kOk},
        {"extensible float", extensible([](WavSpec& s) { s.subFormat = 3, s.blockAlign = 8, s.bits = 32; }),
         QxAudiofile::kUnsupported},
        {"extensible a-law", extensible([](WavSpec& s) { s.subFormat = 6; }), QxAudiofile::kUnsupported},
        {"extensible 24 in 4 bytes",
         extensible([](WavSpec& s) { s.blockAlign = 8, s.bits = 32, s.validBits = 24; }),
         QxAudiofile::kUnsupported},
        {"extensible without its extension", extensible([](WavSpec& s) { s.formatBytes = 16; }),
         QxAudiofile::kUnsupported},
        {"extension size past its chunk", extensible([](WavSpec& s) { s.extensionSize = 40; }),
         QxAudiofile::kUnsupported},
        {"extensible with another GUID", otherGuid, QxAudiofile::kUnsupported},
        {"file ends in the extension", cutExtension, QxAudiofile::kUnsupported},
    };
    // A failed open must close the file and put back the defaults; the 44100 expected below
    // differs from the 48000 passed to the constructor, so the reset value does not come from the
    // constructor.
    for (const Row& row : rows) {
        QxAudiofile a(48000);
        EXPECT_EQ(openRead(a, dir.path("h.bin"), row.bytes), row.result) << row.name;
        if (row.result != QxAudiofile::kOk) {
            // Nothing stays open, and the reset values are in place.
            EXPECT_EQ(a.file, nullptr) << row.name;
            EXPECT_EQ(a.openMode, QxAudiofile::kClosed);
            EXPECT_EQ(a.format, QxAudiofile::kNoFormat);
            EXPECT_EQ(a.getsrate(), 44100);
            EXPECT_EQ(a.getnumsamples(), 0);
        }
    }
    QxAudiofile a(44100);
    // A missing file, a null path and a missing file in the temporary folder all give kCannotOpen.
    EXPECT_EQ(a.openafread("x"), QxAudiofile::kCannotOpen);
    EXPECT_EQ(a.openafread(nullptr), QxAudiofile::kCannotOpen);
    EXPECT_EQ(a.openafread(dir.path("missing.wav").c_str()), QxAudiofile::kCannotOpen);
}

// seektoident reads forward until the whole identifier has been read, leaves the file just after
// it and returns 1, or returns 0 at the end of the file.
TEST(QxAudiofile, IdentifiersAreFoundRightAfterAPartialMatch) {
    // A byte that broke a partial match may start the real one ("ddata", "SSSND").
    AudioTempDir dir;
    QxAudiofile a(44100);
    const std::string path = dir.path("seek.bin");
    writeBytes(path, {'x', 'd', 'd', 'a', 't', 'a', '!', 'S', 'S', 'S', 'N', 'D', '?', 'f', 'm', 't'});
    // The file handle is set directly so that seektoident can be tested without parsing a header;
    // close() closes it.
    a.file = fopen(path.c_str(), "rb");
    ASSERT_NE(a.file, nullptr);
    EXPECT_EQ(a.seektoident("data"), 1);
    EXPECT_EQ(fgetc(a.file), '!');
    EXPECT_EQ(a.seektoident("SSND"), 1);
    EXPECT_EQ(fgetc(a.file), '?');
    EXPECT_EQ(a.seektoident("fmt "), 0); // end of the file
    a.close();
}

// Whole reads go in pieces of pieceSize bytes, calling the progress callback before each piece
// with the fraction of data bytes already read.
TEST(QxAudiofile, WholeReadingGoesInPiecesAndReportsProgress) {
    AudioTempDir dir;
    const std::string path = dir.path("p.wav");
    // 1000 frames of 24-bit stereo make 6000 data bytes, 6 per frame.
    ASSERT_TRUE(runSox("-r 44100 -n -c 2 -b 24 -t wavpcm " + shellQuoted(path) + " synth 1000s whitenoise"));
    QxAudiofile a(44100);
    ASSERT_EQ(a.openafread(path.c_str()), 1);
    std::vector<float> progress;
    a.progressCallback = [](float p, void* context) {
        static_cast<std::vector<float>*>(context)->push_back(p);
    };
    a.progressContext = &progress;
    std::vector<float> l(1000), r(1000);
    ASSERT_EQ(a.readfloat(l.data(), r.data()), 1);
    EXPECT_EQ(a.pieceSize, 972);
    // 6000 bytes: six pieces of 972 (162 frames) and one of 168 (28 frames).
    ASSERT_EQ(progress.size(), 7u);
    EXPECT_EQ(progress[0], 0.0f);
    // Each value is the bytes done before that piece divided by 6000: 972/6000 before the second
    // piece and 6*972 = 5832 before the last one.
    EXPECT_FLOAT_EQ(progress[1], 972.0f / 6000.0f);
    EXPECT_FLOAT_EQ(progress[6], 5832.0f / 6000.0f);

    // Without a context the callback is not called.
    progress.clear();
    a.progressContext = nullptr;
    // Reopening restarts the reading at the first frame, so the same file can be read again.
    ASSERT_EQ(a.openafread(path.c_str()), 1);
    ASSERT_EQ(a.readfloat(l.data(), r.data()), 1);
    EXPECT_TRUE(progress.empty());

    // Streaming in odd pieces gives the same samples; past the end the read fails.
    ASSERT_EQ(a.openafread(path.c_str()), 1);
    std::vector<float> sl(1000), sr(1000);
    int done = 0;
    // The piece sizes add up to 1000 and cross piece boundaries at odd frame offsets; 161 and 162
    // fall on either side of the 162 frames in one piece.
    for (int piece : {1, 161, 162, 333, 343}) {
        ASSERT_EQ(a.readfloat(sl.data() + done, sr.data() + done, piece), 1) << piece;
        done += piece;
    }
    EXPECT_EQ(sl, l);
    EXPECT_EQ(sr, r);
    EXPECT_EQ(a.readfloat(sl.data(), sr.data(), 1), 0);
    EXPECT_EQ(a.readfloat(sl.data(), sr.data(), 0), 0);
    a.close();
    // close() sets pieceSize back to 1024 bytes.
    EXPECT_EQ(a.pieceSize, 1024);
    EXPECT_EQ(a.readfloat(l.data(), r.data()), 0); // not open for reading
}

// readshort goes through the float value: the int16 sample divided by 32768 and multiplied by
// 32767, cut toward zero, so 97 comes back as 96 (97*32767/32768 is 96.997).
TEST(QxAudiofile, ReadShortScalesToSixteenBits) {
    AudioTempDir dir;
    const auto data = stereo16(300);
    QxAudiofile a(44100);
    ASSERT_EQ(openRead(a, dir.path("s.wav"), makeWav({.channels = 2, .blockAlign = 4}, data).bytes), 1);
    std::vector<short> l(300), r(300);
    ASSERT_EQ(a.readshort(l.data(), r.data()), 1);
    for (int i = 0; i < 300; ++i) {
        const float left = float(int16_t(i * 97)) / 32768.0f;
        ASSERT_EQ(l[size_t(i)], short(left * 32767.0f)) << i;
    }
    ASSERT_EQ(openRead(a, dir.path("e.wav"), makeWav({.channels = 2, .blockAlign = 4}, {}).bytes), 1);
    EXPECT_EQ(a.readshort(l.data(), r.data()), 0); // no data: the read of 0 bytes fails
}

// The writer makes 16-bit stereo at the object's rate; the extension picks AIFF when the name ends
// in 'f', so .aif and .aiff both give AIFF.
TEST(QxAudiofile, WritesFilesThatLibsndfileAndSoxRead) {
    AudioTempDir dir;
    const int frames = 600;
    auto l = std::vector<float>(size_t(frames)), r = l;
    for (int i = 0; i < frames; ++i) {
        // Left ramps from -1 up in steps of 0.02 over each 100 frames; right is a constant 0.3.
        l[size_t(i)] = float(i % 100) / 50.0f - 1.0f;
        r[size_t(i)] = 0.3f;
    }
    l[5] = 1.5f;  // limited, not wrapped
    l[6] = -7.0f; // limited
    for (const char* name : {"w.wav", "w.aif", "w.aiff"}) {
        const std::string path = dir.path(name);
        QxAudiofile a(48000);
        ASSERT_EQ(a.openafwrite(path.c_str()), 1);
        const bool aiff = std::string(name).back() == 'f';
        EXPECT_EQ(a.getformat(), aiff ? QxAudiofile::kAiff : QxAudiofile::kWav);
        ASSERT_EQ(a.writefloat(l.data(), r.data(), frames), 1);
        a.close();
        const SndfileAudio ref = readWithSndfile(path, true);
        ASSERT_TRUE(ref.ok) << name;
        EXPECT_EQ(ref.rate, 48000) << name; // the object's rate, also in an AIFF header
        ASSERT_EQ(ref.frames, frames);
        for (int i = 0; i < frames; ++i) {
            // Samples are clamped to [-1, 1] and then multiplied by 32767, so 1.5 becomes 32767
            // and -7 becomes -32767, not -32768.
            const short el = short(std::clamp(l[size_t(i)], -1.0f, 1.0f) * 32767.0f);
            ASSERT_EQ(ref.shorts[size_t(2 * i)], el) << name << " " << i;
            ASSERT_EQ(ref.shorts[size_t(2 * i + 1)], short(0.3f * 32767.0f));
        }
        const auto bytes = readBytes(path);
        if (!aiff) {
            // Byte 28 of a canonical WAV header holds the byte rate: 48000 frames times 4 bytes
            // for 16-bit stereo.
            EXPECT_EQ(le32_at(bytes, 28), 48000u * 4); // byte rate
        }
        ASSERT_TRUE(runSox(shellQuoted(path) + " -t raw -e signed -b 16 " + (aiff ? "-B " : "-L ") +
                           shellQuoted(dir.path("raw"))));
        // sox's raw dump in the file's own byte order must equal everything after the header, 44
        // bytes for WAV and 54 for AIFF, so no bytes follow the data.
        EXPECT_EQ(readBytes(dir.path("raw")),
                  std::vector<uint8_t>(bytes.begin() + (aiff ? 54 : 44), bytes.end()));
        // And the reader takes back what the writer wrote.
        QxAudiofile back(44100);
        // The rate written into either header must read back as 48000, not the constructor's
        // 44100.
        ASSERT_EQ(back.openafread(path.c_str()), 1) << name;
        EXPECT_EQ(back.getsrate(), 48000);
    }
}

TEST(QxAudiofile, WriteFloatEdgeCases) {
    AudioTempDir dir;
    std::vector<float> v(256, 0.25f);
    QxAudiofile a(44100);
    // Writing before openafwrite gives kNotOpenForWriting, not 0.
    EXPECT_EQ(a.writefloat(v.data(), v.data(), 256), QxAudiofile::kNotOpenForWriting);
    ASSERT_EQ(a.openafwrite(dir.path("zero.wav").c_str()), 1);
    // The header is written even though no frames are, leaving a 44-byte file.
    EXPECT_EQ(a.writefloat(v.data(), v.data(), 0), 0); // header written, the write of 0 bytes fails
    a.close();
    EXPECT_EQ(readBytes(dir.path("zero.wav")).size(), 44u);
    ASSERT_EQ(a.openafwrite(dir.path("one.aiff").c_str()), 1);
    // 256 stereo 16-bit frames are 1024 bytes, the same as the default pieceSize.
    EXPECT_EQ(a.writefloat(v.data(), v.data(), 256), 1); // exactly one piece
    a.close();
    EXPECT_EQ(readBytes(dir.path("one.aiff")).size(), 54u + 1024u);
    EXPECT_EQ(a.openafwrite(dir.path("no/folder.wav").c_str()), 0);
    if (std::filesystem::exists("/dev/full")) {
        ASSERT_EQ(a.openafwrite("/dev/full"), 1);
        // Opening /dev/full works; the failure only shows when the written data is flushed.
        EXPECT_EQ(a.writefloat(v.data(), v.data(), 256), 0); // the flush fails
        a.close();
    }
}

TEST(QxAudiofile, RawHelpers) {
    AudioTempDir dir;
    EXPECT_EQ(QxAudiofile::swap4bytes(0x11223344), 0x44332211);
    const std::string path = dir.path("raw.bin");
    QxAudiofile a(44100);
    ASSERT_EQ(a.openafwrite(path.c_str()), 1); // WAV format: data as it is
    const uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // rawwriteswapped takes only multiples of 4 bytes and writes each 4-byte word reversed, so 6
    // bytes fail and 8 give 4 3 2 1 8 7 6 5.
    EXPECT_EQ(a.rawwriteswapped(words, 6), 0);
    EXPECT_EQ(a.rawwriteswapped(words, 8), 1);
    EXPECT_EQ(a.rawwritedata(words, 4), 1);
    a.setaiffformat();
    // In AIFF format rawwritedata needs a multiple of 4 bytes and swaps each byte pair, giving 2 1
    // 4 3; in WAV format it wrote 1 2 3 4 as given.
    EXPECT_EQ(a.rawwritedata(words, 6), 0); // AIFF needs whole frames
    EXPECT_EQ(a.rawwritedata(words, 4), 1);
    a.format = QxAudiofile::kNoFormat;
    // With no format set, rawwritedata writes nothing and returns 0.
    EXPECT_EQ(a.rawwritedata(words, 4), 0);
    a.close();
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 1, 2, 3, 4, 2, 1, 4, 3}));
    a.file = fopen(path.c_str(), "rb");
    uint8_t b[8] = {};
    EXPECT_EQ(a.rawreadswapped(b, 7), 0);
    // The first word on disk is 4 3 2 1, and it comes back reversed with 1 first.
    EXPECT_EQ(a.rawreadswapped(b, 4), 1);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(a.rawreadunswapped(b, 4), 1);
    // The next word on disk is 8 7 6 5, and it too comes back reversed, with 5 first.
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(a.rawread(b, 0), 0);
    // The last 8 bytes of the 16 are read exactly, leaving the file at its end.
    EXPECT_EQ(a.rawreadreal(b, 8), 1);
    EXPECT_EQ(a.rawread(b, 1), 0); // end of the file
    a.close();
}

// Nothing is asserted inside `check`: the test passes when each damaged copy either fails to open
// or reads getnumsamples frames into arrays of that length without going out of bounds.
TEST(QxAudiofile, EveryTruncationOrFlippedByteIsRefusedOrReadInBounds) {
    AudioTempDir dir;
    // sox writes 24-bit WAV files as extensible unless told otherwise.
    for (const char* name : {"src.wav", "srcx.wav", "src.aiff"}) {
        // Only src.wav is forced to plain PCM headers; srcx.wav gets sox's extensible header for
        // 24 bits.
        const std::string type = std::string(name) == "src.wav" ? "-t wavpcm " : "";
        ASSERT_TRUE(runSox("-r 44100 -n -c 2 -b 24 " + type + shellQuoted(dir.path(name)) +
                           " synth 200s whitenoise"));
        const auto original = readBytes(dir.path(name));
        auto check = [&](const std::vector<uint8_t>& bytes) {
            QxAudiofile a(44100);
            if (openRead(a, dir.path("m.bin"), bytes) != 1) return;
            const size_t n = size_t(a.getnumsamples());
            std::vector<float> l(n), r(n);
            a.readfloat(l.data(), r.data());
        };
        forEachDamagedCopy(original, 140, 61, 110, check);
    }
}
