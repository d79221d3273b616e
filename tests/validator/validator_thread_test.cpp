// Threads from the host's side: the audio thread processes while other threads set parameters,
// save and restore state, change programs and toggle the bypass; and instances on different audio
// threads share nothing (each gives what it gives alone). Built under ThreadSanitizer too.
#include "ObjectSupport.h"
#include "ValidatorSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace validator;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr double kSoakSeconds = 5.0;
#else
constexpr double kSoakSeconds = 2.0;
#endif

} // namespace

// The soak: `withParameters` adds host parameter changes on the main thread to the bypass toggles.
static void soak(bool withParameters) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    const auto busy = busyState(51);
    std::string error;
    if (!busy.empty()) {
        ASSERT_TRUE(instance->setState(busy, error)) << error;
    }
    QxHostValidator v(bundle.host, *instance, 256);
    const auto ids = parameterIds(*instance);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};

    // The audio thread: blocks until told to stop.
    std::thread audioDriver([&] {
        QxHostAudioThread audio;
        std::mt19937 rng(52);
        int64_t done = 0;
        while (!stop.load()) {
            audio.run([&] {
                for (int i = 0; i < 8; ++i, done += 256) {
                    fillSignal(v, 256, done, 44100, 0.5f, rng);
                    v.process(256);
                }
            });
            blocks.fetch_add(8);
        }
    });
    // A second thread saves and restores state the whole time (chunk requests may come on any
    // thread but the audio thread).
    std::atomic<int64_t> saves{0}, restores{0}, refusedSaves{0};
    std::thread stateThread([&] {
        std::vector<uint8_t> bytes;
        std::string why;
        while (!stop.load()) {
            if (instance->getState(bytes, why))
                saves.fetch_add(1);
            else
                refusedSaves.fetch_add(1);
            if (!bytes.empty() && instance->setState(bytes, why)) restores.fetch_add(1);
            if (!busy.empty() && instance->setState(busy, why)) restores.fetch_add(1);
        }
    });
    // The main thread: parameters (echoed as a host does), programs, bypass.
    std::mt19937 rng(53);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSoakSeconds);
    int toggles = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int k = 0; k < 8; ++k) {
            const std::string& id = ids[1 + size_t(rng() % (ids.size() - 1))];
            if (withParameters) instance->setParameter(id, unit(rng));
        }
        if (++toggles % 5 == 0) instance->setParameter(ids[0], toggles % 10 == 0 ? 1.0 : 0.0);
        // A program change arrives as MIDI on the audio thread in real hosts; the Pattern
        // parameter is its nearest host-side relative.
        if (withParameters) instance->setParameter("3", unit(rng));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    audioDriver.join();
    stateThread.join();
    EXPECT_GT(blocks.load(), 16);
    if (!busy.empty()) {
        EXPECT_GT(saves.load(), 0);
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}

TEST(ValidatorThreads, AudioKeepsRunningWhileOtherThreadsEditSaveRestoreAndBypass) {
    soak(false);
}

// Host parameters used to reach the effects, the step length (Pattern) and the transport on the
// host's thread while the audio thread played the same values, and a state save read them while
// they were written. They now travel to the audio thread, which applies them at a block start.
TEST(ValidatorThreads, EffectParametersFromTheHostThreadWhileTheAudioThreadPlays) {
    soak(true);
}

// Several threads set parameters while the audio thread plays, each its own indices with rising
// values: once a block has run after the last change, each effect holds the newest value of each
// of its parameters (none lost to a newer change of another thread, none applied out of order).
TEST(ValidatorThreads, ChangesFromSeveralThreadsAllLandNewestLast) {
    ObjectHost host;
    auto client = makeObject();
    // the effect parameter entries (not On/Off, not a slot's Dry/Wet)
    std::vector<int> indices;
    for (int i = 4; i < kT2NumHostParameters; ++i) {
        const auto target = client->parameterMap[i];
        if (target.sub >= 0 && target.sub < client->engine.effects[target.type]->numParameters)
            indices.push_back(i);
    }
    constexpr int kProducers = 3;
    constexpr int kRounds = 200;
    auto valueOf = [](int round) { return float(round + 1) / float(kRounds); };
    // what each effect keeps of the last value (some limit or step their values), then a start
    // value away from it
    std::vector<float> expected;
    for (float v : {valueOf(kRounds - 1), 0.0f}) {
        for (int index : indices) client->setParameter(index, v);
        client->applyPendingParameters();
        if (!expected.empty()) continue;
        for (int index : indices)
            expected.push_back(client->engine.effects[client->parameterMap[index].type]
                                   ->values[client->parameterMap[index].sub]);
    }
    ObjectBlock block(256);
    std::atomic<bool> stop{false};
    std::atomic<int> producersDone{0};
    std::atomic<int64_t> blocks{0};
    std::string why; // written by the audio thread, read after it is joined
    std::atomic<bool> ok{true};
    std::thread audio([&] {
        ObjectHost::markAudioThread();
        while (!stop.load() && ok.load()) {
            ok.store(block.process(*client, 256, why));
            blocks.fetch_add(1);
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kProducers; ++t)
        producers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = size_t(t); k < indices.size(); k += kProducers)
                    client->setParameter(indices[k], valueOf(round));
                if (round % 16 == 0) std::this_thread::yield();
            }
            producersDone.fetch_add(1);
        });
    for (auto& p : producers) p.join();
    // two blocks that began after the last change
    const int64_t seen = blocks.load();
    while (blocks.load() < seen + 2 && ok.load()) std::this_thread::yield();
    stop.store(true);
    audio.join();
    ASSERT_TRUE(ok.load()) << why;

    for (size_t k = 0; k < indices.size(); ++k) {
        const auto target = client->parameterMap[indices[k]];
        EXPECT_FLOAT_EQ(client->getParameter(indices[k]), valueOf(kRounds - 1)) << indices[k];
        EXPECT_EQ(client->engine.effects[target.type]->values[target.sub], expected[k]) << indices[k];
    }
    client->close();
}

TEST(ValidatorThreads, FourInstancesOnTwoAudioThreadsEachGiveWhatTheyGiveAlone) {
    // Alone: each of four differently set objects renders its reference.
    constexpr int kInstances = 4;
    constexpr int kBlocks = 64;
    constexpr int32_t kBlock = 256;
    std::vector<std::vector<uint8_t>> states;
    for (int i = 0; i < kInstances; ++i) states.push_back(busyState(60 + uint32_t(i)));
    ASSERT_FALSE(states[0].empty()) << "the plug-in object gave no state";

    // Each block starts at its own song position, so instances that share a transport see the same
    // positions as when alone.
    auto render = [&](QxHost& host, QxHostValidator& v, int which, std::vector<float>& out) {
        std::mt19937 rng(70 + uint32_t(which));
        for (int b = 0; b < kBlocks; ++b) {
            host.transport().locate(double(b) * kBlock / host.transport().samplesPerBeat());
            fillSignal(v, kBlock, int64_t(b) * kBlock, 44100, 0.5f, rng);
            v.process(kBlock);
            out.insert(out.end(), v.output(0), v.output(0) + kBlock);
            out.insert(out.end(), v.output(1), v.output(1) + kBlock);
        }
    };

    // Two hosts in one process, one per audio thread: the bundle is loaded once, so whatever it
    // keeps in static storage is shared by all four instances.
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    BundleHost other;
    ASSERT_TRUE(other.loaded);
    std::vector<std::vector<float>> alone(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        auto instance = bundle.make(2);
        ASSERT_TRUE(instance);
        std::string error;
        ASSERT_TRUE(instance->setState(states[size_t(i)], error)) << error;
        QxHostValidator v(bundle.host, *instance, kBlock);
        bundle.onAudio([&] { render(bundle.host, v, i, alone[size_t(i)]); });
        EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    }

    std::vector<std::unique_ptr<QxHostInstance>> instances;
    std::vector<std::unique_ptr<QxHostValidator>> validators;
    for (int i = 0; i < kInstances; ++i) {
        BundleHost& owner = i < 2 ? bundle : other;
        instances.push_back(owner.make(2));
        ASSERT_TRUE(instances.back());
        std::string error;
        ASSERT_TRUE(instances.back()->setState(states[size_t(i)], error)) << error;
        validators.push_back(std::make_unique<QxHostValidator>(owner.host, *instances.back(), kBlock));
    }
    std::vector<std::vector<float>> together(kInstances);
    {
        QxHostAudioThread first, second;
        std::thread a([&] {
            first.run([&] {
                for (int i : {0, 1}) render(bundle.host, *validators[size_t(i)], i, together[size_t(i)]);
            });
        });
        std::thread b([&] {
            second.run([&] {
                for (int i : {2, 3}) render(other.host, *validators[size_t(i)], i, together[size_t(i)]);
            });
        });
        a.join();
        b.join();
    }
    for (int i = 0; i < kInstances; ++i) {
        EXPECT_EQ(validators[size_t(i)]->failureCount(), 0) << joined(validators[size_t(i)]->failures());
        ASSERT_EQ(together[size_t(i)].size(), alone[size_t(i)].size());
        size_t differ = 0;
        for (size_t k = 0; k < alone[size_t(i)].size(); ++k)
            differ += together[size_t(i)][k] != alone[size_t(i)][k];
        EXPECT_EQ(differ, 0u) << "instance " << i << " differs when others run beside it";
    }
    validators.clear();
    instances.clear();
}
