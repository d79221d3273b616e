/*
 * Effect that leaves audio alone: parameters go to the base's store, while attributes and reset do
 * nothing.
 */
#include "QxBtest.h"

QxBtest::QxBtest(int effectId, float*, QxSystemInfo& info) : QxEffect(effectId, kNumParameters, info) {}

void QxBtest::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
}

void QxBtest::setAttribute(int, int) {}

void QxBtest::reset() {}
