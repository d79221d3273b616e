#pragma once
// The keyboard state record that a plug-in's audio side and its keyboard views share: the notes
// that sound (written by the audio side), per-note marks, and the note-on and note-off queues the
// views append to. The two sides meet through two flags: a view raises `request` and waits while
// `audioBusy` is up before it touches the queues; the audio side raises `audioBusy` and leaves the
// queues alone while `request` is up. Neither side takes a lock.
#include <atomic>
#include <cstdint>
#include <unistd.h>
#include <vector>

struct QxKeyboardState {
    bool sounds(int note) const {
        return note >= 0 && note < 128 && (pressedMask[note / 32].load() >> (note % 32) & 1u) != 0;
    }
    void setSounding(int note, bool on) {
        if (note < 0 || note >= 128) return;
        const uint32_t bit = 1u << (note % 32);
        if (on)
            pressedMask[note / 32].fetch_or(bit);
        else
            pressedMask[note / 32].fetch_and(~bit);
    }
    // Whether a note-on of the note waits in the queue (the low 16 bits name the note).
    bool queuedOn(int note) const {
        for (int32_t e : noteOnQueue)
            if (int16_t(e & 0xFFFF) == note) return true;
        return false;
    }

    // GUI thread: the view's side of the handshake; waits, without a limit, for the audio side.
    struct Hold {
        explicit Hold(QxKeyboardState& s) : state(s) {
            state.request.store(1);
            while (state.audioBusy.load()) usleep(1000);
        }
        ~Hold() { state.request.store(0); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        QxKeyboardState& state;
    };

    // Audio thread: runs f(noteOnQueue, noteOffQueue) unless a view holds the queues; never waits.
    template <class F> bool audioVisit(F&& f) {
        audioBusy.store(1);
        const bool free = request.load() == 0;
        if (free) f(noteOnQueue, noteOffQueue);
        audioBusy.store(0);
        return free;
    }

    std::atomic<uint32_t> pressedMask[4] = {};
    int8_t marks[128] = {};
    uint8_t reserved[8] = {};
    std::vector<int32_t> noteOffQueue;
    std::vector<int32_t> noteOnQueue; // velocity * 65536 + note
    std::atomic<uint8_t> audioBusy{0};
    std::atomic<uint8_t> request{0};
};

// Told of every press a keyboard view accepts; latch is true for a latching press.
class QxKeyboardReceiver {
public:
    virtual ~QxKeyboardReceiver() = default;
    virtual void noteEvent(int note, int velocity, bool latch) = 0;
};
