// The bundle's one exported entry point.
#include "AAX_CHostServices.h"
#include "QxAAXWrapper.h"

extern "C" __attribute__((visibility("default"))) AAX_Result
AAX_GetEffectDescriptions(AAX_ICollection* collection, AAX_IHostServices* services) {
    AAX_CHostServices::Set(services);
    return GetEffectDescriptions(collection);
}

// The signature must match what hosts look up.
static_assert(std::is_same_v<decltype(&AAX_GetEffectDescriptions), AAX_GetEffectDescriptionsProc>);
