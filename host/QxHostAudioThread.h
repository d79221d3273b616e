#pragma once
// The host's audio thread. The main thread hands it one job at a time (a run of blocks) and waits
// for it in short loops, doing its own work in between (progress, parameter echoes).
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class QxHostAudioThread {
public:
    QxHostAudioThread();
    ~QxHostAudioThread();
    QxHostAudioThread(const QxHostAudioThread&) = delete;
    QxHostAudioThread& operator=(const QxHostAudioThread&) = delete;

    // main thread. Runs `job` on the audio thread and returns when it is done; `whileWaiting`
    // runs on the calling thread about every millisecond meanwhile.
    void run(const std::function<void()>& job, const std::function<void()>& whileWaiting = {});

private:
    void loop();

    std::atomic<uint32_t> requested{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> quit{false};
    const std::function<void()>* job = nullptr; // published by `requested`
    std::thread thread;
};
