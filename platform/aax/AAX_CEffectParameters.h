#pragma once
// Base of a plug-in's parameters object: keeps the controller, a parameter manager and a packet
// dispatcher, and answers the host's parameter questions from the manager. Subclasses build their
// parameters in EffectInit and may override the change and chunk operations.
#include "AAX_CPacketDispatcher.h"
#include "AAX_CParameterManager.h"
#include "AAX_IEffectParameters.h"

class AAX_CEffectParameters : public AAX_IEffectParameters {
public:
    AAX_CEffectParameters() = default;
    ~AAX_CEffectParameters() override = default;
    AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
    AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

    // main thread; stores the controller and runs EffectInit
    AAX_Result Initialize(AAX_IController* controller) override;
    // main thread; drops the parameters and forgets the controller
    AAX_Result Uninitialize() override;
    AAX_Result GenerateCoefficients() override;

    AAX_Result GetNumberOfParameters(int32_t* count) const override;
    // The parameter with the identifier kAAX_MasterBypassID, or the empty text when there is none.
    AAX_Result GetMasterBypassParameter(std::string* identifier) const override;
    AAX_Result GetParameterIDFromIndex(int32_t index, std::string* identifier) const override;
    AAX_Result GetParameterIndex(AAX_CParamID identifier, int32_t* index) const override;
    AAX_Result GetParameterName(AAX_CParamID identifier, std::string* name) const override;
    AAX_Result GetParameterIsAutomatable(AAX_CParamID identifier, bool* automatable) const override;
    AAX_Result GetParameterNumberOfSteps(AAX_CParamID identifier, int32_t* steps) const override;
    AAX_Result GetParameterType(AAX_CParamID identifier, AAX_EParameterType* type) const override;
    AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const override;
    AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID identifier, double* value) const override;
    AAX_Result GetParameterValueString(AAX_CParamID identifier, std::string* text,
                                       int32_t maxLength) const override;
    AAX_Result GetParameterValueFromString(AAX_CParamID identifier, double* value,
                                           const std::string& text) const override;

    AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double value) override;
    // Stores the value in the parameter and marks its packets dirty.
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                              AAX_EUpdateSource source) override;
    AAX_Result TouchParameter(AAX_CParamID identifier) override;
    AAX_Result ReleaseParameter(AAX_CParamID identifier) override;

    // The base has no chunks: no count, and every chunk id is unknown.
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
    AAX_Result GetChunkRefusal(AAX_CTypeID chunkID, std::string* reason) override;

    // Null before Initialize.
    AAX_IController* Controller() const { return mController; }
    AAX_ITransport* Transport() const { return mController ? mController->GetTransport() : nullptr; }

protected:
    // main thread; once, from Initialize, after the controller is attached
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

    AAX_CParameterManager mParameterManager;
    AAX_CPacketDispatcher mPacketDispatcher;

private:
    AAX_IController* mController = nullptr;
};
