#include "QxAAXWrapperCustomView.h"

#include "AAX_CAutoreleasePool.h"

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

void QxAAXWrapperParameters::QxAAXWrapperCustomView::CreateViewContainer() {
    QxAAXWrapperParameters* p = takeParameters();
    if (!p || !p->getPlugin()) return;
    p->setCustomView(this);
}

void QxAAXWrapperParameters::QxAAXWrapperCustomView::DeleteViewContainer() {
    AAX_CAutoreleasePool pool;
    takeParameters();
}

AAX_Result QxAAXWrapperParameters::QxAAXWrapperCustomView::GetViewSize(AAX_Point* size) const {
    if (!size) return AAX_ERROR_NULL_ARGUMENT;
    if (!parameters || !parameters->getPlugin()) return AAX_ERROR_NULL_OBJECT;
    AEffEditor* editor = parameters->getPlugin()->getEditor();
    ERect* rect = nullptr;
    if (!editor || !editor->getRect(&rect) || !rect) return AAX_ERROR_NULL_OBJECT;
    size->horz = float(rect->right - rect->left);
    size->vert = float(rect->bottom - rect->top);
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::QxAAXWrapperCustomView::TimerWakeup() {
    if (!parameters || !parameters->getPlugin()) return AAX_ERROR_NULL_OBJECT;
    if (parameters->isRebuildRequested()) parameters->updateParameters();
    return AAX_SUCCESS;
}
