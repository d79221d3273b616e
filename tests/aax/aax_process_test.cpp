// The real-time process procedure over batches of contexts.
#include "AAXFakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr int32_t kMaxFrames = 4096;

// One instance as the host sees it: its parameters object, its packet and its context's buffers.
struct Instance {
    explicit Instance(int channels) : channels(channels) {
        params.reset(static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
        EXPECT_EQ(params->Initialize(&controller), AAX_SUCCESS);
        for (auto& b : in) b.assign(kMaxFrames, 0.0f);
        for (auto& b : out) b.assign(kMaxFrames, 7.0f);
        inputs = {in[0].data(), in[1].data()};
        outputs = {out[0].data(), out[1].data()};
        context.bypassPort = &bypass;
        context.inputs = inputs.data();
        context.outputs = outputs.data();
        context.bufferLength = &frames;
        context.midiNode = &midi;
        context.unused = nullptr;
        context.wrapperPacket = nullptr;
    }
    ~Instance() { params->Uninitialize(); }
    // The host delivers the "effc" packet to field 6.
    void deliverPacket() {
        params->GenerateCoefficients();
        packet = controller.wrapperAddress();
        context.wrapperPacket = &packet;
    }
    FakePlugin& plugin() { return *fakeOf(*params); }

    int channels;
    FakeController controller;
    std::unique_ptr<QxAAXWrapperParameters> params;
    std::array<std::vector<float>, 2> in, out;
    std::array<float*, 2> inputs{}, outputs{};
    int32_t bypass = 0;
    int32_t frames = 64;
    FakeMidiNode midi;
    QxAAXWrapperParameters* packet = nullptr;
    QxAAXWrapper_Alg_Context context{};
};

template <int N> void runBatch(std::vector<Instance*> batch) {
    std::vector<void*> contexts;
    for (Instance* i : batch) contexts.push_back(&i->context);
    QxAAXWrapper_ProcessFunction<N, N>(contexts.data(), contexts.data() + contexts.size());
}

class AAXProcess : public ::testing::Test {
protected:
    FakePluginScope fakes;
};

} // namespace

TEST_F(AAXProcess, AnInstanceWithoutPacketIsSilentAndTheBatchGoesOn) {
    Instance a(2), b(2), c(2);
    a.deliverPacket();
    c.deliverPacket();
    for (Instance* i : {&a, &b, &c}) {
        std::fill(i->in[0].begin(), i->in[0].end(), 0.5f);
        std::fill(i->in[1].begin(), i->in[1].end(), 0.25f);
    }
    runBatch<2>({&a, &b, &c});
    EXPECT_EQ(a.plugin().processCalls, 1);
    EXPECT_EQ(b.plugin().processCalls, 0);
    EXPECT_EQ(c.plugin().processCalls, 1);
    for (int s = 0; s < b.frames; ++s) {
        ASSERT_EQ(b.out[0][size_t(s)], 0.0f);
        ASSERT_EQ(b.out[1][size_t(s)], 0.0f);
        ASSERT_EQ(c.out[0][size_t(s)], 0.75f);
        ASSERT_EQ(c.out[1][size_t(s)], 0.25f);
    }
    EXPECT_EQ(b.out[0][size_t(b.frames)], 7.0f); // nothing past the block
}

TEST_F(AAXProcess, EventsThePluginHadNoRoomForAreReportedToTheNodeOnce) {
    // The adapter asked only the product's own object for these, through a cast on every block;
    // any plug-in object behind it tells them now.
    Instance a(2);
    a.deliverPacket();
    a.frames = 64;
    AAX_CMidiPacket p;
    p.mLength = 3;
    p.mData[0] = 0x90;
    p.mData[1] = 60;
    p.mData[2] = 100;
    a.midi.packets = {p};
    a.plugin().heldEvents = 5;
    runBatch<2>({&a});
    EXPECT_EQ(a.midi.dropped, 5u);
    EXPECT_EQ(a.plugin().heldEvents, 0u);
    runBatch<2>({&a}); // told once
    EXPECT_EQ(a.midi.dropped, 5u);
    a.plugin().heldEvents = 2;
    runBatch<2>({&a});
    EXPECT_EQ(a.midi.dropped, 7u);
}

TEST_F(AAXProcess, MidiPacketsBeyondTheRoomOfABlockAreReportedToTheNode) {
    Instance a(2);
    a.deliverPacket();
    a.frames = 512;
    const uint32_t room = uint32_t(QxAAXEventBlock::kCapacity);
    for (uint32_t i = 0; i < room + 300; ++i) {
        AAX_CMidiPacket p;
        p.mTimestamp = i % 512;
        p.mLength = 3;
        p.mData[0] = 0x90;
        p.mData[1] = static_cast<unsigned char>(i & 0x7f);
        p.mData[2] = 100;
        p.mIsImmediate = true;
        a.midi.packets.push_back(p);
    }
    runBatch<2>({&a});
    ASSERT_EQ(a.plugin().eventBlocks.size(), 1u);
    const auto& events = a.plugin().eventBlocks[0];
    ASSERT_EQ(events.size(), size_t(room));
    EXPECT_EQ(a.midi.dropped, 300u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].deltaFrames, int32_t(i % 512));
        EXPECT_EQ(uint8_t(events[i].midiData[0]), 0x90);
        EXPECT_EQ(uint8_t(events[i].midiData[1]), i & 0x7f);
        EXPECT_EQ(events[i].type, kVstMidiType);
        EXPECT_EQ(events[i].flags, 1);
    }

    // The next block starts again at 0; offsets past the block play on its last sample.
    a.midi.packets.resize(2);
    a.midi.packets[1].mTimestamp = 100000;
    runBatch<2>({&a});
    ASSERT_EQ(a.plugin().eventBlocks.size(), 2u);
    ASSERT_EQ(a.plugin().eventBlocks[1].size(), 2u);
    EXPECT_EQ(a.midi.dropped, 300u);
    EXPECT_EQ(a.plugin().eventBlocks[1][1].deltaFrames, a.frames - 1);

    // A block without packets makes no events call.
    a.midi.packets.clear();
    runBatch<2>({&a});
    EXPECT_EQ(a.plugin().eventBlocks.size(), 2u);
    EXPECT_EQ(a.plugin().processCalls, 3);
}

TEST_F(AAXProcess, TheBlockSizeOnlyGrows) {
    Instance a(2);
    a.deliverPacket();
    FakePlugin& p = a.plugin();
    EXPECT_EQ(p.blockSizes, std::vector<VstInt32>{1024}); // from construction
    EXPECT_EQ(p.resumes, 1);
    for (int32_t n : {512, 2048, 1024}) {
        a.frames = n;
        runBatch<2>({&a});
        EXPECT_EQ(p.lastFrames, n);
    }
    EXPECT_EQ(p.blockSizes, (std::vector<VstInt32>{1024, 2048}));
    EXPECT_EQ(p.resumes, 2);
    EXPECT_EQ(a.params->getMaxBlockSize(), 2048);
}

TEST_F(AAXProcess, TheMonoComponentHandsItsChannelAsBoth) {
    Instance a(1);
    a.deliverPacket();
    std::fill(a.in[0].begin(), a.in[0].end(), 0.5f);
    std::fill(a.in[1].begin(), a.in[1].end(), 9.0f); // not part of the mono context
    runBatch<1>({&a});
    FakePlugin& p = a.plugin();
    EXPECT_EQ(p.lastIn[0], a.in[0].data());
    EXPECT_EQ(p.lastIn[1], a.in[0].data());
    EXPECT_EQ(p.lastOut[0], a.out[0].data());
    EXPECT_EQ(p.lastOut[1], a.out[0].data());
    // The fake writes l + r, then l - r, into the one buffer: the second write stands.
    EXPECT_EQ(a.out[0][0], 0.0f);
    EXPECT_EQ(a.out[1][0], 7.0f);
}

TEST_F(AAXProcess, PlayingOnTheBlockStartsWhereTheLastBlockEndedNotWhereTheTicksRoundIt) {
    // The host's position comes in ticks (960000 a beat), about 0.02 samples apart at 44.1 kHz:
    // taken as they are, positions at block starts moved with the block size and so did the
    // sample on which a step began.
    Instance a(2);
    a.controller.rate = 44100;
    a.params->Uninitialize();
    a.params.reset(static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
    ASSERT_EQ(a.params->Initialize(&a.controller), AAX_SUCCESS);
    a.deliverPacket();
    FakePlugin& p = a.plugin();
    p.askTime = true;
    FakeTransport& t = a.controller.transport;
    t.playing = true;
    const double beatsPerSample = 120.0 / (60.0 * 44100.0);
    auto ticksAt = [](double beat) { return AAX_CTransportCounter(std::llround(beat * 960000.0)); };

    // Blocks of 100 from beat 0.3: the host rounds each start to a tick, the plug-in gets the
    // start of the chain plus the samples played.
    const double start = 0.3;
    a.frames = 100;
    for (int k = 0; k < 5; ++k) {
        t.tick = ticksAt(start + k * 100 * beatsPerSample);
        runBatch<2>({&a});
    }
    ASSERT_EQ(p.positions.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(p.positions[size_t(k)], start + k * 100 * beatsPerSample) << k;

    const struct {
        const char* what;
        bool playing;
        double beat;     // where the host's transport is
        double expected; // the position the plug-in is given
    } rows[] = {
        // a jump (a loop wrap, a locate) is taken as the host gives it, then played on from
        {"jump back to a loop start", true, 4.0, 4.0},
        {"played on from the jump", true, 4.0 + 100 * beatsPerSample, 4.0 + 100 * beatsPerSample},
        // a tick off is still the same place; three are a move
        {"a tick off", true, 4.0 + 200 * beatsPerSample + 1.0 / 960000, 4.0 + 200 * beatsPerSample},
        {"three ticks off", true, 4.0 + 300 * beatsPerSample + 3.0 / 960000,
         double(ticksAt(4.0 + 300 * beatsPerSample + 3.0 / 960000)) / 960000},
        // a stopped transport does not move: the next start takes the host's position
        {"stopped", false, 5.0, 5.0},
        {"started again", true, 5.0 + 1.0 / 960000, 5.0 + 1.0 / 960000},
    };
    for (const auto& row : rows) {
        t.playing = row.playing;
        t.tick = ticksAt(row.beat);
        runBatch<2>({&a});
        EXPECT_DOUBLE_EQ(p.positions.back(), row.expected) << row.what;
    }
    // Outside a block the time query reports the ticks as they are.
    t.tick = ticksAt(start);
    EXPECT_EQ(p.getTimeInfo(0x1E02)->ppqPos, double(ticksAt(start)) / 960000);
}

TEST_F(AAXProcess, HoursIntoTheSongTheChainCountsFramesWithoutDrift) {
    // The chain added each block's length in beats to the last position: far into a song every
    // sum rounded the same way, so that after many small blocks the position had drifted by a
    // good part of a sample (and then fell back to the ticks' rounding).
    Instance a(2);
    a.deliverPacket();
    FakePlugin& p = a.plugin();
    p.askTime = true;
    FakeTransport& t = a.controller.transport;
    t.playing = true;
    const long double samplesPerBeat = 48000.0L * 60.0L / 120.0L;
    const double start = 720000.3; // a hundred hours at 120 BPM
    a.frames = 1;
    const int blocks = 60000;
    for (int k = 0; k < blocks; ++k) {
        t.tick = AAX_CTransportCounter(std::llround((start + k / double(samplesPerBeat)) * 960000.0));
        runBatch<2>({&a});
    }
    ASSERT_EQ(p.positions.size(), size_t(blocks));
    for (int k = 0; k < blocks; k += 997) {
        const long double frames =
            (static_cast<long double>(p.positions[size_t(k)]) - start) * samplesPerBeat;
        EXPECT_NEAR(static_cast<double>(frames), k, 1e-4) << "block " << k;
    }
}

TEST_F(AAXProcess, AnUninitialisedInstanceIsNeverReached) {
    Instance a(2);
    a.deliverPacket();
    a.params->Uninitialize();
    EXPECT_EQ(a.params->getPlugin(), nullptr);
    EXPECT_EQ(a.params->getEffect(), nullptr);
    runBatch<2>({&a}); // a late call: silence, no plug-in
    EXPECT_EQ(a.out[0][0], 0.0f);
}

// Inside a block the plug-in hears "real time" unless the host renders offline.
TEST_F(AAXProcess, TheProcessLevelInsideABlockFollowsTheHostsRendering) {
    Instance a(2);
    a.deliverPacket();
    a.plugin().askProcessLevel = true;
    runBatch<2>({&a});
    a.controller.offline = true;
    runBatch<2>({&a});
    a.controller.offline = false;
    runBatch<2>({&a});
    EXPECT_EQ(
        a.plugin().processLevels,
        (std::vector<VstInt32>{kVstProcessLevelRealtime, kVstProcessLevelOffline, kVstProcessLevelRealtime}));
}
