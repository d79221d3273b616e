#pragma once
// The data model of one plug-in instance as the host drives it. The host creates it through the
// factory registered under kAAX_ProcPtrID_Create_EffectParameters, calls Initialize once, then
// Uninitialize before it deletes it.
#include "AAX.h"
#include "AAX_IController.h"

#include <string>

class AAX_IEffectParameters {
public:
    virtual ~AAX_IEffectParameters() = default;

    // main thread; attaches the host's controller (with its transport and automation delegate)
    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    // main thread; before the host deletes the object
    virtual AAX_Result Uninitialize() = 0;
    // main thread; posts every pending packet to the instance's data ports
    virtual AAX_Result GenerateCoefficients() = 0;

    // main thread: parameter description and values
    virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
    // The identifier of the parameter the host treats as master bypass; empty when there is none.
    virtual AAX_Result GetMasterBypassParameter(std::string* identifier) const = 0;
    virtual AAX_Result GetParameterIDFromIndex(int32_t index, std::string* identifier) const = 0;
    virtual AAX_Result GetParameterIndex(AAX_CParamID identifier, int32_t* index) const = 0;
    virtual AAX_Result GetParameterName(AAX_CParamID identifier, std::string* name) const = 0;
    virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID identifier, bool* automatable) const = 0;
    virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID identifier, int32_t* steps) const = 0;
    virtual AAX_Result GetParameterType(AAX_CParamID identifier, AAX_EParameterType* type) const = 0;
    virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const = 0;
    virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID identifier, double* value) const = 0;
    virtual AAX_Result GetParameterValueString(AAX_CParamID identifier, std::string* text,
                                               int32_t maxLength) const = 0;
    virtual AAX_Result GetParameterValueFromString(AAX_CParamID identifier, double* value,
                                                   const std::string& text) const = 0;

    // main thread: changes
    // A change the plug-in or a control surface asks for; goes through the host's automation.
    virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double value) = 0;
    // The host's settled value of a parameter (automation playback, the echo of a set request).
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                      AAX_EUpdateSource source) = 0;
    virtual AAX_Result TouchParameter(AAX_CParamID identifier) = 0;
    virtual AAX_Result ReleaseParameter(AAX_CParamID identifier) = 0;

    // any thread, several at once: state chunks. The host asks for the size, allocates a record of
    // AAX_PlugInChunkRecordSize(size) bytes and asks for the chunk on the same thread.
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) = 0;
    virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;
    // Why the last SetChunk of this chunk was refused, in words for the host's user; empty when it
    // was taken or the plug-in gives no reason.
    virtual AAX_Result GetChunkRefusal(AAX_CTypeID chunkID, std::string* reason) = 0;
};
