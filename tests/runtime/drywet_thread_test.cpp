#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "QxDryWetMixer.h"

namespace {

// An editor thread hammers the setters while the audio thread mixes. The two dry gains (and the two
// wet gains) of the crossfading laws are always equal, so a mix that saw half-written targets would
// show as a left sample that differs from its right sample.
TEST(DryWetMixerThreads, SettersNeverTearTheGainsOfARunningMix) {
    QxDryWetMixer mixer;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> mixes{0};

    std::thread audio([&] {
        std::vector<float> dl(32), dr(32), wl(32), wr(32);
        while (!stop.load()) {
            for (size_t i = 0; i < 32; ++i) {
                dl[i] = dr[i] = 1.0f;
                wl[i] = wr[i] = 0.5f;
            }
            const unsigned int n = 1 + static_cast<unsigned int>(mixes.load() % 32);
            mixer.doMix(dl.data(), dr.data(), wl.data(), wr.data(), n);
            for (unsigned int i = 0; i < n; ++i)
                if (dl[i] != dr[i] || !std::isfinite(dl[i])) torn.fetch_add(1);
            mixes.fetch_add(1);
        }
    });

    for (int i = 0; i < 20000; ++i) {
        mixer.setMixValue((i % 11) / 10.0f);
        if (i % 97 == 0) mixer.setMode(i % 2); // laws 0 and 1 only: left and right stay equal
        if (i % 89 == 0) mixer.setBypass(static_cast<float>((i / 89) % 2));
        if (i % 64 == 0) std::this_thread::yield();
    }
    mixer.setBypass(0.0f);
    mixer.setMode(0);
    mixer.setMixValue(0.25f);
    while (mixes.load() < 200) std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_EQ(torn.load(), 0);
    // The last value wins, whichever side applied it.
    std::vector<float> dl(64, 1.0f), dr(64, 1.0f), wl(64, 0.0f), wr(64, 0.0f);
    for (int k = 0; k < 3; ++k) mixer.doMix(dl.data(), dr.data(), wl.data(), wr.data(), 64);
    EXPECT_EQ(mixer.value.load(), 0.25f);
    EXPECT_EQ(mixer.current[0], 0.75f);
    EXPECT_EQ(mixer.current[3], 0.25f);
    EXPECT_FALSE(mixer.isSettling());
}

} // namespace
