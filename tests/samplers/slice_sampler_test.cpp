// The slice sampler: shared sample slots, the three slicers, the chunk record and the search for moved
// files, the clipboard, and the voices: playback rate, direction, envelope and ends checked sample
// by sample against the source.
#include "QxCopyHelper.h"
#include "QxLIB.h"
#include "QxSliceSampler.h"
#include "QxUndoManager.h"
#include "SamplersTestSupport.h"

#include <gtest/gtest.h>

using namespace samplertest;

namespace {

// Bursts of a 441 Hz sine every `spacing` frames over a faint noise floor.
std::vector<float> bursts(size_t frames, size_t spacing, size_t first = 2000) {
    // The noise comes from a fixed-seed linear congruential generator, so each call builds the
    // same signal.
    std::vector<float> v(frames);
    uint32_t noise = 99;
    for (size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits of the state, divided by 2^23 and minus 1, lie in [-1, 1), which gives a
        // floor of ±0.01.
        v[i] = 0.01f * (float(noise >> 8) / 8388608.0f - 1.0f);
    }
    for (size_t at = first; at < frames; at += spacing)
        for (size_t i = 0; i < 1500 && at + i < frames; ++i) v[at + i] += 0.8f * std::sin(float(i) * 0.0628f);
    return v;
}

class SliceSampler : public ::testing::Test {
protected:
    PrefsScope prefs;
    AudioTempDir dir;
    SysInfo sys;
    QxSliceSampler sampler{sys.info, 0, false};

    // Writes a stereo file with right defaulting to left. WAV files use 32-bit float, so the ramp
    // values come back exactly; AIFF files use 16-bit PCM.
    std::string makeFile(const std::string& name, const std::vector<float>& left, int rate = 44100,
                         std::vector<float> right = {}) {
        const std::string path = dir.path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (right.empty()) right = left;
        const bool aiff = path.substr(path.size() - 4) == ".aif";
        EXPECT_TRUE(writeSignal(path, {left, right}, rate,
                                aiff ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_FLOAT));
        return path;
    }
    // A ramp whose value is its frame number / 65536, so that reads show where they came from.
    std::string makeRamp(const std::string& name, size_t frames, int rate = 44100) {
        std::vector<float> v(frames);
        // Dividing by a power of two keeps each frame number exact in a float, which lets tests
        // compare reads with ASSERT_EQ.
        for (size_t i = 0; i < frames; ++i) v[i] = float(i) / 65536.0f;
        return makeFile(name, v, rate);
    }
    void setMarkers(std::vector<uint64_t> m) {
        // Writes into the marker array and marker count of the layer that is currently selected.
        std::copy(m.begin(), m.end(), sampler.markers[sampler.currentLayer]);
        sampler.markerCount[size_t(sampler.currentLayer)] = m.size();
    }
    // Renders sub-blocks until no voice sounds; the left mix, one sub-block after another.
    std::vector<float> render(int maxBlocks = 200) {
        std::vector<float> out;
        // The first sub-block always renders; later ones render only while voices still sound. The
        // result is each sub-block's getMixSize() left samples, one after another.
        for (int b = 0; b < maxBlocks && (b == 0 || sampler.playingCount > 0); ++b) {
            sampler.process();
            out.insert(out.end(), sampler.mixLeft, sampler.mixLeft + sampler.getMixSize());
        }
        return out;
    }
};

} // namespace

TEST_F(SliceSampler, SharesSlotsBetweenLayersAndRefusesShortFiles) {
    const std::string path = makeRamp("loop.wav", 20000);
    ASSERT_TRUE(sampler.loadFile(path.c_str(), false, 0, false));
    ASSERT_TRUE(sampler.loadFile(path.c_str(), false, 3, false));
    // Loading the same path into layers 0 and 3 gives both the same slot, with a share count of 2.
    EXPECT_EQ(sampler.layerSlot[0], sampler.layerSlot[3]);
    EXPECT_EQ(sampler.slots[sampler.layerSlot[0]].shareCount, 2);
    EXPECT_EQ(sampler.fileFrames[3], 20000u);
    EXPECT_EQ(sampler.endFrame[3], 20000u);
    EXPECT_EQ(sampler.displayName[3], "loop");
    // Loading an empty path detaches layer 0 from its slot, and the slot keeps its samples for
    // layer 3.
    EXPECT_FALSE(sampler.loadFile("", false, 0, false));
    EXPECT_EQ(sampler.layerSlot[0], QxSliceSampler::kNoSlot);
    EXPECT_EQ(sampler.slots[sampler.layerSlot[3]].shareCount, 1);
    EXPECT_TRUE(sampler.slots[sampler.layerSlot[3]].hasSamples()) << "the other layer keeps playing";

    const uint64_t counter = sampler.changeCounter;
    // At 44100 Hz, 3648 frames is refused and 3649 is accepted.
    EXPECT_FALSE(sampler.loadFile(makeRamp("short.wav", 3648).c_str(), false, 1, false));
    EXPECT_EQ(sampler.changeCounter, counter + 1) << "every load that gets a path counts";
    EXPECT_EQ(sampler.layerLoaded[1], 0);
    EXPECT_EQ(sampler.fullPath[1], dir.path("short.wav")) << "a failed load keeps the new names";
    EXPECT_TRUE(sampler.loadFile(makeRamp("enough.wav", 3649).c_str(), false, 1, false));
    EXPECT_FALSE(sampler.loadFile(dir.path("missing.wav").c_str(), false, 2, false));
    int free = 0;
    for (const auto& s : sampler.slots) free += !s.hasSamples();
    // The two slots still holding samples belong to layer 3 ("loop") and layer 1 ("enough"). The
    // failed loads of "short" and "missing" hold none.
    EXPECT_EQ(free, 14) << "failed loads give their slot back";
}

TEST_F(SliceSampler, RateRatioFollowsTheFile) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("r48.wav", 8000, 48000).c_str(), false, 0, false));
    EXPECT_FLOAT_EQ(sampler.rateRatio[0], 48000.0f / 44100.0f);
    // At 96000 Hz the boundary moves to 7296 / 7297 frames, twice the 3648 / 3649 of 44100 Hz.
    EXPECT_FALSE(sampler.loadFile(makeRamp("r96.wav", 7296, 96000).c_str(), false, 1, false));
    EXPECT_TRUE(sampler.loadFile(makeRamp("r96b.wav", 7297, 96000).c_str(), false, 1, false));
}

TEST_F(SliceSampler, EvenAndRandomSlices) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("even.wav", 20000).c_str(), false, 0, false));
    sampler.endFrame[0] = 16000;
    sampler.doMathSlice();
    std::vector<uint64_t> expected;
    for (uint64_t k = 0; k < 16; ++k) expected.push_back(k * 1000);
    // Sixteen even slices of the 16000-frame range start every 1000 frames. A closing marker sits
    // at the end frame minus 1.
    expected.push_back(15999);
    EXPECT_EQ(std::vector<uint64_t>(sampler.markers[0], sampler.markers[0] + 17), expected);
    EXPECT_EQ(sampler.markerCount[0], 17u);
    // The slice grid is the marker count minus 1: 17 markers give 16. The transient and clipboard
    // tests give 10 and 3 the same way.
    EXPECT_EQ(sys.info.sliceGrid, 16.0f);

    sampler.startFrame[0] = 3000;
    // Seeding the random state makes the random markers repeatable.
    QxLIB::setRandState(4711);
    sampler.doRandSlice();
    EXPECT_EQ(sampler.markerCount[0], 17u);
    EXPECT_TRUE(std::is_sorted(sampler.markers[0], sampler.markers[0] + 17));
    for (uint64_t m : sampler.markers[0]) {
        EXPECT_GE(m, 3000u);
        // Random markers stay within the play range [startFrame, endFrame) and come out sorted.
        EXPECT_LT(m, 16000u);
    }
}

TEST_F(SliceSampler, TransientsPlaceMarkers) {
    const std::string path = makeFile("beat.wav", bursts(44100 * 2, 8820));
    ASSERT_TRUE(sampler.loadFile(path.c_str(), false, 0, false)); // slices at sensitivity 0.5
    const uint64_t n = sampler.markerCount[0];
    // The two-second file holds bursts at 2000 + 8820 × k for k = 0 to 9; the eleventh would start
    // at 90200, past the 88200 frames. The closing marker sits exactly at the file end.
    ASSERT_EQ(n, 11u) << "ten bursts and a closing marker at the file end";
    for (uint64_t k = 0; k < 10; ++k)
        EXPECT_NEAR(double(sampler.markers[0][k]), double(2000 + 8820 * k), 200.0) << k;
    EXPECT_EQ(sampler.markers[0][10], 88200u);
    EXPECT_EQ(sys.info.sliceGrid, 10.0f);

    // Twenty bursts stop the scan at the 17th marker.
    ASSERT_TRUE(sampler.loadFile(makeFile("many.wav", bursts(44100 * 5, 8820)).c_str(), false, 0, false));
    // The scan stops once it has 17 markers, and no closing marker is added.
    EXPECT_EQ(sampler.markerCount[0], 17u);
    EXPECT_NEAR(double(sampler.markers[0][16]), double(2000 + 8820 * 16), 200.0) << "no closing marker";

    // One burst is no slicing; a last marker within 1000 frames of the end gets no closing marker.
    ASSERT_TRUE(sampler.loadFile(makeFile("one.wav", bursts(20000, 100000)).c_str(), false, 0, false));
    // The single burst at 2000 is far from the 20000-frame end, so a closing marker follows it.
    EXPECT_EQ(sampler.markerCount[0], 2u) << "the burst and the closing marker";
    ASSERT_TRUE(sampler.loadFile(makeFile("end.wav", bursts(4000, 100000, 3500)).c_str(), false, 0, false));
    EXPECT_EQ(sampler.markerCount[0], 0u) << "one marker alone is no slicing";
    // The bursts land at 2500 and 11000. 11000 lies within 1000 frames of the 12000-frame end, so
    // no closing marker follows and the count stays at 2.
    ASSERT_TRUE(sampler.loadFile(makeFile("late.wav", bursts(12000, 8500, 2500)).c_str(), false, 0, false));
    EXPECT_EQ(sampler.markerCount[0], 2u);
    EXPECT_NEAR(double(sampler.markers[0][1]), 11000.0, 200.0);
}

TEST_F(SliceSampler, SliceVoicePlaysItsPieceSampleExactly) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("ramp.wav", 40000).c_str(), false, 0, false));
    setMarkers({1000, 3000, 10000, 30000});
    // attack 0 (40 samples), hold to the end, release 0 (40 samples); 3000 - 1000 - 1 source frames.
    sampler.trigger(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, false, -1.0f);
    ASSERT_EQ(sampler.playingCount, 1u);
    const std::vector<float> out = render();
    ASSERT_GE(out.size(), 2000u);
    auto source = [](size_t i) { return float(1000 + i) / 65536.0f; };
    for (size_t i = 0; i < 40; ++i)
        ASSERT_NEAR(out[i], source(i) * float(i) / 40.0f, 1e-6f) << "attack " << i;
    // The hold from sample 41 to 1958 must equal the source exactly, with the gain at 1.
    for (size_t i = 41; i < 1959; ++i) ASSERT_EQ(out[i], source(i)) << "hold " << i;
    EXPECT_NE(out[1998], 0.0f);
    EXPECT_LT(out[1998], source(1998) * 0.01f) << "the end and time fades close the voice";
    for (size_t i = 1999; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "the voice lasts its 1999 frames";
    EXPECT_EQ(sampler.playingCount, 0u);
}

TEST_F(SliceSampler, VoiceBlocksMatchSingleSamples) {
    std::vector<float> src(5001);
    for (size_t i = 0; i < src.size(); ++i) src[i] = std::sin(float(i) * 0.01f);
    struct Case {
        float pitch, attack, release, hold;
        bool reverse;
        float ratio;
    };
    for (const Case& c :
         {Case{0, 0.2f, 0.5f, 0.3f, false, 1.0f}, Case{7.3f, 0, 1, 0, false, 1.0f},
          Case{-5.5f, 1, 0, 1, true, 1.0f}, Case{0, 0.5f, 0.5f, 0.5f, false, 48000.0f / 44100.0f}}) {
        // Two readers start identically. One renders in 200-sample blocks and the other one sample
        // at a time, and their outputs must be bit-identical. The right channel goes to a scratch
        // buffer that is not compared.
        QxSliceSampleReader block, single;
        for (QxSliceSampleReader* v : {&block, &single})
            v->start(c.pitch, c.attack, c.release, 0.8f, c.hold, c.reverse, src.data(), src.data(), 5000,
                     sys.info, c.ratio);
        std::vector<float> a(8000, 0.0f), b(8000, 0.0f), scratch(8000, 0.0f);
        bool blockOn = true, singleOn = true;
        // 8000 output samples cover every case, including the slowest pitch, so each reader is
        // finished by the end.
        for (size_t at = 0; at < 8000; at += 200)
            if (blockOn) blockOn = block.process(a.data() + at, scratch.data() + at, 200);
        for (size_t i = 0; i < 8000; ++i)
            if (singleOn) singleOn = single.process(b.data() + i, scratch.data() + i, 1);
        ASSERT_EQ(a, b) << c.pitch;
        EXPECT_FALSE(block.active);
    }
}

TEST_F(SliceSampler, TranspositionChangesTheReadRateNotTheLength) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("ramp.wav", 40000).c_str(), false, 0, false));
    // Slice 0 spans 4101 - 100 - 1 = 4000 source frames.
    setMarkers({100, 4101, 40000});
    struct Case {
        float pitch;
        bool reverse;
        size_t samples;   // until the voice ends
        double readStep;  // source frames per output sample
        double firstRead; // source frame of output sample 0
    };
    // +12 reads 2 frames per sample and ends after 2000 samples. -12 reads 0.5 frames per sample
    // and is expected to stop after 4000 samples, which covers only the first 2000 frames. The
    // reverse case reads from frame 3999 down.
    for (const Case& c : {Case{12.0f, false, 2000, 2.0, 0.0}, Case{-12.0f, false, 4000, 0.5, 0.0},
                          Case{0.0f, true, 4000, -1.0, 3999.0}}) {
        sampler.trigger(0, c.pitch, 0.0f, 0.0f, 1.0f, 1.0f, c.reverse, -1.0f);
        const std::vector<float> out = render();
        size_t last = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0.0f) last = i;
        EXPECT_EQ(last + 1, c.samples) << c.pitch << (c.reverse ? " reverse" : "");
        // In the hold, the output is the source at the read position.
        for (size_t i : {size_t(100), size_t(500), size_t(1200)}) {
            // Worked value: at -12, output 500 reads 100 + 0 + 0.5 × 500 = frame 350, which is 350
            // / 65536.
            const double frame = 100.0 + c.firstRead + c.readStep * double(i);
            EXPECT_NEAR(out[i], float(frame / 65536.0), 2e-6) << c.pitch << " at " << i;
        }
    }
}

TEST_F(SliceSampler, TriggerRules) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("ramp.wav", 40000).c_str(), false, 0, false));
    setMarkers({1000, 1150, 5000, 40000});
    sampler.trigger(0, 0, 0, 0, 1, 1, false, -1.0f);
    // The markers 1000 and 1150 leave only 149 frames, which is too short to start a voice.
    EXPECT_EQ(sampler.playingCount, 0u) << "149 frames: too short to play";
    sampler.trigger(3, 0, 0, 0, 1, 1, false, -1.0f);
    EXPECT_EQ(sampler.playingCount, 0u) << "the last marker starts no slice";
    sampler.trigger(1, 0, 0, 0, 1, 1, false, 1e9f);
    ASSERT_EQ(sampler.playingCount, 1u);
    // A length past the file is cut to the frames left after the marker: 40000 - 1150 - 1.
    EXPECT_EQ(sampler.voices[0].frames, 40000u - 1150 - 1) << "a length past the file stops at its end";
    sampler.trigger(1, 0, 0, 0, 1, 1, false, -20.0f);
    // A negative length here does not add a second voice.
    EXPECT_EQ(sampler.playingCount, 1u);

    for (int i = 0; i < 20; ++i) sampler.trigger(2, 0, 0, 0, 1, 1, false, 1000.0f);
    // Sixteen voices fill up. Triggers beyond that start nothing and displace nothing.
    EXPECT_EQ(sampler.playingCount, 16u) << "all voices sound: further triggers do nothing";

    // With cutOnTrigger set, a trigger moves every sounding voice into release; two sub-blocks
    // then finish the 40-sample fade.
    sampler.cutOnTrigger = 1;
    sampler.trigger(2, 0, 0, 0, 1, 1, false, 1000.0f);
    for (const auto& v : sampler.voices) EXPECT_EQ(v.state, QxSliceSampleReader::kRelease);
    sampler.process();
    sampler.process();
    EXPECT_EQ(sampler.playingCount, 0u) << "a cut fades the sounding voices in 40 samples";
    sampler.trigger(2, 0, 0, 0, 1, 1, false, 1000.0f);
    EXPECT_EQ(sampler.playingCount, 1u);
    sampler.trigger(QxSliceSampler::kReleaseAllSlice, 0, 0, 0, 1, 1, false, 0);
    render();
    EXPECT_EQ(sampler.playingCount, 0u);

    // While a load runs, triggers start nothing and process neither plays nor marks the audio side
    // busy. Once the flag is cleared, process outputs silence.
    sampler.loading.store(true);
    sampler.trigger(2, 0, 0, 0, 1, 1, false, 1000.0f);
    sampler.process();
    EXPECT_EQ(sampler.playingCount, 0u) << "nothing while a load runs";
    EXPECT_FALSE(sampler.audioBusy.load());
    sampler.loading.store(false);
    sampler.process();
    EXPECT_EQ(std::vector<float>(sampler.mixLeft, sampler.mixLeft + 200), std::vector<float>(200, 0.0f));
}

TEST_F(SliceSampler, WholeLayerPreviewAndPreviewRequests) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("ramp.wav", 40000).c_str(), false, 0, false));
    setMarkers({0, 5000, 12000});
    sampler.startFrame[0] = 100;
    sampler.endFrame[0] = 1100;
    const uint64_t plays = sampler.playCounter.load();
    // The whole-layer trigger plays from startFrame to endFrame and counts as a play.
    sampler.trigger(QxSliceSampler::kWholeLayerSlice, 0, 0, 0, 1, 1, false, 0);
    EXPECT_EQ(sampler.wholeLayerPreview, 1.0f);
    EXPECT_EQ(sampler.playCounter.load(), plays + 1);
    sampler.trigger(0, 0, 0, 0, 1, 1, false, -1.0f);
    EXPECT_EQ(sampler.playingCount, 1u) << "slices wait while the layer is previewed";
    const std::vector<float> out = render();
    // Output 500 reads startFrame + 500 = frame 600.
    EXPECT_NEAR(out[500], 600.0f / 65536.0f, 2e-6f);
    EXPECT_EQ(sampler.wholeLayerPreview, 0.0f) << "the preview ends with its voice";
    sampler.trigger(QxSliceSampler::kWholeLayerSlice, 0, 0, 0, 1, 1, false, 0);
    // Two more whole-layer triggers in a row: the first starts a preview and the second ends it,
    // leaving no voice.
    sampler.trigger(QxSliceSampler::kWholeLayerSlice, 0, 0, 0, 1, 1, false, 0);
    EXPECT_EQ(sampler.wholeLayerPreview, 0.0f);
    EXPECT_EQ(sampler.playingCount, 0u);

    // A preview request names a slice by index. It starts on the next process and is then reset to
    // -1. Slice 1 spans 12000 - 5000 - 1 frames.
    sampler.previewRequest.store(1.0f);
    sampler.process();
    EXPECT_EQ(sampler.playingCount, 1u);
    EXPECT_EQ(sampler.voices[0].slice, 1u);
    EXPECT_EQ(sampler.voices[0].frames, 12000u - 5000 - 1);
    EXPECT_EQ(sampler.previewRequest.load(), -1.0f);
    sampler.previewRequest.store(2.0f);
    // Index 2 is the last marker, which starts no slice, so the request is cleared without
    // playing.
    sampler.process();
    EXPECT_EQ(sampler.voices[0].slice, 1u) << "a request for the last marker is dropped";
    EXPECT_EQ(sampler.previewRequest.load(), -1.0f);
}

TEST_F(SliceSampler, ChunkRecordRoundTripsWithRelativePaths) {
    std::filesystem::create_directories(dir.path("samples/drums"));
    setkeyvalue("SamplesPath", dir.path("samples").c_str());
    const std::string loop = makeRamp("samples/drums/loop.wav", 20000);
    ASSERT_TRUE(sampler.loadFile(loop.c_str(), false, 0, false));
    sampler.startFrame[0] = 10;
    sampler.endFrame[0] = 19000;
    setMarkers({10, 5000, 9000});
    unsigned char block[5] = {1, 2, 3, 4, 5};
    sampler.bookmark[0] = block;
    sampler.bookmarkLength[0] = 5;
    const std::vector<uint32_t> words = writeWords(sampler);
    // Writing twice gives the same words, so writing does not leave fullPath changed.
    EXPECT_EQ(writeWords(sampler), words) << "writing leaves the path as it was";
    EXPECT_EQ(sampler.fullPath[0], loop);
    EXPECT_EQ(words[0], QxSliceSampler::kRecordId);
    EXPECT_EQ(words[1], 4u);
    // Each layer starts with 20 words: 17 marker slots, the marker count, startFrame and endFrame.
    // Layer 0's path string follows at word 2 + 20.
    std::vector<uint32_t> layer0(words.begin() + 2, words.begin() + 2 + 20);
    EXPECT_EQ(layer0[0], 10u);
    EXPECT_EQ(layer0[17], 3u);
    EXPECT_EQ(layer0[18], 10u);
    EXPECT_EQ(layer0[19], 19000u);
    std::vector<uint32_t> path;
    appendString(path, "drums/loop.wav");
    // The path is stored relative to SamplesPath.
    EXPECT_TRUE(std::equal(path.begin(), path.end(), words.begin() + 22));

    QxSliceSampler back(sys.info, 0, false);
    WordChunk in(words);
    ASSERT_EQ(back.read(in.chunk, false), 1);
    // The read must use up every word of the record.
    EXPECT_EQ(in.consumed(), words.size());
    EXPECT_EQ(back.layerLoaded[0], 1);
    EXPECT_EQ(back.fullPath[0], loop);
    EXPECT_EQ(back.startFrame[0], 10u);
    EXPECT_EQ(back.endFrame[0], 19000u);
    EXPECT_EQ(back.markerCount[0], 3u);
    EXPECT_EQ(back.markers[0][1], 5000u) << "a restoring load does not slice again";
    EXPECT_EQ(back.restoredPath[0], "drums/loop.wav");
    // Layers with no file are recorded as "empty" and stay unloaded.
    EXPECT_EQ(back.restoredPath[1], "empty");
    EXPECT_EQ(back.layerLoaded[1], 0);

    // Moved into a sub-folder with another extension: found by its name.
    std::filesystem::create_directories(dir.path("samples/new/place"));
    // The moved file is found by its stem in a deeper folder with another extension. The recorded
    // endFrame of 19000 is kept even though the new file has 20000 frames.
    makeFile("samples/new/place/loop.aif", std::vector<float>(20000, 0.1f));
    std::filesystem::remove(loop);
    QxSliceSampler moved(sys.info, 0, false);
    WordChunk again(words);
    ASSERT_EQ(moved.read(again.chunk, false), 1);
    EXPECT_EQ(moved.fullPath[0], dir.path("samples/new/place/loop.aif"));
    EXPECT_EQ(moved.endFrame[0], 19000u);
}

TEST_F(SliceSampler, FilesAreAlsoSearchedInTheUserPresetFolders) {
    setkeyvalue("SamplesPath", dir.path("samples").c_str());
    std::filesystem::create_directories(dir.path("samples"));
    setkeyvalue("presetuserpath102", dir.path("user").c_str());
    const std::string file = makeRamp("user/x/break.wav", 9000);
    // Version 2 layers hold 17 markers, a count and a path, with no start or end frame. Only layer
    // 0 names a file.
    std::vector<uint32_t> words = {QxSliceSampler::kRecordId, 2};
    for (int l = 0; l < 16; ++l) {
        for (int m = 0; m < 17; ++m) words.push_back(uint32_t(m * 100));
        words.push_back(l == 0 ? 5 : 0);
        appendString(words, l == 0 ? "gone/break.wav" : "empty");
    }
    ASSERT_EQ(readFrom(sampler, words), 1);
    // The recorded folder no longer exists, so the file is found below the user preset folder.
    EXPECT_EQ(sampler.fullPath[0], file);
    EXPECT_EQ(sampler.startFrame[0], 0u) << "version 2: the whole file is the play range";
    EXPECT_EQ(sampler.endFrame[0], 9000u);
    EXPECT_EQ(sampler.markerCount[0], 5u);
}

TEST_F(SliceSampler, RefusedRecordsChangeNothing) {
    ASSERT_TRUE(sampler.loadFile(makeRamp("keep.wav", 9000).c_str(), false, 0, false));
    setMarkers({1, 2, 3});
    const std::vector<uint32_t> good = writeWords(sampler);
    struct Case {
        std::vector<uint32_t> words;
        int result;
    };
    // The results expected are 3 for a wrong id, 2 for unknown version 5, and 0 for records cut
    // after 1 word, after 30 words or one word short of the end.
    std::vector<Case> cases = {{{0x12345678u, 4}, 3}, {{QxSliceSampler::kRecordId, 5}, 2}};
    for (size_t cut : {size_t(1), size_t(30), good.size() - 1})
        cases.push_back({{good.begin(), good.begin() + long(cut)}, 0});
    std::vector<uint32_t> forged = good;
    // Word 22 is layer 0's path length. A length past the record's end must be refused.
    forged[2 + 20] = 0x7FFFFFFF; // a path longer than the record
    cases.push_back({forged, 0});
    for (const Case& c : cases) {
        EXPECT_EQ(readFrom(sampler, c.words), c.result) << c.words.size();
        // Each refused record must leave layer 0's file, markers and path untouched.
        EXPECT_EQ(sampler.layerLoaded[0], 1);
        EXPECT_EQ(sampler.markers[0][2], 3u);
        EXPECT_EQ(sampler.fullPath[0], dir.path("keep.wav"));
    }
    sampler.audioBusy.store(true);
    // While the audio side stays busy, a read returns 3 and a load fails.
    EXPECT_EQ(readFrom(sampler, good), 3) << "the audio side stayed busy";
    EXPECT_FALSE(sampler.loadFile(dir.path("keep.wav").c_str(), false, 1, false));
    sampler.audioBusy.store(false);
}

TEST_F(SliceSampler, ClipboardCopiesOneLayer) {
    const std::string path = makeRamp("clip.wav", 9000);
    ASSERT_TRUE(sampler.loadFile(path.c_str(), false, 0, false));
    setMarkers({0, 3000, 6000, 8999});
    sampler.startFrame[0] = 5;
    sampler.doDimensionalCopy(0, 16);
    // With the default copy type, a copy registers no clone.
    EXPECT_TRUE(s_slicerDimensionalCopyHelper.clones.empty()) << "type -1 takes no part";
    sampler.dimensionalCopyType = 7;
    sampler.doDimensionalCopy(0, 16);
    ASSERT_NE(s_slicerDimensionalCopyHelper.findDimensionalClone(7), nullptr);

    QxSliceSampler target(sys.info, 0, false);
    target.dimensionalCopyType = 7;
    target.setYLayer(4);
    EXPECT_EQ(target.changeCounter, 1235u);
    // Pastes the copied layer 0 into the target's current layer, 4: path, markers and start frame.
    target.doDimensionalPaste(0, 0);
    EXPECT_EQ(target.layerLoaded[4], 1);
    EXPECT_EQ(target.fullPath[4], path);
    EXPECT_EQ(target.markerCount[4], 4u);
    EXPECT_EQ(target.markers[4][1], 3000u);
    EXPECT_EQ(target.startFrame[4], 5u);
    // Four pasted markers give a slice grid of 4 - 1 = 3.
    EXPECT_EQ(sys.info.sliceGrid, 3.0f);
    EXPECT_EQ(sys.info.initModules.size(), 2u) << "clones stay out of the init-module list";
    // The test deletes the clones itself and empties the helper, so later tests start without any.
    for (QxInitInterface* c : s_slicerDimensionalCopyHelper.clones) delete c;
    s_slicerDimensionalCopyHelper.clones.clear();
}

TEST_F(SliceSampler, DestructiveEditsMakeUndoPoints) {
    QxUndoManager undo;
    sys.info.undoManager = &undo;
    {
        QxSliceSampler s(sys.info, 0, false);
        ASSERT_TRUE(s.loadFile(makeRamp("u.wav", 9000).c_str(), false, 0, false));
        const size_t afterLoad = undo.getNumEntries();
        // A load makes two undo points, one before the load and one before its slicing.
        EXPECT_EQ(afterLoad, 2u) << "one before the load, one before its slicing";
        s.doRandSlice();
        s.doMathSlice();
        // Of the two slicing calls, only random slicing adds an undo point.
        EXPECT_EQ(undo.getNumEntries(), afterLoad + 1) << "even slicing makes none";
        ASSERT_TRUE(readFrom(s, writeWords(s)) == 1);
        EXPECT_EQ(undo.getNumEntries(), afterLoad + 1) << "restoring makes none";
        // A null path with the dialog flag set returns false, because no plug-in sits behind this
        // undo manager.
        EXPECT_FALSE(s.loadFile(nullptr, false, 0, true)) << "no plug-in behind the undo manager: no dialog";
    }
    // Destroying the sampler removes its undo points from the manager.
    EXPECT_EQ(undo.getNumEntries(), 0u) << "the sampler takes its undo points with it";
    sys.info.undoManager = nullptr;
}
