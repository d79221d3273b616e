#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "PluginFixture.h"

namespace {

constexpr double kSamplesPerBeat = 22050.0; // 120 BPM at 44.1 kHz

// A plug-in object that notes where in the song each due event was handed over.
class EventSpy : public QxUniClient {
public:
    EventSpy() : QxUniClient(RecordingHost::callback(), 0, false) {}
    void processEvent(QxEvent* event) override { seen.push_back({event->data1, sysInfo.ppqPos}); }
    struct Seen {
        int32_t data1;
        double ppqPos;
    };
    std::vector<Seen> seen;
};

struct Stereo {
    explicit Stereo(int n) : l(n), r(n) {}
    float* ptr[2] = {nullptr, nullptr};
    float** get() {
        ptr[0] = l.data();
        ptr[1] = r.data();
        return ptr;
    }
    std::vector<float> l, r;
};

void fillSine(Stereo& s, int64_t start) {
    for (size_t i = 0; i < s.l.size(); ++i) {
        s.l[i] = 0.5f * static_cast<float>(std::sin(0.031 * static_cast<double>(start + i)));
        s.r[i] = 0.5f * static_cast<float>(std::cos(0.017 * static_cast<double>(start + i)));
    }
}

class PluginProcess : public ::testing::Test {
protected:
    std::unique_ptr<QxUniClient> make() { return makePlugin(); }
    // A Ring zone over the first eight steps of pattern 0, with the lane's default values.
    static void addRingZone(QxUniClient& c) {
        T2ZoneContainer& lane = c.engine.patterns[0][3];
        T2ZoneData& z = lane.zones[0];
        z.copyFrom(lane.getDefaultZone());
        z.start = 0;
        z.end = 7;
        z.id = lane.nextId++;
    }
    // Runs n samples in one call, the host position following.
    void run(QxUniClient& c, Stereo& in, Stereo& out) {
        c.processReplacing(in.get(), out.get(), static_cast<VstInt32>(in.l.size()));
        host.time.ppqPos += static_cast<double>(in.l.size()) / kSamplesPerBeat;
    }

    PluginTestHome home;
    RecordingHost host;
};

} // namespace

TEST_F(PluginProcess, PlaysItsSoundWhileTheHostPlays) {
    auto client = make();
    addRingZone(*client);
    host.setTransport(true, 0.0);
    Stereo in(512), out(512);
    double difference = 0.0;
    for (int block = 0; block < 8; ++block) {
        fillSine(in, block * 512);
        run(*client, in, out);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i]));
            difference = std::max(difference, static_cast<double>(std::fabs(out.l[i] - in.l[i])));
        }
    }
    EXPECT_GT(difference, 0.05);
    EXPECT_GT(client->peakL.load(), 0.0f);
    EXPECT_EQ(client->sysInfo.transportValue, 1.0f);
    EXPECT_NEAR(client->ownSongPos, 8 * 512 / kSamplesPerBeat, 1e-9);
    EXPECT_EQ(client->audioBusy.load(), 0);
}

TEST_F(PluginProcess, OneBlockSoundsLikeOddPieces) {
    auto whole = make();
    auto split = make();
    addRingZone(*whole);
    addRingZone(*split);
    whole->setParameter(kT2DryWet, 0.7f);
    split->setParameter(kT2DryWet, 0.7f);
    const int total = 4096;
    Stereo in(total), outWhole(total);
    fillSine(in, 0);

    host.setTransport(true, 0.0);
    whole->processReplacing(in.get(), outWhole.get(), total);

    std::vector<float> splitL;
    int64_t done = 0;
    for (int piece : {813, 1000, 7, 1, 2275}) {
        Stereo a(piece), b(piece);
        std::copy(in.l.begin() + done, in.l.begin() + done + piece, a.l.begin());
        std::copy(in.r.begin() + done, in.r.begin() + done + piece, a.r.begin());
        host.time.ppqPos = static_cast<double>(done) / kSamplesPerBeat;
        split->processReplacing(a.get(), b.get(), piece);
        splitL.insert(splitL.end(), b.l.begin(), b.l.end());
        done += piece;
    }
    ASSERT_EQ(done, total);
    double worst = 0.0;
    for (int i = 0; i < total; ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(splitL[i] - outWhole.l[i])));
    EXPECT_LT(worst, 1e-5);
}

TEST_F(PluginProcess, TheOwnClockCountsFramesHoweverTheBlocksAreCut) {
    // The own clock added each block's length in beats to its position, so that it drifted
    // differently for each block size.
    auto endOf = [&](int block) {
        auto client = make();
        host.setTransport(true, 0.0, 93.7);
        client->hostSync = 0.0f;
        client->startStop.store(true);
        client->ownSongPos = 1234.5;
        Stereo in(block), out(block);
        for (int done = 0; done < 3000; done += block) client->processReplacing(in.get(), out.get(), block);
        return client->ownSongPos;
    };
    const double whole = endOf(3000);
    EXPECT_NEAR(whole, 1234.5 + 3000 * 93.7 / 60 / 44100, 1e-12);
    for (int block : {1, 3, 8, 375}) EXPECT_EQ(endOf(block), whole) << block;
}

TEST_F(PluginProcess, HostTimeDrivesTempoPositionAndTransport) {
    auto client = make();
    // tempo: taken only from 45 up to below 500 BPM

    Stereo in64(64), out64(64);
    const std::pair<double, double> table[] = {
        {44.9, 120.0}, {45.0, 45.0}, {499.9, 499.9}, {500.0, 499.9}, {1e9, 499.9}, {NAN, 499.9}, {90.0, 90.0},
    };
    for (const auto& [tempo, expected] : table) {
        host.setTransport(true, 0.0, tempo);
        client->processReplacing(in64.get(), out64.get(), 64);
        EXPECT_DOUBLE_EQ(client->sysInfo.bpm, expected) << tempo;
        EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerBeatD, 44100.0 / (expected / 60.0));
        EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerStep,
                         client->sysInfo.samplesPerBeatD / client->sysInfo.stepLength);
    }

    host.setTransport(true, 0.0, 120.0);
    client->processReplacing(in64.get(), out64.get(), 64);
    Stereo in(441), out(441);
    host.setTransport(true, 2.0);
    client->processReplacing(in.get(), out.get(), 441);
    EXPECT_EQ(client->sysInfo.transportValue, 1.0f);
    EXPECT_NEAR(client->ownSongPos, 2.0 + 441 / kSamplesPerBeat, 1e-12);

    // no time information: position, tempo and transport stay; the position does not advance
    host.answerTime = false;
    const double before = client->ownSongPos;
    client->processReplacing(in.get(), out.get(), 441);
    EXPECT_EQ(client->ownSongPos, before);
    EXPECT_EQ(client->sysInfo.transportValue, 1.0f);

    // a host position that is no number starts from the song start
    host.answerTime = true;
    host.setTransport(true, NAN);
    client->processReplacing(in.get(), out.get(), 441);
    EXPECT_NEAR(client->ownSongPos, 441 / kSamplesPerBeat, 1e-12);

    // host stops: the transport value follows
    host.setTransport(false, 5.0);
    client->processReplacing(in.get(), out.get(), 441);
    EXPECT_EQ(client->sysInfo.transportValue, 0.0f);

    // own clock, stopped: whatever the host does, nothing moves
    client->hostSync = 0.0f;
    client->ownSongPos = 1.5;
    host.setTransport(true, 9.0);
    client->processReplacing(in.get(), out.get(), 441);
    EXPECT_EQ(client->sysInfo.transportValue, 0.0f);
    EXPECT_EQ(client->ownSongPos, 1.5);
    host.answerTime = false; // started, the own clock runs without the host
    client->setParameter(kT2StartStop, 1.0f);
    client->processReplacing(in.get(), out.get(), 441);
    EXPECT_EQ(client->sysInfo.transportValue, 1.0f);
    EXPECT_NEAR(client->ownSongPos, 441 / kSamplesPerBeat, 1e-12);
}

TEST_F(PluginProcess, CountInLeavesThePartBeforeTheSongStartAlone) {
    auto client = make();
    addRingZone(*client);
    const int n = 7718; // from -0.25 beats to just past +0.1
    Stereo in(n), out(n);
    fillSine(in, 0);
    host.setTransport(true, -0.25);
    client->processReplacing(in.get(), out.get(), n);
    const int offset = static_cast<int>(std::trunc(n - (-0.25 + n / kSamplesPerBeat) * kSamplesPerBeat));
    ASSERT_EQ(offset, 5512);
    for (int i = 0; i < offset; ++i) {
        ASSERT_EQ(out.l[i], in.l[i]) << i;
        ASSERT_EQ(out.r[i], in.r[i]) << i;
    }
    double difference = 0.0;
    for (int i = offset; i < n; ++i)
        difference = std::max(difference, static_cast<double>(std::fabs(out.l[i] - in.l[i])));
    EXPECT_GT(difference, 0.01);
    EXPECT_NEAR(client->ownSongPos, (n - offset) / kSamplesPerBeat, 1e-12);

    // a block wholly before the song start carries the input and moves nothing
    Stereo early(512), earlyOut(512);
    fillSine(early, 3);
    host.setTransport(true, -1.0);
    const double pos = client->ownSongPos;
    client->processReplacing(early.get(), earlyOut.get(), 512);
    EXPECT_EQ(earlyOut.l, early.l);
    EXPECT_EQ(earlyOut.r, early.r);
    EXPECT_EQ(client->ownSongPos, pos);
    EXPECT_EQ(client->audioBusy.load(), 0);
}

// The bypass crossfade is checked against a second object that runs the same block unbypassed.
TEST_F(PluginProcess, BypassCrossfadesLinearlyAndReachesDryExactly) {
    for (float rate : {44100.0f}) { // 48 kHz gives 480-sample fades (see the rate test)
        auto reference = make();
        auto client = make();
        reference->setSampleRate(rate);
        client->setSampleRate(rate);
        const int fadeLength = 512;
        for (auto* c : {reference.get(), client.get()}) {
            addRingZone(*c);
            c->setParameter(kT2DryWet, 0.6f);
        }
        host.setTransport(true, 0.0);
        client->setBypass(true);
        const int n = 300; // the fade spans blocks
        int faded = 0;
        bool reachedDry = false;
        for (int block = 0; block < 6; ++block) {
            Stereo in(n), outRef(n), out(n);
            fillSine(in, block * n);
            reference->processReplacing(in.get(), outRef.get(), n);
            client->processReplacing(in.get(), out.get(), n);
            host.time.ppqPos += n / (reference->sysInfo.samplesPerBeatD);
            for (int i = 0; i < n; ++i, ++faded) {
                if (faded < fadeLength - 1) {
                    const float pos = static_cast<float>(faded) / static_cast<float>(fadeLength);
                    const float expected = outRef.l[i] + (in.l[i] - outRef.l[i]) * pos;
                    ASSERT_NEAR(out.l[i], expected, 2e-5f) << rate << " sample " << faded;
                } else {
                    ASSERT_EQ(out.l[i], in.l[i]) << rate << " sample " << faded;
                    ASSERT_EQ(out.r[i], in.r[i]) << rate << " sample " << faded;
                    reachedDry = true;
                }
            }
        }
        EXPECT_TRUE(reachedDry);
        EXPECT_TRUE(client->bypassed);

        // and back: from the dry signal to the processed one
        client->setBypass(false);
        for (int block = 0, k = 0; block < 4; ++block) {
            Stereo in(n), outRef(n), out(n);
            fillSine(in, 10000 + block * n);
            reference->processReplacing(in.get(), outRef.get(), n);
            client->processReplacing(in.get(), out.get(), n);
            host.time.ppqPos += n / (reference->sysInfo.samplesPerBeatD);
            for (int i = 0; i < n; ++i, ++k) {
                const float pos = std::min(1.0f, static_cast<float>(k) / static_cast<float>(fadeLength));
                const float expected = in.l[i] + (outRef.l[i] - in.l[i]) * pos;
                ASSERT_NEAR(out.l[i], expected, 2e-5f) << rate << " sample " << k;
            }
        }
        EXPECT_FALSE(client->bypassed);
        EXPECT_FALSE(client->bypassFading);
    }
}

TEST_F(PluginProcess, EventsArePlayedAtTheirSampleOffsets) {
    std::unique_ptr<EventSpy> client(new EventSpy);
    host.setTransport(true, 1.0);
    // given out of order; equal offsets keep their order
    for (auto [offset, tag] : {std::pair{300, 3}, {100, 1}, {0, 0}, {300, 4}}) {
        QxUserEvent e;
        e.type = kQxEventController;
        e.offset = offset;
        e.data1 = tag;
        ASSERT_TRUE(client->midiQueue.addEvent(e));
    }
    Stereo in(512), out(512);
    client->processReplacing(in.get(), out.get(), 512);
    ASSERT_EQ(client->seen.size(), 4u);
    const int expectTag[] = {0, 1, 3, 4};
    const int expectOffset[] = {0, 100, 300, 300};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(client->seen[k].data1, expectTag[k]);
        EXPECT_NEAR((client->seen[k].ppqPos - 1.0) * kSamplesPerBeat, expectOffset[k], 1e-6);
    }
    EXPECT_EQ(client->midiQueue.pendingCount(), 0);

    // an event past the block waits for the next one, counted from its start
    client->seen.clear();
    QxUserEvent late;
    late.type = kQxEventController;
    late.offset = 600;
    client->midiQueue.addEvent(late);
    host.setTransport(true, 2.0);
    client->processReplacing(in.get(), out.get(), 512);
    EXPECT_TRUE(client->seen.empty());
    host.setTransport(true, 3.0);
    client->processReplacing(in.get(), out.get(), 512);
    ASSERT_EQ(client->seen.size(), 1u);
    EXPECT_NEAR((client->seen[0].ppqPos - 3.0) * kSamplesPerBeat, 88, 1e-6);
}

TEST(MidiQueue, KeepsOrderDropsWhenFullAndDueAtOnceWhenLate) {
    auto queue = std::make_unique<QxMidiQueue>(); // too large for a test's stack frame
    QxMidiQueue& q = *queue;
    QxUserEvent e;
    e.offset = -20; // from before the block: due now, and it must not delay the next one
    e.data1 = 1;
    q.addEvent(e);
    e.offset = 50;
    e.data1 = 2;
    q.addEvent(e);
    QxUserEvent out;
    ASSERT_TRUE(q.takeDue(out));
    EXPECT_EQ(out.data1, 1);
    EXPECT_EQ(q.nextPieceLength(), 50);
    q.consume(50);
    ASSERT_TRUE(q.takeDue(out));
    EXPECT_EQ(q.read, 0); // emptied: both indices back to the start
    EXPECT_EQ(q.end, 0);
    EXPECT_EQ(q.nextPieceLength(), QxMidiQueue::kNoEventLength);

    // A full queue refuses new events and counts them; taking some out makes room again, and
    // the records keep their order and times across the move to the front.
    auto full = std::make_unique<QxMidiQueue>();
    const int32_t capacity = QxMidiQueue::kCapacity;
    int accepted = 0;
    for (int i = 0; i < capacity + 100; ++i) {
        QxUserEvent x;
        x.offset = i;
        x.data1 = i;
        accepted += full->addEvent(x) ? 1 : 0;
    }
    EXPECT_EQ(accepted, capacity);
    EXPECT_EQ(full->pendingCount(), capacity);
    EXPECT_EQ(full->droppedCount(), 100u);
    full->consume(300);
    for (int i = 0; i <= 300; ++i) ASSERT_TRUE(full->takeDue(out));
    EXPECT_EQ(out.data1, 300);
    QxUserEvent late;
    late.offset = capacity + 5; // after all of them
    late.data1 = -1;
    EXPECT_TRUE(full->addEvent(late));
    EXPECT_EQ(full->read, 0);
    EXPECT_EQ(full->droppedCount(), 100u);
    QxUserEvent early;
    early.offset = 1; // at the time of the next one: after it
    early.data1 = -2;
    EXPECT_TRUE(full->addEvent(early));
    full->consume(1);
    ASSERT_TRUE(full->takeDue(out));
    EXPECT_EQ(out.data1, 301);
    ASSERT_TRUE(full->takeDue(out));
    EXPECT_EQ(out.data1, -2);
    EXPECT_FALSE(full->takeDue(out));
    full->consume(capacity);
    int32_t last = 0;
    while (full->takeDue(out)) last = out.data1;
    EXPECT_EQ(last, capacity - 1);
    full->consume(5);
    ASSERT_TRUE(full->takeDue(out));
    EXPECT_EQ(out.data1, -1);
    EXPECT_EQ(full->pendingCount(), 0);
}

TEST_F(PluginProcess, SkippedBlocksCarryTheInput) {
    auto client = make();
    addRingZone(*client);
    host.setTransport(true, 0.0);
    Stereo in(256), out(256);
    fillSine(in, 0);
    std::fill(out.l.begin(), out.l.end(), 9.0f);
    client->editRequest.store(1);
    client->processReplacing(in.get(), out.get(), 256);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
    EXPECT_EQ(client->ownSongPos, 0.0);
    EXPECT_EQ(client->audioBusy.load(), 0);
    client->editRequest.store(0);

    // no right input: the right channel is processed from silence, never from stale memory
    std::fill(out.r.begin(), out.r.end(), 9.0f);
    float* inputs[2] = {in.l.data(), nullptr};
    client->processReplacing(inputs, out.get(), 256);
    for (float v : out.r) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 2.0f);
    // no inputs at all
    client->processReplacing(nullptr, out.get(), 256);
    for (float v : out.l) ASSERT_EQ(v, 0.0f);
    // nothing to write to, or no samples
    client->processReplacing(in.get(), nullptr, 256);
    client->processReplacing(in.get(), out.get(), 0);
    client->processReplacing(in.get(), out.get(), -5);
}

TEST_F(PluginProcess, ARateTheSystemInformationDoesNotTakePassesTheInputUntilOneItTakes) {
    // Its times and steps would all be those of 44100 Hz: nothing plays rather than wrongly.
    auto client = make();
    addRingZone(*client);
    host.setTransport(true, 0.0);
    Stereo in(256), out(256);
    fillSine(in, 0);
    for (float rate : {8000.0f, 11025.0f, 384000.0f}) {
        client->setSampleRate(rate);
        run(*client, in, out);
        EXPECT_EQ(out.l, in.l) << rate;
        EXPECT_EQ(out.r, in.r) << rate;
    }
    // the rate taken before is taken again, and plays
    client->setSampleRate(44100.0f);
    EXPECT_FLOAT_EQ(client->getSampleRate(), 44100.0f);
    double difference = 0.0;
    for (int block = 0; block < 8; ++block) {
        fillSine(in, block * 256);
        run(*client, in, out);
        for (int i = 0; i < 256; ++i)
            difference = std::max(difference, static_cast<double>(std::fabs(out.l[i] - in.l[i])));
    }
    EXPECT_GT(difference, 0.05);
}

TEST_F(PluginProcess, InPlaceBuffersLongBlocksAndTheCallersFloatingPointMode) {
    auto client = make();
    addRingZone(*client);
    host.setTransport(true, 0.0);
    Stereo buffer(3000);
    fillSine(buffer, 0);
    const std::vector<float> original = buffer.l;
    client->processReplacing(buffer.get(), buffer.get(), 3000);
    EXPECT_EQ(client->getBlockSize(), 3000);
    EXPECT_EQ(client->dryCapacity, 3000);
    EXPECT_NE(buffer.l, original);
    for (float v : buffer.l) ASSERT_TRUE(std::isfinite(v));

#if defined(__SSE__) || defined(__x86_64__)
    // the caller's floating-point mode comes back unchanged
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x8040u); // no flush-to-zero, no denormals-are-zero
    const unsigned int before = _mm_getcsr();
    client->processReplacing(buffer.get(), buffer.get(), 128);
    EXPECT_EQ(_mm_getcsr(), before);
    _mm_setcsr(saved);
#endif
}

TEST_F(PluginProcess, OneBufferAsBothChannelsInPlaceGivesTheStereoRightChannel) {
    // A mono host hands one buffer as both inputs and both outputs. The mix and the bypass fade
    // wrote the left channel and then read it back as the right one.
    auto stereo = make();
    auto mono = make();
    for (auto* c : {stereo.get(), mono.get()}) {
        addRingZone(*c);
        c->setParameter(kT2DryWet, 0.5f);
    }
    host.setTransport(true, 0.0);
    const int n = 300;
    for (int block = 0; block < 10; ++block) {
        if (block == 2 || block == 5) { // into bypass, then out of it, each over 512 samples
            stereo->setBypass(block == 2);
            mono->setBypass(block == 2);
        }
        Stereo in(n), out(n);
        fillSine(in, block * n);
        in.r = in.l;
        std::vector<float> one = in.l;
        float* both[2] = {one.data(), one.data()};
        stereo->processReplacing(in.get(), out.get(), n);
        mono->processReplacing(both, both, n);
        host.time.ppqPos += n / kSamplesPerBeat;
        EXPECT_EQ(one, out.r) << "block " << block;
    }
    EXPECT_FALSE(mono->bypassed);
}
