#pragma once
#include "QxEffect.h"

// Stand-in for the "Looper B" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Looper : public QxEffect {
public:
    T2Looper(int type, QxSystemInfo& sysinfo);
};
