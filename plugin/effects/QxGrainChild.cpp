#include "QxGrainChild.h"

#include "T2StereoCircle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QxDenormals.h"
#include "QxLIB.h"

namespace {

float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Steps of the gain target per sounding grain, and the floor with all sixteen sounding.
constexpr double kGainPerGrain = 0.0578125;
constexpr float kGainAllVoices = 0.075f;

// Whether x is a whole multiple of 2^-24: sums of such values below 2^29 fit a double's 53 bits.
bool isMultipleOfTwoToMinus24(double x) {
    constexpr double kGrid = 16777216.0;
    return x * kGrid == std::trunc(x * kGrid);
}

} // namespace

QxGrainChild::QxGrainChild(int type, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists)
    : QxEffect(type, kNumParameters, sysinfo, syncLists ? syncLists : getDefaultPowerSyncList()),
      info(&sysinfo), randomState(QxLIB::kRandSeed) {
    setName("Grain");
    static const char* const names[kNumParameters] = {"Tempo", "Grainsize", "Density",
                                                      "Pitch", "Width",     "Jitter"};
    static const float defaultValues[kNumParameters] = {0.5f, 0.4f, 0.7f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < kNumParameters; ++i) {
        setParameterName(static_cast<unsigned>(i), names[i]);
        defaults[i] = defaultValues[i];
    }
    // "Width" and "Jitter" stay 0 until the slot sets them.
    for (unsigned i = 0; i < 4; ++i) setParameter(i, defaultValues[i]);
    onSRATEChange();
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->addClient(this);
}

QxGrainChild::~QxGrainChild() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void QxGrainChild::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    extraLength = static_cast<int32_t>(sysinfo.rateRatio * 5512.0f);
    declick.setSampleRate(sr);
    samplesPerMs = sr * 0.001f;
    // the grain length is counted in samples of the rate
    updateGrainLength();
    onBPMChange();
}

void QxGrainChild::onBPMChange() {
    clearAhead = 0;
    const float wantedF = static_cast<float>(extraLength) + sysinfo.samplesPerBeat * 16.0f;
    const int32_t wanted = wantedF > 0.0f && wantedF < 2.0e9f ? static_cast<int32_t>(wantedF) : 0;
    if (wanted != bufferLength || !recordLeft.data) {
        if (recordLeft.resize(static_cast<size_t>(wanted)) &&
            recordRight.resize(static_cast<size_t>(wanted))) {
            bufferLength = wanted;
        } else {
            errorFlag = 1;
            bufferLength = static_cast<int32_t>(std::min(recordLeft.size, recordRight.size));
        }
        if (writePosition >= bufferLength) writePosition = 0;
        // Positions from a longer circle may lie beyond the new one by more than one length.
        readPoint = wrapIntoBuffer(readPoint);
        for (QxGrain& v : voices) v.readPosition = wrapIntoBuffer(v.readPosition);
    }
    for (QxGrain& v : voices) {
        v.sourceLeft = recordLeft.data;
        v.sourceRight = recordRight.data;
        v.sourceLength = static_cast<uint32_t>(bufferLength);
        v.shape = &envelopeShape;
    }
}

double QxGrainChild::wrapIntoBuffer(double position) const {
    const double length = bufferLength;
    if (!(length > 0.0) || !std::isfinite(position)) return 0.0;
    if (position >= 0.0 && position < length) return position;
    position = std::fmod(position, length);
    if (position < 0.0) position += length;
    return position < length ? position : 0.0;
}

void QxGrainChild::updateGrainLength() {
    const float sr = sysinfo.sampleRate;
    const float ms = std::trunc(values[1] * 190.0f);
    grainLength = static_cast<int32_t>(0.010000001f * sr) + static_cast<int32_t>(ms * 0.001f * sr);
}

void QxGrainChild::updatePitchRatio() {
    const float v = values[3];
    if (pitchMode == 0) {
        const int semitones = static_cast<int>(24.0f * v - 12.0f); // towards zero
        pitchRatio = sysinfo.transposeFactors[semitones + 128][0];
    } else {
        pitchRatio = static_cast<double>(std::max(0.5f, v) + v);
    }
}

void QxGrainChild::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, unit(value));
    switch (index) {
    case 0:
        readPointSpeed = 2.0 * values[0] - 1.0;
        break;
    case 1:
        updateGrainLength();
        updatePitchRatio();
        break;
    case 3:
        updatePitchRatio();
        break;
    default:
        break;
    }
}

void QxGrainChild::setAttribute(int index, int value) {
    switch (index) {
    case 1:
        envelopeShape = static_cast<uint32_t>(value);
        break;
    case 2:
        direction = static_cast<uint32_t>(value);
        break;
    case 3:
        pitchMode = static_cast<uint32_t>(value);
        // the ratio follows the mode at once, not only at the next "Pitch" change
        updatePitchRatio();
        break;
    default:
        break;
    }
}

int QxGrainChild::getAttribute(int index) const {
    switch (index) {
    case 1:
        return static_cast<int>(envelopeShape);
    case 2:
        return static_cast<int>(direction);
    case 3:
        return static_cast<int>(pitchMode);
    default:
        return 0;
    }
}

void QxGrainChild::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 1:
        options.insert(options.end(),
                       {"Sine", "Triangular", "Quadratic", "Sigmoid", "Slow", "Fast", "Square"});
        break;
    case 2:
        options.insert(options.end(), {"Forward", "Backward", "Ping Pong"});
        break;
    case 3:
        options.insert(options.end(), {"Stepped", "Free"});
        break;
    default:
        break;
    }
}

int QxGrainChild::activeVoiceCount() const {
    int n = 0;
    for (const QxGrain& v : voices) n += v.active ? 1 : 0;
    return n;
}

double QxGrainChild::gainTarget(int activeVoices) {
    if (activeVoices < kNumVoices) return 1.0 - kGainPerGrain * activeVoices;
    return static_cast<double>(kGainAllVoices);
}

void QxGrainChild::reset() {
    clearAhead = 0;
    if (recordLeft.data) std::fill(recordLeft.data, recordLeft.data + recordLeft.size, 0.0f);
    if (recordRight.data) std::fill(recordRight.data, recordRight.data + recordRight.size, 0.0f);
    for (QxGrain& v : voices) {
        v.active = false;
        v.remaining = 0;
    }
    gain = gainGoal = 1.0;
    gainIncrement = 0.0;
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

void QxGrainChild::clock() {
    gainGoal = gainTarget(activeVoiceCount());
    gainIncrement = (gainGoal - gain) * static_cast<double>(sysinfo.smoothingFactor);
    if (gainIncrement > -1e-8 && gainIncrement < 1e-8) {
        gainIncrement = 0.0;
        gain = gainGoal;
    }
}

bool QxGrainChild::prepare() {
    readPoint = writePosition;
    clearAhead = 0;
    for (QxGrain& v : voices) {
        v.active = false;
        v.remaining = 0;
    }
    samplesToNextGrain = 0;
    nextVoice = 0;
    grainToggle = false;
    gain = 1.0;
    gainIncrement = 0.0;
    gainGoal = 1.0;
    if (hardStart) {
        hardStart = false;
        declick.cancel();
    } else {
        declick.start();
    }
    return true;
}

void QxGrainChild::setGate(unsigned int gate) {
    if (gate == 0) hardStart = true;
    gateOpen = gate != 0;
}

void QxGrainChild::startGrain(float ratio) {
    uint32_t d = direction;
    if (d == 2) d = grainToggle ? 1u : 0u;

    double start = readPoint - 1.0;
    // a faster grain must not run past the newest input
    if (d == 0 && ratio > 1.0f)
        start = static_cast<double>(static_cast<float>(readPoint) -
                                    0.5f * ratio * static_cast<float>(grainLength));
    if (readPointSpeed != 1.0 || pitchRatio != 1.0)
        start -= grainLength * 0.1 * QxLIB::nextRandValue(randomState) * values[5];

    int chosen = -1;
    if (!voices[nextVoice].active) {
        chosen = nextVoice;
    } else {
        for (int k = 0; k < kNumVoices; ++k)
            if (!voices[k].active) {
                chosen = k;
                break;
            }
    }
    if (chosen < 0) {
        nextVoice = (nextVoice + 1) % kNumVoices;
        return;
    }

    const double length = bufferLength;
    if (start >= length) start -= length;
    if (start < 0.0) start += length;
    start = wrapIntoBuffer(start);

    QxGrain& v = voices[chosen];
    clearAhead = 0;
    v.grainLength = grainLength;
    v.remaining = grainLength > 0 ? static_cast<uint32_t>(grainLength) : 0u;
    v.readPosition = static_cast<float>(start);
    v.speed = d == 1 ? -ratio : ratio;
    v.active = grainLength > 0;

    const float width = values[4];
    const float w = grainToggle ? 0.5f + width * 0.5f : 0.5f - width * 0.5f;
    v.gainLeft = w > 0.5f ? 2.0f - 2.0f * w : 1.0f;
    v.gainRight = w < 0.5f ? 2.0f * w : 1.0f;
    nextVoice = (chosen + 1) % kNumVoices;
}

void QxGrainChild::processGrains(float* left, float* right, int n) {
    if (n <= 0) return;
    // Every sounding grain adds, in voice order, onto zeros: a sum then does not depend on which
    // voice happens to sound first in a piece (a written -0 would stay, an added one does not).
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    for (QxGrain& v : voices)
        if (v.active) v.blockAdd(left, right, n);
    // Loudness ramp, one increment per sample (the same sums however the block is split); it holds
    // at its goal when no tick sets it up again.
    double g = gain;
    if (gainIncrement == 0.0) {
        for (int i = 0; i < n; ++i) {
            left[i] = static_cast<float>(left[i] * g);
            right[i] = static_cast<float>(right[i] * g);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        g += gainIncrement;
        if ((gainIncrement > 0.0 && g >= gainGoal) || (gainIncrement < 0.0 && g <= gainGoal)) {
            g = gainGoal;
            gainIncrement = 0.0;
        }
        left[i] = static_cast<float>(left[i] * g);
        right[i] = static_cast<float>(right[i] * g);
    }
    gain = g;
}

void QxGrainChild::record(const float* left, const float* right, int n) {
    writePosition = static_cast<int>(writeIntoCircle(recordLeft.data, recordRight.data,
                                                     static_cast<uint32_t>(bufferLength),
                                                     static_cast<uint32_t>(writePosition), left, right, n)
                                         .next);
}

namespace {

// Reads of a voice over the next m samples, in the frame where the voice sits less than a turn
// behind the newest slot w: at sample i it reads floor(r + i s) and the slot after (r relative to
// w, in (-length, 0]). The stretch may be recorded at once when every read finds what the
// sample-by-sample recording would give: the later slot at most the newest written by then
// (r + i (s - 1) < 0 for i <= m - 2), the earlier one clear of the slots still to come a turn
// behind (r + i s >= m - length). Both are linear in i, so the stretch's ends decide; the margin
// covers the rounding of the voice's running sum.
bool stretchFits(double r, double s, int m, double length) {
    constexpr double kMargin = 1e-4;
    if (m < 2) return true;
    const double lastRead = m - 1;
    if (!(r < -kMargin && r + (lastRead - 1.0) * (s - 1.0) < -kMargin)) return false;
    const double floorBack = m - length + kMargin;
    return r >= floorBack && r + lastRead * s >= floorBack;
}

} // namespace

int QxGrainChild::recordableStretch(int n) const {
    if (n < 2) return n;
    const double length = bufferLength;
    int m = n;
    for (const QxGrain& v : voices) {
        if (!v.active) continue;
        double r = v.readPosition - writePosition;
        if (r > 0.0) r -= length;
        const double s = v.speed;
        if (stretchFits(r, s, m, length)) continue;
        // the longest stretch from the bounds' solutions, checked again
        double most = m;
        if (s > 1.0) most = std::min(most, std::floor((-1e-4 - r) / (s - 1.0)) + 1.0);
        most = std::min(most, std::floor(r + length - 1e-4));
        if (s < 0.0) most = std::min(most, std::floor((length - 1e-4 + r - s) / (1.0 - s)));
        m = most >= 2.0 ? static_cast<int>(most) : 1;
        if (m < 2 || !stretchFits(r, s, m, length)) return 1;
    }
    return m;
}

int64_t QxGrainChild::computeClearAhead() const {
    // A voice's lag behind the newest slot, lambda = -r, moves by 1 - s a sample. While it stays
    // within [0.5, length - kClearStretch - 0.5], every stretch of at most kClearStretch samples
    // fits: stretchFits asks for lambda > 1e-4 at each read and lambda <= length - m + i - 1e-4 at
    // read i (the margins also cover the rounding of the running sums over the span).
    const double length = bufferLength;
    const double low = 0.5;
    const double high = length - kClearStretch - 0.5;
    if (!(high > low)) return 0;
    double ahead = 1e15;
    for (const QxGrain& v : voices) {
        if (!v.active) continue;
        double r = v.readPosition - writePosition;
        if (r > 0.0) r -= length;
        const double lag = -r;
        if (!(lag >= low && lag <= high)) return 0;
        const double drift = 1.0 - v.speed;
        if (drift > 0.0)
            ahead = std::min(ahead, (high - lag) / drift);
        else if (drift < 0.0)
            ahead = std::min(ahead, (lag - low) / -drift);
        else if (!(drift == 0.0))
            return 0; // NaN
    }
    return static_cast<int64_t>(ahead);
}

void QxGrainChild::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    if (!recordLeft.data || !recordRight.data || bufferLength <= 0) return;
    if (!gateOpen) {
        record(left, right, samples);
        clearAhead = 0;
        return;
    }

    QxDenormals denormals;
    const double length = bufferLength;
    const float density = values[2];
    int done = 0;
    int chunk = std::min(samples, samplesToNextGrain);
    while (done < samples) {
        // Each input sample is recorded before its output sample is read: a stretch goes in at
        // once up to where a voice would read slots that later samples of it go to.
        if (chunk > clearAhead && chunk <= kClearStretch) clearAhead = computeClearAhead();
        if (chunk <= clearAhead && chunk <= kClearStretch) {
            record(left + done, right + done, chunk);
            processGrains(left + done, right + done, chunk);
            clearAhead -= chunk;
        } else {
            for (int at = done; at < done + chunk;) {
                const int stretch = recordableStretch(done + chunk - at);
                record(left + at, right + at, stretch);
                processGrains(left + at, right + at, stretch);
                at += stretch;
            }
            clearAhead = 0;
        }
        samplesToNextGrain -= chunk;
        // as if sample by sample, so that the sum does not depend on where the pieces end
        const double end = readPoint + chunk * readPointSpeed;
        if (isMultipleOfTwoToMinus24(readPoint) && isMultipleOfTwoToMinus24(readPointSpeed) &&
            length <= 536870912.0 && readPoint > 0.0 && readPoint < length && end > 0.0 && end < length) {
            readPoint = end; // every partial sum exact and inside the circle
        } else {
            for (int i = 0; i < chunk; ++i) {
                readPoint += readPointSpeed;
                if (readPoint >= length) readPoint -= length;
                if (readPoint <= 0.0) readPoint += length;
            }
        }
        done += chunk;
        if (samplesToNextGrain < 1) {
            startGrain(static_cast<float>(pitchRatio));
            // at least one sample apart, so the schedule always moves on
            samplesToNextGrain =
                std::max(static_cast<int32_t>(static_cast<float>(grainLength) / (density * 8.0f + 1.0f)), 1);
            grainToggle = !grainToggle;
        }
        chunk = std::min(samples - done, samplesToNextGrain);
    }

    declick.process(left, right, samples);
}

void QxGrainChild::getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) {
    if (!text) return;
    switch (index) {
    case 0:
        if (value < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (value > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", static_cast<double>(value * 200.0f - 100.0f));
        break;
    case 1:
        std::snprintf(text, kQxValueTextSize, "%d ms", static_cast<int>(unit(value) * 190.0f + 10.0f));
        break;
    case 2:
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value));
        break;
    case 3: {
        float s = 24.0f * unit(value) - 12.0f;
        if (mode == 0) s = std::trunc(s);
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(s));
        break;
    }
    default:
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
        break;
    }
}
