#pragma once
#include "QxEffect.h"

// Stand-in for the "Crush" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Overdrive : public QxEffect {
public:
    T2Overdrive(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
