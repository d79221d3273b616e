/*
 * Base effect that holds the per-parameter values, defaults and names, the dry/wet gains and a
 * reference to shared system info. It supplies do-nothing or bounded-text defaults for every
 * virtual operation. setSyncMode and resetParameter chain so that a mode change re-applies every
 * stored value through the subclass's own setParameter. bruteForceReset runs that same path and
 * one clock tick with smoothing switched off through shared system values. Name and value texts
 * are bounded by their buffer sizes.
 */
#include "QxEffect.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
void copyBounded(char* dest, size_t size, const char* text) {
    // A null or zero-size destination is left alone, and a null text writes an empty string.
    // snprintf truncates and terminates.
    if (!dest || size == 0) return;
    std::snprintf(dest, size, "%s", text ? text : "");
}

// A gain of sqrt(x) that is 0 for subnormal and negative arguments instead of NaN or a denormal.
float equalPowerGain(float x) {
    // Magnitudes below FLT_MIN, negatives and NaN all give 0.
    return std::fabs(x) < FLT_MIN || !(x > 0.0f) ? 0.0f : std::sqrt(x);
}
} // namespace

QxEffect::QxEffect(int effectId, int parameterCount, QxSystemInfo& info, QxPowerSyncList* lists)
    : id(effectId), numParameters(parameterCount > 0 ? parameterCount : 0), sysinfo(info),
      memoryManager(info.memoryManager), syncLists(lists) {
    copyBounded(name, sizeof name, "QxEffect unspecified");
    if (numParameters != 0) {
        values = std::make_unique<float[]>(numParameters);
        defaults = std::make_unique<float[]>(numParameters);
        parameterNames = std::make_unique<char[][kQxParameterNameSize]>(numParameters);
        for (int i = 0; i < numParameters; ++i) {
            copyBounded(parameterNames[i], kQxParameterNameSize, "no name set");
            // Every default is 0.5 and every value 0 until set.
            defaults[i] = 0.5f;
            values[i] = 0.0f;
        }
    }
}

QxEffect::~QxEffect() = default;

QxEffect* QxEffect::getFX(int) {
    return this;
}

void QxEffect::setName(const char* text) {
    copyBounded(name, sizeof name, text);
}

void QxEffect::onBPMChange() {}
void QxEffect::onSRATEChange() {}
void QxEffect::onBlockSizeChange() {}
void QxEffect::process(float*, float*) {}
void QxEffect::blockprocess(float*, float*, int) {}
void QxEffect::blockprocessWet(float*, float*, int) {}

void QxEffect::setParameter(unsigned int index, float value) {
    // Controller maps and stored states may name a parameter this effect does not have.
    if (index >= static_cast<unsigned int>(numParameters)) return;
    values[index] = value;
}

void QxEffect::setAttribute(int, int) {}
int QxEffect::getAttribute(int) const {
    return 0;
}
void QxEffect::getAttributeOptions(int, std::vector<std::string>&) {}
float QxEffect::getSilenceValue(int) const {
    return -1.0f;
}
int QxEffect::reservedSlot15() {
    return 0;
}
void QxEffect::reservedSlot16() {}
int QxEffect::reservedSlot17() {
    return 0;
}
int QxEffect::reservedSlot18() {
    return 0;
}

void QxEffect::getParameterName(unsigned int index, char* text) {
    if (index >= static_cast<unsigned int>(numParameters)) {
        copyBounded(text, kQxParameterNameSize, "unused");
        return;
    }
    // Longer names are cut to 31 characters plus the terminator.
    copyBounded(text, kQxParameterNameSize, parameterNames[index]);
}

const char* QxEffect::getParameterName(unsigned int index) {
    // Beyond the count this returns a fixed text instead of a name.
    if (index >= static_cast<unsigned int>(numParameters)) return "fail";
    return parameterNames[index];
}

void QxEffect::reset() {}
void QxEffect::clock() {}
bool QxEffect::prepare() {
    return true;
}
bool QxEffect::prepareWithTotalRunTime(double, bool) {
    return prepare();
}
void QxEffect::unprepare() {}
bool QxEffect::needsClock() const {
    return false;
}
void QxEffect::setNote(unsigned int, unsigned int) {}
void QxEffect::setGate(unsigned int) {}

void QxEffect::setdrywet(float value) {
    drywet = value;
    // 0.5 gives about 0.7071 for both gains, and 1 gives wet 1 and dry 0. A value of 1.2 gives dry
    // 0, because the negative argument maps to 0.
    wetGain = equalPowerGain(value);
    dryGain = equalPowerGain(1.0f - value);
}

float QxEffect::getDefaultValue(int index) const {
    if (index < 0 || index >= numParameters) return 0.0f;
    return defaults[index];
}

bool QxEffect::reservedSlot31() {
    return true;
}
void QxEffect::reservedSlot32() {}

void QxEffect::setMemReset(QxMemoryManager* manager) {
    memoryManager = manager;
}

void QxEffect::getParameterValueString(unsigned int, float value, char* text) {
    if (!text) return;
    // %f prints six decimals, so 0.5 becomes "0.500000".
    std::snprintf(text, kQxValueTextSize, "%f", static_cast<double>(value));
}

void QxEffect::getParameterValueStringWithMode(unsigned int index, char, float value, char* text) {
    getParameterValueString(index, value, text);
}

bool QxEffect::getBipolarDisplay(unsigned int) {
    return false;
}

void QxEffect::setSyncMode(QxSyncFilter mode) {
    // The mode is stored first so that each re-applied value is read under it.
    syncMode = mode;
    resetParameter();
}

void QxEffect::fillParamMenu(unsigned int, std::vector<std::string>&) const {}
float QxEffect::getNumSteps(unsigned int, int) const {
    return 0.0f;
}

void QxEffect::getParameterValueString(unsigned int index, char* text) {
    if (index >= static_cast<unsigned int>(numParameters)) {
        copyBounded(text, kQxValueTextSize, "unused");
        return;
    }
    // Dispatches to the virtual three-argument form with the stored value, so a subclass's
    // formatting applies.
    getParameterValueString(index, values[index], text);
}

void QxEffect::resetParameter() {
    // Goes through the virtual setParameter, so subclasses recompute their derived state from
    // values.
    for (int i = 0; i < numParameters; ++i) setParameter(static_cast<unsigned int>(i), values[i]);
}

void QxEffect::bruteForceReset() {
    // The negative rate tells rate-smoothed setters to jump; a zero factor makes clock() jump too.
    sysinfo.samplesPerMsPerDivisor = -sysinfo.samplesPerMsPerDivisor;
    resetParameter();
    const float savedFactor = sysinfo.smoothingFactor;
    sysinfo.smoothingFactor = 0.0f;
    clock();
    // A second negation restores the exact prior rate, and both shared values are back before
    // returning.
    sysinfo.samplesPerMsPerDivisor = -sysinfo.samplesPerMsPerDivisor;
    sysinfo.smoothingFactor = savedFactor;
}

bool QxEffect::paramCanHaveMenu(unsigned int index) {
    // Builds a throwaway list, so this call allocates.
    std::vector<std::string> entries;
    fillParamMenu(index, entries);
    return !entries.empty();
}

void QxEffect::setParameterName(unsigned int index, const char* text) {
    if (index >= static_cast<unsigned int>(numParameters)) return;
    // An out-of-range index leaves every name unchanged.
    copyBounded(parameterNames[index], kQxParameterNameSize, text);
}
