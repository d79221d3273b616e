/*
 * Owns the instance's parameters in a vector of unique pointers, in insertion order, and finds
 * them by identifier with a linear string comparison. The automation delegate it holds is pushed
 * to every current parameter and to each one added later.
 */
#include "AAX_CParameterManager.h"

#include <cstring>

void AAX_CParameterManager::SetAutomationDelegate(AAX_IAutomationDelegate* delegate) {
    automation = delegate;
    for (auto& p : parameters) p->SetAutomationDelegate(delegate);
}

AAX_Result AAX_CParameterManager::AddParameter(AAX_IParameter* parameter) {
    // Wrapped first, so a refused parameter is deleted on return, whether refused as a duplicate
    // or for any other reason.
    std::unique_ptr<AAX_IParameter> owned(parameter);
    if (!owned) return AAX_ERROR_NULL_ARGUMENT;
    if (GetParameterIndex(owned->Identifier()) >= 0) return AAX_ERROR_INVALID_PARAMETER_ID;
    owned->SetAutomationDelegate(automation);
    parameters.push_back(std::move(owned));
    return AAX_SUCCESS;
}

void AAX_CParameterManager::RemoveParameterByID(AAX_CParamID identifier) {
    const int32_t index = GetParameterIndex(identifier);
    // Erasing shifts later parameters down by one, so indices obtained earlier no longer match.
    if (index >= 0) parameters.erase(parameters.begin() + index);
}

void AAX_CParameterManager::RemoveAllParameters() {
    parameters.clear();
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
    if (index < 0 || size_t(index) >= parameters.size()) return nullptr;
    return parameters[size_t(index)].get();
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID identifier) const {
    return GetParameter(GetParameterIndex(identifier));
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID identifier) const {
    if (!identifier) return -1;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (std::strcmp(parameters[i]->Identifier(), identifier) == 0) return int32_t(i);
    return -1;
}
