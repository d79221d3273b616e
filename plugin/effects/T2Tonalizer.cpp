#include "T2Tonalizer.h"

T2Tonalizer::T2Tonalizer(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, 7, sysinfo, syncLists) {
    setName("Tonalizer");
    setParameterName(0, "Note");
    defaults[0] = 0.2f;
    setParameterName(1, "Spread");
    defaults[1] = 0.8f;
    setParameterName(2, "Feedback");
    defaults[2] = 0.87f;
    setParameterName(3, "Stereo");
    defaults[3] = 0.0f;
    setParameterName(4, "Input");
    defaults[4] = 0.5f;
    setParameterName(5, "Cutoff");
    defaults[5] = 0.0f;
    setParameterName(6, "Resonance");
    defaults[6] = 0.5f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
