#pragma once
// The framework's typed clipboard for step data. A copy stores a full clone of the object stamped
// with the copied range; a clipboard keeps one clone per type id, so a newer copy of the same type
// replaces the older clone while other types keep theirs. Pastes are done by the data classes,
// which look up the first clone of their own type id. Editor thread only; shared by every
// instance in the process.
#include <vector>

#include "QxSystemInfo.h"

class QxCopyHelper {
public:
    QxCopyHelper() = default;
    virtual ~QxCopyHelper();
    QxCopyHelper(const QxCopyHelper&) = delete;
    QxCopyHelper& operator=(const QxCopyHelper&) = delete;

    // Plain clipboard, matched by the copy-type id. Nothing when the object makes no clone.
    void doCopy(QxInitInterface* object, unsigned long start, unsigned long end);
    // Dimensional clipboard, matched by the dimensional-copy type id.
    void doDimensionalCopy(QxInitInterface* object, unsigned long start, unsigned long end);

    // The first clone of that type id, or null.
    QxInitInterface* findClone(int64_t copyType) const;
    QxInitInterface* findDimensionalClone(int64_t dimensionalCopyType) const;

    // Owned, in the order they were stored.
    std::vector<QxInitInterface*> clones;

private:
    void store(QxInitInterface* object, unsigned long start, unsigned long end, bool dimensional);
};

// The twelve process-wide clipboards, one pair per data family.
extern QxCopyHelper s_QxZoneHandlerDimensionalCopyHelper;
extern QxCopyHelper s_datamatrixDimensionalCopyHelper;
extern QxCopyHelper s_datamatrixCopyHelper;
extern QxCopyHelper s_glidetableDimensionalCopyHelper;
extern QxCopyHelper s_glidetabletableCopyHelper;
extern QxCopyHelper s_slicerDimensionalCopyHelper;
extern QxCopyHelper s_tableDimensionalCopyHelper;
extern QxCopyHelper s_tableCopyHelper;
extern QxCopyHelper s_btnlineDimensionalCopyHelper;
extern QxCopyHelper s_btnlinetableCopyHelper;
extern QxCopyHelper s_listlineDimensionalCopyHelper;
extern QxCopyHelper s_listlinetableCopyHelper;
