#pragma once
#include "QxEffect.h"

// Stand-in for the "Spectrum" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2SpectralDelay : public QxEffect {
public:
    T2SpectralDelay(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
};
