#pragma once
// Base of a plug-in's view: keeps the parameters object, controller and view container, and turns
// SetViewContainer into CreateViewContainer / DeleteViewContainer.
#include "AAX_IEffectGUI.h"

class AAX_CEffectGUI : public AAX_IEffectGUI {
public:
    AAX_CEffectGUI() = default;
    ~AAX_CEffectGUI() override = default;
    AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
    AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

    // main thread; stores both and runs CreateViewContents
    AAX_Result Initialize(AAX_IEffectParameters* parameters, AAX_IController* controller) override;
    // main thread; deletes a view container still held, then forgets everything
    AAX_Result Uninitialize() override;
    AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
    AAX_Result GetViewSize(AAX_Point*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result TimerWakeup() override { return AAX_SUCCESS; }
    AAX_Result ParameterUpdated(AAX_CParamID) override { return AAX_SUCCESS; }

    AAX_IEffectParameters* GetEffectParameters() const { return mEffectParameters; }
    AAX_IController* GetController() const { return mController; }
    AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }
    AAX_EViewContainer_Type GetViewContainerType() const {
        return mViewContainer ? mViewContainer->GetType() : AAX_eViewContainer_Type_NULL;
    }
    void* GetViewContainerPtr() const { return mViewContainer ? mViewContainer->GetPtr() : nullptr; }

protected:
    // main thread
    virtual void CreateViewContents() {}
    // main thread; the container is set when it runs
    virtual void CreateViewContainer() {}
    // main thread; the container is still set when it runs
    virtual void DeleteViewContainer() {}

private:
    AAX_IEffectParameters* mEffectParameters = nullptr;
    AAX_IController* mController = nullptr;
    AAX_IViewContainer* mViewContainer = nullptr;
};
