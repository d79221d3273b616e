#pragma once
// The host's view of an instance. It registers itself with its parameters object while it has a
// view container and drives the deferred parameter rebuild from the host's view timer. Opening the
// plug-in's editor in the container belongs to the editor's side and joins here.
#include "AAX_CEffectGUI.h"
#include "QxAAXWrapperParameters.h"

class QxAAXWrapperParameters::QxAAXWrapperCustomView : public AAX_CEffectGUI {
public:
    // main thread; the factory registered with the host
    static AAX_IEffectGUI* Create();

    QxAAXWrapperCustomView() = default;
    // main thread; the parameters object forgets this view
    ~QxAAXWrapperCustomView() override;

    // main thread; the editor's size; -20004 without parameters object or editor
    AAX_Result GetViewSize(AAX_Point* size) const override;
    // main thread; the host's periodic call: runs a pending parameter rebuild
    AAX_Result TimerWakeup() override;

    // main thread; the parameters object is going away
    void forgetParameters(const QxAAXWrapperParameters* going);

protected:
    void CreateViewContents() override {}
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    QxAAXWrapperParameters* takeParameters();

    QxAAXWrapperParameters* parameters = nullptr; // not owned
};
