#include "T2LooperX.h"

T2LooperX::T2LooperX(int type, QxSystemInfo& sysinfo) : QxEffect(type, 7, sysinfo) {
    setName("Looper A");
    setParameterName(0, "Size");
    defaults[0] = 0.28f;
    setParameterName(1, "Size +/-");
    defaults[1] = 0.5f;
    setParameterName(2, "Pitch +/-");
    defaults[2] = 0.5f;
    setParameterName(3, "Pan");
    defaults[3] = 0.0f;
    setParameterName(4, "Decay");
    defaults[4] = 1.0f;
    setParameterName(5, "Swing");
    defaults[5] = 0.0f;
    setParameterName(6, "Volume");
    defaults[6] = 1.0f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
