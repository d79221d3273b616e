// The handshakes between a loading thread and an audio thread that plays at the same time: sample
// data under its lock, the sampler-plus data under its ready flag, and the slice sampler under its
// loading and busy flags. Built under ThreadSanitizer too; the audio side must never see a sample
// that is being replaced.
#include "QxAligned.h"
#include "QxSampleData.h"
#include "QxSamplerPlus.h"
#include "QxSamplerPlusData.h"
#include "QxSliceSampler.h"
#include "SamplersTestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace samplertest;

namespace {
// On a loaded machine the loads can all end before the audio thread ran once; the test is about
// playing beside them, so it lets one block through before it stops.
void waitForABlock(const std::atomic<int>& blocks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (blocks.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}
} // namespace

TEST(SamplersHandshake, PlayerNeverSeesAReplacedSample) {
    QxSampleData s;
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0}, reads{0};
    std::thread player([&] {
        while (!stop.load()) {
            if (!s.beginPlay()) continue;
            // Every sample of a load holds its length; a sample from another load shows as a mismatch.
            for (int i = 0; s.left && i <= s.length; ++i)
                if (s.left[i] != s.length) mismatches.fetch_add(1);
            reads.fetch_add(1);
            s.endPlay();
        }
    });
    for (int n = 0; n < 300; ++n) {
        const int length = 50 + n % 97;
        const std::vector<short> v(size_t(length), static_cast<short>(length));
        s.load(v.data(), nullptr, length, 44100.0f);
        if (n % 10 == 0) s.clear();
    }
    stop.store(true);
    player.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(SamplersHandshake, VoicePlaysWhileTheDataIsReplaced) {
    SysInfo sys;
    QxSamplerPlusData data;
    data.init(1);
    auto install = [&](float value, unsigned frames) {
        float* l = QxAlocAlignedFloat(frames + 1);
        std::fill(l, l + frames + 1, value);
        if (!data.setData(l, nullptr, frames, 44100)) QxDeAlocAligned(l);
    };
    install(0.5f, 8000);
    QxSamplerPlus voice;
    voice.init(0, &sys.info, &data);
    voice.grainInterval = 40.0f;
    voice.grainLength = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(200), r(200);
        uint64_t position = 0;
        while (!stop.load()) {
            voice.position = (position += 37) % 10000;
            voice.process(l.data(), r.data(), 200);
            blocks.fetch_add(1);
        }
    });
    for (int n = 0; n < 200; ++n) install(n % 2 ? 0.25f : 0.5f, 4000 + unsigned(n % 7) * 1000);
    waitForABlock(blocks);
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}

TEST(SamplersHandshake, SliceSamplerPlaysWhileTheEditorWorks) {
    PrefsScope prefs;
    AudioTempDir dir;
    SysInfo sys;
    std::vector<std::string> files;
    for (int f = 0; f < 2; ++f) {
        files.push_back(dir.path("f" + std::to_string(f) + ".wav"));
        ASSERT_TRUE(writeSignal(files.back(), {sine(9000, 90 + f * 40, 0.5f)}, 44100));
    }
    QxSliceSampler sampler(sys.info, 0, false);
    ASSERT_TRUE(sampler.loadFile(files[0].c_str(), false, 0, false));
    sampler.doMathSlice();
    const std::vector<uint32_t> state = writeWords(sampler);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        uint64_t k = 0;
        while (!stop.load()) {
            ++k;
            sampler.trigger(k % 19, 0.0f, 0.1f, 0.1f, 1.0f, 0.5f, k % 3 == 0, k % 4 ? -1.0f : 500.0f);
            sampler.process();
            blocks.fetch_add(1);
        }
    });
    for (int n = 0; n < 40; ++n) {
        sampler.loadFile(files[size_t(n % 2)].c_str(), false, n % 3, false);
        sampler.setYLayer(uint64_t(n % 3));
        sampler.doMathSlice();
        sampler.doRandSlice();
        sampler.previewRequest.store(float(n % 5));
        if (n % 8 == 0) {
            EXPECT_EQ(readFrom(sampler, state), 1);
        }
    }
    waitForABlock(blocks);
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}
