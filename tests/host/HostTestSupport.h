#pragma once
// Shared by the host suites that drive the real bundle: a temp folder and a sine input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

struct HostTempDir {
    std::filesystem::path path;
    HostTempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / ("qxhost-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(path);
    }
    ~HostTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A decaying 220 Hz tone with a click every quarter of a second: something for effects to chew on.
inline std::vector<float> hostTestSignal(int frames, int channels, double rate) {
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double beat = std::fmod(t, 0.25);
        const float v =
            float(0.4 * std::sin(2 * M_PI * 220 * t) * std::exp(-8 * beat) + (i % 11025 == 0 ? 0.8 : 0));
        for (int c = 0; c < channels; ++c) out[size_t(i) * size_t(channels) + size_t(c)] = c ? -v : v;
    }
    return out;
}
