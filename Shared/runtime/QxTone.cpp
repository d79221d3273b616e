#include "QxTone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr float kSplitRadians = 7288.4956f; // 2 pi x 1160 Hz
constexpr float kOutputGain = 1.6f;
} // namespace

QxTone::QxTone(int32_t id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(id, 1, sysinfo, syncLists), sources{&low, &high, &high}, fromOutput(&high), toOutput(&high) {
    setName("QxTone");
    setParameterName(0, "tone");
    defaults[0] = 1.0f;
    values[0] = 1.0f;
    calcSplit();
}

QxTone::~QxTone() = default;

void QxTone::calcSplit() {
    // One-pole low-pass whose -3 dB point is the split frequency: a = b - sqrt(b^2 - 1),
    // b = 2 - cos(w).
    fullTurn = 6.2831855f;
    splitB = 2.0f - std::cos(kSplitRadians / sysinfo.sampleRate);
    splitA = std::clamp(splitB - std::sqrt(splitB * splitB - 1.0f), 0.0f, 1.0f);
    splitGain = 1.0f - splitA;
}

void QxTone::onSRATEChange() {
    calcSplit();
}

void QxTone::blockprocess(float* left, float* right, int samples) {
    for (int i = 0; i < samples; ++i) {
        float x = left[i];
        lastLeft = x;
        lastRight = right[i];
        previous = low;
        low = low + (x - low) * splitGain;
        // Silence decays the state geometrically; stop before it turns denormal.
        if (std::fabs(low) < 1e-30f) low = 0.0f;
        high = x - low;
        out = ((*toOutput - *fromOutput) * fraction + *fromOutput) * kOutputGain;
        left[i] = out;
        right[i] = out;
    }
}

void QxTone::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(numParameters)) return;
    // The value picks one of three outputs by its integer part: keep it inside the table.
    float v = value >= 0.0f ? std::min(value, 1.0f) : 0.0f; // NaN becomes 0 too
    values[index] = v;
    if (index != 0) return;
    tone = v;
    fromOutput = sources[static_cast<int>(v + 1e-6f)];
    toOutput = sources[static_cast<int>(v + 0.999999f)];
    fraction = v - std::trunc(v);
}

void QxTone::clock() {}

void QxTone::setdrywet(float) {}

void QxTone::getParameterValueString(unsigned int, float, char* text) {
    if (text) std::snprintf(text, kQxValueTextSize, "%s", "todo");
}
