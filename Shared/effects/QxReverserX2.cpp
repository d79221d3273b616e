/*
 * Builds the reverser kind that waits one segment before playing.
 */
#include "QxReverserX2.h"

QxReverserX2::QxReverserX2(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxReverserBase(effectId, info, lists, true) {}
