// MIDI and transport from the host's side: floods, events on the block's edges, note-offs without
// notes, unsorted and out-of-range offsets, no time information at all, and a transport that jumps
// around — the sequencer follows the song position and never runs away.
#include "ObjectSupport.h"
#include "ValidatorSupport.h"

using namespace validator;

namespace {

AAX_CMidiPacket packet(uint32_t offset, uint8_t status, uint8_t a, uint8_t b) {
    AAX_CMidiPacket p;
    p.mTimestamp = offset;
    p.mLength = 3;
    p.mData[0] = status;
    p.mData[1] = a;
    p.mData[2] = b;
    return p;
}

} // namespace

TEST(ValidatorMidi, FloodsEdgesStrayNoteOffsAndBadOffsets) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    const auto state = busyState(31);
    std::string error;
    if (!state.empty()) {
        ASSERT_TRUE(instance->setState(state, error)) << error;
    }
    QxHostValidator v(bundle.host, *instance, 512);
    std::mt19937 rng(32);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<AAX_CMidiPacket> events;
    events.reserve(600);
    bundle.onAudio([&] {
        for (int block = 0; block < 120; ++block) {
            events.clear();
            const int32_t n = block % 9 == 0 ? 1 : 512;
            switch (block % 6) {
            case 0: // a flood of random messages, every status byte, data bytes with the top bit set
                for (int i = 0; i < 512; ++i)
                    events.push_back(
                        packet(uint32_t(i % n), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))));
                break;
            case 1: // on the first and the last sample
                events.push_back(packet(0, 0x90, 60, 100));
                events.push_back(packet(uint32_t(n - 1), 0x80, 60, 0));
                events.push_back(packet(uint32_t(n - 1), 0xB0, 1, 127));
                break;
            case 2: // note-offs for notes never played, a note-on of velocity 0
                for (int k = 0; k < 128; ++k)
                    events.push_back(packet(uint32_t(k % n), 0x80 | (k & 15), uint8_t(k), 64));
                events.push_back(packet(0, 0x90, 61, 0));
                break;
            case 3: // unsorted offsets and offsets past the block
                for (uint32_t off : {400u, 3u, 511u, 0u, 100000u, 0xFFFFFFFFu, 512u, 200u})
                    events.push_back(packet(off, 0x90, uint8_t(36 + off % 48), 90));
                break;
            case 4: // controllers and program changes of every number and channel
                for (int k = 0; k < 128; ++k)
                    events.push_back(packet(0, 0xB0 | (k & 15), uint8_t(k), uint8_t(127 - k)));
                events.push_back(packet(5, 0xC0, 127, 0));
                events.push_back(packet(6, 0xE0, 0x7F, 0x7F));
                break;
            default: // nothing
                break;
            }
            fillSignal(v, n, block * 512, 44100, 0.5f, rng);
            v.process(n, events.data(), uint32_t(events.size()));
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}

TEST(ValidatorTransport, NoTimeInformationAtAll) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    instance->setTransportAvailable(false);
    QxHostValidator v(bundle.host, *instance, 256);
    std::mt19937 rng(33);
    randomizeParameters(*instance, rng);
    bundle.onAudio([&] {
        for (int i = 0; i < 64; ++i) {
            fillSignal(v, 256, i * 256, 44100, 0.5f, rng);
            v.process(256);
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());

    // The object with a host that answers no time at all.
    ObjectHost host;
    host.answerTime = false;
    auto client = makeObject();
    makeBusy(*client, 7);
    ObjectBlock block(256);
    for (int i = 0; i < 64; ++i) {
        std::string why;
        ASSERT_TRUE(block.process(*client, 256, why)) << why;
    }
    client->close();
}

TEST(ValidatorTransport, FuzzedTempoMeterPlaySeeksAndLoopsResyncWithinOneBlock) {
    ObjectHost host;
    auto client = makeObject();
    makeBusy(*client, 8);
    ObjectBlock block(1024);
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    double pos = 0;
    for (int call = 0; call < 600; ++call) {
        // A change now and then: tempo 1 to 999, a meter, play toggles, seeks back and forth,
        // negative positions (count-in), loops jumping back.
        const double r = unit(rng);
        if (r < 0.05)
            host.time.tempo = 1 + 998 * unit(rng);
        else if (r < 0.08)
            host.time.tempo = (unit(rng) < 0.5) ? 1.0 : 999.0;
        else if (r < 0.12) {
            host.time.timeSigNumerator = 1 + int(unit(rng) * 15);
            host.time.timeSigDenominator = 1 << int(unit(rng) * 5);
        } else if (r < 0.18)
            host.time.flags ^= kVstTransportPlaying;
        else if (r < 0.25)
            pos = (unit(rng) - 0.2) * 400;
        else if (r < 0.3)
            pos = -unit(rng) * 2;
        else if (r < 0.35)
            pos = std::floor(pos / 16) * 16; // a loop jumping back to its start
        const int32_t n = 1 + int32_t(unit(rng) * 1023);
        host.time.ppqPos = pos;
        for (int32_t i = 0; i < n; ++i) block.inL[size_t(i)] = block.inR[size_t(i)] = noise(rng);
        std::string why;
        ASSERT_TRUE(block.process(*client, n, why)) << "call " << call << ": " << why;

        const bool playing = (host.time.flags & kVstTransportPlaying) != 0;
        // The position moves at the host's own tempo, also where the effects keep another one.
        const double beatsPerSample = host.time.tempo / (60.0 * host.time.sampleRate);
        ASSERT_TRUE(std::isfinite(client->sysInfo.ppqPos)) << call;
        ASSERT_TRUE(std::isfinite(client->engine.songPosSteps)) << call;
        // The block began where the host said (or at the song start for a count-in): the object's
        // position after it is the host's plus the block.
        if (playing && pos + n * beatsPerSample >= 0) {
            const double expected = pos + n * beatsPerSample;
            EXPECT_NEAR(client->sysInfo.ppqPos, expected, 1e-6 + 2 * beatsPerSample)
                << "call " << call << " host at " << pos << " for " << n << " samples";
        }
        const int32_t step = client->engine.currentStep;
        EXPECT_TRUE(step >= -1 && step < 32) << "call " << call << " step " << step;
        if (playing) pos += n / (host.time.sampleRate * 60.0 / host.time.tempo);
    }
    EXPECT_EQ(host.wrongThreadCalls.load(), 0);
    client->close();
}
