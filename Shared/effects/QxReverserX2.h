#pragma once
#include "QxReverserX.h"

// Reverses what comes after the trigger: the first segment after a start stays silent and the
// following one plays it backwards; the decay restarts at every segment.
class QxReverserX2 : public QxReverserBase {
public:
    // main thread; without a sync list set the one-beat default set is used
    QxReverserX2(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
