#pragma once
// The list of an instance's parameters, in the order they were added. Owns them.
#include "AAX_CParameter.h"

#include <memory>
#include <vector>

class AAX_CParameterManager {
public:
    // main thread
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate);
    // Takes ownership; an identifier already present is refused (the parameter is deleted).
    AAX_Result AddParameter(AAX_IParameter* parameter);
    void RemoveParameterByID(AAX_CParamID identifier);
    void RemoveAllParameters();

    // main thread (or while the list does not change)
    int32_t NumParameters() const { return int32_t(parameters.size()); }
    AAX_IParameter* GetParameter(int32_t index) const; // null outside the list
    AAX_IParameter* GetParameterByID(AAX_CParamID identifier) const;
    int32_t GetParameterIndex(AAX_CParamID identifier) const; // -1 when missing

private:
    std::vector<std::unique_ptr<AAX_IParameter>> parameters;
    AAX_IAutomationDelegate* automation = nullptr;
};
