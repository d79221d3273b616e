/*
 * Holds the host's services in one process-wide atomic pointer, so any thread may read what the
 * main thread set.
 */
#include "AAX_CHostServices.h"

#include <atomic>

namespace {
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

void AAX_CHostServices::Set(AAX_IHostServices* services) {
    gHostServices.store(services);
}

AAX_IHostServices* AAX_CHostServices::Get() {
    return gHostServices.load();
}

AAX_Result AAX_CHostServices::HandleAssertFailure(const char* file, int32_t line, const char* note) {
    AAX_IHostServices* services = gHostServices.load();
    // With no host connected, the failure is dropped and reported as success.
    return services ? services->HandleAssertFailure(file, line, note) : AAX_SUCCESS;
}
