#pragma once
#include <atomic>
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
//
// The room is twice what the host adapter hands over in one block, so that a block's events
// always fit beside those held back while a program change loads. Real streams come nowhere near
// it; an event that still finds it full is dropped and counted.
class QxMidiQueue {
public:
    static constexpr int32_t kCapacity = 8192;
    static constexpr int32_t kNoEventLength = 1000000;

    QxMidiQueue() { reset(); }

    // Every record emptied, both indices 0.
    void reset();
    // Inserts an event whose offset counts from the current position; equal times keep their
    // arrival order. False when the queue is full (the event is dropped and counted).
    bool addEvent(const QxUserEvent& event);
    // Takes the first pending record when it is due (offset 0 or less). False when none is.
    bool takeDue(QxUserEvent& out);
    // True when the first pending record is due and is of the given type.
    bool isDue(int32_t type) const {
        return read < end && records[read].offset <= 0 && records[read].type == type;
    }
    // Takes `length` samples off the pending records, in order: a record whose time has passed
    // is due at once and keeps its place.
    void consume(int32_t length);
    // Samples until the next pending event, or kNoEventLength when none is pending.
    int32_t nextPieceLength() const;

    int32_t pendingCount() const { return end - read; }
    // Events refused for want of room since construction; any thread may read it.
    uint32_t droppedCount() const { return dropped.load(std::memory_order_relaxed); }

    QxUserEvent records[kCapacity];
    int32_t read = 0;
    int32_t end = 0;

private:
    // The sum of the pending offsets: the time of the last pending record.
    int64_t span = 0;
    std::atomic<uint32_t> dropped{0};
};
