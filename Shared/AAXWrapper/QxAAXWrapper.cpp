// Registration: one effect with a mono and a stereo native component.
#include "QxAAXWrapper.h"

#include "AAX_CHostServices.h"
#include "QxSystemInfo.h"

namespace {

// What the two components differ in: the stem format used for both input and output, the native
// and AudioSuite plug-in ids, and the process procedure built for that channel count.
struct ComponentLayout {
    AAX_CPropertyValue stemFormat;
    AAX_CTypeID nativeID;
    AAX_CTypeID audioSuiteID;
    AAX_CProcessProc process;
};

// Declares the fields the process procedure reads, then the properties and the procedure, and
// answers with the descriptor's AddComponent result.
AAX_Result describeComponent(AAX_IEffectDescriptor& descriptor, const ComponentLayout& layout) {
    AAX_IComponentDescriptor* component = descriptor.NewComponentDescriptor();
    // Nothing was added to the descriptor yet, so a failing allocation leaves the effect without
    // this component.
    if (!component) return AAX_ERROR_NULL_OBJECT;
    AAX_IPropertyMap* properties = component->NewPropertyMap();

    // Each field id ties a port to the process procedure's context; the bypass port carries an
    // int32 and the wrapper packet port a pointer-sized value.
    component->AddAudioIn(kQxAAXField_AudioIn);
    component->AddAudioOut(kQxAAXField_AudioOut);
    component->AddAudioBufferLength(kQxAAXField_BufferLength);
    component->AddDataInPort(kQxAAXField_Bypass, sizeof(int32_t), AAX_eDataInPortType_Buffered);
    component->AddDataInPort(kQxAAXField_WrapperPacket, sizeof(void*), AAX_eDataInPortType_Buffered);
    component->AddMIDINode(kQxAAXField_MidiNode, AAX_eMIDINodeType_LocalInput, kQxAAXProductName, 1);

    // Without a property map the component is still registered, and the process procedure is then
    // added with a null map.
    if (properties) {
        properties->AddProperty(AAX_eProperty_Option60, 1);
        properties->AddProperty(AAX_eProperty_InputStemFormat, layout.stemFormat);
        properties->AddProperty(AAX_eProperty_OutputStemFormat, layout.stemFormat);
        properties->AddProperty(AAX_eProperty_PlugInID_Native, AAX_CPropertyValue(layout.nativeID));
        properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite, AAX_CPropertyValue(layout.audioSuiteID));
        // the rates the plug-in's system information takes: at any other its times would be wrong
        properties->AddProperty(AAX_eProperty_SampleRateMin, AAX_CPropertyValue(kQxMinSampleRate));
        properties->AddProperty(AAX_eProperty_SampleRateMax, AAX_CPropertyValue(kQxMaxSampleRate));
    }
    component->AddProcessProc_Native(layout.process, properties, nullptr, nullptr, nullptr);
    return descriptor.AddComponent(component);
}

} // namespace

AAX_Result GetPlugInDescription(AAX_IEffectDescriptor& descriptor) {
    // A refused component is reported and the description goes on.
    const AAX_Result monoErr =
        describeComponent(descriptor, {AAX_eStemFormat_Mono, AAX_FourCC('H', 'M', 'R', 'F'),
                                       AAX_FourCC('H', 'M', 'R', 'A'), &QxAAXWrapper_ProcessFunction<1, 1>});
    // A refused component is reported with its own line number as the source position; the other
    // component and the effect's properties are still described.
    if (monoErr != AAX_SUCCESS)
        AAX_CHostServices::HandleAssertFailure(kQxAAXSourceName, __LINE__, "err == 0");
    const AAX_Result stereoErr =
        describeComponent(descriptor, {AAX_eStemFormat_Stereo, AAX_FourCC('H', 'S', 'R', 'F'),
                                       AAX_FourCC('H', 'S', 'R', 'A'), &QxAAXWrapper_ProcessFunction<2, 2>});
    if (stereoErr != AAX_SUCCESS)
        AAX_CHostServices::HandleAssertFailure(kQxAAXSourceName, __LINE__, "err == 0");

    // The effect-wide properties, kept apart from each component's own map.
    AAX_IPropertyMap* properties = descriptor.NewPropertyMap();
    if (properties) {
        properties->AddProperty(AAX_eProperty_ManufacturerID,
                                AAX_CPropertyValue(AAX_FourCC('Q', 'r', 'V', 'x')));
        properties->AddProperty(AAX_eProperty_ProductID, AAX_CPropertyValue(AAX_FourCC('q', 'x', 't', '2')));
        properties->AddProperty(AAX_eProperty_Option60, 1);
        properties->AddProperty(AAX_eProperty_Option151, 0);
    }

    // The factories the host calls for each instance: one makes the parameters object, the other
    // the custom view.
    descriptor.AddProcPtr(reinterpret_cast<void*>(&QxAAXWrapperParameters::Create),
                          kAAX_ProcPtrID_Create_EffectParameters);
    descriptor.AddProcPtr(reinterpret_cast<void*>(&QxAAXWrapperParameters::QxAAXWrapperCustomView::Create),
                          kAAX_ProcPtrID_Create_EffectGUI);
    descriptor.AddCategory(AAX_ePlugInCategory_Effect);
    descriptor.AddName(kQxAAXProductName);
    if (properties) descriptor.SetProperties(properties);
    // Success even when a component was refused, since those failures were reported above.
    return AAX_SUCCESS;
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
    if (!collection) return AAX_ERROR_NULL_OBJECT;
    AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
    if (!descriptor) return AAX_ERROR_NULL_OBJECT;
    // Its result is not checked: it always answers success, so the effect is added whenever a
    // descriptor exists.
    GetPlugInDescription(*descriptor);
    collection->AddEffect(kQxAAXEffectID, descriptor);
    collection->SetManufacturerName(kQxAAXManufacturerName);
    collection->AddPackageName(kQxAAXProductName);
    return AAX_SUCCESS;
}
