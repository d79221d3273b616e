#include "T2SpectralDelay.h"

T2SpectralDelay::T2SpectralDelay(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, 7, sysinfo, syncLists) {
    setName("Spectrum");
    setParameterName(0, "Delay");
    defaults[0] = 0.3f;
    setParameterName(1, "Diffusion");
    defaults[1] = 0.5f;
    setParameterName(2, "Input");
    defaults[2] = 0.5f;
    setParameterName(3, "Frequency");
    defaults[3] = 0.5f;
    setParameterName(4, "Resonance");
    defaults[4] = 0.5f;
    setParameterName(5, "Bands");
    defaults[5] = 0.6f;
    setParameterName(6, "Pan");
    defaults[6] = 0.0f;
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned>(i), defaults[i]);
}
