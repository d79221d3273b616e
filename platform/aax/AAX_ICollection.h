#pragma once
// Description interfaces: the host implements them and hands the collection to the bundle's entry
// point, which describes its effects through them. All calls happen on the host's main thread while
// the bundle is being registered. Objects handed out by New...() stay owned by the host.
#include "AAX.h"

class AAX_IPropertyMap {
public:
    virtual ~AAX_IPropertyMap() = default;
    // main thread; adding a property again replaces its value
    virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;
    // main thread; false when the map has no such property
    virtual bool GetProperty(AAX_EProperty property, AAX_CPropertyValue* value) const = 0;
};

class AAX_IComponentDescriptor {
public:
    virtual ~AAX_IComponentDescriptor() = default;
    // main thread; each names the algorithm-context field the host fills
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;           // float** of input channels
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;          // float** of output channels
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0; // int32_t* sample count
    // A port receiving packets of `packetSize` bytes posted by the parameters object; the field
    // points at the latest payload, null until the first packet arrived.
    virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize,
                                     AAX_EDataInPortType type) = 0;
    // An AAX_IMIDINode* in the field; `channelMask` bit n = MIDI channel n + 1.
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* nodeName,
                                   uint32_t channelMask) = 0;
    // A property map owned by the host, to be filled and handed back with the process procedure.
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                             AAX_CInstanceInitProc instanceInitProc = nullptr,
                                             AAX_CBackgroundProc backgroundProc = nullptr,
                                             AAX_CSelector* outProcID = nullptr) = 0;
};

class AAX_IEffectDescriptor {
public:
    virtual ~AAX_IEffectDescriptor() = default;
    // main thread
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    // A nonzero result: the host refused the component.
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result SetProperties(AAX_IPropertyMap* properties) = 0;
    // A factory: see AAX_EProcPtrID for the signature behind each id.
    virtual AAX_Result AddProcPtr(void* procPtr, AAX_CProcPtrID procID) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
};

class AAX_ICollection {
public:
    virtual ~AAX_ICollection() = default;
    // main thread; null when the host cannot give one
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
};

// Services the host offers the bundle for the whole time it is loaded.
class AAX_IHostServices {
public:
    virtual ~AAX_IHostServices() = default;
    // any thread; a failed check inside the bundle: the condition's text, source name and line
    virtual AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note) = 0;
};

class AAX_IEffectParameters;
class AAX_IEffectGUI;
// Factories registered with AddProcPtr; the host owns (and deletes) what they return.
using AAX_CreateEffectParametersProc = AAX_IEffectParameters* (*)();
using AAX_CreateEffectGUIProc = AAX_IEffectGUI* (*)();

// The one symbol a bundle exports (extern "C"). The host calls it once after loading the bundle,
// on its main thread; `hostServices` stays valid until the bundle is unloaded (may be null).
using AAX_GetEffectDescriptionsProc = AAX_Result (*)(AAX_ICollection* collection,
                                                     AAX_IHostServices* hostServices);
inline constexpr const char* kAAX_EntrySymbol = "AAX_GetEffectDescriptions";
