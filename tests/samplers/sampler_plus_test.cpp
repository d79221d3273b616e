// The granular sampler-plus: the pitch-mark table on analytic signals, the grain reader against its
// formula, the sample data's loads, cache file and chunk record (files made by sox and libsndfile),
// and the voice's grain scheduling and plain mode.
#include "QxAligned.h"
#include "QxGrainReadKN.h"
#include "QxLIB.h"
#include "QxSamplerPlus.h"
#include "QxSamplerPlusData.h"
#include "QxYinAnalyse.h"
#include "SamplersTestSupport.h"

#include <gtest/gtest.h>

using namespace samplertest;

namespace {

// Fills a table as long as the signal with `fill` and lets doYinAnalyse write into it. Entries the
// analysis leaves alone keep `fill`, which is how the tests tell written entries from skipped
// ones.
std::vector<uint32_t> analyse(const std::vector<float>& x, int mode, float rate = 44100.0f,
                              uint32_t fill = 0) {
    std::vector<uint32_t> table(x.size(), fill);
    doYinAnalyse(x.data(), table.data(), x.size(), mode, rate);
    return table;
}

// A sample the grain reader can read: frames + 1 floats.
struct Ramp {
    // Each channel gets n + 1 floats because the grain reader needs frames + 1. Left holds its own
    // index and right holds -0.5 × index, so every output value shows the position it was read
    // from. For example, a read at 12.25 gives 12.25 on the left and -6.125 on the right.
    explicit Ramp(size_t n) : left(n + 1), right(n + 1) {
        for (size_t i = 0; i <= n; ++i) left[i] = float(i), right[i] = -float(i) * 0.5f;
    }
    std::vector<float> left, right;
};

} // namespace

TEST(YinAnalyse, SquareWaveGivesMarksOnePeriodApart) {
    // 5000 frames of a square wave with a period of 100 frames, so the true marks fall on
    // multiples of 100.
    const std::vector<float> x = square(5000, 100, 0.5f);
    const std::vector<uint32_t> t = analyse(x, kQxAnalyseFull);
    // Windows of 1216 frames are analysed while p < 5000 - 1216: marks 0, 100 ... 3700.
    for (uint32_t i = 0; i < 3800; ++i) ASSERT_EQ(t[i], i - i % 100) << i;
    // 5000 - 1216 = 3784. The last analysed window therefore starts at 3700 and p stops at 3800,
    // and every entry from 3800 to 4999 points at 3800.
    for (uint32_t i = 3800; i < 5000; ++i) ASSERT_EQ(t[i], 3800u) << "the end step maps the rest to p";

    // Evenly spread: 38 marks, q = 131: the first 131 entries map to 0, then 132 per mark from mark 1.
    const std::vector<uint32_t> s = analyse(x, kQxAnalyseSpread);
    // Spread mode shares the 5000 entries among the 38 marks 0 to 3700. The first 131 entries go
    // to mark 0.
    for (uint32_t i = 0; i < 131; ++i) ASSERT_EQ(s[i], 0u);
    // Worked values: i = 131 and i = 262 map to 100, i = 263 maps to 200, and i = 4999 gives (4868
    // / 132 + 1) × 100 = 3700. The last mark gets fewer than 132 entries.
    for (uint32_t i = 131; i < 5000; ++i) ASSERT_EQ(s[i], ((i - 131) / 132 + 1) * 100) << i;
}

TEST(YinAnalyse, PitchlessAndShortSamples) {
    // Silence: every lag sums to 0, the first candidate stays best and counts as no pitch.
    const std::vector<uint32_t> silent = analyse(std::vector<float>(6000, 0.0f), kQxAnalyseFull);
    // Every entry of an all-silent signal is expected to point at frame 0.
    EXPECT_EQ(silent, std::vector<uint32_t>(6000, 0u));
    // The signal is exactly one 1216-frame window long, so p < 1216 - 1216 fails at once and no
    // window is analysed. The end step alone is expected to write 0 over every fill value of 77.
    EXPECT_EQ(analyse(sine(1216, 100, 0.5f), kQxAnalyseFull, 44100.0f, 77), std::vector<uint32_t>(1216, 0u));

    // A pitched stretch after a silent one: the silence maps to its start, the periods to their marks.
    std::vector<float> x(2432, 0.0f);
    const std::vector<float> sq = square(4000, 100, 0.5f);
    x.insert(x.end(), sq.begin(), sq.end());
    const std::vector<uint32_t> t = analyse(x, kQxAnalyseFull);
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[2431], 0u);
    EXPECT_EQ(t[2432], 2432u);
    // Frame 2539 lies 7 frames into the period that starts at 2432 + 100.
    EXPECT_EQ(t[2532 + 7], 2532u);

    // Mode 1 leaves the quiet windows unwritten.
    const uint32_t sentinel = 0xDEADBEEF;
    // The fill value marks entries the analysis never wrote. In skip-quiet mode the two silent
    // windows keep it, while frame 2482 of the pitched part maps to 2432.
    const std::vector<uint32_t> q = analyse(x, kQxAnalyseSkipQuiet, 44100.0f, sentinel);
    EXPECT_EQ(q[0], sentinel);
    EXPECT_EQ(q[2431], sentinel);
    EXPECT_EQ(q[2432 + 50], 2432u);
}

TEST(GrainReader, BlocksFollowTheFormulaAndEndInside) {
    const Ramp ramp(1000);
    QxGrainReadKN g;
    g.left = ramp.left.data();
    g.right = ramp.right.data();
    // A constant window of 1 leaves each sample unscaled, so the output is the raw ramp value at
    // the read position.
    g.window.setWindowType(kQxConst1Window);
    g.window.setSize(100);
    g.length = 100;
    g.offset = 10.0;
    // The grain reads 100 frames starting at frame 10 and advances 0.75 frames per output sample.
    // Output i reads the ramp at 10 + 0.75 × i; for example, i = 3 reads 12.25.
    g.increment = 0.75;
    g.active = 1;
    std::vector<float> l(64, 9.0f), r(64, 9.0f);
    g.blockProcess(l.data(), r.data(), 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_FLOAT_EQ(l[size_t(i)], 10.0f + 0.75f * float(i));
        ASSERT_FLOAT_EQ(r[size_t(i)], -0.5f * (10.0f + 0.75f * float(i)));
    }
    // The position counts from the grain start, not from the offset: 64 × 0.75 = 48.
    EXPECT_DOUBLE_EQ(g.position, 48.0);
    EXPECT_EQ(g.active, 1);

    // The next 64 end at 96, inside the grain; then 96, 96.75 ... 99 sound and 99.75 steps out.
    g.blockProcess(l.data(), r.data(), 64);
    EXPECT_EQ(g.active, 1);
    std::fill(l.begin(), l.end(), 9.0f);
    // The block continues from 96. Positions 96, 96.75, 97.5, 98.25 and 99 sound as outputs 0 to
    // 4. Position 99.75 is past the length of 100, so the grain turns inactive and outputs 5 to 7
    // are written as 0.
    g.blockProcess(l.data(), r.data(), 8);
    EXPECT_EQ(g.active, 0);
    EXPECT_FLOAT_EQ(l[4], 10.0f + 99.0f);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(l[size_t(i)], 0.0f);

    // Backwards: the grain ends once the position drops below 0.
    QxGrainReadKN back = g;
    back.position = 2.0;
    back.increment = -1.0;
    back.active = 1;
    std::vector<float> bl(6, 9.0f), br(6, 9.0f);
    back.blockProcess(bl.data(), br.data(), 6);
    EXPECT_FLOAT_EQ(bl[0], 12.0f);
    EXPECT_FLOAT_EQ(bl[1], 11.0f);
    EXPECT_FLOAT_EQ(bl[2], 0.0f) << "position 0 - 1 is outside: the sample at 0 is silent";
    EXPECT_EQ(back.active, 0);

    // A zero-frame call on a finished grain; nothing is asserted about its output, only that it
    // returns.
    back.blockProcess(bl.data(), br.data(), 0);
}

TEST(GrainReader, WindowShapesTheGrain) {
    // 2001 ones give a 2000-frame grain its frames + 1 floats. With a constant signal, the output
    // is the window shape itself.
    const std::vector<float> ones(2001, 1.0f);
    QxGrainReadKN g;
    g.left = g.right = ones.data();
    g.window.setWindowType(kQxSineWindow);
    g.window.setSize(2000);
    g.length = 2000;
    g.active = 1;
    std::vector<float> l(2000), r(2000);
    // Renders 1999 of the 2000 frames. The checks that follow sample the sine window at its start,
    // its middle (1000 → 1) and its quarter (500 → sin(π/4)).
    g.blockProcess(l.data(), r.data(), 1999);
    EXPECT_NEAR(l[0], 0.0f, 1e-6);
    EXPECT_NEAR(l[1000], 1.0f, 1e-3);
    EXPECT_NEAR(l[500], std::sin(std::numbers::pi / 4), 2e-3);
}

// Each test gets its own preference scope and temporary audio folder. makeSquare writes the same
// 100-frame-period square wave to every channel as 16-bit PCM, in AIFF when the name ends in
// ".aif" and in WAV otherwise.
class SamplerPlusData : public ::testing::Test {
protected:
    PrefsScope prefs;
    AudioTempDir dir;

    std::string makeSquare(const std::string& name, size_t frames, int channels = 1, int rate = 44100) {
        const std::string path = dir.path(name);
        std::vector<std::vector<float>> c(size_t(channels), square(frames, 100, 0.5f));
        // The length check keeps substr from being called on a name shorter than the extension.
        const bool aiff = path.size() > 4 && path.substr(path.size() - 4) == ".aif";
        EXPECT_TRUE(writeSignal(path, c, rate,
                                aiff ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        return path;
    }
};

TEST_F(SamplerPlusData, LoadsAnalysesAndCaches) {
    std::filesystem::create_directories(dir.path("Bass"));
    const std::string file = makeSquare("Bass/Low Square.wav", 5000);
    QxSamplerPlusData d;
    d.init(2);
    struct Count {
        int n = 0;
    } changes;
    // The callback receives the counter through its void pointer, and exactly one call per
    // successful load is expected.
    QxSamplerPlusCallback cb{[](void* c) { ++static_cast<Count*>(c)->n; }, &changes};
    d.onChange = &cb;
    ASSERT_TRUE(d.loadFile(file.c_str(), true, nullptr));
    EXPECT_TRUE(d.ready.load());
    EXPECT_EQ(changes.n, 1);
    EXPECT_EQ(d.numFrames, 5000u);
    EXPECT_EQ(d.regionLength, 5000u);
    EXPECT_EQ(d.sampleRate, 44100u);
    EXPECT_EQ(d.right, d.left) << "a mono file shares one block";
    // The preset name is the file name without folder or extension, and the folder is the name of
    // the directory that holds it.
    EXPECT_EQ(d.presetName, "Low Square");
    EXPECT_EQ(d.presetFolder, "Bass");
    ASSERT_NE(d.grainStarts, nullptr);
    // Frame 250 lies in the period that starts at 200.
    EXPECT_EQ(d.grainStarts[250], 200u);
    for (int i : {0, 50, 99, 4999}) {
        // The 16-bit copies scale by 32767 and truncate toward zero.
        EXPECT_EQ(d.left16[i], short(std::trunc(d.left[i] * 32767.0f)));
        EXPECT_EQ(d.right16[i], d.left16[i]);
    }
    // All 32 grain readers are expected to be bound to the new sample: the left block, 5000 frames
    // in both frame counts, and the sine window.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(d.grainReaders[i].left, d.left);
        EXPECT_EQ(d.grainReaders[i].framesA, 5000);
        EXPECT_EQ(d.grainReaders[i].framesB, 5000);
        EXPECT_EQ(d.grainReaders[i].window.table, QxDSPWindow::sinewindow);
    }

    const std::string cache = dir.path("Bass/Low Square.qxaf");
    // The cache sits beside the sample, named by the same stem with ".qxaf". It holds one 4-byte
    // entry for each of the frames + 1 positions.
    ASSERT_EQ(fileSize(cache), 5001u * 4);
    // A second load reads the cache instead of analysing: a doctored cache shows through.
    std::vector<uint32_t> doctored(5001, 1234);
    writeBytes(cache, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(doctored.data()),
                                           reinterpret_cast<uint8_t*>(doctored.data() + doctored.size())));
    ASSERT_TRUE(d.loadFile(file.c_str(), false, nullptr));
    EXPECT_EQ(d.grainStarts[250], 1234u);
    // The first load passed true as the second argument and got 16-bit copies; this load passed
    // false and has none.
    EXPECT_EQ(d.left16, nullptr);
    // One of another length belongs to another version of the file and is made again.
    writeBytes(cache, {1, 2, 3, 4});
    ASSERT_TRUE(d.loadFile(file.c_str(), false, nullptr));
    EXPECT_EQ(d.grainStarts[250], 200u);
    EXPECT_EQ(fileSize(cache), 5001u * 4);
}

TEST_F(SamplerPlusData, LengthLimitsAndFailures) {
    QxSamplerPlusData d;
    // 3648 frames is refused and 3649 is accepted, so 3649 is the shortest sample this loader
    // takes.
    EXPECT_FALSE(d.loadFile(makeSquare("short.wav", 3648).c_str(), false, nullptr));
    EXPECT_EQ(d.presetName, "short") << "too short keeps the name";
    EXPECT_FALSE(d.ready.load());
    EXPECT_TRUE(d.loadFile(makeSquare("enough.wav", 3649).c_str(), false, nullptr));
    d.analysisMode = 4;
    // With analysis mode 4, even a 100-frame file loads, and it gets no grain table and no cache
    // file.
    EXPECT_TRUE(d.loadFile(makeSquare("tiny.wav", 100).c_str(), false, nullptr));
    EXPECT_EQ(d.grainStarts, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path("tiny.qxaf")));

    EXPECT_FALSE(d.loadFile(dir.path("nowhere.wav").c_str(), false, nullptr));
    // A missing file still sets the name, with the prefix "not found:", and leaves no sample
    // block.
    EXPECT_EQ(d.presetName, "not found:nowhere");
    EXPECT_EQ(d.left, nullptr);
    // A file holding only the four-byte RIFF tag fails to load, and so does an empty path on the
    // next line.
    writeBytes(dir.path("broken.wav"), {'R', 'I', 'F', 'F'});
    EXPECT_FALSE(d.loadFile(dir.path("broken.wav").c_str(), false, nullptr));
    EXPECT_FALSE(d.loadFile("", false, nullptr));
}

TEST_F(SamplerPlusData, InactiveLoadsOnlyRecordTheFile) {
    const std::string file = makeSquare("pad.wav", 4000, 2, 48000);
    QxSamplerPlusData d;
    // While inactive, a load only records frame count, rate and name. setActive(true) then loads
    // the stereo samples into two separate blocks, and setActive(false) drops them again.
    d.setActive(false);
    ASSERT_TRUE(d.loadFile(file.c_str(), false, nullptr));
    EXPECT_EQ(d.numFrames, 4000u);
    EXPECT_EQ(d.sampleRate, 48000u);
    EXPECT_EQ(d.presetName, "pad");
    EXPECT_EQ(d.left, nullptr);
    EXPECT_FALSE(d.ready.load());
    d.setActive(true);
    EXPECT_TRUE(d.ready.load());
    ASSERT_NE(d.left, nullptr);
    EXPECT_NE(d.right, d.left);
    d.setActive(false);
    EXPECT_EQ(d.left, nullptr);
}

TEST_F(SamplerPlusData, AudioSideBusyMakesLoadsGiveUp) {
    QxSamplerPlusData d;
    ASSERT_TRUE(d.loadFile(makeSquare("a.wav", 4000).c_str(), false, nullptr));
    const float* before = d.left;
    // A nonzero inUse means the audio side holds the sample. Both loadFile and setData then refuse
    // and leave the current sample, name and ready flag as they were.
    d.inUse.store(1);
    EXPECT_FALSE(d.loadFile(makeSquare("b.wav", 4000).c_str(), false, nullptr));
    EXPECT_EQ(d.left, before);
    EXPECT_EQ(d.presetName, "a");
    EXPECT_TRUE(d.ready.load()) << "nothing changed, so the sample stays playable";
    float* mine = QxAlocAlignedFloat(11);
    EXPECT_FALSE(d.setData(mine, nullptr, 10, 44100));
    // setData refused, so the buffer stays with the caller, which frees it.
    QxDeAlocAligned(mine);
    d.inUse.store(0);

    float* taken = QxAlocAlignedFloat(11);
    std::fill(taken, taken + 11, 0.25f);
    // The buffer holds 10 frames + 1 floats. A null right channel makes the sample mono, and after
    // this call the test leaves freeing it to the data.
    ASSERT_TRUE(d.setData(taken, nullptr, 10, 22050));
    EXPECT_EQ(d.left, taken);
    EXPECT_EQ(d.right, taken);
    EXPECT_EQ(d.numFrames, 10u);
    EXPECT_EQ(d.sampleRate, 22050u);
    // setData does no pitch analysis, so the new sample has no grain table.
    EXPECT_EQ(d.grainStarts, nullptr);
    EXPECT_TRUE(d.ready.load());
    // Grains bound to the sample that setData released would read freed memory: they follow the
    // new one, idle.
    EXPECT_EQ(d.grainReaders[3].left, taken);
    EXPECT_EQ(d.grainReaders[3].framesA, 10);
    EXPECT_EQ(d.grainReaders[3].active, 0);
}

TEST_F(SamplerPlusData, ChunkRecordIsRelativeToTheContentRoot) {
    const std::string root = dir.path("content");
    // The content root holds a "Samples" folder, and paths below that folder are recorded relative
    // to it.
    std::filesystem::create_directories(root + "/Samples/Keys");
    setkeyvalue("contentpath", root.c_str());
    const std::string file = makeSquare("content/Samples/Keys/ep.wav", 4000);
    QxSamplerPlusData d;
    ASSERT_TRUE(d.loadFile(file.c_str(), false, nullptr));
    // The expected record is the record id, version 2, and the path below root/Samples.
    std::vector<uint32_t> expected = {QxSamplerPlusData::kRecordId, 2};
    appendString(expected, "Keys/ep.wav");
    EXPECT_EQ(writeWords(d), expected);

    // On another machine with another content root, the same place below the root is found.
    const std::string other = dir.path("elsewhere");
    std::filesystem::create_directories(other + "/Samples/Keys");
    std::filesystem::copy_file(file, other + "/Samples/Keys/ep.wav");
    // The new root is given with a trailing slash. The relative path from the record still
    // resolves to the file below it, and read returns 1 for success.
    setkeyvalue("contentpath", (other + "/").c_str());
    QxSamplerPlusData moved;
    WordChunk in(expected);
    in.chunk.trackFiles = true;
    EXPECT_EQ(moved.read(in.chunk, false), 1);
    EXPECT_EQ(moved.samplePath, other + "/Samples/Keys/ep.wav");

    QxSamplerPlusData outside;
    ASSERT_TRUE(outside.loadFile(makeSquare("loose.wav", 4000).c_str(), false, nullptr));
    std::vector<uint32_t> full = {QxSamplerPlusData::kRecordId, 2};
    appendString(full, dir.path("loose.wav"));
    // A file outside the content root is recorded with its full path.
    EXPECT_EQ(writeWords(outside), full);
    WordChunk tracked(full);
    tracked.chunk.trackFiles = true;
    EXPECT_EQ(outside.read(tracked.chunk, false), 1);
    // With trackFiles set, a successful read lists the file it used in the chunk's usedFiles.
    EXPECT_EQ(tracked.chunk.usedFiles, std::vector<std::string>{dir.path("loose.wav")});
}

TEST_F(SamplerPlusData, MovedFilesAreSearchedInThePreferenceFolders) {
    setkeyvalue("contentpath", dir.path("content").c_str());
    std::filesystem::create_directories(dir.path("waves/deep/er"));
    std::filesystem::create_directories(dir.path("samples"));
    makeSquare("waves/deep/er/Choir.aif", 4000);
    writeBytes(dir.path("samples/Choir.qxaf"), {1, 2, 3, 4}); // never taken for the sample
    setkeyvalue("SamplesPath", dir.path("samples").c_str());
    // WavetablesPath is given with a trailing slash, and the search goes three folder levels deep
    // below it.
    setkeyvalue("WavetablesPath", dir.path("waves/").c_str());

    std::vector<uint32_t> words = {QxSamplerPlusData::kRecordId, 2};
    appendString(words, "Old/Choir.wav");
    QxSamplerPlusData d;
    WordChunk in(words);
    EXPECT_EQ(d.read(in.chunk, false), 1);
    // The record names a WAV in a folder that does not exist. The read finds the file by stem
    // alone, and finds it as an AIFF, skipping the ".qxaf" file of the same stem in SamplesPath.
    EXPECT_EQ(d.samplePath, dir.path("waves/deep/er/Choir.aif"));

    std::vector<uint32_t> lost = {QxSamplerPlusData::kRecordId, 2};
    appendString(lost, "Old/Nothing.wav");
    QxSamplerPlusData n;
    WordChunk missing(lost);
    missing.chunk.trackFiles = true;
    EXPECT_EQ(n.read(missing.chunk, false), 0);
    // When no folder holds the stem, read returns 0 and, with trackFiles set, lists the bare stem
    // as missing.
    EXPECT_EQ(missing.chunk.missingFiles, std::vector<std::string>{"Nothing"});
}

TEST_F(SamplerPlusData, RecordResults) {
    QxSamplerPlusData d;
    ASSERT_TRUE(d.loadFile(makeSquare("kept.wav", 4000).c_str(), false, nullptr));
    auto result = [&](std::vector<uint32_t> w) {
        WordChunk in(std::move(w));
        return d.read(in.chunk, false);
    };
    std::vector<uint32_t> empty = {QxSamplerPlusData::kRecordId, 2};
    appendString(empty, "empty");
    // The results expected are: 1 for a read that succeeds or is let pass, 2 for an unknown
    // version, and 3 for a wrong id, a string cut short or a record that stops after its id.
    EXPECT_EQ(result(empty), 1);
    EXPECT_EQ(d.presetName, "kept") << "\"empty\" keeps the current sample";
    std::vector<uint32_t> old = {QxSamplerPlusData::kRecordId, 0};
    appendString(old, "/no/such/file.wav");
    EXPECT_EQ(result(old), 1) << "a version-0 record whose file is missing reads as success";
    EXPECT_EQ(result({0x12345678u, 2, 0}), 3);
    EXPECT_EQ(result({QxSamplerPlusData::kRecordId, 3, 0}), 2);
    EXPECT_EQ(result({QxSamplerPlusData::kRecordId, 2, 40, 0x41414141u}), 3) << "string cut short";
    EXPECT_EQ(result({QxSamplerPlusData::kRecordId}), 3);
}

TEST(SamplerPlusConversion, FloatToShortLimitsAndTruncates) {
    float l[4] = {1.5f, -1.5f, 0.5f, -0.00002f};
    float r[4] = {0.0f, 1.0f, -1.0f, 0.25f};
    short dl[4], dr[4];
    short* d[2] = {dl, dr};
    float* s[2] = {l, r};
    QxSamplerPlusData::Float32_To_Int16(d, s, 4);
    // Worked values: 1.5 and -1.5 limit to 32767 and -32768. 0.5 × 32767 = 16383.5 truncates to
    // 16383, and -0.00002 × 32767 ≈ -0.66 truncates to 0.
    EXPECT_EQ(std::vector<short>(dl, dl + 4), (std::vector<short>{32767, -32768, 16383, 0}));
    // -1.0 gives -32767, not -32768: only values beyond the range are limited to the minimum. 0.25
    // × 32767 = 8191.75 becomes 8191.
    EXPECT_EQ(std::vector<short>(dr, dr + 4), (std::vector<short>{0, 32767, -32767, 8191}));
}

// A 20000-frame ramp, left i and right -i, played through voice 1. activeGrains counts readers 16
// to 31, the ones these tests expect voice 1 to use.
class SamplerPlusVoice : public ::testing::Test {
protected:
    SysInfo sys;
    QxSamplerPlusData data;
    QxSamplerPlus voice;

    void SetUp() override {
        data.init(2);
        float* l = QxAlocAlignedFloat(20001);
        float* r = QxAlocAlignedFloat(20001);
        for (int i = 0; i <= 20000; ++i) l[i] = float(i), r[i] = -float(i);
        ASSERT_TRUE(data.setData(l, r, 20000, 44100));
        // setData already rebinds the readers. This loop mainly switches them to a constant window
        // so that grain output equals the sample value.
        for (int i = 0; i < 32; ++i) {
            QxGrainReadKN& g = data.grainReaders[i];
            g.left = l, g.right = r, g.framesA = g.framesB = 20000;
            g.window.setWindowType(kQxConst1Window);
        }
        voice.init(1, &sys.info, &data);
    }
    int activeGrains() const {
        int n = 0;
        for (int i = 16; i < 32; ++i) n += data.grainReaders[i].active;
        return n;
    }
};

TEST_F(SamplerPlusVoice, PlainModeHoldsThePosition) {
    // With no grain slots the voice plays plainly: every output sample is the sample at the held
    // position, and the position does not advance.
    voice.grainSlots = 0;
    voice.position = 100;
    std::vector<float> l(64, 7.0f), r(64, 7.0f);
    voice.process(l.data(), r.data(), 64);
    EXPECT_EQ(l, std::vector<float>(64, 100.0f));
    EXPECT_EQ(r, std::vector<float>(64, -100.0f));
    // 20000 equals the frame count, so this position lies past the last frame.
    voice.position = 20000;
    std::fill(l.begin(), l.end(), 7.0f);
    voice.process(l.data(), r.data(), 64);
    EXPECT_EQ(l, std::vector<float>(64, 7.0f)) << "beyond the sample the block is left";
}

TEST_F(SamplerPlusVoice, FirstBlockStartsOneGrainAndRendersIt) {
    voice.position = 5000;
    std::vector<float> l(64), r(64);
    voice.process(l.data(), r.data(), 64);
    EXPECT_EQ(activeGrains(), 1);
    // After the grain starts, the countdown to the next grain stands at 883. The 64 rendered
    // samples bring it to 819.
    EXPECT_EQ(data.voiceCountdowns[1], 883 - 64);
    const QxGrainReadKN& g = data.grainReaders[16];
    // The grain gets 3528 frames (80 ms at 44100 Hz) from the current position at the normal rate.
    // The voice moves on to reader 17 for its next grain.
    EXPECT_EQ(g.length, 3528u);
    EXPECT_EQ(g.offset, 5000.0);
    EXPECT_EQ(g.increment, 1.0);
    EXPECT_EQ(voice.currentSlot, 17u);
    for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(l[size_t(i)], 5000.0f + float(i)) << i;
    // The audio side releases the sample once the block is done.
    EXPECT_EQ(data.inUse.load(), 0);
}

TEST_F(SamplerPlusVoice, ShortIntervalsStartSeveralGrainsAtTheBlockStart) {
    // With the countdown at 1 and an interval of 99, two grains fall within the 150-sample block.
    // Both are expected to start at the block start, so their outputs add.
    voice.grainInterval = 99.0f;
    data.voiceCountdowns[1] = 1;
    voice.position = 1000;
    std::vector<float> l(150), r(150);
    voice.process(l.data(), r.data(), 150);
    EXPECT_EQ(data.voiceCountdowns[1], 51);
    EXPECT_EQ(activeGrains(), 2);
    EXPECT_EQ(data.grainReaders[16].active, 1);
    EXPECT_EQ(data.grainReaders[17].active, 1);
    EXPECT_FLOAT_EQ(l[10], 2.0f * 1010.0f) << "both grains read from the same place and add";
}

TEST_F(SamplerPlusVoice, OneSamplePathMatchesOneSampleBlocks) {
    // The second voice needs its own data with equal samples and copies of the readers. The two
    // paths must then keep separate grain state while being fed the same positions.
    QxSamplerPlusData other;
    other.init(2);
    float* l = QxAlocAlignedFloat(20001);
    float* r = QxAlocAlignedFloat(20001);
    std::copy(data.left, data.left + 20001, l);
    std::copy(data.right, data.right + 20001, r);
    ASSERT_TRUE(other.setData(l, r, 20000, 44100));
    // Copying a reader also copies its pointers into the fixture's arrays, so they are bound again
    // to this data's own copies.
    for (int i = 0; i < 32; ++i)
        other.grainReaders[i] = data.grainReaders[i], other.grainReaders[i].left = l,
        other.grainReaders[i].right = r;
    QxSamplerPlus single;
    single.init(1, &sys.info, &other);
    for (QxSamplerPlus* v : {&voice, &single}) {
        v->grainInterval = 300.0f;
        v->grainLength = 1000;
        v->setPitch(1.5);
    }
    for (int i = 0; i < 3000; ++i) {
        voice.position = single.position = uint64_t(2000 + i);
        float a = 0, b = 0, c = 0, d = 0;
        voice.process(&a, &b, 1);
        single.processSampleNoReadyCheck(&c, &d);
        // Rendering a one-sample block and calling the one-sample path must give bit-identical
        // output for each of 3000 positions.
        ASSERT_EQ(a, c) << i;
        ASSERT_EQ(b, d) << i;
    }
}

TEST_F(SamplerPlusVoice, PitchAndRates) {
    voice.setPitch(0.05);
    // Pitches below 0.1 are raised to 0.1 as a float, hence double(0.1f) rather than 0.1.
    EXPECT_DOUBLE_EQ(voice.pitch, double(0.1f));
    data.sampleRate = 48000;
    voice.setPitch(1.0);
    // The pitch is scaled by the sample's rate over 44100, so pitch 1.0 on a 48000 Hz sample reads
    // 48000 / 44100 frames per output sample.
    EXPECT_NEAR(voice.pitch, 48000.0 / 44100.0, 1e-6);
}

TEST_F(SamplerPlusVoice, NotReadyWritesNothing) {
    // Before any work, process checks the ready flag. A sample that is not ready leaves the output
    // as it was and never marks the data in use.
    data.ready.store(false);
    std::vector<float> l(32, 3.0f), r(32, 3.0f);
    voice.process(l.data(), r.data(), 32);
    EXPECT_EQ(l, std::vector<float>(32, 3.0f));
    EXPECT_EQ(data.inUse.load(), 0);
}

TEST_F(SamplerPlusVoice, GrainsKeepToSamplesShorterThanAGrain) {
    // 2000 frames: a grain of 3528 passes the start check (start + length < 2 × 2000) but may not
    // read 3528 frames.
    float* l = QxAlocAlignedFloat(2001);
    float* r = QxAlocAlignedFloat(2001);
    std::fill(l, l + 2001, 0.5f);
    std::fill(r, r + 2001, 0.5f);
    ASSERT_TRUE(data.setData(l, r, 2000, 44100));
    for (int i = 0; i < 32; ++i) {
        QxGrainReadKN& g = data.grainReaders[i];
        g.left = l, g.right = r, g.framesA = g.framesB = 2000, g.active = 0;
    }
    // A short interval starts many grains. Each grain is otherwise 3528 frames, longer than the
    // 2000-frame sample.
    voice.grainInterval = 50.0f;
    std::vector<float> ol(500), orr(500);
    int started = 0;
    for (uint64_t p : {0u, 100u, 400u}) {
        voice.position = p;
        for (int block = 0; block < 20; ++block) {
            voice.process(ol.data(), orr.data(), 500); // longer than the scratch blocks
            started += activeGrains();
        }
        // Every reader that has been given a grain must end within the sample: offset + length ≤
        // 2000.
        for (int i = 16; i < 32; ++i) {
            const QxGrainReadKN& g = data.grainReaders[i];
            if (g.length) {
                ASSERT_LE(g.offset + g.length, 2000.0);
            }
        }
    }
    // Confirms grains did start, so the bound check above has something to check.
    EXPECT_GT(started, 0);
}
