#pragma once
// An audio thread that renders blocks of a plug-in object without pause, as a playing host does,
// moving the recording host's song position on by each block so that steps and zones change.
#include <atomic>
#include <thread>
#include <vector>

#include "QxUniClient.h"
#include "RecordingHost.h"

class RunningAudio {
public:
    // 120 BPM at 44.1 kHz; the position is the host's, whatever rate the plug-in object runs at
    static constexpr double kSamplesPerBeat = 22050.0;

    RunningAudio(QxUniClient& client, RecordingHost& host, int blockSize)
        : thread([this, &client, &host, blockSize] {
              std::vector<float> l(static_cast<size_t>(blockSize), 0.25f);
              std::vector<float> r(static_cast<size_t>(blockSize), -0.25f);
              float* in[2] = {l.data(), r.data()};
              float* out[2] = {l.data(), r.data()};
              while (!stopping.load()) {
                  client.processReplacing(in, out, blockSize);
                  host.time.ppqPos += blockSize / kSamplesPerBeat;
                  blocks.fetch_add(1);
              }
          }) {}
    ~RunningAudio() { stop(); }
    RunningAudio(const RunningAudio&) = delete;
    RunningAudio& operator=(const RunningAudio&) = delete;

    // Lets a few more blocks run after the last edit, then ends the thread.
    void stop() {
        if (!thread.joinable()) return;
        const int seen = blocks.load();
        while (blocks.load() < seen + 3) std::this_thread::yield();
        stopping.store(true);
        thread.join();
    }
    int count() const { return blocks.load(); }

private:
    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};
