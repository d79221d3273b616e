#pragma once
#include "QxEffect.h"

// Stand-in for the "Delay" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Delay : public QxEffect {
public:
    T2Delay(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
