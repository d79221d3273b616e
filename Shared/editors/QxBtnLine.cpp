/*
 * Edits and fills the values of the current line; every method does nothing when current() gives
 * no array.
 */
#include "QxBtnLine.h"

#include <cmath>

#include "QxLIB.h"

void QxBtnLine::incValue(unsigned long step) {
    float* v = current();
    if (!v || step >= numSteps) return;
    // The value wraps: with maxValue 2, a step goes 0, 1, 2, 0.
    v[step] = v[step] < maxValue ? v[step] + 1.0f : 0.0f;
}

void QxBtnLine::deIncValue(unsigned long step) {
    float* v = current();
    if (!v || step >= numSteps) return;
    v[step] = v[step] <= 0.0f ? maxValue : v[step] - 1.0f;
}

void QxBtnLine::randomize() {
    float* v = current();
    if (!v) return;
    const float p = defaultChance;
    const float m = maxValue;
    for (uint64_t i = 0; i < numSteps; ++i) {
        const float u = QxLIB::getRandValue(0);
        // A zero defaultChance gives every step a random state. Otherwise a draw at or below it
        // clears the step, and a second draw picks the state.
        if (p == 0.0f)
            v[i] = std::trunc(u * m + 0.5f);
        else
            v[i] = u <= p ? 0.0f : std::trunc(QxLIB::getRandValue(0) * m + 0.5f);
    }
}

void QxBtnLine::defaultize() {
    float* v = current();
    if (!v) return;
    for (uint64_t i = 0; i < numSteps; ++i)
        v[i] = alternate && i % 2 == 0 ? 1.0f - defaultValue : defaultValue;
}
