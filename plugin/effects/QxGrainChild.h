#pragma once
#include "QxEffect.h"

// Stand-in for the "Grain" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class QxGrainChild : public QxEffect {
public:
    QxGrainChild(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
