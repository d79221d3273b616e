#include "QxReverb3LO.h"

QxReverb3LO::QxReverb3LO(int type, QxSystemInfo& sysinfo) : QxEffect(type, 8, sysinfo) {
    setName("Reverb");
    setParameterName(0, "Size");
    defaults[0] = 0.5f;
    setParameterName(1, "Damp");
    defaults[1] = 0.75f;
    setParameterName(2, "Width");
    defaults[2] = 1.0f;
    setParameterName(3, "Pre-Delay");
    defaults[3] = 0.0f;
    setParameterName(4, "Pan");
    defaults[4] = 0.5f;
    setParameterName(5, "Low Cut");
    defaults[5] = 0.2f;
    setParameterName(6, "High Cut");
    defaults[6] = 0.8f;
    setParameterName(7, "Wet");
    defaults[7] = 0.5f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
