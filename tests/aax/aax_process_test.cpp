// The real-time process procedure over batches of contexts.
#include "AAXFakes.h"

#include <gtest/gtest.h>

#include <array>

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

TEST_F(AAXProcess, MidiPacketsBecomeAtMost256EventsPerBlock) {
    Instance a(2);
    a.deliverPacket();
    a.frames = 512;
    for (uint32_t i = 0; i < 300; ++i) {
        AAX_CMidiPacket p;
        p.mTimestamp = i;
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
    ASSERT_EQ(events.size(), 256u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].deltaFrames, int32_t(i));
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

TEST_F(AAXProcess, AnUninitialisedInstanceIsNeverReached) {
    Instance a(2);
    a.deliverPacket();
    a.params->Uninitialize();
    EXPECT_EQ(a.params->getPlugin(), nullptr);
    EXPECT_EQ(a.params->getEffect(), nullptr);
    runBatch<2>({&a}); // a late call: silence, no plug-in
    EXPECT_EQ(a.out[0][0], 0.0f);
}
