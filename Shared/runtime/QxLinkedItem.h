#pragma once

// Intrusive doubly linked lists. A list is referred to by its first item and owns its items:
// deleting goes through the virtual destructor, copying through clone().
class QxLinkedItem {
public:
    QxLinkedItem() = default;
    virtual ~QxLinkedItem() = default;
    // A new item equal to this one but unlinked; null when it cannot be made.
    virtual QxLinkedItem* clone() const { return new QxLinkedItem(*this); }

    QxLinkedItem* previous = nullptr;
    QxLinkedItem* next = nullptr;

protected:
    // Copies carry the payload only, never the links.
    QxLinkedItem(const QxLinkedItem&) : previous(nullptr), next(nullptr) {}
    QxLinkedItem& operator=(const QxLinkedItem&) { return *this; }
};

// Links newItem between item and item's next; returns item's former next.
QxLinkedItem* insertAfter(QxLinkedItem* item, QxLinkedItem* newItem);
// Links newItem between item's previous and item; returns the first item of the list.
QxLinkedItem* insertBefore(QxLinkedItem* item, QxLinkedItem* newItem);
QxLinkedItem* getFirst(QxLinkedItem* item);
QxLinkedItem* getLast(QxLinkedItem* item);
int getNumItems(const QxLinkedItem* first);
// Index of item counted from first; the list length when item is not in it.
int getItemIndex(const QxLinkedItem* first, const QxLinkedItem* item);
QxLinkedItem* getItemByCount(QxLinkedItem* first, int n);
// Deletes first and every following item; an item before first is cut off from them.
void deleteList(QxLinkedItem* first);
// Unlinks and deletes item; returns the list's first item afterwards (none when it was alone).
QxLinkedItem* deleteItem(QxLinkedItem* item);
// Unlinks item without deleting it; item keeps its own links, so a caller may still step on
// from it. Returns the first item of the remaining list, or none.
QxLinkedItem* removeItem(QxLinkedItem* item);
// Calls callback for every item from first on; the next item is taken before the call, so the
// callback may unlink or delete the item it is given.
void walkthrough(QxLinkedItem* first, void (*callback)(QxLinkedItem* item, void* data), void* data);
