/*
 * Edits the current row of a list line; every edit returns at once when current() gives no row.
 * Single steps wrap through 0 .. maxValue - 1, range shifts step each value in turn, and randomize
 * fills the row as defaultChance selects.
 */
#include "QxListLine.h"

#include <algorithm>
#include <cmath>

#include "QxLIB.h"

// With maxValue 4, 3 + 1 reaches 4 and wraps to 0, while 1 becomes 2.
void QxListLine::incValue(unsigned long step) {
    float* v = current();
    if (!v || step >= numSteps) return;
    const float next = v[step] + 1.0f;
    v[step] = next >= maxValue ? 0.0f : next;
}

void QxListLine::deIncValue(unsigned long step) {
    float* v = current();
    if (!v || step >= numSteps) return;
    // Any value at or below 0 wraps to the top choice: with maxValue 4, 0 becomes 3.
    v[step] = v[step] <= 0.0f ? maxValue - 1.0f : v[step] - 1.0f;
}

void QxListLine::randomize() {
    float* v = current();
    if (!v) return;
    const float p = defaultChance;
    const float m = maxValue;
    for (uint64_t i = 0; i < numSteps; ++i) {
        const float u = QxLIB::getRandValue(0);
        // Chance 0 rounds u * (m - 1), so the end choices get half the weight of the inner ones;
        // otherwise a first draw at or below p keeps defaultValue, and a higher one draws again.
        if (p == 0.0f)
            v[i] = std::trunc(u * (m - 1.0f) + 0.5f);
        else if (p == kInnerChoicesOnly)
            v[i] = std::trunc(QxLIB::getRandValue(0) * (m - 2.0f)) + 1.0f;
        else if (u > p)
            v[i] = std::trunc(QxLIB::getRandValue(0) * (m - 1.0f) + 0.5f);
        else
            v[i] = defaultValue;
    }
}

void QxListLine::upShift(unsigned long start, unsigned long end) {
    // end is capped at numSteps, so a range past the row stops at its last step.
    const uint64_t last = std::min<uint64_t>(end, numSteps);
    for (uint64_t i = start; i < last; ++i) deIncValue(static_cast<unsigned long>(i));
}

void QxListLine::downShift(unsigned long start, unsigned long end) {
    const uint64_t last = std::min<uint64_t>(end, numSteps);
    for (uint64_t i = start; i < last; ++i) incValue(static_cast<unsigned long>(i));
}

void QxListLine::getYData(float* out) const {
    const float* v = line(dataLine);
    if (out && v) std::copy(v, v + numSteps, out);
}
