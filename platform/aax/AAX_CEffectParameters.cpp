/*
 * Answers the host's parameter calls by finding parameters in the manager, by identifier or by
 * index, and forwarding to them. A null out-pointer gives AAX_ERROR_NULL_ARGUMENT and an unknown
 * identifier gives AAX_ERROR_INVALID_PARAMETER_ID. Initialize wires the manager and dispatcher to
 * the controller before EffectInit runs, and Uninitialize unwires them. Value updates mark
 * dispatcher entries dirty, and GenerateCoefficients hands them to the dispatcher. The chunk
 * operations report that there are no chunks.
 */
#include "AAX_CEffectParameters.h"

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
    if (!controller) return AAX_ERROR_NULL_ARGUMENT;
    mController = controller;
    mParameterManager.SetAutomationDelegate(controller->GetAutomationDelegate());
    mPacketDispatcher.Initialize(controller, &mParameterManager);
    // EffectInit runs last, so the automation delegate and the dispatcher are already in place
    // when a subclass builds its parameters there; its result becomes Initialize's result.
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
    // Parameters are removed before the delegate is cleared; the dispatcher keeps the manager but
    // gets a null controller.
    mParameterManager.RemoveAllParameters();
    mParameterManager.SetAutomationDelegate(nullptr);
    mPacketDispatcher.Initialize(nullptr, &mParameterManager);
    mController = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients() {
    // UpdateParameterNormalizedValue feeds the dispatcher through SetDirty; the result of Dispatch
    // is returned unchanged.
    return mPacketDispatcher.Dispatch();
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_ARGUMENT;
    *count = mParameterManager.NumParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(std::string* identifier) const {
    if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
    // Only the fixed identifier kAAX_MasterBypassID is checked, so a bypass parameter under any
    // other identifier is reported as the empty text.
    const bool present = mParameterManager.GetParameterByID(kAAX_MasterBypassID) != nullptr;
    *identifier = present ? kAAX_MasterBypassID : "";
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, std::string* identifier) const {
    if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
    const AAX_IParameter* p = mParameterManager.GetParameter(index);
    // A null from the manager for this index is reported as AAX_ERROR_INVALID_ARGUMENT, not as an
    // unknown identifier.
    if (!p) return AAX_ERROR_INVALID_ARGUMENT;
    *identifier = p->Identifier();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIndex(AAX_CParamID identifier, int32_t* index) const {
    if (!index) return AAX_ERROR_NULL_ARGUMENT;
    *index = mParameterManager.GetParameterIndex(identifier);
    return *index >= 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}

// Looks a parameter up and, when found, lets `read` answer from it.
#define QX_AAX_WITH_PARAMETER(identifier, out, read)                                                         \
    do {                                                                                                     \
        if (!(out)) return AAX_ERROR_NULL_ARGUMENT;                                                          \
        const AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);                            \
        if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;                                                       \
        read;                                                                                                \
        return AAX_SUCCESS;                                                                                  \
    } while (0)

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID identifier, std::string* name) const {
    // The macro returns from this method: a null out-pointer fails before any lookup, and the read
    // runs only on a parameter that was found.
    QX_AAX_WITH_PARAMETER(identifier, name, *name = p->Name());
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(AAX_CParamID identifier,
                                                            bool* automatable) const {
    QX_AAX_WITH_PARAMETER(identifier, automatable, *automatable = p->Automatable());
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(AAX_CParamID identifier, int32_t* steps) const {
    QX_AAX_WITH_PARAMETER(identifier, steps, *steps = int32_t(p->GetNumberOfSteps()));
}

AAX_Result AAX_CEffectParameters::GetParameterType(AAX_CParamID identifier, AAX_EParameterType* type) const {
    QX_AAX_WITH_PARAMETER(identifier, type, *type = p->GetType());
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const {
    QX_AAX_WITH_PARAMETER(identifier, value, *value = p->GetNormalizedValue());
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(AAX_CParamID identifier,
                                                                     double* value) const {
    QX_AAX_WITH_PARAMETER(identifier, value, *value = p->GetNormalizedDefaultValue());
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID identifier, std::string* text,
                                                          int32_t maxLength) const {
    // maxLength is passed to the parameter unchanged, and once the parameter is found this reports
    // success whatever the parameter writes.
    QX_AAX_WITH_PARAMETER(identifier, text, p->GetValueString(maxLength, text));
}

AAX_Result AAX_CEffectParameters::GetParameterValueFromString(AAX_CParamID identifier, double* value,
                                                              const std::string& text) const {
    if (!value) return AAX_ERROR_NULL_ARGUMENT;
    const AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    // A false answer from the parameter's parser becomes AAX_ERROR_INVALID_ARGUMENT.
    return p->GetNormalizedValueFromString(text, value) ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
}

#undef QX_AAX_WITH_PARAMETER

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID identifier, double value) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    // Unlike UpdateParameterNormalizedValue, this marks nothing dirty in the dispatcher.
    p->SetNormalizedValue(value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                                 AAX_EUpdateSource) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    // The base ignores the update source; the value is stored before the identifier is marked
    // dirty.
    p->UpdateNormalizedValue(value);
    mPacketDispatcher.SetDirty(identifier);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID identifier) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    p->Touch();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID identifier) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    p->Release();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_ARGUMENT;
    *count = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID*) const {
    return AAX_ERROR_INVALID_CHUNK_ID;
}
AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t*) {
    return AAX_ERROR_INVALID_CHUNK_ID;
}
AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) {
    return AAX_ERROR_INVALID_CHUNK_ID;
}
AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) {
    // Rejects every chunk id without reading the record, whatever its size or version.
    return AAX_ERROR_INVALID_CHUNK_ID;
}
AAX_Result AAX_CEffectParameters::GetChunkRefusal(AAX_CTypeID, std::string*) {
    return AAX_ERROR_INVALID_CHUNK_ID;
}
