/*
 * Free functions that link, unlink, walk, count and delete the items of an intrusive doubly linked
 * list, whose items carry their own previous and next pointers. A list is handed around by its
 * first item. Calls that can change which item is first return the new first item, so callers must
 * store that result. A null list or item gives an early result and is never dereferenced.
 */
#include "QxLinkedItem.h"

QxLinkedItem* insertAfter(QxLinkedItem* item, QxLinkedItem* newItem) {
    if (!item || !newItem) return nullptr;
    QxLinkedItem* formerNext = item->next;
    newItem->previous = item;
    newItem->next = formerNext;
    // The old next must point back at newItem, or a walk backwards from it would skip newItem.
    if (formerNext) formerNext->previous = newItem;
    item->next = newItem;
    return formerNext;
}

QxLinkedItem* insertBefore(QxLinkedItem* item, QxLinkedItem* newItem) {
    // With no item, newItem alone forms the list and is its own first item.
    if (!item) return newItem;
    if (!newItem) return getFirst(item);
    QxLinkedItem* formerPrevious = item->previous;
    newItem->previous = formerPrevious;
    newItem->next = item;
    if (formerPrevious) formerPrevious->next = newItem;
    item->previous = newItem;
    // The walk starts at newItem because newItem is now the head when item was first.
    return getFirst(newItem);
}

QxLinkedItem* getFirst(QxLinkedItem* item) {
    if (!item) return nullptr;
    while (item->previous) item = item->previous;
    return item;
}

QxLinkedItem* getLast(QxLinkedItem* item) {
    if (!item) return nullptr;
    while (item->next) item = item->next;
    return item;
}

int getNumItems(const QxLinkedItem* first) {
    int count = 0;
    for (; first; first = first->next) ++count;
    return count;
}

int getItemIndex(const QxLinkedItem* first, const QxLinkedItem* item) {
    int index = 0;
    // The loop stops at item or at the end. A three-item list and an item not in it gives 3.
    for (; first && first != item; first = first->next) ++index;
    return index;
}

QxLinkedItem* getItemByCount(QxLinkedItem* first, int n) {
    if (n < 0) return nullptr;
    // For n = 2 the loop steps twice and gives the third item. Running off the end gives null.
    for (; first && n > 0; --n) first = first->next;
    return first;
}

void deleteList(QxLinkedItem* first) {
    if (!first) return;
    // Cutting the earlier item's link keeps it from pointing at freed memory.
    if (first->previous) first->previous->next = nullptr;
    while (first) {
        // next is read before the delete, because the item's memory is gone afterwards.
        QxLinkedItem* next = first->next;
        delete first;
        first = next;
    }
}

QxLinkedItem* removeItem(QxLinkedItem* item) {
    if (!item) return nullptr;
    QxLinkedItem* previous = item->previous;
    QxLinkedItem* next = item->next;
    if (previous) previous->next = next;
    if (next) next->previous = previous;
    // With a predecessor, the head lies before the item. Without one, the item was first and its
    // next is the new head.
    if (previous) return getFirst(previous);
    return next;
}

QxLinkedItem* deleteItem(QxLinkedItem* item) {
    QxLinkedItem* first = removeItem(item);
    delete item;
    return first;
}

void walkthrough(QxLinkedItem* first, void (*callback)(QxLinkedItem* item, void* data), void* data) {
    if (!callback) return;
    while (first) {
        QxLinkedItem* next = first->next;
        callback(first, data);
        first = next;
    }
}
