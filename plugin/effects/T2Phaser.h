#pragma once
#include "QxEffect.h"

// Stand-in for the "Phaser" effect until its signal processing is built: it carries the name, the
// parameter names and the defaults, and passes the signal through unchanged.
class T2Phaser : public QxEffect {
public:
    T2Phaser(int type, QxSystemInfo& sysinfo);
};
