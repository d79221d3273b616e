#include "QxAAXWrapperCustomView.h"

#include "AAX_CAutoreleasePool.h"
#include "QxAAXNativeView.h"

AAX_IEffectGUI* QxAAXWrapperParameters::QxAAXWrapperCustomView::Create() {
    try {
        return new QxAAXWrapperCustomView();
    } catch (...) {
        return nullptr;
    }
}

QxAAXWrapperParameters::QxAAXWrapperCustomView::~QxAAXWrapperCustomView() {
    AAX_CAutoreleasePool pool;
    // A later window-size request from the plug-in must not reach a destroyed view.
    if (parameters && parameters->getCustomView() == this) parameters->setCustomView(nullptr);
}

void QxAAXWrapperParameters::QxAAXWrapperCustomView::forgetParameters(const QxAAXWrapperParameters* going) {
    if (parameters == going) parameters = nullptr;
}

QxAAXWrapperParameters* QxAAXWrapperParameters::QxAAXWrapperCustomView::takeParameters() {
    parameters = dynamic_cast<QxAAXWrapperParameters*>(GetEffectParameters());
    return parameters;
}

AEffEditor* QxAAXWrapperParameters::QxAAXWrapperCustomView::editor() const {
    return parameters && parameters->getPlugin() ? parameters->getPlugin()->getEditor() : nullptr;
}

void QxAAXWrapperParameters::QxAAXWrapperCustomView::CreateViewContainer() {
    QxAAXWrapperParameters* p = takeParameters();
    if (!p || !p->getPlugin()) return;
    // Registered also without an editor: the parameters object then tells this view when it goes.
    p->setCustomView(this);
    AEffEditor* e = editor();
    if (!e) return;
    QxAAXNativeViewLayer::installShared();
    // The editor's open keeps the parent and a null window controller; its answer is not needed.
    e->open(GetViewContainerPtr());
}

void QxAAXWrapperParameters::QxAAXWrapperCustomView::DeleteViewContainer() {
    AAX_CAutoreleasePool pool;
    takeParameters();
    if (AEffEditor* e = editor()) e->close();
}

AAX_Result QxAAXWrapperParameters::QxAAXWrapperCustomView::GetViewSize(AAX_Point* size) const {
    if (!size) return AAX_ERROR_NULL_ARGUMENT;
    AEffEditor* e = editor();
    ERect* rect = nullptr;
    if (!e || !e->getRect(&rect) || !rect) return AAX_ERROR_NULL_OBJECT;
    size->horz = float(rect->right - rect->left);
    size->vert = float(rect->bottom - rect->top);
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::QxAAXWrapperCustomView::TimerWakeup() {
    if (!parameters || !parameters->getPlugin()) return AAX_ERROR_NULL_OBJECT;
    if (AEffEditor* e = editor()) {
        e->idle();
        QxAAXNativeViewLayer::displayInstalled();
    }
    // A plug-in without an editor still gets its deferred rebuild: the host has no other
    // main-thread tick for it.
    if (parameters->isRebuildRequested()) parameters->updateParameters();
    return AAX_SUCCESS;
}
