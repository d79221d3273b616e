#include "QxReverb3LO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QxAligned.h"
#include "QxDenormals.h"

namespace {

constexpr int kParamSize = 0;
constexpr int kParamDamp = 1;
constexpr int kParamWidth = 2;
constexpr int kParamPreDelay = 3;
constexpr int kParamPan = 4;
constexpr int kParamLowCut = 5;
constexpr int kParamHighCut = 6;
constexpr int kParamWet = 7;

constexpr int kAttrCombMode = 0;

// MIDI notes of the tuned combs: the first of eight semitones (modes 1..3), or a major chord over
// two octaves (mode 4).
constexpr int kTunedBaseNote[4] = {36, 24, 60, 36};
constexpr int kChordSteps[QxReverb3LO::kNumCombs] = {0, 4, 7, 12, 16, 19, 24, 0};
constexpr int kNoteTableOffset = 36; // the table starts at MIDI note -36

constexpr float kCoefficient200Hz = -1256.637f; // -2 pi 200
constexpr float kCoefficient66Hz = -418.87903f; // -2 pi 66.7

float limitControl(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Rate ratio as the system information computes it, for the highest rate it accepts.
float maxRateRatio() {
    return kQxMaxSampleRate * 2.2675737e-5f;
}

float* allocZeroed(int32_t count) {
    float* block = QxAlocAlignedFloat(static_cast<size_t>(count));
    if (block) std::fill(block, block + count, 0.0f);
    return block;
}

void advance(int32_t& position, int32_t length) {
    if (++position >= length) position = 0;
}

} // namespace

const int32_t QxReverb3LO::combsLsize[kNumCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t QxReverb3LO::combsRsize[kNumCombs] = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
const int32_t QxReverb3LO::allpassLsize[kNumAllpasses] = {556, 441, 341, 225};
const int32_t QxReverb3LO::allpassRsize[kNumAllpasses] = {579, 464, 364, 248};

QxReverb3LO::QxReverb3LO(int effectId, QxSystemInfo& info) : QxEffect(effectId, kNumParameters, info) {
    allocBuffer();
    roomFeedback = 0.84f;
    wetScale = 1.0f / 3.0f;
    damp = 0.3f;
    // "Wet" keeps the base default and stays 0 until the engine sets it.
    const float initial[kNumParameters - 1] = {0.5f, 0.75f, 1.0f, 0.0f, 0.5f, 0.2f, 0.8f};
    for (int i = 0; i < kNumParameters - 1; ++i) {
        defaults[i] = initial[i];
        setParameter(static_cast<unsigned>(i), initial[i]);
    }
    damp = 0.0f;
    fixedInputGain = 0.015f;
    highCutLeft = new QxBsmallfilter(info.memoryManager, 0.1f, 0.89f, false);
    highCutRight = new QxBsmallfilter(info.memoryManager, 0.1f, 0.89f, false);
    lowCutLeft = new QxBsmallfilter(info.memoryManager, 0.1f, 0.89f, true);
    lowCutRight = new QxBsmallfilter(info.memoryManager, 0.1f, 0.89f, true);
    gate = true;
    reset();
    clock();
    setdrywet(0.0f);
    wetScale = 1.05f;
    clock();
    setName("Reverb");
    setParameterName(kParamSize, "Size");
    setParameterName(kParamDamp, "Damp");
    setParameterName(kParamWidth, "Width");
    setParameterName(kParamPreDelay, "Pre-Delay");
    setParameterName(kParamPan, "Pan");
    setParameterName(kParamLowCut, "Low Cut");
    setParameterName(kParamHighCut, "High Cut");
    setParameterName(kParamWet, "Wet");
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
    onSRATEChange();
    onBlockSizeChange();
}

QxReverb3LO::~QxReverb3LO() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
    delete highCutLeft;
    delete highCutRight;
    delete lowCutLeft;
    delete lowCutRight;
    deleteBuffer();
}

void QxReverb3LO::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    preDelayCoefficient = std::exp(kCoefficient66Hz / sr);
    const float c = std::exp(kCoefficient200Hz / sr);
    panCoefficient = inputCoefficient = wetCoefficient = widthCoefficient = c;
    highCutCoefficient = lowCutCoefficient = c;
    allocBuffer();
    inverseRateRatio = 1.0f / sysinfo.rateRatio;
    onBPMChange();
}

void QxReverb3LO::onBPMChange() {
    const double wanted =
        static_cast<double>(sysinfo.blockSize) + static_cast<double>(sysinfo.rateRatio) * kPreDelayBase;
    const int32_t length = static_cast<int32_t>(std::clamp(wanted, 1.0, 2.0e9));
    const bool grown = leftPreDelay.resize(static_cast<size_t>(length) + 1) &
                       rightPreDelay.resize(static_cast<size_t>(length) + 1);
    if (grown) {
        preDelayLength = length;
    } else {
        // The old lines stay; so does every length they can hold.
        errorFlag = 1;
        const uint64_t room = std::min(leftPreDelay.size, rightPreDelay.size);
        preDelayLength = static_cast<int32_t>(
            room > 1 ? std::min<uint64_t>(room - 1, static_cast<uint64_t>(std::max(preDelayLength, 0))) : 0);
    }
    if (preDelayWrite >= preDelayLength) preDelayWrite = 0;
    if (smoothedPreDelay >= static_cast<float>(preDelayLength)) smoothedPreDelay = 0.0f;
}

void QxReverb3LO::onBlockSizeChange() {
    const size_t n = sysinfo.blockSize > 0 ? static_cast<size_t>(sysinfo.blockSize) : 1;
    if (!leftBlock.resize(n) || !rightBlock.resize(n)) errorFlag = 1;
    // The pre-delay line holds a block beyond the longest pre-delay, so it follows the block size.
    onBPMChange();
}

float QxReverb3LO::noteFrequency(int note) const {
    const int index = std::clamp(note + kNoteTableOffset, 0, kQxNumNoteFrequencies - 1);
    return sysinfo.noteFrequencies[index][0];
}

void QxReverb3LO::tunedLengths(int mode, float sampleRate, int32_t* right, int32_t* left) const {
    for (int i = 0; i < kNumCombs; ++i) {
        const int note = mode == 4 ? kTunedBaseNote[3] + kChordSteps[i] : kTunedBaseNote[mode - 1] + i;
        const float f = noteFrequency(note);
        const int32_t samples = f > 0.0f ? static_cast<int32_t>(std::min(sampleRate / f, 1.0e6f)) : 1;
        right[i] = samples;
        left[i] = samples + kStereoSpread;
    }
}

int32_t QxReverb3LO::combCapacity(int comb, bool leftSide) const {
    const int32_t* standard = leftSide ? combsLsize : combsRsize;
    int32_t longest = static_cast<int32_t>(maxRateRatio() * static_cast<float>(standard[comb]));
    for (int mode = 1; mode < kNumCombModes; ++mode) {
        int32_t right[kNumCombs], left[kNumCombs];
        tunedLengths(mode, kQxMaxSampleRate, right, left);
        longest = std::max(longest, leftSide ? left[comb] : right[comb]);
    }
    return longest + 1;
}

void QxReverb3LO::allocBuffer() {
    // Every buffer is taken once, large enough for every tuning at the highest accepted rate, so
    // neither a rate change nor a comb mode ever asks for more than is there.
    if (allocatedRatio == 0.0f) {
        bool ok = true;
        for (int c = 0; c < kNumCombs; ++c) {
            leftCombCapacity[c] = combCapacity(c, true);
            rightCombCapacity[c] = combCapacity(c, false);
            leftCombs[c] = allocZeroed(leftCombCapacity[c]);
            rightCombs[c] = allocZeroed(rightCombCapacity[c]);
            ok = ok && leftCombs[c] && rightCombs[c];
        }
        const float ratio = maxRateRatio();
        for (int a = 0; a < kNumAllpasses; ++a) {
            leftAllpassCapacity[a] = static_cast<int32_t>(ratio * static_cast<float>(allpassLsize[a])) + 1;
            rightAllpassCapacity[a] = static_cast<int32_t>(ratio * static_cast<float>(allpassRsize[a])) + 1;
            leftAllpasses[a] = allocZeroed(leftAllpassCapacity[a]);
            rightAllpasses[a] = allocZeroed(rightAllpassCapacity[a]);
            ok = ok && leftAllpasses[a] && rightAllpasses[a];
        }
        allocatedRatio = ratio;
        if (!ok) {
            deleteBuffer();
            errorFlag = 1;
        }
    }

    const float ratio = sysinfo.rateRatio;
    auto scaled = [ratio](int32_t standard, int32_t capacity) {
        return std::clamp(static_cast<int32_t>(ratio * static_cast<float>(standard)), 1,
                          std::max(capacity, 1));
    };
    for (int c = 0; c < kNumCombs; ++c) {
        leftCombLengths[c] = scaled(combsLsize[c], leftCombCapacity[c]);
        rightCombLengths[c] = scaled(combsRsize[c], rightCombCapacity[c]);
        if (leftCombPositions[c] >= leftCombLengths[c]) leftCombPositions[c] = 0;
        if (rightCombPositions[c] >= rightCombLengths[c]) rightCombPositions[c] = 0;
    }
    for (int a = 0; a < kNumAllpasses; ++a) {
        leftAllpassLengths[a] = scaled(allpassLsize[a], leftAllpassCapacity[a]);
        rightAllpassLengths[a] = scaled(allpassRsize[a], rightAllpassCapacity[a]);
        if (leftAllpassPositions[a] >= leftAllpassLengths[a]) leftAllpassPositions[a] = 0;
        if (rightAllpassPositions[a] >= rightAllpassLengths[a]) rightAllpassPositions[a] = 0;
    }
}

void QxReverb3LO::deleteBuffer() {
    for (int c = 0; c < kNumCombs; ++c) {
        QxDeAlocAligned(leftCombs[c]);
        QxDeAlocAligned(rightCombs[c]);
        leftCombs[c] = rightCombs[c] = nullptr;
        leftCombCapacity[c] = rightCombCapacity[c] = 0;
    }
    for (int a = 0; a < kNumAllpasses; ++a) {
        QxDeAlocAligned(leftAllpasses[a]);
        QxDeAlocAligned(rightAllpasses[a]);
        leftAllpasses[a] = rightAllpasses[a] = nullptr;
        leftAllpassCapacity[a] = rightAllpassCapacity[a] = 0;
    }
    allocatedRatio = 0.0f;
}

void QxReverb3LO::setCombMode() {
    int32_t right[kNumCombs], left[kNumCombs];
    if (combMode == 0) {
        for (int c = 0; c < kNumCombs; ++c) {
            left[c] = static_cast<int32_t>(sysinfo.rateRatio * static_cast<float>(combsLsize[c]));
            right[c] = static_cast<int32_t>(sysinfo.rateRatio * static_cast<float>(combsRsize[c]));
        }
    } else if (combMode >= 1 && combMode < kNumCombModes) {
        tunedLengths(combMode, sysinfo.sampleRate, right, left);
    } else {
        return;
    }
    for (int c = 0; c < kNumCombs; ++c) {
        leftCombLengths[c] = std::clamp(left[c], 1, std::max(leftCombCapacity[c], 1));
        rightCombLengths[c] = std::clamp(right[c], 1, std::max(rightCombCapacity[c], 1));
        if (leftCombPositions[c] >= leftCombLengths[c]) leftCombPositions[c] = 0;
        if (rightCombPositions[c] >= rightCombLengths[c]) rightCombPositions[c] = 0;
    }
}

void QxReverb3LO::clearFilters() {
    for (QxBsmallfilter* f : {highCutLeft, highCutRight, lowCutLeft, lowCutRight}) {
        if (!f) continue;
        f->low = f->high = f->band = 0.0;
        f->freq = 0.0;
    }
}

void QxReverb3LO::mute() {
    for (int c = 0; c < kNumCombs; ++c) {
        leftCombPositions[c] = rightCombPositions[c] = 0;
        leftCombDamping[c] = rightCombDamping[c] = 0.0f;
        if (leftCombs[c]) std::fill(leftCombs[c], leftCombs[c] + leftCombCapacity[c], 0.0f);
        if (rightCombs[c]) std::fill(rightCombs[c], rightCombs[c] + rightCombCapacity[c], 0.0f);
    }
    for (int a = 0; a < kNumAllpasses; ++a) {
        leftAllpassPositions[a] = rightAllpassPositions[a] = 0;
        if (leftAllpasses[a]) std::fill(leftAllpasses[a], leftAllpasses[a] + leftAllpassCapacity[a], 0.0f);
        if (rightAllpasses[a])
            std::fill(rightAllpasses[a], rightAllpasses[a] + rightAllpassCapacity[a], 0.0f);
    }
}

void QxReverb3LO::reset() {
    clearFilters();
    mute();
}

bool QxReverb3LO::prepare() {
    if (!idle) return true;
    clearFilters();
    smoothedWet = values[kParamWet];
    smoothedPreDelay = values[kParamPreDelay] * kPreDelayScale * sysinfo.rateRatio;
    smoothedPan = values[kParamPan];
    smoothedWidth = values[kParamWidth];
    smoothedHighCut = values[kParamHighCut] * values[kParamHighCut];
    smoothedLowCut = values[kParamLowCut] * values[kParamLowCut];
    return true;
}

void QxReverb3LO::setGate(unsigned int g) {
    const bool open = g != 0;
    if (!open && gate) {
        silenceCount = 0;
        idle = false;
    }
    gate = open;
}

void QxReverb3LO::endFeed() {
    silenceCount = 0;
    idle = false;
    gate = false;
}

void QxReverb3LO::setdrywet(float value) {
    wetGain = value;
}

void QxReverb3LO::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(numParameters)) return;
    value = limitControl(value);
    values[index] = value;
    if (index == kParamSize) roomFeedback = value * 0.28f + 0.7f;
    if (index == kParamDamp) damp = value * 0.4f;
}

void QxReverb3LO::setAttribute(int index, int value) {
    if (index != kAttrCombMode) return;
    combMode = value;
    setCombMode();
}

int QxReverb3LO::getAttribute(int index) const {
    return index == kAttrCombMode ? combMode : 0;
}

float QxReverb3LO::getSilenceValue(int index) const {
    switch (index) {
    case kParamPreDelay:
    case kParamLowCut:
        return 1.0f;
    case kParamHighCut:
        return 0.0f;
    default:
        return -1.0f;
    }
}

void QxReverb3LO::getParameterValueString(unsigned int index, float value, char* text) {
    if (!text) return;
    if (index == kParamPan) {
        if (value >= 0.49f && value <= 0.51f)
            std::snprintf(text, kQxValueTextSize, "Center");
        else if (value < 0.49f)
            std::snprintf(text, kQxValueTextSize, "L%d", static_cast<int>(100.0f - 200.0f * value));
        else
            std::snprintf(text, kQxValueTextSize, "R%d", static_cast<int>(200.0f * value - 100.0f));
    } else if (index == kParamPreDelay) {
        std::snprintf(text, kQxValueTextSize, "%3.1f ms", static_cast<double>(value) * 250.0);
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value) * 100.0);
    }
}

bool QxReverb3LO::getBipolarDisplay(unsigned int index) {
    return index == kParamPan;
}

void QxReverb3LO::writePreDelay(const float* left, const float* right, int32_t n) {
    int32_t w = preDelayWrite;
    for (int32_t i = 0; i < n; ++i) {
        // A non-number would circulate in the combs for good: nothing clears them.
        leftPreDelay[static_cast<size_t>(w)] = std::isfinite(left[i]) ? left[i] : 0.0f;
        rightPreDelay[static_cast<size_t>(w)] = std::isfinite(right[i]) ? right[i] : 0.0f;
        advance(w, preDelayLength);
    }
    preDelayWrite = w;
}

void QxReverb3LO::readPreDelay(int32_t start, int32_t n) {
    const double length = preDelayLength;
    const float target = values[kParamPreDelay] * kPreDelayScale * sysinfo.rateRatio;
    for (int32_t i = 0; i < n; ++i) {
        smoothedPreDelay = (smoothedPreDelay - target) * preDelayCoefficient + target;
        double p = static_cast<double>(start + i) - smoothedPreDelay;
        if (p < 0.0) p += length;
        if (p >= length) p -= length;
        if (!(p >= 0.0 && p < length)) {
            p = std::fmod(p, length);
            if (p < 0.0) p += length;
            if (!(p < length)) p = 0.0;
        }
        const auto idx = std::min(static_cast<int32_t>(p), preDelayLength - 1);
        const int32_t next = idx + 1 < preDelayLength ? idx + 1 : 0;
        const float frac = static_cast<float>(p - idx);
        const float l0 = leftPreDelay[static_cast<size_t>(idx)], l1 = leftPreDelay[static_cast<size_t>(next)];
        const float r0 = rightPreDelay[static_cast<size_t>(idx)],
                    r1 = rightPreDelay[static_cast<size_t>(next)];
        leftBlock[static_cast<size_t>(i)] = l0 + (l1 - l0) * frac;
        rightBlock[static_cast<size_t>(i)] = r0 + (r1 - r0) * frac;
    }
}

void QxReverb3LO::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0 || !left || !right) return;
    // Pieces no longer than the block arrays and the pre-delay line: a call longer than the block
    // size the host announced is still fed through whole.
    const uint64_t room =
        std::min({leftBlock.size, rightBlock.size, static_cast<uint64_t>(std::max(preDelayLength, 0))});
    if (room == 0 || !leftPreDelay.data || !rightPreDelay.data) return;
    const QxDenormals denormals;
    int32_t done = 0;
    while (done < samples) {
        const int32_t n =
            static_cast<int32_t>(std::min<uint64_t>(room, static_cast<uint64_t>(samples - done)));
        processPiece(left + done, right + done, n);
        done += n;
    }
}

void QxReverb3LO::processPiece(float* left, float* right, int32_t n) {
    const int32_t start = preDelayWrite;
    writePreDelay(left, right, n);
    if (!gate && idle) return;
    if (allocatedRatio == 0.0f) return; // no buffers: the signal passes untouched
    readPreDelay(start, n);

    const float wet = values[kParamWet];
    const float width = values[kParamWidth];
    const float pan = values[kParamPan];
    const float highCutTarget = std::min(1.0f, values[kParamHighCut] * values[kParamHighCut]);
    const float lowCutTarget = std::min(1.0f, values[kParamLowCut] * values[kParamLowCut]);
    const float room = roomFeedback;
    const float dampNow = damp;
    const float undamped = 1.0f - dampNow;

    // The tank runs comb by comb and allpass by allpass over a stretch of samples: each owns its
    // buffer and state, so only the order of its own samples matters; each sample's comb outputs
    // are still summed in comb order.
    constexpr int32_t kStretch = 64;
    float input[kStretch], reverbLeft[kStretch], reverbRight[kStretch];
    auto combs = [&](float* const* buffers, const int32_t* lengths, int32_t* positions, float* states,
                     float* sum, int32_t m) {
        std::fill(sum, sum + m, 0.0f);
        // four combs side by side, so that their damping recursions overlap
        static_assert(kNumCombs % 4 == 0);
        for (int c = 0; c < kNumCombs; c += 4) {
            float* buffer[4];
            int32_t length[4], position[4];
            float state[4];
            for (int q = 0; q < 4; ++q) {
                buffer[q] = buffers[c + q];
                length[q] = lengths[c + q];
                position[q] = positions[c + q];
                state[q] = states[c + q];
            }
            for (int32_t i = 0; i < m; ++i) {
                float acc = sum[i];
                for (int q = 0; q < 4; ++q) {
                    advance(position[q], length[q]);
                    float& cell = buffer[q][position[q]];
                    const float out = cell;
                    state[q] = state[q] * dampNow + out * undamped;
                    cell = input[i] + state[q] * room;
                    acc += out;
                }
                sum[i] = acc;
            }
            for (int q = 0; q < 4; ++q) {
                positions[c + q] = position[q];
                states[c + q] = state[q];
            }
        }
    };
    auto allpasses = [](float* x, float* const* buffers, const int32_t* lengths, int32_t* positions,
                        int32_t m) {
        for (int a = 0; a < kNumAllpasses; ++a) {
            float* buffer = buffers[a];
            const int32_t length = lengths[a];
            int32_t position = positions[a];
            for (int32_t i = 0; i < m; ++i) {
                advance(position, length);
                float& cell = buffer[position];
                const float b = cell;
                cell = b * 0.5f + x[i];
                x[i] = b - x[i];
            }
            positions[a] = position;
        }
    };

    // The four output filters work on local copies, kept out of memory between samples.
    struct Svf {
        QxBsmallfilter& owner;
        double low, high, band, freq, damp;
        bool highOutput;
        explicit Svf(QxBsmallfilter& f)
            : owner(f), low(f.low), high(f.high), band(f.band), freq(f.freq), damp(f.damp),
              highOutput(f.output == &f.high) {}
        ~Svf() {
            owner.low = low;
            owner.high = high;
            owner.band = band;
            owner.freq = freq;
        }
        double process(double x) {
            high = x - (damp * band + low);
            band = high * freq + band;
            low = band * freq + low;
            return highOutput ? high : low;
        }
    };
    Svf highCutL(*highCutLeft), highCutR(*highCutRight), lowCutL(*lowCutLeft), lowCutR(*lowCutRight);

    double sumLeft = 0.0, sumRight = 0.0;
    for (int32_t from = 0; from < n; from += kStretch) {
        const int32_t m = std::min(kStretch, n - from);
        const float t = gate ? fixedInputGain : 0.0f;
        for (int32_t i = 0; i < m; ++i) {
            smoothedInputGain = (smoothedInputGain - t) * inputCoefficient + t;
            const size_t k = static_cast<size_t>(from + i);
            input[i] = (rightBlock[k] + leftBlock[k]) * smoothedInputGain;
        }
        combs(leftCombs, leftCombLengths, leftCombPositions, leftCombDamping, reverbLeft, m);
        allpasses(reverbLeft, leftAllpasses, leftAllpassLengths, leftAllpassPositions, m);
        combs(rightCombs, rightCombLengths, rightCombPositions, rightCombDamping, reverbRight, m);
        allpasses(reverbRight, rightAllpasses, rightAllpassLengths, rightAllpassPositions, m);

        for (int32_t j = 0; j < m; ++j) {
            const int32_t i = from + j;
            smoothedWet = (smoothedWet - wet) * wetCoefficient + wet;
            smoothedWidth = (smoothedWidth - width) * widthCoefficient + width;
            const float h = smoothedWidth * 0.5f;
            const float wet1 = (h + 0.5f) * wetScale;
            const float wet2 = (0.5f - h) * wetScale;
            const float reverbL = reverbLeft[j];
            const float reverbR = reverbRight[j];

            smoothedPan = std::clamp((smoothedPan - pan) * panCoefficient + pan, 0.0f, 1.0f);
            const float panL = smoothedPan > 0.5f ? 2.0f - 2.0f * smoothedPan : 1.0f;
            const float panR = smoothedPan < 0.5f ? 2.0f * smoothedPan : 1.0f;

            smoothedHighCut = (smoothedHighCut - highCutTarget) * highCutCoefficient + highCutTarget;
            const float fh = smoothedHighCut * inverseRateRatio;
            if (fh <= 1.0f) highCutL.freq = highCutR.freq = fh;
            smoothedLowCut = (smoothedLowCut - lowCutTarget) * lowCutCoefficient + lowCutTarget;
            const float fl = smoothedLowCut * inverseRateRatio;
            if (fl <= 1.0f) lowCutL.freq = lowCutR.freq = fl;

            // Quiet by magnitude: a loud tail whose samples cancel in a sum is still loud.
            sumLeft += std::fabs(reverbL);
            sumRight += std::fabs(reverbR);

            const float yL = (reverbR * wet2 + reverbL * wet1) * smoothedWet * panL;
            const float yR = (wet1 * reverbR + wet2 * reverbL) * smoothedWet * panR;
            const float lowL = static_cast<float>(highCutL.process(yL));
            const float lowR = static_cast<float>(highCutR.process(yR));
            left[i] += static_cast<float>(lowCutL.process(lowL));
            right[i] += static_cast<float>(lowCutR.process(lowR));
        }
    }

    const double quiet = static_cast<double>(n) * silenceLevel;
    if (quiet < sumLeft || quiet < sumRight) {
        silenceCount = 0;
        idle = false;
    } else {
        silenceCount = static_cast<int32_t>(std::min<int64_t>(int64_t{silenceCount} + n, INT32_MAX));
        if (silenceCount >= idleTimeout) idle = true;
    }
}
