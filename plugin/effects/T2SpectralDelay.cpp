#include "T2SpectralDelay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QxDenormals.h"

namespace {

// Parameter values come from zones, presets and controllers; NaN or values outside 0..1 must not
// reach the table indices.
float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// One-pole glide of a level towards its parameter value.
float follow(float smoothed, float target, float coefficient) {
    return (smoothed - target) * coefficient + target;
}

} // namespace

T2SpectralDelay::T2SpectralDelay(long id, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, lists), bandFrequencies(info), bandGains(info) {
    for (QxRamp& ramp : delayRamps) ramp.bind(info);
    std::fill(std::begin(leftWeights), std::end(leftWeights), 1.0f);
    std::fill(std::begin(rightWeights), std::end(rightWeights), 1.0f);

    setName("Spectrum");
    static const char* const names[kNumParameters] = {"Delay",     "Diffusion", "Input", "Frequency",
                                                      "Resonance", "Bands",     "Pan"};
    static const float defaultValues[kNumParameters] = {0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.0f};
    for (int i = 0; i < kNumParameters; ++i) setParameterName(static_cast<unsigned>(i), names[i]);
    onSRATEChange();
    // "Resonance" last, after the band count has set up the bands
    for (unsigned i : {0u, 1u, 2u, 3u, 5u, 6u, 4u}) {
        defaults[i] = defaultValues[i];
        setParameter(i, defaultValues[i]);
    }
    setCutoff();
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2SpectralDelay::~T2SpectralDelay() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2SpectralDelay::onBPMChange() {
    const float wanted = sysinfo.samplesPerBeat * 16.0f;
    const size_t entries = wanted > 0.0f ? static_cast<size_t>(wanted + 1.0f) : 1;
    const bool ok = leftLine.resize(entries) && rightLine.resize(entries);
    if (ok) {
        lineLength = wanted;
    } else {
        // Keep every read and write inside what the lines really hold.
        errorFlag = 1;
        const uint64_t held = std::min(leftLine.size, rightLine.size);
        lineLength = held > 1 ? static_cast<float>(held - 1) : 0.0f;
    }
    if (!(lineLength > static_cast<float>(writePosition))) writePosition = 0;
}

void T2SpectralDelay::onSRATEChange() {
    onBPMChange();
    // decay to 1 percent in 2.8 ms
    const double limiter = std::pow(2.0, -6.643856 / (0.0028 * sysinfo.sampleRateInt + 0.001));
    leftAttack = leftRelease = rightAttack = rightRelease = limiter;
    for (DelayGlide& glide : delayGlides) glide.ticksPerMs = sysinfo.samplesPerMsPerDivisor;
    fadeLength = 32.0f * sysinfo.rateRatio;
    const float onePole = std::exp(-1256.637f / sysinfo.sampleRate); // 200 Hz
    bandsCoefficient = panCoefficient = resonanceCoefficient = inputCoefficient = onePole;
    declick.setSampleRate(sysinfo.sampleRate);
    inverseRateRatio = 1.0f / sysinfo.rateRatio;
    // the band coefficients are tuned per rate
    setCutoff();
}

float T2SpectralDelay::resoTransform(float r) {
    return r < 0.5f ? 1.8f * r : 0.19f * r + 0.80499995f;
}

void T2SpectralDelay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    value = unit(value);
    QxEffect::setParameter(index, value);
    if (index == 3) {
        if (value != lastFrequency) {
            lastFrequency = value;
            setCutoff();
        }
    } else if (index == 5) {
        const int32_t m = static_cast<int32_t>(value * 30.0f) + 2;
        if (m != bandCount || appliedThinning != attribute5) {
            appliedThinning = attribute5;
            bandCount = m;
            std::fill(std::begin(bandGains.target), std::end(bandGains.target), 0.0f);
            // "2nd" and "3rd" keep every second or third band
            const int step =
                attribute5 < 0 ? 1 : static_cast<int>(std::min<int64_t>(int64_t{attribute5} + 1, kBands));
            for (int k = 0; k < m; k += step) bandGains.target[k] = 1.0f;
            setCutoff();
        }
    }
}

void T2SpectralDelay::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        attribute0 = value;
        break;
    case 1:
        attribute1 = value;
        break;
    case 2:
        attribute2 = value;
        break;
    case 3:
        attribute3 = value;
        setCutoff();
        break;
    case 5:
        attribute5 = value;
        setParameter(5, values[5]);
        break;
    case 6:
        attribute6 = value;
        break;
    default:
        break;
    }
}

int T2SpectralDelay::getAttribute(int index) const {
    switch (index) {
    case 0:
        return attribute0;
    case 1:
        return attribute1;
    case 2:
        return attribute2;
    case 3:
        return attribute3;
    case 5:
        return attribute5;
    case 6:
        return attribute6;
    default:
        return 0;
    }
}

void T2SpectralDelay::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Normal", "Synced 1", "Synced 2", "Synced 3", "Narrow 1", "Narrow 2"});
        break;
    case 2:
        options.insert(options.end(), {"No Reset", "Reset"});
        break;
    case 3:
        options.insert(options.end(), {"Regular", "Inverse Mix", "Upward", "Single Freq", "Center Up",
                                       "Center Down", "Narrow Down", "Narrow Up"});
        break;
    case 5:
        options.insert(options.end(), {"Off", "2nd", "3rd"});
        break;
    case 6:
        options.insert(options.end(), {"Pan", "Pan 2", "Pan 3"});
        break;
    default:
        break;
    }
}

void T2SpectralDelay::setCutoff() {
    t2SpecBandFrequencies(lastFrequency, bandCount, attribute3, inverseRateRatio, bandFrequencies.target);
}

void T2SpectralDelay::calculateDelayTimes(bool immediate) {
    float delays[kBands];
    t2SpecBandDelays(attribute0, values[0], values[1], sysinfo, lineLength - 64.0f, delays);
    for (int k = 0; k < kBands; ++k) {
        DelayGlide& glide = delayGlides[k];
        const float delay = delays[k];
        if (immediate) {
            glide.target = glide.current = delay;
            glide.step = 0.0f;
            glide.ticksLeft = 0;
            delayRamps[k].setTarget(delay);
            continue;
        }
        if (delay != glide.target) {
            // 100 ms of clock ticks, counted at the clock rate that is in force now (an early copy
            // could still hold the framework's coarser clock)
            glide.ticksPerMs = sysinfo.samplesPerMsPerDivisor;
            const float ticks = glide.ticksPerMs * 100.0f;
            glide.ticksLeft = ticks >= 1.0f ? static_cast<int32_t>(std::min(ticks, 1.0e6f)) : 1;
            glide.target = delay;
            glide.step = (glide.current - glide.target) / static_cast<float>(glide.ticksLeft);
        }
        if (glide.current != glide.target) {
            glide.current -= glide.step;
            if (--glide.ticksLeft <= 0) {
                glide.current = glide.target;
                glide.step = 0.0f;
                glide.ticksLeft = 0;
            }
        }
        delayRamps[k].setTarget(glide.current);
    }
}

void T2SpectralDelay::clock() {
    // the ramps are set up towards the glides inside
    calculateDelayTimes(false);
    bandFrequencies.setup();
    bandGains.setup();
}

bool T2SpectralDelay::prepare() {
    setCutoff();
    if (attribute2 > 0) {
        fadeCounter = 0;
        if (!fresh) declick.start();
    } else {
        fadeCounter = static_cast<int32_t>(lineLength);
    }
    std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), leftFilters.f);
    std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), rightFilters.f);
    calculateDelayTimes(fresh);
    if (fresh) {
        leftFilters.clearState();
        rightFilters.clearState();
        for (QxRamp& ramp : delayRamps) ramp.jumpToTarget();
        bandFrequencies.jumpToTargets();
        bandGains.jumpToTargets();
        smoothedBands = values[5];
        smoothedPan = values[6];
        smoothedResonance = resoTransform(values[4]);
        smoothedInput = values[2];
        std::fill(std::begin(leftFilters.q), std::end(leftFilters.q), 1.0f - smoothedResonance);
        std::fill(std::begin(rightFilters.q), std::end(rightFilters.q), 1.0f - smoothedResonance);
        std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), leftFilters.f);
        std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), rightFilters.f);
        fresh = false;
    }
    return true;
}

void T2SpectralDelay::setGate(unsigned int g) {
    gate = g != 0 ? 1 : 0;
    if (g == 0) fresh = true;
}

void T2SpectralDelay::reset() {
    // Clears everything that holds signal, so that a poisoned block does not outlive a reset.
    if (leftLine.data) std::fill(leftLine.data, leftLine.data + leftLine.size, 0.0f);
    if (rightLine.data) std::fill(rightLine.data, rightLine.data + rightLine.size, 0.0f);
    leftFilters.clearState();
    rightFilters.clearState();
    leftEnvelope = rightEnvelope = 0.0;
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

void T2SpectralDelay::updatePanWeights(float u) {
    for (int k = 0; k < kBands; ++k) {
        bool leftFull;
        switch (attribute6) {
        case 0: // "Pan": alternate bands
            leftFull = (k & 1) == 0;
            break;
        case 1: // "Pan 2": alternate pairs
            leftFull = (k & 3) < 2;
            break;
        case 2: // "Pan 3": alternate groups of four
            leftFull = ((k >> 2) & 1) != 0;
            break;
        default: // unknown patterns keep the last weights
            return;
        }
        leftWeights[k] = leftFull ? 1.0f : u;
        rightWeights[k] = leftFull ? u : 1.0f;
    }
}

void T2SpectralDelay::processBands(float* left, float* right, int n) {
    const float length = lineLength;
    const double lengthD = static_cast<double>(length);
    const uint32_t lastEntry = static_cast<uint32_t>(length - 1.0f);
    const float maxDelay = length - 1.0f;
    const float* lineL = leftLine.data;
    const float* lineR = rightLine.data;
    alignas(16) float inL[kBands], inR[kBands], outL[kBands], outR[kBands];

    for (int i = 0; i < n; ++i) {
        if (fadeCounter < INT32_MAX) ++fadeCounter;
        const float counter = static_cast<float>(fadeCounter);

        for (int k = 0; k < kBands; ++k) {
            // a glide after a tempo change may briefly ask for more than the shorter line holds
            const float d = std::clamp(static_cast<float>(delayRamps[k].step()), 0.0f, maxDelay);
            float g;
            if (counter >= d + fadeLength)
                g = 1.0f;
            else if (d > counter)
                g = 0.0f;
            else
                g = (counter - d) / fadeLength;

            double p = static_cast<double>(writePosition) - static_cast<double>(d);
            if (p < 0.0) p += lengthD;
            if (p < 0.0) p = 0.0;
            uint32_t a, b;
            if (p >= lengthD - 1.0) {
                a = lastEntry;
                b = 0;
            } else {
                a = static_cast<uint32_t>(p);
                b = a + 1;
            }
            const float frac = static_cast<float>(p - std::trunc(p));
            inL[k] = (lineL[a] + (lineL[b] - lineL[a]) * frac) * g;
            inR[k] = (lineR[a] + (lineR[b] - lineR[a]) * frac) * g;
        }

        bandFrequencies.step();
        std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), leftFilters.f);
        std::copy(std::begin(bandFrequencies.current), std::end(bandFrequencies.current), rightFilters.f);

        const float reso = resoTransform(values[4]);
        smoothedResonance = follow(smoothedResonance, reso, resonanceCoefficient);
        if (std::fabs(smoothedResonance - reso) >= 0.001f) {
            const float q = 1.0f - smoothedResonance;
            std::fill(std::begin(leftFilters.q), std::end(leftFilters.q), q);
            std::fill(std::begin(rightFilters.q), std::end(rightFilters.q), q);
        }

        leftFilters.process(inL, outL);
        rightFilters.process(inR, outR);
        bandGains.step();

        // narrow bands ring louder: pull the level down at high resonance and with many bands
        const float resonanceGain = smoothedResonance > 0.75f ? 3.8125f - 3.75f * smoothedResonance : 1.0f;
        smoothedBands = follow(smoothedBands, values[5], bandsCoefficient);
        const float bandsGain = smoothedBands > 0.5f ? (1.5f - smoothedBands) * resonanceGain : resonanceGain;
        smoothedInput = follow(smoothedInput, values[2], inputCoefficient);
        const float level = smoothedInput * bandsGain;

        smoothedPan = follow(smoothedPan, values[6], panCoefficient);
        updatePanWeights(1.0f - smoothedPan);

        float sumL = 0.0f, sumR = 0.0f;
        for (int k = 0; k < kBands; ++k) {
            const float gain = bandGains.current[k] * level;
            sumL += outL[k] * gain * leftWeights[k];
            sumR += outR[k] * gain * rightWeights[k];
        }
        left[i] = sumL;
        right[i] = sumR;

        if (static_cast<float>(++writePosition) >= length) writePosition = 0;
    }
}

void T2SpectralDelay::limit(float* samples, int n, double& envelope, double attack, double release) {
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(static_cast<double>(samples[i]));
        envelope = (envelope - a) * (a > envelope ? attack : release) + a;
        if (envelope > 1.0) samples[i] = static_cast<float>(samples[i] / envelope);
    }
}

void T2SpectralDelay::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    const float length = lineLength;
    // Lines that could not be allocated leave the signal untouched.
    if (!(length >= 2.0f) || !leftLine.data || !rightLine.data) return;
    QxDenormals denormals;

    const uint32_t start = writePosition;
    uint32_t w = start;
    for (int i = 0; i < samples; ++i) {
        leftLine[w] = left[i];
        rightLine[w] = right[i];
        if (static_cast<float>(++w) >= length) w = 0;
    }
    if (gate == 0) {
        writePosition = w;
        return;
    }
    writePosition = start;
    processBands(left, right, samples);
    declick.process(left, right, samples);
    limit(left, samples, leftEnvelope, leftAttack, leftRelease);
    limit(right, samples, rightEnvelope, rightAttack, rightRelease);
}

float T2SpectralDelay::getNumSteps(unsigned int index, int) const {
    return index == 5 ? 31.0f : 0.0f;
}

void T2SpectralDelay::getParameterValueString(unsigned int index, float value, char* text) {
    if (!text) return;
    const float v = unit(value);
    if (index == 0) {
        switch (attribute1) {
        case 0:
            std::snprintf(text, kQxValueTextSize, "%3.2f Hz",
                          static_cast<double>(t2SpecFractionalNoteFrequency(sysinfo, 60.0f * v + 24.0f)));
            return;
        case 1:
            std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(7.5f * v + 1.0f));
            return;
        case 2: {
            const float samples = std::trunc(v * 0.25f * sysinfo.samplesPerBeat);
            std::snprintf(text, kQxValueTextSize, "%3.2f ms",
                          static_cast<double>(samples * 1000.0f / sysinfo.sampleRate));
            return;
        }
        default:
            break;
        }
    } else if (index == 5) {
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(30.0f * v + 0.5f) + 2);
        return;
    }
    std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
}

void T2SpectralDelay::getParameterValueStringWithMode(unsigned int index, char mode, float value,
                                                      char* text) {
    if (!text) return;
    const float v = unit(value);
    if (index == 1) {
        if (value < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (value > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", static_cast<double>(200.0f * value - 100.0f));
        return;
    }
    if (index != 0) {
        getParameterValueString(index, value, text);
        return;
    }
    auto hz = [text](float f) { std::snprintf(text, kQxValueTextSize, "%3.2f Hz", static_cast<double>(f)); };
    switch (mode) {
    case 0:
        hz(t2SpecNoteFrequency(sysinfo, static_cast<int>(60.0f * v + 25.0f)));
        break;
    case 1:
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(7.5f * v + 1.0f));
        break;
    case 2:
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(15.5f * v + 1.0f));
        break;
    case 3:
        std::snprintf(text, kQxValueTextSize, "%d", static_cast<int>(31.5f * v + 1.0f));
        break;
    case 4:
        hz(t2SpecFractionalNoteFrequency(sysinfo, 72.0f * v - 12.0f));
        break;
    case 5:
        hz(t2SpecNoteFrequency(sysinfo, static_cast<int>(60.0f * v + 36.0f)));
        break;
    default: // unknown patterns leave the text alone
        break;
    }
}
