/*
 * Records what a bundle describes at registration. The collection makes effect descriptors, and
 * effect descriptors make components and property maps. Each one accepts back only pointers it
 * made itself, found by pointer search over its owned lists. A component counts only once
 * AddComponent accepts it, which needs a process procedure and audio in, out and buffer-length
 * fields. Host services copy failed-assertion texts into fixed slots claimed by an atomic counter.
 */
#include "QxHostCollection.h"

#include "QxHostThreadCheck.h"

#include <algorithm>
#include <cstdio>

AAX_Result QxHostPropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value) {
    values[int32_t(property)] = value;
    return AAX_SUCCESS;
}

bool QxHostPropertyMap::GetProperty(AAX_EProperty property, AAX_CPropertyValue* value) const {
    const auto it = values.find(int32_t(property));
    if (it == values.end()) return false;
    // A null `value` only tests whether the property is present.
    if (value) *value = it->second;
    return true;
}

AAX_CPropertyValue QxHostPropertyMap::get(AAX_EProperty property, AAX_CPropertyValue fallback) const {
    AAX_CPropertyValue v = fallback;
    // GetProperty leaves `v` untouched when the property is absent, so the fallback comes back.
    GetProperty(property, &v);
    return v;
}

AAX_Result QxHostComponentDescriptor::AddAudioIn(AAX_CFieldIndex field) {
    // Each audio field has one slot, and a second call replaces the first. Negative indices are
    // refused, so -1 keeps meaning undescribed.
    if (field < 0) return AAX_ERROR_INVALID_ARGUMENT;
    audioIn = field;
    return AAX_SUCCESS;
}

AAX_Result QxHostComponentDescriptor::AddAudioOut(AAX_CFieldIndex field) {
    if (field < 0) return AAX_ERROR_INVALID_ARGUMENT;
    audioOut = field;
    return AAX_SUCCESS;
}

AAX_Result QxHostComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field) {
    if (field < 0) return AAX_ERROR_INVALID_ARGUMENT;
    bufferLength = field;
    return AAX_SUCCESS;
}

AAX_Result QxHostComponentDescriptor::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize,
                                                    AAX_EDataInPortType type) {
    // Packet size must be 1 to 64, or nothing is recorded.
    if (field < 0 || packetSize == 0 || packetSize > 64) return AAX_ERROR_INVALID_ARGUMENT;
    dataPorts.push_back({field, packetSize, type});
    return AAX_SUCCESS;
}

AAX_Result QxHostComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type,
                                                  const char* nodeName, uint32_t channelMask) {
    if (field < 0) return AAX_ERROR_INVALID_ARGUMENT;
    // A null name is kept as an empty string.
    midiNodes.push_back({field, type, nodeName ? nodeName : "", channelMask});
    return AAX_SUCCESS;
}

AAX_IPropertyMap* QxHostComponentDescriptor::NewPropertyMap() {
    // The descriptor owns the map. The raw pointer stays valid while the descriptor lives, because
    // growing the vector moves the unique_ptrs, not the maps.
    maps.push_back(std::make_unique<QxHostPropertyMap>());
    return maps.back().get();
}

AAX_Result QxHostComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* map,
                                                            AAX_CInstanceInitProc initProc,
                                                            AAX_CBackgroundProc background,
                                                            AAX_CSelector* outID) {
    if (!proc) return AAX_ERROR_NULL_ARGUMENT;
    // Only maps this descriptor handed out are known to the host.
    const auto it = std::find_if(maps.begin(), maps.end(), [map](const auto& m) { return m.get() == map; });
    // A null map is allowed and leaves no properties, so inputChannels and outputChannels then
    // report 0.
    if (map && it == maps.end()) return AAX_ERROR_INVALID_ARGUMENT;
    processProc = proc;
    properties = map ? it->get() : nullptr;
    instanceInitProc = initProc;
    backgroundProc = background;
    // Every native process procedure gets selector 1, and a later call replaces the earlier one.
    if (outID) *outID = 1;
    return AAX_SUCCESS;
}

int QxHostComponentDescriptor::inputChannels() const {
    // The channel count is the low 16 bits of the stem format: 0x00050002 gives 2.
    return properties ? properties->get(AAX_eProperty_InputStemFormat) & 0xffff : 0;
}

int QxHostComponentDescriptor::outputChannels() const {
    return properties ? properties->get(AAX_eProperty_OutputStemFormat) & 0xffff : 0;
}

int QxHostComponentDescriptor::fieldCount() const {
    // Undescribed fields are -1, so a component with nothing described gives 0. In 0, out 1,
    // length 2 and a MIDI node at 5 give 6.
    int highest = std::max({audioIn, audioOut, bufferLength});
    for (const auto& p : dataPorts) highest = std::max(highest, p.field);
    for (const auto& m : midiNodes) highest = std::max(highest, m.field);
    return highest + 1;
}

AAX_IComponentDescriptor* QxHostEffectDescriptor::NewComponentDescriptor() {
    ownedComponents.push_back(std::make_unique<QxHostComponentDescriptor>());
    return ownedComponents.back().get();
}

AAX_Result QxHostEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
    // The index is taken before any check, so it counts unknown and refused offers too.
    // refuseComponent therefore picks by call order.
    const int index = componentsOffered++;
    const auto it = std::find_if(ownedComponents.begin(), ownedComponents.end(),
                                 [component](const auto& c) { return c.get() == component; });
    if (it == ownedComponents.end()) return AAX_ERROR_INVALID_ARGUMENT;
    // The test refusal comes before the completeness check, so a refused component is never marked
    // accepted.
    if (index == refuseComponent) return refuseResult;
    QxHostComponentDescriptor* c = it->get();
    if (!c->processProc || c->audioIn < 0 || c->audioOut < 0 || c->bufferLength < 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    c->accepted = true;
    components.push_back(c);
    return AAX_SUCCESS;
}

AAX_IPropertyMap* QxHostEffectDescriptor::NewPropertyMap() {
    maps.push_back(std::make_unique<QxHostPropertyMap>());
    return maps.back().get();
}

AAX_Result QxHostEffectDescriptor::SetProperties(AAX_IPropertyMap* map) {
    const auto it = std::find_if(maps.begin(), maps.end(), [map](const auto& m) { return m.get() == map; });
    if (it == maps.end()) return AAX_ERROR_INVALID_ARGUMENT;
    properties = it->get();
    return AAX_SUCCESS;
}

AAX_Result QxHostEffectDescriptor::AddProcPtr(void* procPtr, AAX_CProcPtrID procID) {
    if (!procPtr) return AAX_ERROR_NULL_ARGUMENT;
    procPtrs[procID] = procPtr;
    return AAX_SUCCESS;
}

AAX_Result QxHostEffectDescriptor::AddCategory(uint32_t category) {
    categories.push_back(category);
    return AAX_SUCCESS;
}

AAX_Result QxHostEffectDescriptor::AddName(const char* name) {
    if (!name) return AAX_ERROR_NULL_ARGUMENT;
    names.emplace_back(name);
    return AAX_SUCCESS;
}

AAX_CreateEffectParametersProc QxHostEffectDescriptor::parametersFactory() const {
    const auto it = procPtrs.find(kAAX_ProcPtrID_Create_EffectParameters);
    return it == procPtrs.end() ? nullptr : reinterpret_cast<AAX_CreateEffectParametersProc>(it->second);
}

AAX_CreateEffectGUIProc QxHostEffectDescriptor::guiFactory() const {
    const auto it = procPtrs.find(kAAX_ProcPtrID_Create_EffectGUI);
    return it == procPtrs.end() ? nullptr : reinterpret_cast<AAX_CreateEffectGUIProc>(it->second);
}

const QxHostComponentDescriptor* QxHostEffectDescriptor::componentWithChannels(int channels) const {
    // The first accepted component, in acceptance order, whose input and output both have this
    // many channels wins.
    for (const auto* c : components)
        if (c->inputChannels() == channels && c->outputChannels() == channels) return c;
    return nullptr;
}

AAX_IEffectDescriptor* QxHostCollection::NewDescriptor() {
    QxHostThreadCheck::expectMain("AAX_ICollection::NewDescriptor");
    if (failNewDescriptor) return nullptr;
    descriptors.push_back(std::make_unique<QxHostEffectDescriptor>());
    // The index is copied at creation, so a later change on the collection affects only newer
    // descriptors.
    descriptors.back()->refuseComponent = refuseComponent;
    return descriptors.back().get();
}

AAX_Result QxHostCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
    const auto it = std::find_if(descriptors.begin(), descriptors.end(),
                                 [descriptor](const auto& d) { return d.get() == descriptor; });
    // Only descriptors this collection made are taken, and one descriptor may back several effect
    // IDs.
    if (!effectID || it == descriptors.end()) return AAX_ERROR_INVALID_ARGUMENT;
    effects.push_back({effectID, it->get()});
    return AAX_SUCCESS;
}

AAX_Result QxHostCollection::SetManufacturerName(const char* name) {
    if (!name) return AAX_ERROR_NULL_ARGUMENT;
    manufacturer = name;
    return AAX_SUCCESS;
}

AAX_Result QxHostCollection::AddPackageName(const char* name) {
    if (!name) return AAX_ERROR_NULL_ARGUMENT;
    packageNames.emplace_back(name);
    return AAX_SUCCESS;
}

AAX_Result QxHostServices::HandleAssertFailure(const char* file, int32_t line, const char* note) {
    // fetch_add gives each caller its own slot from any thread. Failures past kMax still raise the
    // count but are not stored.
    const int slot = count.fetch_add(1);
    if (slot < kMax) {
        Record& r = records[slot];
        // snprintf cuts at 159 characters and always terminates. A null file becomes "?" and a
        // null note becomes empty.
        std::snprintf(r.file, sizeof r.file, "%s", file ? file : "?");
        std::snprintf(r.note, sizeof r.note, "%s", note ? note : "");
        r.line = line;
    }
    return AAX_SUCCESS;
}

std::vector<std::string> QxHostServices::takeAssertions() {
    std::vector<std::string> result;
    // exchange resets the count, so the next failure claims slot 0 again. The min clips an
    // overflowed count: 40 failures give 32 lines.
    const int n = std::min(count.exchange(0), kMax);
    for (int i = 0; i < n; ++i)
        result.push_back(std::string(records[i].file) + ":" + std::to_string(records[i].line) + ": " +
                         records[i].note);
    return result;
}
