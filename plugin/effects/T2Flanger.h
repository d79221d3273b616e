#pragma once
#include "QxEffect.h"

// Stand-in for the "Modulation" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Flanger : public QxEffect {
public:
    T2Flanger(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
