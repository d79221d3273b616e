/*
 * Drives the view base's lifecycle: Initialize stores the parameters object and controller,
 * SetViewContainer swaps containers through the delete and create hooks, and Uninitialize drops
 * any held container before forgetting both.
 */
#include "AAX_CEffectGUI.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_IEffectParameters* parameters, AAX_IController* controller) {
    if (!parameters) return AAX_ERROR_NULL_ARGUMENT;
    mEffectParameters = parameters;
    mController = controller;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
    if (mViewContainer) SetViewContainer(nullptr);
    mEffectParameters = nullptr;
    mController = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
    // Passing the held container again, or null twice, returns early, so neither hook runs a
    // second time.
    if (container == mViewContainer) return AAX_SUCCESS;
    if (mViewContainer) {
        DeleteViewContainer();
        mViewContainer = nullptr;
    }
    if (container) {
        mViewContainer = container;
        CreateViewContainer();
    }
    return AAX_SUCCESS;
}
