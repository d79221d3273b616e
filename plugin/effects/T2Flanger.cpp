#include "T2Flanger.h"

T2Flanger::T2Flanger(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, 7, sysinfo, syncLists) {
    setName("Modulation");
    setParameterName(0, "Rate");
    defaults[0] = 0.2f;
    setParameterName(1, "Depth");
    defaults[1] = 0.72f;
    setParameterName(2, "Offset");
    defaults[2] = 0.58f;
    setParameterName(3, "Feedback");
    defaults[3] = 0.7f;
    setParameterName(4, "Width");
    defaults[4] = 0.5f;
    setParameterName(5, "Cutoff");
    defaults[5] = 0.5f;
    setParameterName(6, "Resonance");
    defaults[6] = 0.0f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
