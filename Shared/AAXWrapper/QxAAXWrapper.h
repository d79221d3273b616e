#pragma once
// The AAX host adapter: registration of the effect, the parameters object that wraps the plug-in
// object, the process procedure and the custom view.
#include "AAX_ICollection.h"
#include "QxAAXInstanceTable.h"
#include "QxAAXWrapperCustomView.h"
#include "QxAAXWrapperParameters.h"
#include "QxAAXWrapperProcess.h"

inline constexpr const char* kQxAAXProductName = "Tessaly2";
inline constexpr const char* kQxAAXEffectID = "com.quorvix.aax.Tessaly2";
inline constexpr const char* kQxAAXManufacturerName = "Quorvix";
// The source name reported with a refused component.
inline constexpr const char* kQxAAXSourceName = "Shared/AAXWrapper/QxAAXWrapper";

// main thread; describes the one effect; -20004 when the host gives no descriptor
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
// main thread; the mono and stereo components, properties, factories, category and name
AAX_Result GetPlugInDescription(AAX_IEffectDescriptor& descriptor);
