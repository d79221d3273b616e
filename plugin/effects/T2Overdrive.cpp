#include "T2Overdrive.h"

T2Overdrive::T2Overdrive(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, 6, sysinfo, syncLists) {
    setName("Crush");
    setParameterName(0, "Drive");
    defaults[0] = 0.5f;
    setParameterName(1, "Low");
    defaults[1] = 0.5f;
    setParameterName(2, "Mid");
    defaults[2] = 0.5f;
    setParameterName(3, "High");
    defaults[3] = 0.5f;
    setParameterName(4, "Bit Depth");
    defaults[4] = 0.0f;
    setParameterName(5, "Sample Rate");
    defaults[5] = 0.0f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
