#include "T2LooperX.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "QxDenormals.h"
#include "T2EffectSetup.h"
#include "T2LooperSync.h"

const QxSyncList& t2LooperASyncList64() {
    return t2LooperSyncPlain();
}

const QxSyncList& t2LooperASyncListTP64() {
    return t2LooperSyncAll();
}

const float s_SizePattern[kT2LooperAPatterns][4] = {
    {0.25f, 0.25f, 0.25f, 0.25f},    // "Regular"
    {0.25f, -0.25f, 0.25f, -0.25f},  // "Reverse"
    {0.25f, 0.25f, -0.25f, -0.25f},  // "Double Reverse"
    {0.25f, -0.25f, -0.25f, -0.25f}, // "Tripple Reverse"
    {0.25f, 0.25f, -0.5f, -0.5f},    // "Long Reverse"
    {0.25f, 0.25f, 0.5f, 0.5f},      // "Get Slow"
    {0.25f, 0.25f, 0.125f, 0.125f},  // "Get Fast"
    {0.25f, 0.5f, 0.125f, 0.125f},   // "Wonky"
    {0.125f, 0.125f, 0.5f, -0.25f},  // "Wonky 2"
};

double getSamplesForSyncModeLooper(unsigned int mode, const QxSystemInfo& info, float value, double) {
    const float v = t2UnitValue(value);
    if (mode == 2) {
        const float ms = (1.0f - v) * (1.0f - v) * 98.0f + 2.0f;
        return static_cast<double>(ms * info.samplesPerMs);
    }
    const QxSyncList* list = t2LooperSyncListForMode(mode);
    return list ? t2LooperSyncedSamples(*list, v, info) : 0.0;
}

const char* getTextForSyncMode(unsigned int mode, float value, const QxSystemInfo&, char* text,
                               size_t textSize) {
    if (!text || textSize == 0) return "";
    const float v = t2UnitValue(value);
    if (mode == 2) {
        const float t = (1.0f - v) * (1.0f - v) * 198.0f + 2.0f;
        std::snprintf(text, textSize, t >= 100.0f ? "%2.0f ms" : "%2.2f ms", static_cast<double>(t));
    } else {
        t2LooperSyncText(mode, v, text, textSize);
    }
    return text;
}

T2LooperX::T2LooperX(int type, QxSystemInfo& info) : QxEffect(type, kNumParameters, info) {
    setName("Looper A");
    static const char* const names[kNumParameters] = {"Size",  "Size +/-", "Pitch +/-", "Pan",
                                                      "Decay", "Swing",    "Volume"};
    static const float defaultValues[kNumParameters] = {0.28f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f};
    t2SetUpParameters(*this, names, defaultValues);
}

T2LooperX::~T2LooperX() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2LooperX::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    volumeCoefficient = std::exp(-3141.5925f / sr); // 500 Hz
    declick.setSampleRate(sr);
    samplesPerMs = sr * 0.001f;
    onBPMChange();
    fadeLength = std::max<uint32_t>(static_cast<uint32_t>(sysinfo.rateRatio * 32.0f), 1u);
}

void T2LooperX::onBPMChange() {
    const float beats = sysinfo.samplesPerBeat * 8.0f;
    const uint32_t wanted = beats > 0.0f && beats < 4.0e9f ? static_cast<uint32_t>(beats) : 0u;
    if (wanted == recordLength && leftRecord.data) return;
    if (leftRecord.resize(size_t{wanted} + 1) && rightRecord.resize(size_t{wanted} + 1)) {
        recordLength = wanted;
    } else {
        // Keep every read and write inside what the buffers really hold.
        errorFlag = 1;
        const uint64_t held = std::min(leftRecord.size, rightRecord.size);
        recordLength = held > 0 ? static_cast<uint32_t>(held - 1) : 0u;
    }
    if (writePosition > recordLength + 1) writePosition = recordLength + 1;
}

void T2LooperX::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, t2UnitValue(value));
}

void T2LooperX::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        syncModeAttr = static_cast<uint32_t>(value);
        break;
    case 1:
        sizePattern = static_cast<uint32_t>(value);
        break;
    case 2:
        pitchMode = value;
        break;
    case 6:
        endless = value != 0;
        break;
    default:
        break;
    }
}

int T2LooperX::getAttribute(int index) const {
    switch (index) {
    case 0:
        return static_cast<int>(syncModeAttr);
    case 1:
        return static_cast<int>(sizePattern);
    case 2:
        return pitchMode;
    case 6:
        return endless ? 1 : 0;
    default:
        return 0;
    }
}

void T2LooperX::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Sync Plain", "Sync All", "Milliseconds"});
        break;
    case 1:
        options.insert(options.end(), {"Regular", "Reverse", "Double Reverse", "Tripple Reverse",
                                       "Long Reverse", "Get Slow", "Get Fast", "Wonky", "Wonky 2"});
        break;
    case 2:
        options.insert(options.end(), {"Up/Down", "Static", "Wonky"});
        break;
    case 6:
        options.insert(options.end(), {"Normal", "Endless"});
        break;
    default:
        break;
    }
}

void T2LooperX::reset() {
    if (leftRecord.data) std::fill(leftRecord.data, leftRecord.data + leftRecord.size, 0.0f);
    if (rightRecord.data) std::fill(rightRecord.data, rightRecord.data + rightRecord.size, 0.0f);
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

float T2LooperX::sizeFactor(float v) {
    if (v < 0.5f) return 1.75f * v + 0.125f;
    if (v == 0.5f) return 1.0f;
    return 7.5f * v - 3.25f;
}

float T2LooperX::staticSpeed(float v) {
    return v > 0.5f ? 4.0f * v - 1.0f : 1.5f * v + 0.25f;
}

const float* T2LooperX::patternRow() const {
    return s_SizePattern[std::min<uint32_t>(sizePattern, kT2LooperAPatterns - 1)];
}

double T2LooperX::computeBaseLength() const {
    return getSamplesForSyncModeLooper(syncModeAttr, sysinfo, values[0]) * 4.0;
}

bool T2LooperX::prepareWithTotalRunTime(double zoneLength, bool) {
    baseLength = computeBaseLength();
    runTime = zoneLength >= 0.0 ? static_cast<int32_t>(std::min(zoneLength, double{INT32_MAX})) : 0;
    runTimeCounter = 0;
    return prepare();
}

bool T2LooperX::prepare() {
    if (endless && !hardStart) {
        declick.start();
        return true;
    }
    segmentCount = 0;
    writePosition = 0;
    recording = true;
    readPosition = 0.0;
    speed = 1.0;
    if (pitchMode == 1) speed = std::min(staticSpeed(values[2]), 1.0f);
    segmentSilent = false;
    patternStep = 0;
    const double first = patternRow()[0] * baseLength;
    segmentLength = first + 1.1 + values[5] * 0.25 * first;
    swing = false;
    gainLeft = 1.0f;
    gainRight = 1.0f - values[3];
    gateLength = (values[4] * 0.875 + 0.125) * segmentLength;
    if (hardStart) {
        hardStart = false;
        smoothedVolume = values[6];
        declick.cancel();
    } else {
        declick.start();
    }
    return true;
}

void T2LooperX::setGate(unsigned int gate) {
    if (gate == 0) hardStart = true;
}

void T2LooperX::startSegment(int32_t counterBefore) {
    patternStep = (patternStep + 1) & 3u;
    // A zone without length has nothing to ramp over.
    if (runTime <= 0)
        runTimeCounter = 0;
    else if (counterBefore >= runTime)
        runTimeCounter = runTime - 1;

    baseLength = computeBaseLength();
    const double target = baseLength * sizeFactor(values[1]);
    const float progress =
        runTime > 0 ? static_cast<float>(runTimeCounter) / static_cast<float>(runTime) : 0.0f;
    const double ramped = progress * (target - baseLength) + baseLength;

    const float share = patternRow()[patternStep];
    const double length = std::fabs(share) * ramped + 0.5;
    double swingTerm = values[5] * 0.25 * length;
    if (!swing) swingTerm = -swingTerm;
    segmentLength = length + swingTerm;
    segmentCount = 0;
    segmentSilent = false;
    readPosition = share < 0.0f ? segmentLength - 1.0 : 0.0;

    switch (pitchMode) {
    case 0: // "Up/Down": drifts by up to 0.1 per segment
        speed = std::fabs(speed) + (values[2] * 0.2 - 0.1);
        break;
    case 1:
        speed = staticSpeed(values[2]);
        break;
    case 2:
        speed = 1.0;
        break;
    default:
        break;
    }
    speed = share >= 0.0f ? std::fabs(speed) : -std::fabs(speed);

    if (swing) {
        gainLeft = 1.0f;
        gainRight = 1.0f - values[3];
    } else {
        gainLeft = 1.0f - values[3];
        gainRight = 1.0f;
    }
    swing = !swing;
    gateLength = (values[4] * 0.875 + 0.125) * segmentLength;
}

float T2LooperX::gateGain() const {
    const double count = segmentCount;
    const int64_t fade = fadeLength;
    const int64_t g = static_cast<int64_t>(gateLength);
    if (count > gateLength) return 0.0f;
    if (count < static_cast<double>(fade)) return static_cast<float>(count / static_cast<double>(fade));
    if (g >= fade && count > static_cast<double>(g - fade))
        return static_cast<float>(1.0 - (count - static_cast<double>(g - fade)) / static_cast<double>(fade));
    return 1.0f;
}

float T2LooperX::edgeGain(double position) const {
    const int64_t p = static_cast<int64_t>(position);
    const int64_t fade = fadeLength;
    const int64_t s = static_cast<int64_t>(segmentLength);
    if (p < fade) return static_cast<float>(p) / static_cast<float>(fade);
    if (p > s - fade) return 1.0f - static_cast<float>(p - (s - fade)) / static_cast<float>(fade);
    return 1.0f;
}

void T2LooperX::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    if (!leftRecord.data || !rightRecord.data) {
        std::fill(left, left + samples, 0.0f);
        std::fill(right, right + samples, 0.0f);
        return;
    }
    QxDenormals denormals;
    const float* recL = leftRecord.data;
    const float* recR = rightRecord.data;
    const uint32_t last = recordLength;
    const double entries = static_cast<double>(last) + 1.0;

    const uint32_t w0 = writePosition;
    for (int i = 0; recording && i < samples; ++i) {
        if (writePosition <= last) {
            leftRecord[writePosition] = left[i];
            rightRecord[writePosition] = right[i];
            ++writePosition;
        }
        if (writePosition > last) {
            recording = false;
            writePosition = last + 1;
        }
    }

    const float volume = values[6];
    for (int i = 0; i < samples; ++i) {
        float outL = 0.0f, outR = 0.0f;
        if (!segmentSilent) {
            // playback never overtakes the recording
            const double available = static_cast<double>(w0) + i;
            if (readPosition >= available && available > 0.0) readPosition = available;
            // Past the end of the recording (long segments, swing, a large "Size +/-") the read
            // wraps round the buffer, as the interpolation partner does, instead of leaving it.
            double p = readPosition >= 0.0 ? readPosition : 0.0;
            if (p >= entries) p = std::fmod(p, entries);
            const uint32_t k = std::min(static_cast<uint32_t>(p), last);
            const uint32_t k2 = k + 1 >= last ? 0u : k + 1;
            const float w = static_cast<float>(p - static_cast<double>(k));
            outL = recL[k] + (recL[k2] - recL[k]) * w;
            outR = recR[k] + (recR[k2] - recR[k]) * w;
        }

        const int32_t counterBefore = runTimeCounter;
        if (runTimeCounter < INT32_MAX) ++runTimeCounter;
        ++segmentCount;
        if (static_cast<double>(segmentCount) >= segmentLength) startSegment(counterBefore);

        if (pitchMode == 2) {
            const double wobble =
                (2.0 * values[2] - 1.0) * std::sin(2.0 * std::numbers::pi * segmentCount / segmentLength) +
                1.0;
            speed = std::copysign(wobble, speed);
        }

        readPosition += speed;
        if (readPosition >= segmentLength || readPosition < 0.0) segmentSilent = true;
        if (segmentSilent) {
            left[i] = right[i] = 0.0f;
            continue;
        }

        smoothedVolume = (smoothedVolume - volume) * volumeCoefficient + volume;
        const float g = std::clamp(smoothedVolume * gateGain() * edgeGain(readPosition), 0.0f, 1.0f);
        left[i] = outL * gainLeft * g;
        right[i] = outR * gainRight * g;
    }

    declick.process(left, right, samples);
}

void T2LooperX::getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) {
    if (!text) return;
    if (index == 1 || index == 2) {
        std::snprintf(text, kQxValueTextSize, "%8.2f", static_cast<double>(value * 200.0f - 100.0f));
    } else if (index == 0) {
        const int m = static_cast<unsigned char>(mode);
        if (m <= 2)
            getTextForSyncMode(static_cast<unsigned>(m), value, sysinfo, text, kQxValueTextSize);
        else
            std::snprintf(text, kQxValueTextSize, ".");
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
    }
}

float T2LooperX::getNumSteps(unsigned int index, int mode) const {
    if (index != 0) return 0.0f;
    if (mode == 0) return t2LooperASyncList64().countF;
    if (mode == 1) return t2LooperASyncListTP64().countF;
    return 0.0f;
}
