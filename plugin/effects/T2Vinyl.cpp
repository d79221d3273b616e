#include "T2Vinyl.h"

T2Vinyl::T2Vinyl(int type, QxSystemInfo& sysinfo) : QxEffect(type, 6, sysinfo) {
    setName("Vinyl");
    setParameterName(0, "Time");
    defaults[0] = 0.6f;
    setParameterName(1, "Slope");
    defaults[1] = 0.0f;
    setParameterName(2, "Scratch");
    defaults[2] = 0.0f;
    setParameterName(3, "Speed");
    defaults[3] = 0.5f;
    setParameterName(4, "Curve");
    defaults[4] = 0.5f;
    setParameterName(5, "Pattern");
    defaults[5] = 0.0f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
