#pragma once
#include "QxEffect.h"

// Stand-in for the "Tonalizer" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Tonalizer : public QxEffect {
public:
    T2Tonalizer(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
