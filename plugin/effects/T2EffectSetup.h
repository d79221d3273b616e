#pragma once
#include "QxEffect.h"
#include "QxSystemInfo.h"

// The construction order the loopers and Vinyl share: parameter names, the rate-dependent values,
// each default stored and applied through setParameter, then the tempo and rate subscription.
// main thread; called from the effect's own constructor body, so that onSRATEChange and setParameter
// reach its overrides.
template <int N>
void t2SetUpParameters(QxEffect& fx, const char* const (&names)[N], const float (&defaultValues)[N]) {
    for (int i = 0; i < N; ++i) fx.setParameterName(static_cast<unsigned>(i), names[i]);
    fx.onSRATEChange();
    for (int i = 0; i < N; ++i) {
        fx.defaults[i] = defaultValues[i];
        fx.setParameter(static_cast<unsigned>(i), defaultValues[i]);
    }
    if (fx.sysinfo.bpmChangeManager) fx.sysinfo.bpmChangeManager->addClient(&fx);
}
