/*
 * Drives one plug-in instance: it builds the algorithm context that the component's process
 * procedure reads, answers the plug-in's calls as controller, automation delegate and transport,
 * and handles its parameters, state chunks and view. Packets posted on the main thread pass
 * through a one-writer, one-reader ring and land in the context only when setBlock or process runs
 * on the audio thread. Set requests wait in pending until pump delivers them as updates. openView
 * needs a successful initialize; remove closes the view before Uninitialize and deleting the
 * parameters object.
 */
#include "QxHostInstance.h"

#include "QxHost.h"
#include "QxHostThreadCheck.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// Hands over the stream that setBlock pointed at the block's MIDI; processBatch empties it after
// the procedure returns.
AAX_CMidiStream* QxHostMidiNode::GetNodeBuffer() {
    QxHostThreadCheck::expectAudio("AAX_IMIDINode::GetNodeBuffer");
    return &stream;
}

QxHostInstance::QxHostInstance(QxHost& owner, const QxHostComponentDescriptor& component,
                               AAX_IEffectParameters* parameters)
    : host(owner), desc(&component), params(parameters) {
    // Extra channels are dropped: a component with 6 inputs is driven with 2 channel buffers.
    channelCount = std::min(component.inputChannels(), int(kMaxChannels));
    // One slot per described field, and a negative field count gives an empty context; fields the
    // host does not fill stay null.
    context.assign(size_t(std::max(component.fieldCount(), 0)), nullptr);
    portStore.resize(context.size());
    // The field points at blockLength, which setBlock and processBatch rewrite each block, so the
    // plug-in reads the current length through an unchanged pointer.
    if (component.bufferLength >= 0) context[size_t(component.bufferLength)] = &blockLength;
    // The audio fields point at the pointer arrays rather than at the buffers, so prepare and
    // useBuffers can swap buffers without touching the context.
    if (component.audioIn >= 0) context[size_t(component.audioIn)] = inputPointers;
    if (component.audioOut >= 0) context[size_t(component.audioOut)] = outputPointers;
    // Only local-input MIDI nodes are given the host's node; other node types leave their field
    // null.
    for (const auto& node : component.midiNodes)
        if (node.type == AAX_eMIDINodeType_LocalInput)
            context[size_t(node.field)] = static_cast<AAX_IMIDINode*>(&midiNode);
    // Data ports stay null until their first packet arrives.
    prepare(1024);
}

QxHostInstance::~QxHostInstance() {
    remove();
}

bool QxHostInstance::initialize(std::string& error, bool generate) {
    QxHostThreadCheck::expectMain("QxHostInstance::initialize");
    if (!params) {
        error = "the instance has no parameters object";
        return false;
    }
    // The plug-in gets this instance as its controller, through which it reaches PostPacket, the
    // automation delegate and the transport.
    const AAX_Result result = params->Initialize(this);
    if (result != AAX_SUCCESS) {
        error = "the plug-in failed to initialise (result " + std::to_string(result) + ")";
        // the plug-in's own instance could not be made: it answers so when memory runs out
        if (result == AAX_ERROR_NULL_OBJECT)
            error = "the plug-in could not make its instance (result " + std::to_string(result) +
                    "); memory may have run out";
        return false;
    }
    // initialized gates both Uninitialize in remove and openView.
    initialized = true;
    // With generate false, no packets are posted until pump, runViewTimer or generateCoefficients
    // runs.
    if (generate) generateCoefficients();
    return true;
}

void QxHostInstance::remove() {
    // A null params means removal already ran, so the destructor after an explicit remove does
    // nothing.
    if (!params) return;
    QxHostThreadCheck::expectMain("QxHostInstance::remove");
    // The view holds the parameters object: it goes first.
    closeView();
    // Uninitialize follows only a successful Initialize; the object is deleted either way.
    if (initialized) params->Uninitialize();
    delete params;
    params = nullptr;
    initialized = false;
}

AAX_Result QxHostViewContainer::SetViewSize(AAX_Point& size) {
    QxHostThreadCheck::expectMain("AAX_IViewContainer::SetViewSize");
    // Every request is accepted and recorded; no window is resized.
    lastSize = size;
    ++requests;
    return AAX_SUCCESS;
}

bool QxHostInstance::openView(std::string& error) {
    QxHostThreadCheck::expectMain("QxHostInstance::openView");
    // An open view is reused, so opening twice never makes a second view.
    if (view) return true;
    if (!params || !initialized) {
        error = "the instance is not initialised";
        return false;
    }
    AAX_CreateEffectGUIProc factory = nullptr;
    // The factory is found by matching this instance's component descriptor among the bundle's
    // effects; if several match, the last one seen is used.
    for (const auto& fx : host.description().effects)
        for (const auto* component : fx.descriptor->components)
            if (component == desc) factory = fx.descriptor->guiFactory();
    if (!factory) {
        error = "the plug-in registered no view factory";
        return false;
    }
    AAX_IEffectGUI* made = factory();
    if (!made) {
        error = "the plug-in's view factory made no view";
        return false;
    }
    const AAX_Result result = made->Initialize(params, this);
    if (result != AAX_SUCCESS) {
        // A view that failed to initialise is deleted without Uninitialize and never stored, so
        // view stays null.
        delete made;
        error = "the plug-in's view failed to initialise (result " + std::to_string(result) + ")";
        return false;
    }
    view = made;
    view->SetViewContainer(&container);
    return true;
}

void QxHostInstance::closeView() {
    if (!view) return;
    QxHostThreadCheck::expectMain("QxHostInstance::closeView");
    // The container is detached before Uninitialize, the reverse of the order openView uses.
    view->SetViewContainer(nullptr);
    view->Uninitialize();
    delete view;
    view = nullptr;
}

bool QxHostInstance::runViewTimer(std::string& error) {
    QxHostThreadCheck::expectMain("QxHostInstance::runViewTimer");
    // A tick on an instance without a view creates one, and it stays open until closeView or
    // remove.
    if (!openView(error)) return false;
    const AAX_Result result = view->TimerWakeup();
    if (result != AAX_SUCCESS) {
        error = "the plug-in's view timer failed (result " + std::to_string(result) + ")";
        return false;
    }
    // A rebuilt parameter list may have registered packets again.
    generateCoefficients();
    return true;
}

bool QxHostInstance::viewSize(AAX_Point& size) const {
    QxHostThreadCheck::expectMain("QxHostInstance::viewSize");
    // Without a view, size is left untouched.
    return view && view->GetViewSize(&size) == AAX_SUCCESS;
}

AAX_Result QxHostInstance::generateCoefficients() {
    QxHostThreadCheck::expectMain("QxHostInstance::generateCoefficients");
    return params ? params->GenerateCoefficients() : AAX_ERROR_NULL_OBJECT;
}

void QxHostInstance::prepare(int32_t frames) {
    QxHostThreadCheck::expectNotAudio("QxHostInstance::prepare");
    // Zero or negative frames become 1. The buffers are zeroed and the pointer arrays are pointed
    // back at them, which also undoes useBuffers.
    bufferFrames = std::max(frames, 1);
    for (int c = 0; c < kMaxChannels; ++c) {
        inputs[size_t(c)].assign(size_t(bufferFrames), 0.f);
        outputs[size_t(c)].assign(size_t(bufferFrames), 0.f);
        inputPointers[c] = inputs[size_t(c)].data();
        outputPointers[c] = outputs[size_t(c)].data();
    }
}

void QxHostInstance::useBuffers(float* const* in, float* const* out, int32_t capacity) {
    QxHostThreadCheck::expectNotAudio("QxHostInstance::useBuffers");
    if (!in || !out) {
        // A null side restores the host's buffers at the current size: after useBuffers with
        // capacity 512, this reallocates zeroed 512-frame buffers.
        prepare(bufferFrames);
        return;
    }
    bufferFrames = std::max(capacity, 1);
    for (int c = 0; c < kMaxChannels; ++c) {
        // in and out must each hold kMaxChannels pointers, whatever channels() reports.
        inputPointers[c] = in[c];
        outputPointers[c] = out[c];
    }
}

double QxHostInstance::sampleRate() const {
    return host.transport().getSampleRate();
}

void QxHostInstance::deliverPackets() {
    // Acquire pairs with PostPacket's release, so every slot below end is fully written. The
    // indexes are free-running counters reduced by % kRing; 256 divides 2^32, so the slots stay in
    // order when the counters wrap.
    const uint32_t end = ringWrite.load(std::memory_order_acquire);
    uint32_t read = ringRead.load(std::memory_order_relaxed);
    for (; read != end; ++read) {
        const Packet& p = ring[read % kRing];
        // A packet for an out-of-range field is dropped but still consumed.
        if (p.field < 0 || size_t(p.field) >= context.size()) continue;
        // Copying into the field's own store frees the ring slot for reuse while the context keeps
        // pointing at the copy; when one field gets several packets in a block, the last one wins.
        std::memcpy(portStore[size_t(p.field)].data, p.data, p.size);
        context[size_t(p.field)] = portStore[size_t(p.field)].data;
        if (p.field == kWrapperPort) wrapperDelivered.store(true);
    }
    // Release lets PostPacket reuse the slots only after they have been copied.
    ringRead.store(read, std::memory_order_release);
}

void QxHostInstance::setBlock(int32_t frames, const AAX_CMidiPacket* midi, uint32_t midiCount) {
    deliverPackets();
    // Capped at the buffer size: 2048 frames with 1024-frame buffers gives 1024.
    blockLength = std::min(frames, bufferFrames);
    midiNode.stream.mBuffer = const_cast<AAX_CMidiPacket*>(midi);
    // A null midi gives an empty stream, whatever midiCount says.
    midiNode.stream.mBufferSize = midi ? midiCount : 0;
}

void QxHostInstance::process(int32_t frames, const AAX_CMidiPacket* midi, uint32_t midiCount) {
    QxHostThreadCheck::expectAudio("QxHostInstance::process");
    setBlock(frames, midi, midiCount);
    QxHostInstance* self = this;
    // A batch of one: process is setBlock followed by processBatch for this instance.
    processBatch(&self, 1, frames);
}

void QxHostInstance::processBatch(QxHostInstance* const* instances, int count, int32_t frames) {
    QxHostThreadCheck::expectAudio("QxHostInstance::processBatch");
    if (count <= 0) return;
    // Beyond kMaxBatch, only the first 16 instances are processed.
    count = std::min(count, int(kMaxBatch));
    void* contexts[kMaxBatch];
    const AAX_CProcessProc proc = instances[0]->desc->processProc;
    for (int i = 0; i < count; ++i) {
        QxHostInstance* instance = instances[i];
        // A batch belongs to one component: one procedure for all.
        if (instance->desc->processProc != proc) return;
        // The length is recomputed from this call's frames and overrides what setBlock set.
        instance->blockLength = std::min(frames, instance->bufferFrames);
        contexts[i] = instance->context.data();
    }
    // The procedure gets the context pointers as a [begin, end) range. With a null procedure
    // nothing is processed, but the MIDI is still cleared.
    if (proc) proc(contexts, contexts + count);
    for (int i = 0; i < count; ++i) {
        // Clearing after the call stops a later block from reading the caller's MIDI array.
        instances[i]->midiNode.stream.mBuffer = nullptr;
        instances[i]->midiNode.stream.mBufferSize = 0;
    }
}

std::vector<QxHostParameterInfo> QxHostInstance::listParameters() const {
    QxHostThreadCheck::expectMain("QxHostInstance::listParameters");
    std::vector<QxHostParameterInfo> list;
    int32_t count = 0;
    // If the count cannot be read, the list comes back empty.
    if (!params || params->GetNumberOfParameters(&count) != AAX_SUCCESS) return list;
    for (int32_t i = 0; i < count; ++i) {
        QxHostParameterInfo info;
        info.index = i;
        // An index whose identifier cannot be read is skipped, so the list's indexes may have
        // gaps.
        if (params->GetParameterIDFromIndex(i, &info.id) != AAX_SUCCESS) continue;
        const char* id = info.id.c_str();
        // The results of these getters are ignored; a failing one leaves its field at the default.
        params->GetParameterName(id, &info.name);
        params->GetParameterNumberOfSteps(id, &info.steps);
        // Two steps make a switch, whatever kind the plug-in gives.
        info.isSwitch = info.steps == 2;
        params->GetParameterNormalizedValue(id, &info.value);
        params->GetParameterDefaultNormalizedValue(id, &info.defaultValue);
        // The plug-in is asked for at most 64 characters of value text.
        params->GetParameterValueString(id, &info.text, 64);
        list.push_back(std::move(info));
    }
    return list;
}

bool QxHostInstance::findParameter(const std::string& key, std::string& id) const {
    if (!params) return false;
    int32_t count = 0;
    params->GetNumberOfParameters(&count);
    std::string byName;
    for (int32_t i = 0; i < count; ++i) {
        std::string candidate, name;
        if (params->GetParameterIDFromIndex(i, &candidate) != AAX_SUCCESS) continue;
        params->GetParameterName(candidate.c_str(), &name);
        // The bypass may carry an empty identifier, so people name it by word.
        const bool isBypass = name == "Master Bypass" && (key == "bypass" || key == "Master Bypass");
        // An identifier match, or the bypass named by word, returns at once; an empty key matches
        // no identifier. For key "Gain", a parameter whose identifier is "Gain" beats an earlier
        // one named "Gain".
        if ((!key.empty() && candidate == key) || isBypass) {
            id = candidate;
            return true;
        }
        // A name match is kept only if it is the first one, and it is used only when no identifier
        // matched.
        if (name == key && byName.empty()) byName = candidate;
    }
    if (!byName.empty()) {
        id = byName;
        return true;
    }
    return false;
}

AAX_Result QxHostInstance::setParameter(const std::string& id, double normalized) {
    QxHostThreadCheck::expectMain("QxHostInstance::setParameter");
    if (!params) return AAX_ERROR_NULL_OBJECT;
    const AAX_Result result = params->SetParameterNormalizedValue(id.c_str(), normalized);
    // pump delivers the update the set caused and regenerates coefficients, so the change reaches
    // the audio side as packets; the return value is the set's result, not pump's.
    pump();
    return result;
}

bool QxHostInstance::getParameter(const std::string& id, double& normalized) const {
    return params && params->GetParameterNormalizedValue(id.c_str(), &normalized) == AAX_SUCCESS;
}

int QxHostInstance::pump() {
    QxHostThreadCheck::expectMain("QxHostInstance::pump");
    if (!params) return 0;
    int delivered = 0;
    // An update may lead to further requests; they wait for the next pump.
    std::vector<std::pair<std::string, double>> batch;
    batch.swap(pending);
    for (const auto& [id, value] : batch) {
        // Updates go out in request order, and repeated requests for one identifier are each
        // delivered.
        params->UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Parameter);
        ++delivered;
    }
    // Coefficients are generated even when nothing was pending, so every pump posts packets.
    params->GenerateCoefficients();
    return delivered;
}

bool QxHostInstance::getState(std::vector<uint8_t>& bytes, std::string& error) {
    QxHostThreadCheck::expectNotAudio("QxHostInstance::getState");
    if (!params) {
        error = "no instance";
        return false;
    }
    int32_t chunks = 0;
    AAX_CTypeID chunkID = 0;
    // Only the first chunk is saved; no chunks or a size of 0 count as no state.
    if (params->GetNumberOfChunks(&chunks) != AAX_SUCCESS || chunks < 1 ||
        params->GetChunkIDFromIndex(0, &chunkID) != AAX_SUCCESS) {
        error = "the plug-in offers no state chunk";
        return false;
    }
    uint32_t size = 0;
    AAX_Result result = params->GetChunkSize(chunkID, &size);
    if (result != AAX_SUCCESS || size == 0) {
        error = "the plug-in gave no state (result " + std::to_string(result) + ")";
        return false;
    }
    // The record is a header plus the data bytes. Storage is rounded up to whole uint64_t words
    // and value-initialised, so the record is 8-byte aligned and zeroed: 20 record bytes take 3
    // words.
    const uint32_t recordBytes = AAX_PlugInChunkRecordSize(size);
    std::unique_ptr<uint64_t[]> storage(new uint64_t[(recordBytes + 7) / 8]());
    // The record is built inside storage and freed with it.
    auto* chunk = new (storage.get()) AAX_SPlugInChunk;
    chunk->fChunkID = chunkID;
    chunk->fSize = size;
    result = params->GetChunk(chunkID, chunk);
    if (result != AAX_SUCCESS) {
        error = "the plug-in did not hand over its state (result " + std::to_string(result) + ")";
        return false;
    }
    // After GetChunk, fSize holds what the plug-in wrote; a size larger than the one allocated is
    // refused rather than copied.
    if (chunk->fSize > size) {
        error = "the plug-in's state grew between size and data";
        return false;
    }
    bytes.assign(chunk->fData, chunk->fData + chunk->fSize);
    return true;
}

bool QxHostInstance::setState(const std::vector<uint8_t>& bytes, std::string& error) {
    QxHostThreadCheck::expectNotAudio("QxHostInstance::setState");
    if (!params) {
        error = "no instance";
        return false;
    }
    AAX_CTypeID chunkID = 0;
    // Chunk index 0 is used, as in getState.
    if (params->GetChunkIDFromIndex(0, &chunkID) != AAX_SUCCESS) {
        error = "the plug-in offers no state chunk";
        return false;
    }
    const uint32_t size = uint32_t(bytes.size());
    const uint32_t recordBytes = AAX_PlugInChunkRecordSize(size);
    std::unique_ptr<uint64_t[]> storage(new uint64_t[(recordBytes + 7) / 8]());
    auto* chunk = new (storage.get()) AAX_SPlugInChunk;
    chunk->fChunkID = chunkID;
    chunk->fSize = size;
    // An empty state still reaches the plug-in, as a chunk of size 0.
    if (size) std::memcpy(chunk->fData, bytes.data(), size);
    const AAX_Result result = params->SetChunk(chunkID, chunk);
    if (result != AAX_SUCCESS) {
        std::string reason;
        // The plug-in's own refusal text is preferred; without one, the message falls back to the
        // numeric result.
        if (params->GetChunkRefusal(chunkID, &reason) != AAX_SUCCESS || reason.empty())
            reason = "result " + std::to_string(result);
        error = "the plug-in refused the state: " + reason;
        return false;
    }
    return true;
}

AAX_Result QxHostInstance::GetSampleRate(AAX_CSampleRate* rate) const {
    if (!rate) return AAX_ERROR_NULL_ARGUMENT;
    *rate = AAX_CSampleRate(host.transport().getSampleRate());
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) {
    QxHostThreadCheck::expectMain("AAX_IController::PostPacket");
    // A packet is refused if its field is out of range, its payload is null, it is larger than a
    // slot's 64 bytes, or its field is not a described data port.
    if (field < 0 || size_t(field) >= context.size()) return AAX_ERROR_INVALID_ARGUMENT;
    if (!payload || size > sizeof(Packet::data)) return AAX_ERROR_INVALID_ARGUMENT;
    // Only fields described as data ports take packets.
    bool isPort = false;
    for (const auto& port : desc->dataPorts) isPort = isPort || port.field == field;
    if (!isPort) return AAX_ERROR_INVALID_ARGUMENT;
    const uint32_t write = ringWrite.load(std::memory_order_relaxed);
    // write - read counts waiting packets even across the counters' wrap; at 256 waiting, a new
    // packet is refused rather than overwriting one.
    if (write - ringRead.load(std::memory_order_acquire) >= kRing) return AAX_ERROR_INVALID_ARGUMENT; // full
    Packet& p = ring[write % kRing];
    p.field = field;
    p.size = size;
    std::memcpy(p.data, payload, size);
    // Release publishes the slot's contents before deliverPackets can see the new write index.
    ringWrite.store(write + 1, std::memory_order_release);
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::PostSetValueRequest(AAX_CParamID id, double normalizedValue) {
    QxHostThreadCheck::expectMain("AAX_IAutomationDelegate::PostSetValueRequest");
    if (!id) return AAX_ERROR_NULL_ARGUMENT;
    if (QxHostThreadCheck::isAudioThread()) return AAX_ERROR_INVALID_ARGUMENT; // never allocate there
    pending.emplace_back(id, normalizedValue);
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::PostTouchRequest(AAX_CParamID id) {
    QxHostThreadCheck::expectMain("AAX_IAutomationDelegate::PostTouchRequest");
    if (!id) return AAX_ERROR_NULL_ARGUMENT;
    if (QxHostThreadCheck::isAudioThread()) return AAX_ERROR_INVALID_ARGUMENT;
    // touchLog keeps touches and releases in the order they were asked, until clearTouches.
    touchLog.push_back({id, true});
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::PostReleaseRequest(AAX_CParamID id) {
    QxHostThreadCheck::expectMain("AAX_IAutomationDelegate::PostReleaseRequest");
    if (!id) return AAX_ERROR_NULL_ARGUMENT;
    if (QxHostThreadCheck::isAudioThread()) return AAX_ERROR_INVALID_ARGUMENT;
    touchLog.push_back({id, false});
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::GetCurrentTempo(double* bpm) const {
    if (!bpm) return AAX_ERROR_NULL_ARGUMENT;
    *bpm = host.transport().getTempo();
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::IsTransportPlaying(bool* playing) const {
    if (!playing) return AAX_ERROR_NULL_ARGUMENT;
    *playing = host.transport().isPlaying();
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::GetCurrentMeter(int32_t* numerator, int32_t* denominator) const {
    if (!numerator || !denominator) return AAX_ERROR_NULL_ARGUMENT;
    host.transport().getMeter(*numerator, *denominator);
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::GetCurrentTickPosition(AAX_CTransportCounter* ticks) const {
    if (!ticks) return AAX_ERROR_NULL_ARGUMENT;
    *ticks = host.transport().getTickPosition();
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::GetTicksPerQuarter(uint32_t* ticks) const {
    if (!ticks) return AAX_ERROR_NULL_ARGUMENT;
    *ticks = uint32_t(QxHostTransport::kTicksPerQuarter);
    return AAX_SUCCESS;
}

AAX_Result QxHostInstance::GetCurrentLoopPosition(bool* looping, AAX_CTransportCounter* loopStartTick,
                                                  AAX_CTransportCounter* loopEndTick) const {
    if (!looping || !loopStartTick || !loopEndTick) return AAX_ERROR_NULL_ARGUMENT;
    // start and end are scaled by kTicksPerQuarter, so getLoop's values count quarters, and the
    // conversion truncates toward zero.
    double start = 0, end = 0;
    *looping = host.transport().getLoop(start, end);
    *loopStartTick = AAX_CTransportCounter(start * double(QxHostTransport::kTicksPerQuarter));
    *loopEndTick = AAX_CTransportCounter(end * double(QxHostTransport::kTicksPerQuarter));
    return AAX_SUCCESS;
}
