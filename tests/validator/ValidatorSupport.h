#pragma once
// Shared by the validator suites: the real bundle loaded into the stand-in host, instances at a
// chosen rate, random parameter sets and signals, and runs of checked blocks on the host's audio
// thread.
#include "QxHost.h"
#include "QxHostAudioThread.h"
#include "QxHostThreadCheck.h"
#include "QxHostValidator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace validator {

// Joins failure texts for an assertion message.
inline std::string joined(const std::vector<std::string>& lines, size_t max = 8) {
    std::string out;
    for (size_t i = 0; i < lines.size() && i < max; ++i) out += "\n  " + lines[i];
    if (lines.size() > max) out += "\n  ...";
    return out;
}

// The bundle in a host, with an audio thread. Construct on the test's thread (the main thread).
class BundleHost {
public:
    BundleHost() {
        QxHostThreadCheck::takeViolations();
        std::string error;
        loaded = host.load(QX_TEST_BUNDLE, error);
        EXPECT_TRUE(loaded) << error;
        setTransport(44100, 120, true);
    }
    ~BundleHost() { EXPECT_EQ(QxHostThreadCheck::takeViolations(), std::vector<std::string>{}); }

    void setTransport(double rate, double bpm, bool playing, double beat = 0) {
        host.transport().setSampleRate(rate);
        host.transport().setTempo(bpm);
        host.transport().setLoop(false, 0, 0);
        host.transport().locate(beat);
        host.transport().setPlaying(playing);
    }

    // An initialised instance at the transport's current rate.
    std::unique_ptr<QxHostInstance> make(int channels = 2) {
        std::string error;
        auto instance = host.createInstance(channels, error);
        EXPECT_TRUE(instance) << error;
        return instance;
    }

    // Runs `blocks` on the audio thread.
    void onAudio(const std::function<void()>& blocks) { audio.run(blocks); }

    QxHost host;
    QxHostAudioThread audio;
    bool loaded = false;
};

// The host parameter ids in index order (the bypass first).
inline std::vector<std::string> parameterIds(const QxHostInstance& instance) {
    std::vector<std::string> ids;
    for (const auto& info : instance.listParameters()) ids.push_back(info.id);
    return ids;
}

// Every parameter but the bypass to a random value; switches to 0 or 1 with `switchOn` odds.
inline void randomizeParameters(QxHostInstance& instance, std::mt19937& rng, double switchOn = 0.5) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const auto& info : instance.listParameters()) {
        if (info.name == "Master Bypass") continue;
        const double v = info.isSwitch ? (unit(rng) < switchOn ? 1.0 : 0.0) : unit(rng);
        instance.setParameter(info.id, v);
    }
}

// Noise, a sine and clicks: something every effect reacts to.
inline void fillSignal(QxHostValidator& v, int32_t frames, int64_t start, double rate, float gain,
                       std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int c = 0; c < v.channels(); ++c) {
        float* in = v.input(c);
        for (int32_t i = 0; i < frames; ++i) {
            const double t = double(start + i) / rate;
            float x = 0.5f * float(std::sin(2 * M_PI * (220.0 + 110.0 * c) * t)) + 0.3f * noise(rng);
            if ((start + i) % 5000 == 0) x = 0.95f;
            in[i] = gain * x;
        }
    }
}

inline void fillSilence(QxHostValidator& v, int32_t frames) {
    for (int c = 0; c < v.channels(); ++c) std::fill_n(v.input(c), frames, 0.0f);
}

} // namespace validator
