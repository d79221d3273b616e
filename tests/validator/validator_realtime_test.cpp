// Real-time safety and denormals from the host's side: no allocation, lock, wait, file call or
// thread creation inside a process call in steady state (and proof that the guard would see one),
// and a loud run with every feedback at the top decaying into long silence without subnormal
// output.
#include "ObjectSupport.h"
#include "QxHostRealtimeGuard.h"
#include "ValidatorSupport.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace validator;

namespace {

std::unique_ptr<QxHostInstance> busyInstance(BundleHost& bundle, uint32_t seed, bool extreme) {
    auto instance = bundle.make(2);
    const auto state = busyState(seed, extreme);
    std::string error;
    if (instance && !state.empty()) {
        EXPECT_TRUE(instance->setState(state, error)) << error;
    }
    return instance;
}

} // namespace

TEST(ValidatorRealtime, TheGuardSeesAnAllocationALockAndASleep) {
    QxHostRealtimeGuard::take();
    {
        QxHostRealtimeGuard::Scope realtime;
        void* volatile p = std::malloc(64);
        std::free(p);
    }
    if (QxHostRealtimeGuard::catchesAllocations()) {
        EXPECT_GE(QxHostRealtimeGuard::count(QxRealtimeViolation::allocation), 1);
    }
    if (QxHostRealtimeGuard::catchesSystemCalls()) {
        std::mutex m;
        {
            QxHostRealtimeGuard::Scope realtime;
            m.lock();
            m.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(1));
        }
        EXPECT_GE(QxHostRealtimeGuard::count(QxRealtimeViolation::lock), 1);
        EXPECT_GE(QxHostRealtimeGuard::count(QxRealtimeViolation::wait), 1);
    }
    // Outside real time nothing counts.
    QxHostRealtimeGuard::take();
    void* volatile p = std::malloc(64);
    std::free(p);
    EXPECT_EQ(QxHostRealtimeGuard::total(), 0);
}

TEST(ValidatorRealtime, SteadyStateProcessingAllocatesLocksWaitsAndOpensNothing) {
    if (!QxHostRealtimeGuard::catchesAllocations() && !QxHostRealtimeGuard::catchesSystemCalls())
        GTEST_SKIP() << "this build has no real-time guard";
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = busyInstance(bundle, 41, false);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 4096);
    std::mt19937 rng(42);
    const auto ids = parameterIds(*instance);
    std::vector<AAX_CMidiPacket> midi(8);
    for (size_t i = 0; i < midi.size(); ++i) {
        midi[i].mTimestamp = uint32_t(i * 50);
        midi[i].mLength = 3;
        midi[i].mData[0] = uint8_t(i % 2 ? 0x80 : 0x90);
        midi[i].mData[1] = uint8_t(48 + i);
        midi[i].mData[2] = 100;
    }
    // Warm up: the longest block first, so every buffer has grown.
    bundle.onAudio([&] {
        fillSignal(v, 4096, 0, 44100, 0.5f, rng);
        v.process(4096);
        for (int i = 0; i < 16; ++i) v.process(512);
    });
    QxHostRealtimeGuard::take();
    v.options().realtime = true;
    int64_t done = 0;
    for (int round = 0; round < 40; ++round) {
        instance->setParameter(ids[1 + size_t(round) % (ids.size() - 1)], (round % 7) / 6.0);
        bundle.onAudio([&] {
            for (int i = 0; i < 8; ++i, done += 512) {
                fillSignal(v, 512, done, 44100, 0.5f, rng);
                v.process(512, i == 0 ? midi.data() : nullptr, i == 0 ? uint32_t(midi.size()) : 0);
            }
        });
    }
    v.options().realtime = false;
    EXPECT_EQ(QxHostRealtimeGuard::total(), 0) << joined(QxHostRealtimeGuard::take());
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());

    // Proof that the guard reaches inside the bundle: a block longer than any before makes the
    // plug-in grow its buffers, which is an allocation inside the process call.
    if (QxHostRealtimeGuard::catchesAllocations()) {
        QxHostValidator longer(bundle.host, *instance, 8192);
        longer.options().realtime = true;
        bundle.onAudio([&] {
            fillSignal(longer, 8192, done, 44100, 0.5f, rng);
            longer.process(8192);
        });
        EXPECT_GE(QxHostRealtimeGuard::count(QxRealtimeViolation::allocation), 1);
        QxHostRealtimeGuard::take();
    }
}

// The validator calls the plug-in with flush-to-zero off, as a host may, and fails any subnormal,
// non-finite or runaway output: the decay into silence must end in clean zeros or normal values.
TEST(ValidatorDenormals, LoudNoiseWithEveryFeedbackAtTheTopThenTwentySecondsOfSilence) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = busyInstance(bundle, 43, true);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 512);
    std::mt19937 rng(44);
    bundle.onAudio([&] {
        int64_t done = 0;
        for (; done < 44100; done += 512) {
            fillSignal(v, 512, done, 44100, 1.0f, rng);
            v.process(512);
        }
        for (; done < 21 * 44100; done += 512) {
            fillSilence(v, 512);
            v.process(512);
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}
