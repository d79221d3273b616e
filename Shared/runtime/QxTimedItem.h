#pragma once
#include "QxLinkedItem.h"

// A linked item with a position in time (in the owner's unit) and a partner: another item of the
// same list, or none. A timed list holds its items in ascending position.
class QxTimedItem : public QxLinkedItem {
public:
    QxTimedItem() = default;
    explicit QxTimedItem(double pos) : position(pos) {}
    QxTimedItem* clone() const override { return new QxTimedItem(*this); }

    QxTimedItem* prev() const { return static_cast<QxTimedItem*>(previous); }
    QxTimedItem* following() const { return static_cast<QxTimedItem*>(next); }

    double position = 0.0;
    QxTimedItem* partner = nullptr;

protected:
    QxTimedItem(const QxTimedItem&) = default;
};

// Inserts newItem after every item whose position is not above its own; returns the list's first
// item.
QxTimedItem* insertTimedItem(QxTimedItem* first, QxTimedItem* newItem);
// The first item whose position is not below pos, or none.
QxTimedItem* getItemAfterPos(QxTimedItem* first, double pos);
// The first item whose position equals pos exactly, or none.
QxTimedItem* getItemAtPos(QxTimedItem* first, double pos);
// The first item at or after from, when it lies before to; otherwise none.
QxTimedItem* getItemAfterPosBeforePos(QxTimedItem* first, double from, double to);
// A new list of clones of the items with from <= position < to, or none. Partners are remapped
// into the new list; a partner outside the range becomes none.
QxTimedItem* getItemsBetweenPos(QxTimedItem* first, double from, double to);
// Clones the whole list; each clone's partner is the clone of its source's partner (none when
// that partner is none or outside the list). None for an empty list or when the first clone
// cannot be made; items whose clone cannot be made are left out.
QxTimedItem* copyList(QxTimedItem* first);
// Adds delta to every position; without allowNegative, results below 0 become 0.
void shiftPosition(QxTimedItem* first, double delta, bool allowNegative);

// Rotate a looped sequence of the given length by one slot. They act only on a list whose first
// item has no previous item and whose second item's partner is the first item; any other list is
// returned unchanged. The result is the list's (possibly new) first item.
QxTimedItem* doLeftShift(QxTimedItem* first, double length);
QxTimedItem* doRightShift(QxTimedItem* first, double length);

// Kept for owners that call them; they do nothing.
void quantizeItem(QxTimedItem* item, int syncType);
void quantize(QxTimedItem* item, int syncType);
void checkAndDump(QxTimedItem* item);
