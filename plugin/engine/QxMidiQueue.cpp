#include "QxMidiQueue.h"

#include <algorithm>

void QxMidiQueue::reset() {
    for (auto& r : records) r.reset();
    read = 0;
    end = 0;
}

bool QxMidiQueue::addEvent(const QxUserEvent& event) {
    if (end >= kCapacity - 1) {
        const int32_t pending = end - read;
        if (pending > kCapacity / 2 - 1) return false;
        std::copy(records + read, records + end, records);
        read = 0;
        end = pending;
    }
    QxUserEvent e = event;
    // an event from before the block start is due at once; it must not delay the ones after it
    if (e.offset < 0) e.offset = 0;
    int32_t i = read;
    while (i < end && e.offset >= records[i].offset) {
        e.offset -= records[i].offset;
        ++i;
    }
    if (i < end) {
        std::copy_backward(records + i, records + end, records + end + 1);
        records[i + 1].offset -= e.offset;
    }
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
    }
    return true;
}

void QxMidiQueue::consume(int32_t length) {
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
