#pragma once
// The host's view of an instance: it opens the plug-in object's editor in the view container the
// host lends it and closes it again, tells the host the editor's size, and runs the editor's idle
// and the deferred parameter rebuild from the host's view timer. It registers itself with its
// parameters object (for the plug-in's window-size requests) and is forgotten when it goes.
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
    // main thread; the host's periodic call: the editor's idle, then a pending parameter rebuild;
    // -20004 before a view container gave it a parameters object
    AAX_Result TimerWakeup() override;

    // main thread; the parameters object is going away
    void forgetParameters(const QxAAXWrapperParameters* going);

protected:
    void CreateViewContents() override {}
    // main thread; opens the plug-in's editor on the container's native view
    void CreateViewContainer() override;
    // main thread; closes the editor (the parameters object keeps pointing at this view)
    void DeleteViewContainer() override;

private:
    QxAAXWrapperParameters* takeParameters();
    AEffEditor* editor() const;

    QxAAXWrapperParameters* parameters = nullptr; // not owned
};
