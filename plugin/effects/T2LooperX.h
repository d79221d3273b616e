#pragma once
#include "QxEffect.h"

// Stand-in for the "Looper A" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2LooperX : public QxEffect {
public:
    T2LooperX(int type, QxSystemInfo& sysinfo);
};
