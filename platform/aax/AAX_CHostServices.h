#pragma once
// The bundle's link to the host's services (set by the bundle's entry point).
#include "AAX_ICollection.h"

class AAX_CHostServices {
public:
    // main thread, at registration; null disconnects
    static void Set(AAX_IHostServices* services);
    static AAX_IHostServices* Get();
    // any thread; forwards to the host, nothing when none is connected
    static AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note);
};
