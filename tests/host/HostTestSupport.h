#pragma once
// Shared by the host suites that drive the real bundle: a temp folder and a sine input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// Starts a program (arguments[0] its path) with stdout and stderr in files and, when
// `fileSizeLimit` is not 0, no file it writes may grow past that many bytes: with SIGXFSZ ignored,
// the write past the limit fails (EFBIG) as a write to a full disk fails. -1 when it cannot start.
inline pid_t hostStartProgram(const std::vector<std::string>& arguments, const std::string& outFile,
                              const std::string& errFile, rlim_t fileSizeLimit = 0, char** envp = environ) {
    std::vector<std::string> copy(arguments);
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // the child: only calls that are safe after fork until exec
    if (fileSizeLimit) {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execve(argv[0], argv.data(), envp);
    _exit(127);
}
