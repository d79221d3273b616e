#include "T2Delay.h"

T2Delay::T2Delay(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, 8, sysinfo, syncLists) {
    setName("Delay");
    setParameterName(0, "Delay Left");
    defaults[0] = 0.75f;
    setParameterName(1, "Delay Right");
    defaults[1] = 0.75f;
    setParameterName(2, "Feedback");
    defaults[2] = 0.5f;
    setParameterName(3, "Pitch");
    defaults[3] = 0.5f;
    setParameterName(4, "Pan");
    defaults[4] = 0.5f;
    setParameterName(5, "Cutoff");
    defaults[5] = 0.75f;
    setParameterName(6, "Resonance");
    defaults[6] = 0.15f;
    setParameterName(7, "Wet");
    defaults[7] = 0.5f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
