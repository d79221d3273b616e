#pragma once
#include "QxEffect.h"

// Stand-in for the "Vinyl" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Vinyl : public QxEffect {
public:
    T2Vinyl(int type, QxSystemInfo& sysinfo);
};
