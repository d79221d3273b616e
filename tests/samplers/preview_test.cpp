// The audio preview: plain playback sample-exact against libsndfile, the synced speed rules, the
// granular player keeping the pitch while it shortens the file, and the preference round trip.
#include "QxPreview.h"
#include "SamplersTestSupport.h"
#include "SysAlerts.h"

#include <gtest/gtest.h>

using namespace samplertest;

TEST(Preview, PlainModePlaysTheFileAndEndsInsideTheFourthBlock) {
    PrefsScope prefs;
    AudioTempDir dir;
    const std::string path = dir.path("hit.wav");
    ASSERT_TRUE(runSox("-r 44100 -n -c 2 -b 16 -t wavpcm " + shellQuoted(path) + " synth 1000s whitenoise"));
    const SndfileAudio ref = readWithSndfile(path);
    ASSERT_TRUE(ref.ok);

    QxPreview p;
    ASSERT_EQ(p.synced, 0) << "no preference: plain mode";
    ASSERT_TRUE(p.play(path.c_str()));
    EXPECT_EQ(p.playing, 1);
    std::vector<float> l(1024, 5.0f), r(1024, 5.0f);
    for (int block = 0; block < 4; ++block) p.process(l.data() + block * 256, r.data() + block * 256, 256);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(l[size_t(i)], ref.data[0][size_t(i)], 1.0f / 32768) << i;
        ASSERT_NEAR(r[size_t(i)], ref.data[1][size_t(i)], 1.0f / 32768) << i;
    }
    for (int i = 1000; i < 1024; ++i) ASSERT_EQ(l[size_t(i)], 5.0f) << "the last 24 frames are left";
    EXPECT_EQ(p.playing, 0);
    EXPECT_EQ(p.left, nullptr);
    EXPECT_EQ(p.length, 0);
    p.process(l.data(), r.data(), 16);
}

TEST(Preview, FailedPlayKeepsThePreviousArrays) {
    PrefsScope prefs;
    AudioTempDir dir;
    const std::string path = dir.path("a.wav");
    ASSERT_TRUE(writeSignal(path, {std::vector<float>(500, 0.25f)}, 44100));
    QxPreview p;
    ASSERT_TRUE(p.play(path.c_str()));
    EXPECT_FALSE(p.play("x"));
    EXPECT_EQ(p.playing, 0);
    ASSERT_NE(p.left, nullptr) << "freed only once a new file has been opened";
    float l[4], r[4];
    p.process(l, r, 4);
    EXPECT_FLOAT_EQ(l[0], 0.25f);
    EXPECT_FALSE(p.play(dir.path("none.wav").c_str()));
    ASSERT_TRUE(writeSignal(dir.path("empty.wav"), {std::vector<float>()}, 44100));
    EXPECT_FALSE(p.play(dir.path("empty.wav").c_str()));
    EXPECT_EQ(p.playing, 0);
    p.stop();
}

TEST(Preview, SyncedSpeedFromTheLength) {
    struct Case {
        int32_t frames;
        float speed;
        int units;
    };
    for (const Case& c :
         {Case{88200, 0.75f, 1}, Case{300000, 0.5f + 75000.0f / 176400.0f, 2},
          Case{30000, 0.5f + 7500.0f / 44100.0f, 0}, Case{1000000, 0.5f + 250000.0f / 705600.0f, 8}}) {
        QxPreview p;
        p.length = c.frames;
        p.speed = 0.75f;
        EXPECT_EQ(p.calcspeed(), c.units) << c.frames;
        EXPECT_NEAR(p.speed, c.speed, 1e-6f) << c.frames;
        EXPECT_NEAR(p.step, 2.0f * c.speed + 0.0002f, 1e-6f);
        EXPECT_LE(p.speed, 1.0f);
    }
    // Below a speed of 0.5 the divisor is 2 - 4s: 0.25 plays the length as it is.
    QxPreview q;
    q.length = 88200 * 3;
    q.speed = 0.25f;
    EXPECT_EQ(q.calcspeed(), 3);
    q.setspeed(0.6f);
    EXPECT_FLOAT_EQ(q.step, 1.2002f);
}

TEST(Preview, SyncedPlaybackIsFasterAtTheSamePitch) {
    PrefsScope prefs;
    AudioTempDir dir;
    const std::string path = dir.path("tone.wav");
    ASSERT_TRUE(runSox("-r 44100 -n -c 1 -b 16 -t wavpcm " + shellQuoted(path) + " synth 88200s sine 441"));
    setkeyvalue(QxPreview::kSyncedKey, 1);
    {
        QxPreview p;
        ASSERT_EQ(p.synced, 1);
        ASSERT_TRUE(p.play(path.c_str()));
        EXPECT_FLOAT_EQ(p.speed, 0.75f);
        EXPECT_FLOAT_EQ(p.step, 1.5002f);
        std::vector<float> out;
        std::vector<float> l(512), r(512);
        while (p.playing && out.size() < 200000) {
            std::fill(l.begin(), l.end(), 0.0f);
            p.process(l.data(), r.data(), 512);
            out.insert(out.end(), l.begin(), l.end());
        }
        EXPECT_EQ(p.playing, 0);
        // 88200 source frames at 1.5 per output frame: about 58800 frames, give or take a grain.
        EXPECT_NEAR(double(out.size()), 88200.0 / 1.5002, 2662.0 + 512.0);
        // Inside a grain, away from the cross-fade, the tone keeps its period of 100 frames.
        const size_t at = 2662 + 100; // the first grain is one frame long; the second starts at frame 1
        for (size_t i = at; i < at + 300; ++i) ASSERT_NEAR(out[i], out[i + 100], 2e-4f) << i;
        p.synced = 0;
    }
    int stored = -1;
    getkeyvalue(QxPreview::kSyncedKey, &stored);
    EXPECT_EQ(stored, 0) << "the flag is written back when the preview goes";
}

TEST(Preview, StreamingRefillsTheRingFromTheOpenFile) {
    PrefsScope prefs;
    AudioTempDir dir;
    const std::string path = dir.path("long.wav");
    std::vector<float> ramp(50000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 30000) / 32768.0f;
    ASSERT_TRUE(writeSignal(path, {ramp}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    QxPreview p;
    ASSERT_EQ(p.file.openafread(path.c_str()), QxAudiofile::kOk);
    // The owner hands arrays of the ring size and primes them with the first ring of the file.
    p.left = new float[32768]();
    p.right = new float[32768]();
    p.capacity = p.length = 32768;
    ASSERT_EQ(p.file.readfloat(p.left, p.right, 32768), 1);
    p.streaming = 1;
    p.playing = 1;
    p.framesToStream = 50000;
    std::vector<float> l(8192), r(8192);
    p.process(l.data(), r.data(), 8192);
    p.stream(); // refills the 8192 frames already played with frames 32768 ..
    EXPECT_EQ(p.ringWriteIndex, 8192);
    EXPECT_NEAR(p.left[0], float(32768 % 30000) / 32768.0f, 1.0f / 32768);
    {
        qxsys::ScriptedAlerts alerts;
        p.ringWriteIndex = 30000;
        p.position = 100.0f; // behind the write index: the ring's tail would be read past its end
        p.capacity = 30000;
        p.stream();
        EXPECT_EQ(alerts.count(), 1u);
        EXPECT_EQ(p.playing, 0);
    }
}
