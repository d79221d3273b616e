#include "QxGrainChild.h"

QxGrainChild::QxGrainChild(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, 6, sysinfo, syncLists) {
    setName("Grain");
    setParameterName(0, "Tempo");
    defaults[0] = 0.5f;
    setParameterName(1, "Grainsize");
    defaults[1] = 0.4f;
    setParameterName(2, "Density");
    defaults[2] = 0.7f;
    setParameterName(3, "Pitch");
    defaults[3] = 0.5f;
    setParameterName(4, "Width");
    defaults[4] = 0.5f;
    setParameterName(5, "Jitter");
    defaults[5] = 0.5f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
