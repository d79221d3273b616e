// Real-time safety and denormals from the host's side: no allocation, lock, wait, file call or
// thread creation inside a process call in steady state (and proof that the guard would see one),
// and a loud run with every feedback at the top decaying into long silence without subnormal
// output or a slowdown.
#include "ObjectSupport.h"
#include "QxHostRealtimeGuard.h"
#include "ValidatorSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

using namespace validator;

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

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

TEST(ValidatorDenormals, LoudNoiseWithEveryFeedbackAtTheTopThenTwentySecondsOfSilence) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = busyInstance(bundle, 43, true);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 512);
    std::mt19937 rng(44);
    std::vector<double> loud, quiet;
    bundle.onAudio([&] {
        int64_t done = 0;
        for (; done < 44100; done += 512) {
            fillSignal(v, 512, done, 44100, 1.0f, rng);
            const double t0 = threadSeconds();
            v.process(512);
            loud.push_back(threadSeconds() - t0);
        }
        for (; done < 21 * 44100; done += 512) {
            fillSilence(v, 512);
            const double t0 = threadSeconds();
            v.process(512);
            quiet.push_back(threadSeconds() - t0);
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    // The last seconds of silence are where denormals would slow a decay down.
    std::vector<double> tail(quiet.end() - std::min<size_t>(quiet.size(), 400), quiet.end());
    EXPECT_LT(median(tail), 2.0 * median(loud) + 20e-6)
        << "silent blocks " << median(tail) * 1e6 << " us, loud ones " << median(loud) * 1e6 << " us";
}
