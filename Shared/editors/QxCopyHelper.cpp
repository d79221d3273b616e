/*
 * Defines the process-wide clipboards and manages each one's clones. Storing a copy replaces the
 * first clone of the same type id, and look-ups return the first match.
 */
#include "QxCopyHelper.h"

#include <algorithm>

// Built in this order at load, before any instance exists; destroyed at exit.
QxCopyHelper s_QxZoneHandlerDimensionalCopyHelper;
QxCopyHelper s_datamatrixDimensionalCopyHelper;
QxCopyHelper s_datamatrixCopyHelper;
QxCopyHelper s_glidetableDimensionalCopyHelper;
QxCopyHelper s_glidetabletableCopyHelper;
QxCopyHelper s_slicerDimensionalCopyHelper;
QxCopyHelper s_tableDimensionalCopyHelper;
QxCopyHelper s_tableCopyHelper;
QxCopyHelper s_btnlineDimensionalCopyHelper;
QxCopyHelper s_btnlinetableCopyHelper;
QxCopyHelper s_listlineDimensionalCopyHelper;
QxCopyHelper s_listlinetableCopyHelper;

// Clones are owned, so they go with the clipboard at exit.
QxCopyHelper::~QxCopyHelper() {
    for (QxInitInterface* clone : clones) delete clone;
    clones.clear();
}

void QxCopyHelper::store(QxInitInterface* object, unsigned long start, unsigned long end, bool dimensional) {
    if (!object) return;
    const int64_t type = dimensional ? object->dimensionalCopyType : object->copyType;
    auto sameType = [&](const QxInitInterface* clone) {
        return (dimensional ? clone->dimensionalCopyType : clone->copyType) == type;
    };
    auto it = std::find_if(clones.begin(), clones.end(), sameType);
    // The old clone is deleted before the new one is made, so if createClone yields null, that
    // type's clipboard is left empty.
    if (it != clones.end()) {
        delete *it;
        clones.erase(it);
    }
    QxInitInterface* clone = object->createClone();
    if (!clone) return;
    // The range travels with the clone so a paste knows which part was copied.
    clone->clipStart = start;
    clone->clipEnd = end;
    clones.push_back(clone);
}

void QxCopyHelper::doCopy(QxInitInterface* object, unsigned long start, unsigned long end) {
    store(object, start, end, false);
}

void QxCopyHelper::doDimensionalCopy(QxInitInterface* object, unsigned long start, unsigned long end) {
    store(object, start, end, true);
}

QxInitInterface* QxCopyHelper::findClone(int64_t copyType) const {
    // Matches only the plain copy-type id, whichever clipboard it is called on.
    for (QxInitInterface* clone : clones)
        if (clone->copyType == copyType) return clone;
    return nullptr;
}

QxInitInterface* QxCopyHelper::findDimensionalClone(int64_t dimensionalCopyType) const {
    for (QxInitInterface* clone : clones)
        if (clone->dimensionalCopyType == dimensionalCopyType) return clone;
    return nullptr;
}
