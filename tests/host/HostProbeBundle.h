#pragma once
// What the test bundles that report to the host share: the description of one mono component whose
// context holds the audio input (field 0), the audio output (1), the buffer length (2) and, where
// asked, a MIDI input node (3).
#include "AAX_ICollection.h"

inline AAX_Result describeHostProbe(AAX_ICollection* collection, const char* name, AAX_CProcessProc process,
                                    AAX_IEffectParameters* (*create)(), bool midi) {
    AAX_IEffectDescriptor* effect = collection->NewDescriptor();
    if (!effect) return AAX_ERROR_NULL_OBJECT;
    AAX_IComponentDescriptor* component = effect->NewComponentDescriptor();
    component->AddAudioIn(0);
    component->AddAudioOut(1);
    component->AddAudioBufferLength(2);
    if (midi) component->AddMIDINode(3, AAX_eMIDINodeType_LocalInput, "probe", 1);
    AAX_IPropertyMap* properties = component->NewPropertyMap();
    properties->AddProperty(AAX_eProperty_InputStemFormat, AAX_eStemFormat_Mono);
    properties->AddProperty(AAX_eProperty_OutputStemFormat, AAX_eStemFormat_Mono);
    component->AddProcessProc_Native(process, properties);
    effect->AddComponent(component);
    effect->AddProcPtr(reinterpret_cast<void*>(create), kAAX_ProcPtrID_Create_EffectParameters);
    effect->AddName(name);
    return collection->AddEffect("probe", effect);
}
