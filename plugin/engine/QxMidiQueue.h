#pragma once
#include <cstdint>

// Event types of queued input.
enum QxUserEventType : int32_t {
    kQxEventNone = -1,
    kQxEventNoteOn = 200,
    kQxEventNoteOff = 201,
    kQxEventAllNotesOff = 202,
    kQxEventController = 203,
    kQxEventPitchBend = 204,
    kQxEventProgramChange = 205,
    kQxEventPressure = 206,
};

// One queued input event. Its offset counts in samples from the event before it (the first
// pending event: from the current position in the block).
struct QxUserEvent {
    int32_t header0 = 100;
    int32_t header1 = 1;
    int32_t offset = 0;
    int32_t type = kQxEventNone;
    int32_t data1 = 0;
    int32_t data2 = 0;
    int16_t reserved0 = 0;
    int32_t reserved1 = 0;
    int64_t reserved2 = 0;

    void reset() { *this = QxUserEvent{}; }
};
using QxEvent = QxUserEvent;

// Input events waiting for their sample offset, kept sorted on insertion so that the block loop
// needs one comparison per piece. Audio thread only; no allocation.
class QxMidiQueue {
public:
    static constexpr int32_t kCapacity = 512;
    static constexpr int32_t kNoEventLength = 1000000;

    QxMidiQueue() { reset(); }

    // Every record emptied, both indices 0.
    void reset();
    // Inserts an event whose offset counts from the block start; equal times keep their arrival
    // order. False when the queue is full (the event is dropped).
    bool addEvent(const QxUserEvent& event);
    // Takes the first pending record when it is due (offset 0 or less). False when none is.
    bool takeDue(QxUserEvent& out);
    // Takes `length` samples off the pending records, in order.
    void consume(int32_t length);
    // Samples until the next pending event, or kNoEventLength when none is pending.
    int32_t nextPieceLength() const;

    int32_t pendingCount() const { return end - read; }

    QxUserEvent records[kCapacity];
    int32_t read = 0;
    int32_t end = 0;
};
