/*
 * Runs jobs on one worker thread through two counters. run() bumps `requested` and first yields,
 * then sleeps, until `done` equals its own count. The worker waits on `requested`, runs the job
 * and stores back the count it saw.
 */
#include "QxHostAudioThread.h"

#include "QxHostThreadCheck.h"

#include <chrono>

QxHostAudioThread::QxHostAudioThread() : thread([this] { loop(); }) {}

QxHostAudioThread::~QxHostAudioThread() {
    quit.store(true);
    requested.fetch_add(1);
    requested.notify_one();
    thread.join();
}

void QxHostAudioThread::loop() {
    QxHostThreadCheck::markAudioThread();
    uint32_t seen = 0;
    for (;;) {
        // Blocks until `requested` moves past the last count seen. The destructor bumps it too, so
        // `quit` is checked before any job runs.
        requested.wait(seen);
        seen = requested.load();
        if (quit.load()) return;
        (*job)();
        done.store(seen);
        done.notify_one();
    }
}

void QxHostAudioThread::run(const std::function<void()>& work, const std::function<void()>& whileWaiting) {
    job = &work;
    const uint32_t target = requested.fetch_add(1) + 1;
    requested.notify_one();
    int spins = 0;
    while (done.load() != target) {
        if (++spins < 200) {
            std::this_thread::yield();
            continue;
        }
        if (whileWaiting) whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (whileWaiting) whileWaiting();
}
