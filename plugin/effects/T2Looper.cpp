#include "T2Looper.h"

T2Looper::T2Looper(int type, QxSystemInfo& sysinfo) : QxEffect(type, 7, sysinfo) {
    setName("Looper B");
    setParameterName(0, "Size");
    defaults[0] = 0.2f;
    setParameterName(1, "Speed Start");
    defaults[1] = 1.0f;
    setParameterName(2, "Speed End");
    defaults[2] = 0.75f;
    setParameterName(3, "Slope");
    defaults[3] = 0.0f;
    setParameterName(4, "Decay");
    defaults[4] = 1.0f;
    setParameterName(5, "Swing");
    defaults[5] = 0.0f;
    setParameterName(6, "Volume");
    defaults[6] = 1.0f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
