#include "T2Phaser.h"

T2Phaser::T2Phaser(int type, QxSystemInfo& sysinfo) : QxEffect(type, 6, sysinfo) {
    setName("Phaser");
    setParameterName(0, "Frequency");
    defaults[0] = 0.5f;
    setParameterName(1, "Feedback");
    defaults[1] = 0.7f;
    setParameterName(2, "Poles");
    defaults[2] = 0.5f;
    setParameterName(3, "LFO Amt");
    defaults[3] = 0.5f;
    setParameterName(4, "LFO Speed");
    defaults[4] = 0.2f;
    setParameterName(5, "Stereo");
    defaults[5] = 0.7f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
