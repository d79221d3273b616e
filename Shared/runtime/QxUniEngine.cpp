/*
 * Gives every engine operation an empty body. The rate and tempo hooks both call init(), so an
 * engine that overrides init() rebuilds on either change.
 */
#include "QxUniEngine.h"

QxUniEngine::QxUniEngine() : sysinfo(4, nullptr, nullptr, nullptr) {}
QxUniEngine::~QxUniEngine() = default;

void QxUniEngine::blockprocess(float*, float*, int) {}
void QxUniEngine::setparameter(int, float) {}
void QxUniEngine::init() {}
void QxUniEngine::onSRateChanged() {
    init();
}
void QxUniEngine::onBPMChanged() {
    init();
}
void QxUniEngine::unusedHook() {}
void QxUniEngine::setParameter(int, float) {}
float QxUniEngine::getParameter(int) {
    return 0.0f;
}
void QxUniEngine::getParameterLabel(int, char*) {}
void QxUniEngine::getParameterDisplay(int, char*) {}
void QxUniEngine::getParameterName(int, char*) {}
void QxUniEngine::load(QxChunk&, int) {}
void QxUniEngine::save(QxChunk&, int) {}
