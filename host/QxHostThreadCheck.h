#pragma once
// Which thread is the host's main thread and which its audio thread, and, in debug builds, a
// check at the host's entry points that each call comes on the thread it belongs to. A wrong
// thread is recorded (the audio thread must not print); the main thread reports it later.
#include <atomic>
#include <string>
#include <vector>

class QxHostThreadCheck {
public:
    // The calling thread becomes the main thread (the host's constructor calls it).
    static void setMainThread();
    // The calling thread becomes an audio thread (the host's audio thread calls it once).
    static void markAudioThread();
    static bool isMainThread();
    static bool isAudioThread();

    // Debug builds: record a violation when the caller is on the wrong thread. Release: nothing.
    static void expectMain(const char* where);
    static void expectAudio(const char* where);
    static void expectNotAudio(const char* where);

    static int violationCount();
    // main thread: the entry points of the recorded violations, oldest first, and clears them.
    static std::vector<std::string> takeViolations();

private:
    static void record(const char* where);
};
