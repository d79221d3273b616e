// 16-bit sample data: files made by sox and libsndfile, the chunk record word by word (refused when
// cut short or forged), the editing operations and the zero-crossing searches on hand-made samples.
#include "QxSampleData.h"
#include "SamplersTestSupport.h"
#include "SysAlerts.h"

#include <gtest/gtest.h>

using namespace samplertest;

namespace {

// A sample data holding the given left (and right) samples.
void fill(QxSampleData& s, const std::vector<short>& left, const std::vector<short>& right = {},
          float rate = 44100.0f) {
    // Loads from memory at the given rate. An empty right vector makes a mono sample with a null
    // right array.
    s.load(left.data(), right.empty() ? nullptr : right.data(), int(left.size()), rate);
}

// Copies n samples out so that whole arrays compare by value.
std::vector<short> samplesOf(const int16_t* p, int n) {
    return std::vector<short>(p, p + n);
}

} // namespace

TEST(SampleData, LoadsSoxFilesAsLibsndfileReadsThem) {
    AudioTempDir dir;
    const std::string mono = dir.path("mono kick.wav");
    // A 1000-sample mono WAV from sox at 0.7 volume, beside a 777-frame stereo AIFF at 48 kHz
    // written by libsndfile.
    ASSERT_TRUE(
        runSox("-r 44100 -n -c 1 -b 16 -t wavpcm " + shellQuoted(mono) + " synth 1000s sine 301 vol 0.7"));
    const std::string stereo = dir.path("pad.aiff");
    ASSERT_TRUE(writeWithSndfile(stereo, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 777, 48000));

    QxSampleData s;
    s.loopStart = 12;
    ASSERT_TRUE(s.load(mono.c_str(), nullptr, nullptr));
    const SndfileAudio ref = readWithSndfile(mono, true);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.right, nullptr);
    EXPECT_EQ(s.left[1000], s.left[0]) << "the guard repeats the first sample";
    EXPECT_EQ(s.loopEnd, 1000);
    EXPECT_EQ(s.loopStart, 12) << "a load moves only the loop end";
    EXPECT_EQ(s.name, "mono kick");
    EXPECT_EQ(s.path, mono);
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.newFileLoaded, 1);
    // Each sample may differ from libsndfile's 16-bit reading by at most one step.
    for (int i = 0; i < 1000; ++i) ASSERT_NEAR(s.left[i], ref.shorts[size_t(i)], 1) << i;
    // The first zero crossing is a rising one: the sample before it is negative and the sample at
    // it is positive.
    ASSERT_GT(s.firstZeroCrossing, 0);
    EXPECT_LT(s.left[s.firstZeroCrossing - 1], 0);
    EXPECT_GT(s.left[s.firstZeroCrossing], 0);

    ASSERT_TRUE(s.load(stereo.c_str(), nullptr, nullptr));
    const SndfileAudio st = readWithSndfile(stereo, true);
    EXPECT_EQ(s.length, 777);
    EXPECT_EQ(s.sampleRate, 48000.0f);
    ASSERT_NE(s.right, nullptr);
    // libsndfile interleaves frames, so frame i has its left sample at 2i and its right at 2i + 1.
    for (int i = 0; i < 777; ++i) {
        ASSERT_NEAR(s.left[i], st.shorts[size_t(2 * i)], 1);
        ASSERT_NEAR(s.right[i], st.shorts[size_t(2 * i + 1)], 1);
    }
    EXPECT_EQ(s.right[777], s.right[0]);

    const std::vector<short> before = samplesOf(s.left, s.length);
    // A missing file fails without touching the samples or the name, which stays "pad" from the
    // stereo load.
    EXPECT_FALSE(s.load(dir.path("missing.wav").c_str(), nullptr, nullptr));
    EXPECT_EQ(samplesOf(s.left, s.length), before) << "a failed load leaves the data";
    EXPECT_EQ(s.name, "pad");
}

TEST(SampleData, ProgressReachesTheCallback) {
    AudioTempDir dir;
    const std::string path = dir.path("long.wav");
    ASSERT_TRUE(runSox("-r 44100 -n -c 2 -b 16 -t wavpcm " + shellQuoted(path) + " synth 20000s whitenoise"));
    std::vector<float> seen;
    QxSampleData s;
    // 20000 frames of stereo noise are enough for progress to be reported. The callback gets its
    // context pointer back, and no reported value may fall below the one before it.
    ASSERT_TRUE(s.load(
        path.c_str(), [](float p, void* c) { static_cast<std::vector<float>*>(c)->push_back(p); }, &seen));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(SampleData, EmbeddedRecordPacksTwoSamplesPerWordAndReadsBack) {
    QxSampleData s;
    fill(s, {1, -2, 3, -4, 5}, {-10, 20, -30, 40, -50}, 22050.0f);
    s.name = "five";
    s.embedSamples = 1;
    s.loopStart = 1;
    s.loopEnd = 4;
    s.loopOn = 1;
    const std::vector<uint32_t> w = writeWords(s);
    // Seven record words, then the rate and channel count, then three words per channel (five
    // samples and the guard, two per word), then two last words. That makes 7 + 2 + 3 + 3 + 2 =
    // 17.
    ASSERT_EQ(w.size(), 7u + 2 + 3 + 3 + 2);
    EXPECT_EQ(w[0], QxSampleData::kRecordMarker);
    EXPECT_EQ(w[1], 1u);
    EXPECT_EQ(w[2], 5u);
    EXPECT_EQ(w[3], 1u);
    EXPECT_EQ(w[6], 1u);
    // The rate is stored as the bit pattern of the float, and word 8 holds the channel count, 2
    // here.
    EXPECT_EQ(w[7], std::bit_cast<uint32_t>(22050.0f));
    EXPECT_EQ(w[8], 2u);
    // In 16 bits, 1 is 0x0001 and -2 is 0xFFFE, which together give 0xFFFE0001.
    EXPECT_EQ(w[9], 0xFFFE0001u) << "sample 0 low, sample 1 high";
    // Sample 4, value 5, fills the low half of word 11. The guard, a copy of sample 0, fills the
    // high half.
    EXPECT_EQ(w[11], uint32_t(uint16_t(int16_t(1))) << 16 | 5u) << "the guard fills the last high half";

    QxSampleData back;
    WordChunk in(w);
    ASSERT_EQ(back.read(in.chunk, false), 1);
    EXPECT_EQ(in.consumed(), w.size());
    EXPECT_EQ(back.length, 5);
    EXPECT_EQ(samplesOf(back.left, 5), (std::vector<short>{1, -2, 3, -4, 5}));
    EXPECT_EQ(samplesOf(back.right, 5), (std::vector<short>{-10, 20, -30, 40, -50}));
    EXPECT_EQ(back.left[5], back.left[1]) << "with the loop on, playback continues at the loop start";
    EXPECT_EQ(back.name, "five");
    EXPECT_EQ(back.sampleRate, 22050.0f);
    EXPECT_EQ(back.loopStart, 1);
    EXPECT_EQ(back.loopEnd, 4);
    EXPECT_EQ(back.loopOn, 1);
    back.embedSamples = 1;
    // Writing the read record again gives the same words, once the guard halves of word 11 (left)
    // and word 14 (right) are masked off.
    std::vector<uint32_t> again = writeWords(back), original = w;
    for (size_t guardWord : {size_t(11), size_t(14)}) {
        again[guardWord] &= 0xFFFF; // the guards differ: the read one repeats the loop start
        original[guardWord] &= 0xFFFF;
    }
    EXPECT_EQ(again, original);

    QxSampleData mono;
    fill(mono, {7, 8, 9, 10});
    mono.embedSamples = 1;
    const std::vector<uint32_t> m = writeWords(mono);
    // A mono sample writes channel count 1 and reads back with no right array.
    EXPECT_EQ(m[8], 1u);
    QxSampleData monoBack;
    WordChunk monoIn(m);
    ASSERT_EQ(monoBack.read(monoIn.chunk, false), 1);
    EXPECT_EQ(monoBack.right, nullptr);
    EXPECT_EQ(samplesOf(monoBack.left, 4), (std::vector<short>{7, 8, 9, 10}));
}

TEST(SampleData, RecordFormsWithoutSamples) {
    QxSampleData empty;
    const std::vector<uint32_t> w = writeWords(empty);
    EXPECT_EQ(w.size(), 7u) << "length 0 ends after the loop flag";

    QxSampleData blank;
    fill(blank, {1, 2, 3});
    // Length 0 and zero fields are written even though three samples are loaded.
    blank.writeEmptyRecord = 1;
    EXPECT_EQ(writeWords(blank), (std::vector<uint32_t>{QxSampleData::kRecordMarker, 1, 0, 0, 0, 0, 0}));

    // First version: no marker, no version word, no rate; the first word is the length.
    std::vector<uint32_t> old = {2, 1, 0, 2, 0, 1, 0x00050004u};
    appendString(old, "old");
    QxSampleData s;
    s.sampleRate = 32000.0f;
    WordChunk in(old);
    // The two samples fill one word, 4 low and 5 high. With no rate word the sample keeps its rate
    // of 32000, and the whole record, name included, is consumed.
    ASSERT_EQ(s.read(in.chunk, false), 1);
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(s.left[0], 4);
    EXPECT_EQ(s.left[1], 5);
    EXPECT_EQ(s.sampleRate, 32000.0f);
    EXPECT_EQ(in.consumed(), old.size());

    // Skipping consumes the record and keeps everything.
    QxSampleData kept;
    fill(kept, {9, 9});
    WordChunk skip(old);
    // With skip set, read still returns 1 and consumes every word, while the loaded 9s stay.
    ASSERT_EQ(kept.read(skip.chunk, true), 1);
    EXPECT_EQ(skip.consumed(), old.size());
    EXPECT_EQ(kept.left[0], 9);
}

TEST(SampleData, ReferencedFilesLoadOrKeepTheirPath) {
    AudioTempDir dir;
    const std::string path = dir.path("ref.wav");
    // A 400-sample WAV is loaded by path. The record written from it is read back by loading that
    // file again.
    ASSERT_TRUE(writeSignal(path, {sine(400, 40, 0.5f)}, 44100));
    QxSampleData s;
    s.load(path.c_str(), nullptr, nullptr);
    s.loopStart = 40;
    s.loopEnd = 200;
    const std::vector<uint32_t> w = writeWords(s);

    QxSampleData back;
    WordChunk in(w);
    // The loop end taken from the record, 200, is kept rather than the 400 the file load would
    // give.
    ASSERT_EQ(back.read(in.chunk, false), 1);
    EXPECT_EQ(back.length, 400);
    EXPECT_EQ(back.path, path);
    EXPECT_EQ(back.loopEnd, 200) << "the record's loop end survives the file load";

    std::filesystem::remove(path);
    QxSampleData gone;
    WordChunk missing(w);
    // With the file gone, read returns 0; the sample stays empty and valid and keeps the path.
    EXPECT_EQ(gone.read(missing.chunk, false), 0);
    EXPECT_EQ(gone.path, path) << "kept so that the owner can look for the file";
    EXPECT_EQ(gone.length, 0);
    EXPECT_EQ(gone.valid, 1);

    // A record of length 3 with no embedded samples and an empty path reads with success and
    // leaves the sample array null.
    std::vector<uint32_t> none = {QxSampleData::kRecordMarker, 1, 3, 0, 0, 0, 0};
    appendString(none, "empty");
    QxSampleData e;
    WordChunk emptyPath(none);
    EXPECT_EQ(e.read(emptyPath.chunk, false), 1);
    EXPECT_EQ(e.left, nullptr);
}

TEST(SampleData, RefusesRecordsCutShortOrForged) {
    QxSampleData source;
    fill(source, {1, 2, 3, 4, 5, 6, 7, 8});
    source.embedSamples = 1;
    source.name = "n";
    const std::vector<uint32_t> good = writeWords(source);

    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int result;
    };
    std::vector<Case> cases;
    // Every prefix of the good record, from one word up to one short of whole, must be refused
    // with 0.
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"cut", std::vector<uint32_t>(good.begin(), good.begin() + long(cut)), 0});
    std::vector<uint32_t> huge = good;
    huge[2] = 0x7FFFFFF0u; // far more samples than the chunk holds
    cases.push_back({"length beyond the data", huge, 0});
    std::vector<uint32_t> negative = good;
    negative[2] = uint32_t(-8);
    // A length of -8 is refused with 3 and a version of 2 with 2, so each refusal has its own
    // code.
    cases.push_back({"negative length", negative, 3});
    std::vector<uint32_t> newer = good;
    newer[1] = 2;
    cases.push_back({"newer version", newer, 2});

    for (const Case& c : cases) {
        QxSampleData s;
        // Each case starts from loaded data, a name and a loop end, and a refused read must leave
        // all of them as they were.
        fill(s, {42, 43});
        s.name = "kept";
        s.loopEnd = 1;
        WordChunk in(c.words);
        EXPECT_EQ(s.read(in.chunk, false), c.result) << c.what << " " << c.words.size();
        EXPECT_EQ(s.length, 2) << c.what;
        EXPECT_EQ(s.left[0], 42) << c.what;
        EXPECT_EQ(s.name, "kept") << c.what;
        EXPECT_EQ(s.loopEnd, 1) << c.what;
    }
}

TEST(SampleData, NormaliseMultiplyAndCut) {
    QxSampleData s;
    fill(s, {16384, -8192, 100, 0}, {-16384, 4096, 0, 1});
    // The peak across both channels, 16384, sets the factor 32439.33 / 16384 ≈ 1.98. So 16384
    // becomes 32439 and -16384 becomes -32439 on the right.
    s.normalize(1.0f);
    EXPECT_EQ(s.left[0], 32439);
    EXPECT_EQ(s.left[1], int(-8192 * (32439.33 / 16384)));
    EXPECT_EQ(s.right[0], -32439);
    EXPECT_EQ(s.left[4], 16384) << "the guard is not scaled";

    QxSampleData silent;
    fill(silent, {0, 0, 0});
    // All-zero data has no peak to scale by, so it stays as it was.
    silent.normalize(1.0f);
    EXPECT_EQ(samplesOf(silent.left, 3), (std::vector<short>{0, 0, 0}));

    QxSampleData m;
    fill(m, {30000, -30000, 5});
    // Doubling gives 60000, -60000 and 10. The first two are held at 32767 and -32768, and the
    // guard, a copy of 30000, also becomes 32767.
    m.mult(2.0f);
    EXPECT_EQ(samplesOf(m.left, 4), (std::vector<short>{32767, -32768, 10, 32767}))
        << "guard included, limited";
    // getMax reports the largest magnitude, 32768 from the -32768.
    EXPECT_EQ(m.getMax(), 32768.0f);

    QxSampleData c;
    fill(c, std::vector<short>(1000, 3));
    c.loopEnd = 950;
    // Cutting 100 from the end leaves 900 samples and pulls the loop end from 950 down to 900.
    c.cutEnd(100);
    EXPECT_EQ(c.length, 900);
    EXPECT_EQ(c.loopEnd, 900);
    c.cutEnd(5000);
    EXPECT_EQ(c.length, 0) << "a cut past the start empties the sample rather than going negative";

    QxSampleData st;
    fill(st, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10});
    st.loopStart = 3;
    // Both channels lose their first two samples, so 1..5 becomes 3, 4, 5. The guard after them
    // repeats the new first sample, 3.
    st.cutStart(2);
    EXPECT_EQ(samplesOf(st.left, st.length), (std::vector<short>{3, 4, 5}));
    EXPECT_EQ(samplesOf(st.right, st.length), (std::vector<short>{8, 9, 10}));
    EXPECT_EQ(st.left[3], 3);
    EXPECT_EQ(st.loopStart, 3) << "loop points keep their numbers";
}

TEST(SampleData, ZeroCrossingSearchesMoveTheLoopPoints) {
    // One rising crossing between index 9 (-3) and 10 (4), none elsewhere from 5 to 12.
    std::vector<short> v(20, 5);
    for (int i = 0; i <= 9; ++i) v[size_t(i)] = -3;
    v[10] = 4;
    QxSampleData s;
    fill(s, v);
    s.loopEnd = 19;
    // prevZero searches down from 12 and stores 9, the negative side of the crossing, as the loop
    // start. nextZero searching up from 5 stores 10, the positive side.
    EXPECT_EQ(s.prevZero(true, 12), 9);
    EXPECT_EQ(s.loopStart, 9);
    s.nextZero(true, 5);
    EXPECT_EQ(s.loopStart, 10);

    s.loopStart = 0;
    s.loopEnd = 19;
    // setLoop(2, -1) moves the loop start from 0 onto the crossing at 10.
    s.setLoop(2, -1);
    EXPECT_EQ(s.loopStart, 10);
    EXPECT_EQ(s.loopEnd, 19) << "no crossing after the end: nothing moves";
    s.nextZero(false, 0);
    EXPECT_EQ(s.loopEnd, 19) << "10 - 1 lies before the loop start";

    EXPECT_EQ(s.prevZero(false, 8), 1) << "nothing found below index 8";
    QxSampleData none;
    // A sample never loaded has nothing to search, so the search gives -1.
    EXPECT_EQ(none.prevZero(true, 5), -1);
}

TEST(SampleData, CrossFadeBlendsTheLoopEndIntoTheStart) {
    std::vector<short> v(5000);
    for (int i = 0; i < 5000; ++i) v[size_t(i)] = short(i % 2000);
    QxSampleData s;
    fill(s, v);
    s.name = "fade";
    {
        qxsys::ScriptedAlerts alerts;
        s.loopStart = 500;
        s.loopEnd = 5000;
        // The fade reads as many samples before the loop start as it blends. A start of 500 leaves
        // only 500 there, so the fade is refused with one alert and no sample changes.
        s.xfade(1000);
        ASSERT_EQ(alerts.count(), 1u);
        EXPECT_EQ(alerts.requests()[0].message,
                  "xfade problem: loops: 500, loope :5000 xfadesize 1000 samplesize:5000 name:fade");
        EXPECT_EQ(samplesOf(s.left, 5000), v);
        // Loop points far apart, as a forged record brings them: refused too, nothing written.
        s.loopStart = 1694498874;
        s.loopEnd = -2037674088;
        s.xfade(1000);
        EXPECT_EQ(alerts.count(), 2u);
        EXPECT_EQ(samplesOf(s.left, 5000), v);
        s.loopEnd = 5000;
    }
    s.loopStart = 1000;
    // With the start at 1000, samples 4000–4999 before the loop end blend into samples 0–999. The
    // start side's weight rises by 0.001 per sample and the result is truncated. Samples before
    // 4000 stay as they were.
    s.xfade(1000);
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(s.left[i], v[size_t(i)]);
    for (int i = 0; i < 1000; ++i) {
        const float w = float(i) * (1.0f / 1000.0f);
        const float expected = float(v[size_t(4000 + i)]) * (1.0f - w) + float(v[size_t(i)]) * w;
        ASSERT_EQ(s.left[4000 + i], short(std::trunc(expected))) << i;
    }
}

TEST(SampleData, SaveWritesTheLeftChannelOnBothSidesInsideTheFolder) {
    AudioTempDir dir;
    QxSampleData s;
    fill(s, {1000, -2000, 3000}, {5, 5, 5}, 22050.0f);
    s.name = "../../escaped";
    std::filesystem::create_directory(dir.path("out"));
    // The save returns 0 and writes only the last part of the name, escaped.wav, inside the given
    // folder.
    EXPECT_EQ(s.save(dir.path("out").c_str()), 0);
    const std::string written = dir.path("out/escaped.wav");
    ASSERT_TRUE(std::filesystem::exists(written)) << "a name from a record cannot leave the folder";
    const SndfileAudio back = readWithSndfile(written, true);
    ASSERT_TRUE(back.ok);
    // The file is stereo at 44100 Hz although the sample is at 22050, and both sides carry the
    // left channel. The right channel's 5s are not written.
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.rate, 44100);
    ASSERT_EQ(back.frames, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.shorts[size_t(2 * i)], s.left[i], 1);
        EXPECT_EQ(back.shorts[size_t(2 * i)], back.shorts[size_t(2 * i + 1)]);
    }
}

TEST(SampleData, BufferLoadCallsTheChangeCallbackUnderTheLock) {
    QxSampleData s;
    struct Seen {
        int calls = 0;
        uint8_t locked = 0;
        int length = 0;
    } seen;
    // The callback records the lock flag and the length as they stand at the moment it is called.
    s.changeCallback = [](QxSampleData* d, void* c) {
        auto* out = static_cast<Seen*>(c);
        ++out->calls;
        out->locked = d->locked.load();
        out->length = d->length;
    };
    s.callbackContext = &seen;
    s.path = "p";
    s.name = "n";
    const std::vector<short> v = {-1, 2, -3};
    // A buffer load calls the callback once, while locked is 1 and the length is already 3, and
    // clears locked afterwards. The first crossing is 1, the rise from -1 to 2.
    s.load(v.data(), nullptr, 3, 8000.0f);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.locked, 1);
    EXPECT_EQ(seen.length, 3);
    EXPECT_EQ(s.path, "p") << "path and name survive the buffer load";
    EXPECT_EQ(s.firstZeroCrossing, 1);
    EXPECT_EQ(s.locked.load(), 0);
    // beginPlay succeeds while no lock is held, and each success is paired with endPlay. When
    // locked is set beginPlay refuses, and inUse stays 0 after the refusal.
    EXPECT_TRUE(s.beginPlay());
    s.endPlay();
    s.locked.store(1);
    EXPECT_FALSE(s.beginPlay()) << "a player keeps out while the loading side holds the arrays";
    EXPECT_EQ(s.inUse.load(), 0);
    s.locked.store(0);
}
