#pragma once
// The host's side of the description: the collection, effect and component descriptors and the
// property maps a bundle fills at registration. Everything is recorded as given, so the host (and
// the tests) can read the effect back; the collection can be told to refuse, for tests.
#include "AAX_ICollection.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QxHostPropertyMap : public AAX_IPropertyMap {
public:
    // main thread
    AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;
    bool GetProperty(AAX_EProperty property, AAX_CPropertyValue* value) const override;
    const std::map<int32_t, AAX_CPropertyValue>& all() const { return values; }
    // The value, or `fallback` when the map has none.
    AAX_CPropertyValue get(AAX_EProperty property, AAX_CPropertyValue fallback = 0) const;

private:
    std::map<int32_t, AAX_CPropertyValue> values;
};

struct QxHostDataPort {
    AAX_CFieldIndex field = -1;
    uint32_t packetSize = 0;
    AAX_EDataInPortType type = AAX_eDataInPortType_Unbuffered;
};

struct QxHostMidiNodeInfo {
    AAX_CFieldIndex field = -1;
    AAX_EMIDINodeType type = AAX_eMIDINodeType_LocalInput;
    std::string name;
    uint32_t channelMask = 0;
};

class QxHostComponentDescriptor : public AAX_IComponentDescriptor {
public:
    // main thread
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, AAX_EDataInPortType type) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* nodeName,
                           uint32_t channelMask) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                     AAX_CInstanceInitProc instanceInitProc,
                                     AAX_CBackgroundProc backgroundProc, AAX_CSelector* outProcID) override;

    // What was described. Fields not described stay -1.
    AAX_CFieldIndex audioIn = -1;
    AAX_CFieldIndex audioOut = -1;
    AAX_CFieldIndex bufferLength = -1;
    std::vector<QxHostDataPort> dataPorts;
    std::vector<QxHostMidiNodeInfo> midiNodes;
    AAX_CProcessProc processProc = nullptr;
    AAX_CInstanceInitProc instanceInitProc = nullptr;
    AAX_CBackgroundProc backgroundProc = nullptr;
    const QxHostPropertyMap* properties = nullptr; // the map handed with the process procedure
    bool accepted = false;                         // set when the effect took the component

    // Channels of the input and output stems (the low half of the stem format).
    int inputChannels() const;
    int outputChannels() const;
    // One past the highest field index described: the size of an algorithm context.
    int fieldCount() const;

private:
    std::vector<std::unique_ptr<QxHostPropertyMap>> maps;
};

class QxHostEffectDescriptor : public AAX_IEffectDescriptor {
public:
    // main thread
    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result SetProperties(AAX_IPropertyMap* properties) override;
    AAX_Result AddProcPtr(void* procPtr, AAX_CProcPtrID procID) override;
    AAX_Result AddCategory(uint32_t category) override;
    AAX_Result AddName(const char* name) override;

    // Tests: AddComponent answers this error for the component with this index (from 0).
    int refuseComponent = -1;
    AAX_Result refuseResult = -20002;

    std::vector<QxHostComponentDescriptor*> components; // accepted, in order
    const QxHostPropertyMap* properties = nullptr;
    std::map<AAX_CProcPtrID, void*> procPtrs;
    std::vector<uint32_t> categories;
    std::vector<std::string> names;

    AAX_CreateEffectParametersProc parametersFactory() const;
    AAX_CreateEffectGUIProc guiFactory() const;
    // The accepted component whose input stem has this many channels, or null.
    const QxHostComponentDescriptor* componentWithChannels(int channels) const;

private:
    std::vector<std::unique_ptr<QxHostComponentDescriptor>> ownedComponents;
    std::vector<std::unique_ptr<QxHostPropertyMap>> maps;
    int componentsOffered = 0;
};

struct QxHostEffect {
    std::string id;
    QxHostEffectDescriptor* descriptor = nullptr;
};

class QxHostCollection : public AAX_ICollection {
public:
    // main thread
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;

    // Tests: NewDescriptor hands out nothing.
    bool failNewDescriptor = false;
    // Tests: descriptors made from now on refuse their component with this index.
    int refuseComponent = -1;

    std::vector<QxHostEffect> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;

private:
    std::vector<std::unique_ptr<QxHostEffectDescriptor>> descriptors;
};

// Host services: the bundle's failed checks are recorded (any thread; fixed storage).
class QxHostServices : public AAX_IHostServices {
public:
    AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note) override;
    // main thread
    std::vector<std::string> takeAssertions();

private:
    // Copies: the texts may live in a bundle that is unloaded before they are read.
    struct Record {
        char file[160];
        int32_t line;
        char note[160];
    };
    static constexpr int kMax = 32;
    Record records[kMax] = {};
    std::atomic<int> count{0};
};
