#pragma once
#include "QxEffect.h"

// Stand-in for the "Reverb" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class QxReverb3LO : public QxEffect {
public:
    QxReverb3LO(int type, QxSystemInfo& sysinfo);
};
