/*
 * Keeps doubly linked timed items in ascending position: insertion, linear-scan lookups, range
 * copies, shifts and one-slot rotations. Functions that can change the leading item return the new
 * first item, which callers must store. Copies go through cloneWithPartners, so partner links stay
 * inside the new list.
 */
#include "QxTimedItem.h"

#include <algorithm>
#include <vector>

QxTimedItem* insertTimedItem(QxTimedItem* first, QxTimedItem* newItem) {
    if (!newItem) return first;
    newItem->previous = nullptr;
    newItem->next = nullptr;
    if (!first) return newItem;
    for (QxTimedItem* item = first; item; item = item->following()) {
        // The strict test puts a new item after equal ones: 2 inserted into 1, 2, 2, 3 lands
        // before 3.
        if (item->position > newItem->position) return static_cast<QxTimedItem*>(insertBefore(item, newItem));
        if (!item->next) {
            insertAfter(item, newItem);
            break;
        }
    }
    return static_cast<QxTimedItem*>(getFirst(first));
}

QxTimedItem* getItemAfterPos(QxTimedItem* first, double pos) {
    // The test is written negated, so an item whose position is NaN stops the scan, and so does
    // any item when pos is NaN.
    for (; first; first = first->following())
        if (!(first->position < pos)) return first;
    return nullptr;
}

QxTimedItem* getItemAtPos(QxTimedItem* first, double pos) {
    for (; first; first = first->following())
        if (first->position == pos) return first;
    return nullptr;
}

QxTimedItem* getItemAfterPosBeforePos(QxTimedItem* first, double from, double to) {
    // Relies on ascending order: only the first item at or after from is tested against to.
    QxTimedItem* item = getItemAfterPos(first, from);
    return (item && item->position < to) ? item : nullptr;
}

namespace {

// Clones the chosen sources into a new list and points each clone's partner at the clone of
// its source's partner, so no clone refers back into the source list.
QxTimedItem* cloneWithPartners(const std::vector<QxTimedItem*>& sources) {
    std::vector<QxTimedItem*> clones(sources.size(), nullptr);
    QxTimedItem* head = nullptr;
    QxTimedItem* tail = nullptr;
    for (size_t i = 0; i < sources.size(); ++i) {
        QxTimedItem* clone = sources[i]->clone();
        if (!clone) {
            // A failed first clone gives no list at all. A later failure leaves a null slot, so
            // partners pointing at that item become none.
            if (i == 0) return nullptr;
            continue;
        }
        // A clone may carry its source's links and partner, so the links are cleared here and the
        // partner is set afresh below.
        clone->previous = nullptr;
        clone->next = nullptr;
        if (tail)
            insertAfter(tail, clone);
        else
            head = clone;
        tail = clone;
        clones[i] = clone;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!clones[i]) continue;
        QxTimedItem* partnerClone = nullptr;
        if (sources[i]->partner) {
            // One linear search per partner, so n partnered items cost up to n squared
            // comparisons.
            auto found = std::find(sources.begin(), sources.end(), sources[i]->partner);
            if (found != sources.end()) partnerClone = clones[size_t(found - sources.begin())];
        }
        clones[i]->partner = partnerClone;
    }
    return head;
}

} // namespace

QxTimedItem* getItemsBetweenPos(QxTimedItem* first, double from, double to) {
    std::vector<QxTimedItem*> sources;
    for (; first; first = first->following())
        if (first->position >= from && first->position < to) sources.push_back(first);
    if (sources.empty()) return nullptr;
    return cloneWithPartners(sources);
}

QxTimedItem* copyList(QxTimedItem* first) {
    std::vector<QxTimedItem*> sources;
    for (; first; first = first->following()) sources.push_back(first);
    if (sources.empty()) return nullptr;
    return cloneWithPartners(sources);
}

void shiftPosition(QxTimedItem* first, double delta, bool allowNegative) {
    for (; first; first = first->following()) {
        first->position += delta;
        if (!allowNegative && first->position < 0.0) first->position = 0.0;
    }
}

namespace {

bool isShiftable(QxTimedItem* first) {
    return first && !first->previous && first->next && first->following()->partner == first;
}

// Every position moves by delta, clamped at 0.
void moveClamped(QxTimedItem* first, double delta) {
    for (; first; first = first->following()) first->position = std::max(0.0, first->position + delta);
}

} // namespace

QxTimedItem* doLeftShift(QxTimedItem* first, double length) {
    if (!isShiftable(first)) return first;
    QxTimedItem* second = first->following();
    int count = getNumItems(first);

    // With length 4 and positions 0 and 1, the first moves to 3 and the second to 4.
    if (count == 2 && first->position <= 0.0) {
        first->position = first->position + length - second->position;
        second->position = length;
        return first;
    }
    // With length 4 and positions 0, 1, 2, 3, subtracting 1 gives -1, 0, 1, 2. The first then
    // becomes 3 and the second 4, and the rotated list reads 1, 2, 3, 4.
    if (count >= 3 && first->position == 0.0) {
        double d = second->position;
        for (QxTimedItem* item = first; item; item = item->following()) item->position -= d;
        first->position += length;
        second->position = length;
        // Rotate: third ... last, first, second.
        QxTimedItem* third = second->following();
        QxTimedItem* last = static_cast<QxTimedItem*>(getLast(third));
        third->previous = nullptr;
        second->next = nullptr;
        last->next = first;
        first->previous = last;
        return third;
    }
    // Otherwise the list steps left by at most 1. A first item at 2.5 goes to 1.5 and one at 0.4
    // goes to 0, while a negative one makes the list move right until it reaches 0.
    moveClamped(first, -std::min(1.0, first->position));
    return first;
}

QxTimedItem* doRightShift(QxTimedItem* first, double length) {
    if (!isShiftable(first)) return first;
    QxTimedItem* last = static_cast<QxTimedItem*>(getLast(first));
    QxTimedItem* beforeLast = last->prev();
    double e = last->position;
    int count = getNumItems(first);

    // The list steps by at most 1 until the last item sits at length: with length 4, a last item
    // at 3.6 goes to 4, and one beyond length moves back by the whole excess, clamped at 0.
    if (e != length) {
        moveClamped(first, std::min(1.0, length - e));
        return first;
    }
    if (count < 3) {
        // With length 4, two items at 3 and 4 become 0 and 1.
        last->position = e - beforeLast->position;
        beforeLast->position = 0.0;
        return first;
    }
    // With length 4 and positions 0, 1, 3, 4, d is 1, giving 1, 2, 4, 5. Then beforeLast becomes 0
    // and last becomes 1, and the list is rotated to 0, 1, 1, 2.
    double d = length - beforeLast->position;
    for (QxTimedItem* item = first; item; item = item->following()) item->position += d;
    last->position = d;
    beforeLast->position = 0.0;
    // Rotate: beforeLast, last, first ... the item before beforeLast.
    QxTimedItem* newEnd = beforeLast->prev();
    newEnd->next = nullptr;
    beforeLast->previous = nullptr;
    last->next = first;
    first->previous = last;
    return beforeLast;
}

void quantizeItem(QxTimedItem*, int) {}
void quantize(QxTimedItem*, int) {}
void checkAndDump(QxTimedItem*) {}
