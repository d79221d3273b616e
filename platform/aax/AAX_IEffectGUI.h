#pragma once
// A plug-in's view as the host drives it, all on the host's main thread. The host creates it through
// the factory registered under kAAX_ProcPtrID_Create_EffectGUI, calls Initialize with the instance's
// parameters object, lends it a view container while the window is shown, calls TimerWakeup
// periodically, and calls Uninitialize before it deletes it.
#include "AAX.h"
#include "AAX_IController.h"

class AAX_IEffectParameters;

class AAX_IEffectGUI {
public:
    virtual ~AAX_IEffectGUI() = default;
    // main thread
    virtual AAX_Result Initialize(AAX_IEffectParameters* parameters, AAX_IController* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    // A container to build the view in, or null when the host takes the window away.
    virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result ParameterUpdated(AAX_CParamID identifier) = 0;
};
