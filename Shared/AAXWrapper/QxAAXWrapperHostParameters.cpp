// Host parameters built from the plug-in's VST2 parameters, and the state chunk.
#include "AAX_CParameter.h"
#include "QxAAXWrapperParameters.h"
#include "QxAAXWrapperProcess.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kContinuousSteps = 2147483647u;

std::string idOf(int32_t index) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(index));
    return text;
}

// The host's normalised value for a plug-in value: a switch is on from half way.
double hostValueOf(float current, bool isSwitch) {
    if (isSwitch) return current >= 0.5f ? 1.0 : 0.0;
    return double(current);
}

} // namespace

int32_t QxAAXWrapperParameters::parseParameterIndex(AAX_CParamID identifier, int32_t count) {
    if (!identifier || !*identifier) return -1;
    if (identifier[0] == '0' && identifier[1] != 0) return -1; // not the "%d" form
    int64_t value = 0;
    for (const char* c = identifier; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
        if (value >= count) return -1;
    }
    return int32_t(value);
}

void QxAAXWrapperParameters::updateParameters() {
    if (inDispatch.load()) return;
    AudioEffectX* p = plugin;

    // The plug-in keeps its bypass across a rebuild; so does the host's view of it.
    std::string bypassID;
    GetMasterBypassParameter(&bypassID);
    double bypassValue = 0;
    if (const AAX_IParameter* old = mParameterManager.GetParameterByID(bypassID.c_str()))
        bypassValue = old->GetNormalizedValue();

    mParameterManager.RemoveAllParameters();
    GetMasterBypassParameter(&bypassID); // no parameter is left: the empty text

    auto* bypass =
        new AAX_CParameter<bool>(bypassID.c_str(), "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                 AAX_CBinaryDisplayDelegate<bool>("on", "bypass"), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    bypass->UpdateNormalizedValue(bypassValue);
    mParameterManager.AddParameter(bypass);
    mPacketDispatcher.RegisterPacket(bypassID.c_str(), kQxAAXField_Bypass);

    for (int32_t i = 0; p && i < p->getAeffect()->numParams; ++i) {
        VstParameterProperties properties{};
        p->getParameterProperties(i, &properties);
        char name[128] = {};
        p->getParameterName(i, name);
        name[sizeof name - 1] = 0;
        const std::string id = idOf(i);
        const float current = p->getParameter(i);

        if (properties.flags & kVstParameterIsSwitch) {
            auto* parameter =
                new AAX_CParameter<bool>(id.c_str(), name, false, AAX_CBinaryTaperDelegate<bool>(),
                                         AAX_CBinaryDisplayDelegate<bool>("Off", "On"), true);
            parameter->SetNumberOfSteps(2);
            const double normalised = hostValueOf(current, true);
            parameter->SetNormalizedDefaultValue(normalised);
            parameter->UpdateNormalizedValue(normalised);
            mParameterManager.AddParameter(parameter);
        } else {
            auto* parameter = new AAX_CParameter<float>(
                id.c_str(), name, 0.0f, AAX_CLinearTaperDelegate<float, INT32_MAX>(0.0f, 1.0f),
                AAX_CPercentDisplayDelegateDecorator<float>(AAX_CNumberDisplayDelegate<float, 2, 0>()), true);
            parameter->SetNumberOfSteps(kContinuousSteps);
            parameter->SetNormalizedDefaultValue(hostValueOf(current, false));
            parameter->UpdateNormalizedValue(hostValueOf(current, false));
            mParameterManager.AddParameter(parameter);
        }
    }
    rebuildRequested.store(false);
}

void QxAAXWrapperParameters::syncParameterValues() {
    AudioEffectX* p = plugin;
    if (!p) return;
    // Straight into the host's parameters: no update reaches the plug-in, no automation is written.
    for (int32_t i = 0; i < p->getAeffect()->numParams; ++i) {
        AAX_IParameter* parameter = mParameterManager.GetParameterByID(idOf(i).c_str());
        if (!parameter) continue;
        parameter->UpdateNormalizedValue(hostValueOf(p->getParameter(i), parameter->GetNumberOfSteps() == 2));
    }
}

AAX_Result QxAAXWrapperParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                                  AAX_EUpdateSource source) {
    std::string bypassID;
    GetMasterBypassParameter(&bypassID);
    // A switch is on from half way, as its taper and display say, so that the plug-in, the host's
    // display and the value read back agree (the bypass included).
    if (const AAX_IParameter* parameter =
            identifier ? mParameterManager.GetParameterByID(identifier) : nullptr;
        parameter && parameter->GetNumberOfSteps() == 2)
        value = value >= 0.5 ? 1.0 : 0.0;
    AEffect* e = effect.load();
    if (identifier && plugin && e) {
        if (bypassID == identifier) {
            plugin->setBypass(value > 0);
        } else {
            // Ids that are not exactly one of ours never reach the plug-in.
            const int32_t index = parseParameterIndex(identifier, e->numParams);
            if (index >= 0 && e->setParameter) e->setParameter(e, index, float(value));
        }
    }
    return AAX_CEffectParameters::UpdateParameterNormalizedValue(identifier, value, source);
}

AAX_Result QxAAXWrapperParameters::GetNumberOfChunks(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_ARGUMENT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID* chunkID) const {
    if (!chunkID) return AAX_ERROR_NULL_ARGUMENT;
    *chunkID = kQxAAXChunkID;
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
    if (chunkID != kQxAAXChunkID) return AAX_CEffectParameters::GetChunkSize(chunkID, size);
    if (!size) return AAX_ERROR_NULL_ARGUMENT;
    AEffect* e = effect.load();
    if (!e) return AAX_ERROR_NULL_OBJECT;

    // The plug-in's buffer is only valid until its next getChunk: ask and copy under one lock, so
    // two threads saving at once each keep their own bytes.
    std::lock_guard<std::mutex> lock(chunkMutex);
    void* data = nullptr;
    const VstIntPtr bytes = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
    std::vector<char>& entry = chunkStore[std::this_thread::get_id()];
    entry.clear();
    if (bytes > 0 && data && bytes <= VstIntPtr(UINT32_MAX)) {
        const char* begin = static_cast<const char*>(data);
        entry.assign(begin, begin + bytes);
    }
    *size = uint32_t(entry.size());
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
    if (chunkID != kQxAAXChunkID) return AAX_CEffectParameters::GetChunk(chunkID, chunk);
    if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
    std::lock_guard<std::mutex> lock(chunkMutex);
    std::vector<char>& entry = chunkStore[std::this_thread::get_id()];
    if (entry.empty()) return kQxAAXNoChunkPrepared;
    chunk->fSize = uint32_t(entry.size());
    std::memcpy(chunk->fData, entry.data(), entry.size());
    entry.clear();
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
    if (chunkID != kQxAAXChunkID) return AAX_CEffectParameters::SetChunk(chunkID, chunk);
    if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
    AEffect* e = effect.load();
    if (!e) return AAX_ERROR_NULL_OBJECT;
    std::lock_guard<std::mutex> lock(chunkMutex);
    const VstIntPtr taken =
        e->dispatcher(e, effSetChunk, 0, VstIntPtr(chunk->fSize), const_cast<char*>(chunk->fData), 0.0f);
    // read at once: a later load on another thread would replace the plug-in's reason
    chunkRefusal = taken ? std::string() : plugin->getLoadRefusal();
    if (taken) syncParameterValues();
    return taken ? AAX_SUCCESS : AAX_ERROR_PLUGIN_REFUSED_STATE;
}

AAX_Result QxAAXWrapperParameters::GetChunkRefusal(AAX_CTypeID chunkID, std::string* reason) {
    if (chunkID != kQxAAXChunkID) return AAX_CEffectParameters::GetChunkRefusal(chunkID, reason);
    if (!reason) return AAX_ERROR_NULL_ARGUMENT;
    std::lock_guard<std::mutex> lock(chunkMutex);
    *reason = chunkRefusal;
    return AAX_SUCCESS;
}
