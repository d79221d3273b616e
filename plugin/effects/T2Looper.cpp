#include "T2Looper.h"

#include "T2StereoCircle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "QxDenormals.h"
#include "T2EffectSetup.h"
#include "T2LooperSync.h"

namespace t2looperb {

const QxSyncList& syncList64() {
    return t2LooperSyncPlain();
}

const QxSyncList& syncListTP64() {
    return t2LooperSyncAll();
}

double getSamplesForSyncModeLooper(unsigned int mode, const QxSystemInfo& info, float value) {
    const float v = t2UnitValue(value);
    if (mode == 2) return static_cast<double>((1.0f - 0.95f * v) * info.samplesPerBeat);
    const QxSyncList* list = t2LooperSyncListForMode(mode);
    return list ? t2LooperSyncedSamples(*list, v, info) : 0.0;
}

const char* getTextForSyncModeB(unsigned int mode, float value, const QxSystemInfo& info, char* text,
                                size_t textSize) {
    if (!text || textSize == 0) return "";
    const float v = t2UnitValue(value);
    if (mode == 2) {
        const double samples = std::trunc(static_cast<double>((1.0f - 0.95f * v) * info.samplesPerBeat));
        const double ms = info.sampleRate > 0.0f
                              ? std::trunc(samples * 1000.0 / static_cast<double>(info.sampleRate))
                              : 0.0;
        if (ms >= 1000.0)
            std::snprintf(text, textSize, "%2.2f s", ms * 0.001);
        else if (ms > 99.0)
            std::snprintf(text, textSize, "%2.0f ms", ms);
        else
            std::snprintf(text, textSize, "%2.2f ms", ms);
    } else {
        t2LooperSyncText(mode, v, text, textSize);
    }
    return text;
}

} // namespace t2looperb

T2Looper::T2Looper(int type, QxSystemInfo& info) : QxEffect(type, kNumParameters, info) {
    setName("Looper B");
    static const char* const names[kNumParameters] = {"Size",  "Speed Start", "Speed End", "Slope",
                                                      "Decay", "Swing",       "Volume"};
    static const float defaultValues[kNumParameters] = {0.2f, 1.0f, 0.75f, 0.0f, 1.0f, 0.0f, 1.0f};
    t2SetUpParameters(*this, names, defaultValues);
}

T2Looper::~T2Looper() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Looper::onSRATEChange() {
    onBPMChange();
    const float sr = sysinfo.sampleRate;
    volumeCoefficient = std::exp(-1256.637f / sr); // 200 Hz
    slopeCoefficient = volumeCoefficient;
    decayCoefficient = std::exp(-78.53981f / sr); // 12.5 Hz
    declick.setSampleRate(sr);
    samplesPerMs = sr * 0.001f;
    fadeLength = std::max<uint32_t>(static_cast<uint32_t>(sysinfo.rateRatio * 32.0f), 1u);
}

void T2Looper::onBPMChange() {
    const float beats = sysinfo.samplesPerBeat * 16.0f;
    const uint32_t wanted = beats > 0.0f && beats < 2.0e9f ? static_cast<uint32_t>(beats) : 0u;
    if (wanted == recordLength && leftBuffer.data) return;
    if (leftBuffer.resize(size_t{wanted} + 1) && rightBuffer.resize(size_t{wanted} + 1)) {
        recordLength = wanted;
    } else {
        // Keep every read and write inside what the buffers really hold.
        errorFlag = 1;
        const uint64_t held = std::min(leftBuffer.size, rightBuffer.size);
        recordLength = held > 0 ? static_cast<uint32_t>(held - 1) : 0u;
    }
    if (writePosition < 0 || static_cast<uint32_t>(writePosition) >= recordLength) writePosition = 0;
    // After the circle shrank, positions from the longer circle may lie beyond it by more than one
    // length: bring them back with a full modulo.
    loopStart = wrapIntoBuffer(loopStart);
    readPosition = wrapIntoBuffer(readPosition);
}

double T2Looper::wrapIntoBuffer(double position) const {
    const double length = recordLength;
    if (!(length > 0.0) || !std::isfinite(position)) return 0.0;
    if (position < 0.0) position += length;
    if (position >= length) position -= length;
    if (position < 0.0 || position >= length) {
        position = std::fmod(position, length);
        if (position < 0.0) position += length;
        if (position >= length) position = 0.0;
    }
    return position;
}

void T2Looper::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, t2UnitValue(value));
}

void T2Looper::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        syncModeAttr = static_cast<uint32_t>(value);
        break;
    case 1:
        loopMode = static_cast<uint32_t>(value);
        break;
    case 2:
        glideDirection = static_cast<uint32_t>(value);
        break;
    default:
        break;
    }
}

int T2Looper::getAttribute(int index) const {
    switch (index) {
    case 0:
        return static_cast<int>(syncModeAttr);
    case 1:
        return static_cast<int>(loopMode);
    case 2:
        return static_cast<int>(glideDirection);
    default:
        return 0;
    }
}

void T2Looper::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Sync Plain", "Sync All", "Milliseconds"});
        break;
    case 1:
        options.insert(options.end(), {"Loop", "Continues", "Endless"});
        break;
    case 2:
        options.insert(options.end(), {"Forward", "Ping Pong"});
        break;
    default:
        break;
    }
}

void T2Looper::reset() {
    if (leftBuffer.data) std::fill(leftBuffer.data, leftBuffer.data + leftBuffer.size, 0.0f);
    if (rightBuffer.data) std::fill(rightBuffer.data, rightBuffer.data + rightBuffer.size, 0.0f);
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

void T2Looper::clock() {
    speedStart = t2looperb::scale1ToMin4(values[1]);
    speedEnd = t2looperb::scale1ToMin4(values[2]);
}

bool T2Looper::prepare() {
    if (loopMode == 2 && !hardStart) return true;
    samplesRemaining = 0;
    setLoopStart = true;
    segmentCount = 0;
    recordedCount = 0;
    speedStart = t2looperb::scale1ToMin4(values[1]);
    speedEnd = t2looperb::scale1ToMin4(values[2]);
    if (hardStart) {
        smoothedVolume = values[6];
        smoothedSlope = values[3];
        hardStart = false;
        declick.cancel();
    } else {
        declick.start();
    }
    return true;
}

void T2Looper::setGate(unsigned int gate) {
    if (gate == 0) hardStart = true;
    gateOpen = gate != 0;
}

void T2Looper::record(const float* left, const float* right, int n) {
    auto w = static_cast<uint32_t>(writePosition);
    recordInto(w, recordedCount, left, right, n);
    writePosition = static_cast<int32_t>(w);
}

void T2Looper::recordInto(uint32_t& writeAt, int32_t& recorded, const float* left, const float* right,
                          int n) const {
    // Sample by sample as in playback: "Endless" takes exactly half the circle after a restart,
    // wherever the pieces end.
    if (loopMode == 2) {
        n = std::clamp(static_cast<int32_t>(recordLength / 2) - recorded, 0, n);
        recorded += n;
    }
    writeAt = writeIntoCircle(leftBuffer.data, rightBuffer.data, recordLength, writeAt, left, right, n).next;
}

void T2Looper::startSegment(int32_t inputPosition) {
    const double synced = t2looperb::getSamplesForSyncModeLooper(syncModeAttr, sysinfo, values[0]);
    const auto length = synced > 0.0 ? static_cast<int64_t>(std::min(synced, 1.0e12)) : int64_t{0};
    const auto swingTerm = static_cast<int64_t>(static_cast<double>(length) * 0.5 * values[5]);
    segmentLength = static_cast<uint64_t>((segmentCount & 1u) == 0 ? length + swingTerm : length - swingTerm);
    ++segmentCount;
    if (setLoopStart || loopMode == 1) {
        // the buffer position of this input sample
        loopStart = static_cast<double>(inputPosition);
        setLoopStart = false;
    }
    readPosition = loopStart;
    decayPoint = values[4] * 0.875 + 0.125;
    decayEnvelope = 1.0f;
    samplesRemaining = segmentLength + 1;
}

float T2Looper::fadeGain() const {
    const auto remaining = static_cast<int64_t>(samplesRemaining);
    const int64_t fade = fadeLength;
    const auto length = static_cast<int64_t>(segmentLength);
    if (remaining < fade) return static_cast<float>(remaining) / static_cast<float>(fade);
    if (remaining > length - fade)
        return 1.0f - static_cast<float>(remaining - (length - fade)) / static_cast<float>(fade);
    return 1.0f;
}

namespace {

// A smoothed value equal to its goal stays bit for bit where it is (a negative zero would not).
bool settled(float value, float goal) {
    return value == goal && !std::signbit(value) && !std::signbit(goal);
}

// Whether n reads from `position` on, each moving by at most `step`, stay clear of the slots that
// samples 1 to n - 1 of the stretch go to, from write position w on, in a circle of `length`: the
// stretch may then go in before any of it is read. The margin covers both interpolation partners
// and the rounding of the read position to float.
bool readsClearOfStretch(double position, double step, uint32_t w, int n, double length) {
    if (!(length < 0x1p30)) return false;
    double d = position - static_cast<double>(w);
    d -= length * std::floor(d / length);
    const double reach = static_cast<double>(n) * step + 3.0 + length * 0x1p-23;
    return d - reach > static_cast<double>(n - 1) && d + reach < length + 1.0;
}

// Whether n reads from `position` on, each moving by at most `step`, stay inside the circle with
// both partners, after the rounding to float, so that nothing needs wrapping or clamping.
bool readsInside(double position, double step, int n, double length) {
    const double reach = static_cast<double>(n) * step + 3.0 + length * 0x1p-23;
    return length < 0x1p30 && position - reach >= 0.0 && position + reach < length - 2.0;
}

} // namespace

void T2Looper::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    if (!leftBuffer.data || !rightBuffer.data || recordLength == 0) return;
    if (!gateOpen) {
        record(left, right, samples);
        return;
    }

    QxDenormals denormals;
    float* bufL = leftBuffer.data;
    float* bufR = rightBuffer.data;
    const uint32_t last = recordLength;
    const double length = recordLength;
    const float volume = values[6];
    const float slope = values[3];
    const bool pingPong = glideDirection == 1;
    const double speedRange = speedEnd - speedStart;
    const double speed0 = speedStart;
    const float volumeK = volumeCoefficient;
    const float slopeK = slopeCoefficient;
    const float decayK = decayCoefficient;
    const int64_t fade = fadeLength;
    // The block's state lives in locals: the output stores could alias the float members.
    float volumeNow = smoothedVolume;
    float slopeNow = smoothedSlope;
    // Each input sample goes into the circle just before its output sample is read, so playback
    // never hears input that comes later in the piece, however the stream is cut into pieces.
    uint32_t writeAt = static_cast<uint32_t>(writePosition);
    const int32_t half = static_cast<int32_t>(recordLength / 2);
    const bool endless = loopMode == 2;
    int32_t recorded = recordedCount;
    auto recordSample = [&](int at) {
        if (endless) {
            if (recorded >= half) return;
            ++recorded;
        }
        bufL[writeAt] = left[at];
        bufR[writeAt] = right[at];
        if (++writeAt >= last) writeAt = 0;
    };
    // n samples from `at` on at once, as recordSample takes them one by one
    auto recordRun = [&](int at, int n) { recordInto(writeAt, recorded, left + at, right + at, n); };

    int i = 0;
    while (i < samples) {
        if (samplesRemaining == 0) startSegment(static_cast<int32_t>(writeAt));
        // one run of samples inside the current segment
        const int end =
            i + static_cast<int>(std::min<uint64_t>(samplesRemaining, static_cast<uint64_t>(samples - i)));
        const auto segLength = static_cast<int64_t>(segmentLength);
        const float segLengthF = static_cast<float>(segmentLength);
        const bool hasLength = segmentLength > 0;
        const double decayAt = decayPoint;
        auto remaining = static_cast<int64_t>(samplesRemaining);
        float envelope = decayEnvelope;
        double readPos = readPosition;
        // Plays samples from i up to `to`; a plain run (gain 1 from the edge fades, the decay not
        // yet reached) skips their checks and stops early where the decay begins.
        auto play = [&]<bool kPlain, bool kSettled = false>(int to) {
            for (; i < to; ++i) {
                --remaining;
                float g = 1.0f;
                if constexpr (!kPlain) {
                    if (remaining < fade)
                        g = static_cast<float>(remaining) / static_cast<float>(fade);
                    else if (remaining > segLength - fade)
                        g = 1.0f -
                            static_cast<float>(remaining - (segLength - fade)) / static_cast<float>(fade);
                }
                // a segment of no length ends where it starts
                float t = hasLength ? 1.0f - static_cast<float>(remaining) / segLengthF : 1.0f;
                if (t > decayAt) {
                    if constexpr (kPlain) {
                        ++remaining;
                        return;
                    }
                    envelope *= decayK;
                    g *= envelope;
                }
                recordSample(i);

                double position = readPos;
                // inside the circle (the usual case) nothing needs wrapping
                if (!(position >= 0.0 && position < length)) position = wrapIntoBuffer(position);
                const float pf = static_cast<float>(position);
                uint32_t k = static_cast<uint32_t>(pf);
                if (k > last) k = last;
                const uint32_t k2 = k + 1 >= last ? 0u : k + 1;
                const float w = pf - static_cast<float>(k);
                // a smoothed value that reached its goal stays there
                if constexpr (!kSettled) volumeNow = (volumeNow - volume) * volumeK + volume;
                const float gain = volumeNow * g;
                left[i] = (bufL[k] + (bufL[k2] - bufL[k]) * w) * gain;
                right[i] = (bufR[k] + (bufR[k2] - bufR[k]) * w) * gain;

                if (pingPong) t = 1.0f - 2.0f * std::min(t, 1.0f - t);
                if constexpr (!kSettled) slopeNow = (slopeNow - slope) * slopeK + slope;
                const float c = t2looperb::linearSmooth(t, slopeNow);
                readPos = position + speed0 + c * speedRange;
            }
        };
        // A settled chunk ends before the decay, which starts at most at the segment's end: its t
        // lies in 0 .. 1, and the glide curve with a slope in 0 .. 1 takes that to 0 .. 1 (an
        // eighth either side allows for rounding): each step lies between the two speeds. Negative
        // when the slope or the decay point is outside, and nothing is bounded.
        const double stepBound =
            slope >= 0.0f && slope <= 1.0f && decayAt <= 1.0
                ? std::max(std::fabs(speed0), std::fabs(speed0 + speedRange)) + 0.125 * std::fabs(speedRange)
                : -1.0;
        // A plain run with settled smoothing in chunks: first the glide curve of the whole chunk
        // (independent samples the compiler can vectorise), then the reads, which depend on each
        // other through the read position.
        auto playSettled = [&](int to) {
            constexpr int kChunk = 64;
            float curveValues[kChunk];
            while (i < to) {
                const int n = std::min(kChunk, to - i);
                // the count fits 24 bits, so its float is the same from 32 as from 64 bits
                if (!hasLength || remaining > (int64_t{1} << 24) ||
                    !(1.0f - static_cast<float>(remaining - n) / segLengthF <= decayAt)) {
                    play.operator()<true, true>(to);
                    return;
                }
                const auto first = static_cast<int32_t>(remaining - 1);
                const float gain = volumeNow;
                for (int j = 0; j < n; ++j) {
                    float t = 1.0f - static_cast<float>(first - j) / segLengthF;
                    if (pingPong) t = 1.0f - 2.0f * std::min(t, 1.0f - t);
                    curveValues[j] = t2looperb::linearSmooth(t, slopeNow);
                }
                auto readOne = [&](int j) {
                    double position = readPos;
                    if (!(position >= 0.0 && position < length)) position = wrapIntoBuffer(position);
                    const float pf = static_cast<float>(position);
                    uint32_t k = static_cast<uint32_t>(pf);
                    if (k > last) k = last;
                    const uint32_t k2 = k + 1 >= last ? 0u : k + 1;
                    const float w = pf - static_cast<float>(k);
                    left[i] = (bufL[k] + (bufL[k2] - bufL[k]) * w) * gain;
                    right[i] = (bufR[k] + (bufR[k2] - bufR[k]) * w) * gain;
                    readPos = position + speed0 + curveValues[j] * speedRange;
                };
                // the same where the reads stay well inside the circle: no wrap, no clamp
                auto readInside = [&](int j) {
                    const double position = readPos;
                    const float pf = static_cast<float>(position);
                    const auto k = static_cast<uint32_t>(pf);
                    const float w = pf - static_cast<float>(k);
                    left[i] = (bufL[k] + (bufL[k + 1] - bufL[k]) * w) * gain;
                    right[i] = (bufR[k] + (bufR[k + 1] - bufR[k]) * w) * gain;
                    readPos = position + speed0 + curveValues[j] * speedRange;
                };
                // where no read reaches the slots that later samples of the chunk go to, the
                // chunk goes in first
                if (stepBound >= 0.0 && readsClearOfStretch(readPos, stepBound, writeAt, n, length)) {
                    recordRun(i, n);
                    if (readsInside(readPos, stepBound, n, length))
                        for (int j = 0; j < n; ++j, ++i) readInside(j);
                    else
                        for (int j = 0; j < n; ++j, ++i) readOne(j);
                } else {
                    for (int j = 0; j < n; ++j, ++i) {
                        recordSample(i);
                        readOne(j);
                    }
                }
                remaining -= n;
            }
        };
        // The sample at i + j leaves remaining - 1 - j samples: the edge fades end where that
        // count drops to segLength - fade and start again below fade.
        const int64_t plainFrom = std::max<int64_t>(0, remaining - 1 - (segLength - fade));
        const int64_t plainTo = std::min<int64_t>(end - i, remaining - fade);
        if (plainFrom < plainTo) {
            const int plainStart = i + static_cast<int>(plainFrom);
            const int plainEnd = i + static_cast<int>(plainTo);
            play.operator()<false>(plainStart);
            if (settled(volumeNow, volume) && settled(slopeNow, slope))
                playSettled(plainEnd);
            else
                play.operator()<true>(plainEnd);
        }
        play.operator()<false>(end);
        samplesRemaining = static_cast<uint64_t>(remaining);
        decayEnvelope = envelope;
        readPosition = readPos;
    }
    writePosition = static_cast<int32_t>(writeAt);
    recordedCount = recorded;
    smoothedVolume = volumeNow;
    smoothedSlope = slopeNow;

    declick.process(left, right, samples);
}

void T2Looper::getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) {
    if (!text) return;
    if (index == 1 || index == 2) {
        std::snprintf(text, kQxValueTextSize, "%3.2f%%", (4.0 * value - 3.0) * 100.0);
    } else if (index == 0) {
        t2looperb::getTextForSyncModeB(static_cast<unsigned char>(mode), value, sysinfo, text,
                                       kQxValueTextSize);
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
    }
}
