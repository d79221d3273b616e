// The life cycle a host puts a plug-in through: suspend and resume, every common rate and block
// size with and without a suspend between, empty calls, and processing from another thread than
// the one that made the instance.
#include "ObjectSupport.h"
#include "ValidatorSupport.h"

#include <thread>

using namespace validator;

TEST(ValidatorLifecycle, RatesAndBlockSizesWithAndWithoutSuspendBetweenRuns) {
    ObjectHost host;
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
    auto client = makeObject();
    makeBusy(*client, 5);
    ObjectBlock block(4096);
    int64_t done = 0;
    for (bool suspend : {false, true})
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
            for (int32_t size : {64, 512, 4096}) {
                SCOPED_TRACE("rate " + std::to_string(rate) + " block " + std::to_string(size) +
                             (suspend ? " with suspend" : ""));
                host.time.sampleRate = rate;
                if (suspend) client->dispatcher(effMainsChanged, 0, 0, nullptr, 0);
                client->dispatcher(effSetSampleRate, 0, 0, nullptr, rate);
                client->dispatcher(effSetBlockSize, 0, size, nullptr, 0);
                if (suspend) client->dispatcher(effMainsChanged, 0, 1, nullptr, 0);
                for (int32_t part = 0; part < 8192; part += size, done += size) {
                    host.time.ppqPos = double(done) / (rate * 0.5);
                    for (int32_t i = 0; i < size; ++i)
                        block.inL[size_t(i)] = block.inR[size_t(i)] = noise(rng);
                    std::string why;
                    ASSERT_TRUE(block.process(*client, size, why)) << why;
                }
                // An empty call changes nothing and writes nothing.
                std::fill(block.outL.begin(), block.outL.end(), 3.0f);
                client->processReplacing(block.in, block.out, 0);
                EXPECT_EQ(block.outL[0], 3.0f);
            }
    // Suspend and resume many times in a row, then play on.
    for (int i = 0; i < 50; ++i) {
        client->dispatcher(effMainsChanged, 0, 0, nullptr, 0);
        client->dispatcher(effMainsChanged, 0, 1, nullptr, 0);
    }
    std::string why;
    EXPECT_TRUE(block.process(*client, 512, why)) << why;
    EXPECT_EQ(host.wrongThreadCalls.load(), 0);
    client->close();
}

TEST(ValidatorLifecycle, ProcessingFromAnotherThreadThanTheCreatingOne) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 512);
    std::mt19937 rng(22);
    // Two different audio threads one after the other, as hosts do after a device change.
    for (int round = 0; round < 2; ++round) {
        QxHostAudioThread other;
        other.run([&] {
            for (int i = 0; i < 16; ++i) {
                fillSignal(v, 512, i * 512, 44100, 0.5f, rng);
                v.process(i % 5 == 0 ? 0 : 512);
            }
        });
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());

    ObjectHost host;
    auto client = makeObject();
    makeBusy(*client, 6);
    ObjectBlock block(512);
    std::string why;
    bool ok = true;
    std::thread audio([&] {
        ObjectHost::markAudioThread();
        for (int i = 0; i < 32 && ok; ++i) ok = block.process(*client, 512, why);
    });
    audio.join();
    EXPECT_TRUE(ok) << why;
    EXPECT_EQ(host.wrongThreadCalls.load(), 0);
    client->close();
}

TEST(ValidatorLifecycle, TheBusyStateTheOtherBatteriesUseIsReal) {
    const auto bytes = busyState(1);
    ASSERT_FALSE(bytes.empty()) << "the plug-in object gave no state";
    EXPECT_GT(bytes.size(), 64u);
    // Loaded into the bundle, the effects play: the output is not the input.
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    std::string error;
    ASSERT_TRUE(instance->setState(bytes, error)) << error;
    QxHostValidator v(bundle.host, *instance, 512);
    std::mt19937 rng(23);
    double difference = 0;
    bundle.onAudio([&] {
        for (int i = 0; i < 64; ++i) {
            fillSignal(v, 512, i * 512, 44100, 0.5f, rng);
            std::vector<float> in(v.input(0), v.input(0) + 512);
            v.process(512);
            for (int k = 0; k < 512; ++k) difference += std::fabs(v.output(0)[k] - in[size_t(k)]);
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    EXPECT_GT(difference / (64 * 512), 0.01);
}
