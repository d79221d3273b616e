#include "QxMidiQueue.h"

#include <algorithm>

void QxMidiQueue::reset() {
    for (auto& r : records) r.reset();
    read = 0;
    end = 0;
    span = 0;
}

bool QxMidiQueue::addEvent(const QxUserEvent& event) {
    if (end - read >= kCapacity) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (end >= kCapacity) {
        std::copy(records + read, records + end, records);
        end -= read;
        read = 0;
    }
    QxUserEvent e = event;
    // an event from before the block start is due at once; it must not delay the ones after it
    if (e.offset < 0) e.offset = 0;
    // Hosts hand events in time order: most go to the end without a walk.
    if (e.offset >= span) {
        const int64_t at = e.offset;
        e.offset = static_cast<int32_t>(at - span);
        span = at;
        records[end++] = e;
        return true;
    }
    int32_t i = read;
    while (i < end && e.offset >= records[i].offset) {
        e.offset -= records[i].offset;
        ++i;
    }
    // span is larger than the event's time, so a later record was found
    std::copy_backward(records + i, records + end, records + end + 1);
    records[i + 1].offset -= e.offset;
    records[i] = e;
    ++end;
    return true;
}

bool QxMidiQueue::takeDue(QxUserEvent& out) {
    if (read >= end || records[read].offset > 0) return false;
    out = records[read++];
    if (read >= end) {
        read = 0;
        end = 0;
        span = 0;
    }
    return true;
}

void QxMidiQueue::consume(int32_t length) {
    if (length <= 0) return;
    span = std::max<int64_t>(0, span - length);
    for (int32_t i = read; i < end && length > 0; ++i) {
        if (records[i].offset >= length) {
            records[i].offset -= length;
            return;
        }
        length -= records[i].offset;
        records[i].offset = 0;
    }
}

int32_t QxMidiQueue::nextPieceLength() const {
    return read < end ? records[read].offset : kNoEventLength;
}
