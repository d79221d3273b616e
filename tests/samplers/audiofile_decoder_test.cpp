// The platform decoder (libsndfile behind SysAudioDecoder) and the holder that picks a reader by
// path: files written by sox decoded as libsndfile reads them, rate conversion against the
// analytic sine, and the holder's choice and ownership.
#include "AudioTestSupport.h"
#include "QxAudioFiles.h"
#include "QxAudiofile.h"
#include "SysAudioDecoder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <sys/stat.h>

namespace {

// The largest difference from amplitude × sin(2π f n / rate) over the frames, away from both ends
// (where the interpolator sees silence outside the file).
float sineError(const std::vector<float>& v, double frequency, double rate, double amplitude, size_t margin) {
    float worst = 0.0f;
    for (size_t n = margin; n + margin < v.size(); ++n) {
        const double expected = amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(n) / rate);
        worst = std::max(worst, float(std::fabs(v[n] - expected)));
    }
    return worst;
}

float rms(const std::vector<float>& v, size_t margin) {
    double sum = 0.0;
    for (size_t n = margin; n + margin < v.size(); ++n) sum += double(v[n]) * v[n];
    return float(std::sqrt(sum / double(v.size() - 2 * margin)));
}

} // namespace

TEST(AudioFiles, ThePathsLastLetterChoosesTheReader) {
    struct Row {
        const char* path;
        int kind; // 1 WAV, 2 AIFF, 0 decoder
    } rows[] = {{"x.wav", 1}, {"x.WAV", 1},  {"x.aif", 2}, {"x.aiff", 2}, {"x.Aiff", 2}, {"x.AIFF", 2},
                {"x.caf", 2}, {"x.aifc", 0}, {"x.mp3", 0}, {"x.m4a", 0},  {"x.flac", 0}, {"noextension", 0}};
    AudioTempDir dir;
    for (const Row& row : rows) {
        QxAudioFiles files;
        EXPECT_EQ(files.openFile(dir.path(row.path).c_str(), nullptr, 44100.0f), 0u); // none exists
        QxAudioFileBase* held = files.get();
        ASSERT_NE(held, nullptr) << row.path; // a failed open still holds the (closed) object
        const int kind = dynamic_cast<QxAudioFileWAV*>(held)       ? 1
                         : dynamic_cast<QxAudioFileAIFF*>(held)    ? 2
                         : dynamic_cast<QxAudioFileDecoder*>(held) ? 0
                                                                   : -1;
        EXPECT_EQ(kind, row.kind) << row.path;
        EXPECT_EQ(held->fileKind, uint32_t(row.kind)) << row.path;
    }
}

TEST(AudioFiles, AMissingPathChangesNothingAndANewPathReplacesTheHeldObject) {
    AudioTempDir dir;
    ASSERT_TRUE(runSox("-r 22050 -n -c 1 -b 16 " + shellQuoted(dir.path("a.wav")) + " synth 100s sine 300"));
    QxAudioFiles files;
    EXPECT_EQ(files.openFile(nullptr, nullptr, 44100.0f), 0u);
    EXPECT_EQ(files.get(), nullptr);
    ASSERT_EQ(files.openFile(dir.path("a.wav").c_str(), nullptr, 44100.0f), 100u);
    QxAudioFileBase* first = files.get();
    EXPECT_EQ(files.getSampleRate(), 22050u); // WAV reports the file's own rate
    EXPECT_TRUE(files.isMono());
    EXPECT_EQ(files.openFile("", nullptr, 44100.0f), 0u);
    EXPECT_EQ(files.get(), first);
    // The next open deletes the first object, also when it fails.
    EXPECT_EQ(files.openFile(dir.path("gone.aiff").c_str(), nullptr, 44100.0f), 0u);
    EXPECT_NE(dynamic_cast<QxAudioFileAIFF*>(files.get()), nullptr);
    EXPECT_EQ(files.getFrames(), 0u);
    float l[1], r[1];
    EXPECT_FALSE(files.getData(l, r));
}

// A sample path read from a stored record may name a pipe or a device: opening one for reading
// would wait for a writer for ever. Only plain files are opened.
TEST(AudioFiles, PipesAndFoldersAreNotOpened) {
    AudioTempDir dir;
    const std::string pipe = dir.path("pipe.wav");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    QxAudioFiles files;
    EXPECT_EQ(files.openFile(pipe.c_str(), nullptr, 44100.0f), 0u);
    EXPECT_EQ(files.openFile(dir.path("").c_str(), nullptr, 44100.0f), 0u);
    QxAudiofile older(44100);
    EXPECT_EQ(older.openafread(pipe.c_str()), QxAudiofile::kCannotOpen);
}

TEST(AudioFileDecoder, DecodesWhatLibsndfileReadsAsTwoChannels) {
    AudioTempDir dir;
    struct Row {
        const char* name;
        const char* soxArgs;
        int channels;
    } rows[] = {
        {"m.flac", "-b 16", 1},
        {"s.flac", "-b 24", 2},
        {"s.aifc", "-t aifc -b 32 -e floating-point", 2},
        {"m_wav_without_extension", "-t wav -b 16", 1},
    };
    for (const Row& row : rows) {
        const std::string path = dir.path(row.name);
        ASSERT_TRUE(runSox("-r 44100 -n -c " + std::to_string(row.channels) + " " + row.soxArgs + " " +
                           shellQuoted(path) + " synth 5000s whitenoise sine 1000"));
        QxAudioFiles files;
        ASSERT_EQ(files.openFile(path.c_str(), nullptr, 44100.0f), 5000u) << row.name;
        EXPECT_EQ(files.getChannels(), 2u); // whatever the file holds
        EXPECT_FALSE(files.isMono());
        EXPECT_EQ(files.get()->sampleType, uint32_t(kQxStereo16));
        EXPECT_EQ(files.get()->bitsPerSample, 16u);
        std::vector<float> l(5000, 9.0f), r(5000, 9.0f);
        ASSERT_TRUE(files.getData(l.data(), r.data()));
        const SndfileAudio ref = readWithSndfile(path);
        ASSERT_TRUE(ref.ok);
        EXPECT_EQ(l, ref.data[0]) << row.name;
        EXPECT_EQ(r, ref.data[size_t(row.channels - 1)]) << row.name; // mono feeds both
        // The file is read in one call and closed: a second call fails.
        EXPECT_FALSE(files.getData(l.data(), r.data()));
    }
}

TEST(AudioFileDecoder, KeepsTheWantedRateWholeAndPassesItOnExactly) {
    AudioTempDir dir;
    const std::string path = dir.path("r.flac");
    ASSERT_TRUE(runSox("-r 44100 -n -c 1 -b 16 " + shellQuoted(path) + " synth 441s sine 100"));
    QxAudioFileDecoder d;
    EXPECT_EQ(d.sampleRate, 44100u);
    EXPECT_EQ(d.channels, 2u);
    EXPECT_EQ(d.fileKind, 0u);
    EXPECT_EQ(d.openFile(path.c_str(), nullptr, 44100.9f), 442u); // ceil(441 × 44100.9 / 44100)
    EXPECT_EQ(d.sampleRate, 44100u);
    ASSERT_NE(d.reference, nullptr);
    EXPECT_EQ(d.reference->outputRate(), double(44100.9f));
    EXPECT_FALSE(d.writeFile(dir.path("w.flac").c_str(), 1, 44100, 0));
    EXPECT_FALSE(d.writeHeader(1, 44100, 0));
    for (float bad : {0.0f, -44100.0f, std::nanf("")}) {
        QxAudioFileDecoder e;
        EXPECT_EQ(e.openFile(path.c_str(), nullptr, bad), 0u) << bad;
        EXPECT_EQ(e.reference, nullptr);
    }
}

TEST(AudioFileDecoder, ConvertsTheRateAndKeepsTheWholeSound) {
    // The frame count is the length at the wanted rate: a file decoded to a higher rate is no longer
    // cut short, nor one decoded to a lower rate left with a tail of old buffer contents.
    AudioTempDir dir;
    struct Row {
        int fileRate;
        uint32_t fileFrames, frames;
    } rows[] = {{48000, 4800, 4410}, {22050, 2205, 4410}, {96000, 9600, 4410}, {44100, 4410, 4410}};
    for (const Row& row : rows) {
        const std::string path = dir.path("sine" + std::to_string(row.fileRate) + ".flac");
        ASSERT_TRUE(runSox("-r " + std::to_string(row.fileRate) + " -n -c 1 -b 24 " + shellQuoted(path) +
                           " synth " + std::to_string(row.fileFrames) + "s sine 1000 vol 0.5"));
        QxAudioFiles files;
        ASSERT_EQ(files.openFile(path.c_str(), nullptr, 44100.0f), row.frames) << row.fileRate;
        std::vector<float> l(row.frames, 9.0f), r(row.frames, 9.0f);
        ASSERT_TRUE(files.getData(l.data(), r.data()));
        EXPECT_LT(sineError(l, 1000.0, 44100.0, 0.5, 64), 2e-4f) << row.fileRate;
        EXPECT_EQ(l, r);
    }
}

TEST(AudioFileDecoder, FramesTheFileDoesNotGiveAreSilenceAndACorruptStreamFails) {
    AudioTempDir dir;
    const std::string path = dir.path("n.flac");
    ASSERT_TRUE(runSox("-r 44100 -n -c 2 -b 16 " + shellQuoted(path) + " synth 20000s whitenoise"));
    auto bytes = readBytes(path);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
    // STREAMINFO's total sample count (36 bits from bit 4 of byte 21) claims 30000 frames.
    bytes[21] &= 0xF0;
    bytes[22] = 0, bytes[23] = 0, bytes[24] = 0x75, bytes[25] = 0x30;
    writeBytes(dir.path("long.flac"), bytes);
    QxAudioFiles files;
    ASSERT_EQ(files.openFile(dir.path("long.flac").c_str(), nullptr, 44100.0f), 30000u);
    std::vector<float> l(30000, 9.0f), r(30000, 9.0f);
    ASSERT_TRUE(files.getData(l.data(), r.data()));
    EXPECT_NE(l[19999], 9.0f);
    EXPECT_EQ(l[20000], 0.0f);
    EXPECT_EQ(r[29999], 0.0f);

    // Cut in the middle of a frame: the decoder loses sync and the read fails.
    bytes.resize(bytes.size() / 2);
    writeBytes(dir.path("cut.flac"), bytes);
    QxAudioFiles cut;
    const uint32_t frames = cut.openFile(dir.path("cut.flac").c_str(), nullptr, 44100.0f);
    ASSERT_GT(frames, 0u);
    std::vector<float> cl(frames), cr(frames);
    EXPECT_FALSE(cut.getData(cl.data(), cr.data()));

    QxAudioFiles junk;
    writeBytes(dir.path("junk.ogg"), std::vector<uint8_t>(3000, 0x5A));
    EXPECT_EQ(junk.openFile(dir.path("junk.ogg").c_str(), nullptr, 44100.0f), 0u);
    EXPECT_EQ(junk.openFile(dir.path("missing.ogg").c_str(), nullptr, 44100.0f), 0u);
}

TEST(SysAudioDecoder, RefusesFormatsOutOfRangeAndReadsTheSameInAnyPieces) {
    AudioTempDir dir;
    const std::string path = dir.path("p.flac");
    ASSERT_TRUE(runSox("-r 48000 -n -c 2 -b 24 " + shellQuoted(path) + " synth 20000s whitenoise sine 5000"));
    qxsys::SysAudioDecoder d;
    float* none[2] = {nullptr, nullptr};
    EXPECT_FALSE(d.setOutputFormat(44100, 2)); // nothing open
    EXPECT_EQ(d.read(none, 10), -1);
    ASSERT_TRUE(d.open(path.c_str()));
    EXPECT_EQ(d.fileFrames(), 20000);
    EXPECT_EQ(d.fileRate(), 48000.0);
    EXPECT_EQ(d.fileChannels(), 2);
    EXPECT_EQ(d.outputRate(), 48000.0);
    EXPECT_EQ(d.outputChannels(), 2);
    EXPECT_FALSE(d.setOutputFormat(0.5, 2));
    EXPECT_FALSE(d.setOutputFormat(2e6, 2));
    EXPECT_FALSE(d.setOutputFormat(std::nan(""), 2));
    EXPECT_FALSE(d.setOutputFormat(44100, 3));
    EXPECT_FALSE(d.setOutputFormat(44100, 0));
    EXPECT_EQ(d.outputRate(), 48000.0);

    for (double rate : {48000.0, 44100.0, 32000.0, 96000.0}) {
        ASSERT_TRUE(d.setOutputFormat(rate, 2));
        const int64_t total = d.outputFrames();
        auto wl = std::vector<float>(size_t(total)), wr = wl;
        float* whole[2] = {wl.data(), wr.data()};
        ASSERT_EQ(d.read(whole, total + 100), total) << rate;
        EXPECT_EQ(d.read(whole, 10), 0);
        // Starting over through the format, then in odd pieces: the same samples.
        ASSERT_TRUE(d.setOutputFormat(rate, 2));
        auto pl = std::vector<float>(size_t(total)), pr = pl;
        int64_t done = 0;
        for (int64_t piece = 813; done < total; piece = piece % 1500 + 377) {
            float* at[2] = {pl.data() + done, pr.data() + done};
            const int64_t got = d.read(at, piece);
            ASSERT_GT(got, 0);
            done += got;
        }
        EXPECT_EQ(done, total);
        EXPECT_EQ(pl, wl) << rate;
        EXPECT_EQ(pr, wr) << rate;
    }
    d.close();
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.fileFrames(), 0);
    EXPECT_FALSE(d.open(dir.path("none.flac").c_str()));
    EXPECT_FALSE(d.open(nullptr));
}

TEST(SysAudioDecoder, GoingDownInRateDoesNotFoldHighFrequenciesBack) {
    // 20 kHz lies far above the Nyquist frequency of 22050 Hz: it must not come back as 2050 Hz.
    AudioTempDir dir;
    const std::string path = dir.path("high.flac");
    ASSERT_TRUE(runSox("-r 48000 -n -c 1 -b 24 " + shellQuoted(path) + " synth 9600s sine 20000 vol 0.5"));
    qxsys::SysAudioDecoder d;
    ASSERT_TRUE(d.open(path.c_str()));
    ASSERT_TRUE(d.setOutputFormat(22050.0, 1));
    auto v = std::vector<float>(size_t(d.outputFrames()));
    float* out[1] = {v.data()};
    ASSERT_EQ(d.read(out, int64_t(v.size())), int64_t(v.size()));
    EXPECT_LT(rms(v, 200), 0.5f / std::sqrt(2.0f) * 1e-3f); // below -60 dB
    // An in-band sine keeps its level on the way down.
    const std::string low = dir.path("low.flac");
    ASSERT_TRUE(runSox("-r 48000 -n -c 1 -b 24 " + shellQuoted(low) + " synth 9600s sine 3000 vol 0.5"));
    ASSERT_TRUE(d.open(low.c_str()));
    ASSERT_TRUE(d.setOutputFormat(22050.0, 1));
    v.assign(size_t(d.outputFrames()), 0.0f);
    out[0] = v.data();
    ASSERT_EQ(d.read(out, int64_t(v.size())), int64_t(v.size()));
    EXPECT_LT(sineError(v, 3000.0, 22050.0, 0.5, 64), 2e-4f);
}
