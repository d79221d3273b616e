#include "QxReverb3LO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>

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

// True when a one-pole glide no longer moves: every further step gives back the same value.
bool atRest(float value, float target, float coefficient) {
    return (value - target) * coefficient + target == value;
}

// Copies n samples; a non-number would circulate in the combs for good (nothing clears them), so it
// enters as silence.
void keepFinite(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = std::isfinite(in[i]) ? in[i] : 0.0f;
}

// Linear read-out of n consecutive cells at the same fraction; reads one cell beyond the last.
void interpolateRun(const float* __restrict line, float* __restrict out, float frac, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = line[i] + (line[i + 1] - line[i]) * frac;
}

// The combs of both channels, four side by side in a register: quads 0 and 1 are the left
// channel's eight, quads 2 and 3 the right channel's.
constexpr int kTankCombs = 2 * QxReverb3LO::kNumCombs;
constexpr int kTankQuads = kTankCombs / 4;

struct CombTone {
    __m128 feedback, damp, undamped;
};

// One sample of four combs: s holds their damping states, o their outputs; returns what they store.
inline __m128 combStep(__m128& s, __m128 o, __m128 in, const CombTone& tone) {
    s = _mm_add_ps(_mm_mul_ps(s, tone.damp), _mm_mul_ps(o, tone.undamped));
    return _mm_add_ps(in, _mm_mul_ps(s, tone.feedback));
}

// The sixteen damped feedback combs over m samples, in runs up to the next wrap of any of them. Each
// channel's sum gets every sample's comb outputs added in comb order. Four samples of a quad are
// read as one register per comb and turned, so that the recursion steps a register of four combs.
void runCombs(float* const* buffers, const int32_t* lengths, int32_t* positions, float* states,
              const CombTone& tone, const float* input, float* sumLeft, float* sumRight, int32_t m) {
    int32_t next[kTankCombs];
    for (int c = 0; c < kTankCombs; ++c) {
        next[c] = positions[c];
        advance(next[c], lengths[c]);
    }
    __m128 s[kTankQuads];
    for (int g = 0; g < kTankQuads; ++g) s[g] = _mm_loadu_ps(states + 4 * g);
    for (int32_t from = 0; from < m;) {
        int32_t run = m - from;
        float* cell[kTankCombs];
        for (int c = 0; c < kTankCombs; ++c) {
            run = std::min(run, lengths[c] - next[c]);
            cell[c] = buffers[c] + next[c];
        }
        const float* x = input + from;
        float* const sums[2] = {sumLeft + from, sumRight + from};
        int32_t k = 0;
        for (; k + 4 <= run; k += 4) {
            const __m128 in[4] = {_mm_set1_ps(x[k]), _mm_set1_ps(x[k + 1]), _mm_set1_ps(x[k + 2]),
                                  _mm_set1_ps(x[k + 3])};
            for (int side = 0; side < 2; ++side) {
                __m128 acc = _mm_setzero_ps();
                for (int g = 2 * side; g < 2 * side + 2; ++g) {
                    float* const* c = cell + 4 * g;
                    __m128 r0 = _mm_loadu_ps(c[0] + k), r1 = _mm_loadu_ps(c[1] + k);
                    __m128 r2 = _mm_loadu_ps(c[2] + k), r3 = _mm_loadu_ps(c[3] + k);
                    acc = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(acc, r0), r1), r2), r3);
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    r0 = combStep(s[g], r0, in[0], tone);
                    r1 = combStep(s[g], r1, in[1], tone);
                    r2 = combStep(s[g], r2, in[2], tone);
                    r3 = combStep(s[g], r3, in[3], tone);
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    _mm_storeu_ps(c[0] + k, r0);
                    _mm_storeu_ps(c[1] + k, r1);
                    _mm_storeu_ps(c[2] + k, r2);
                    _mm_storeu_ps(c[3] + k, r3);
                }
                _mm_storeu_ps(sums[side] + k, acc);
            }
        }
        for (; k < run; ++k) {
            const __m128 in = _mm_set1_ps(x[k]);
            for (int side = 0; side < 2; ++side) {
                float acc = 0.0f;
                for (int g = 2 * side; g < 2 * side + 2; ++g) {
                    float* const* c = cell + 4 * g;
                    alignas(16) float o[4] = {c[0][k], c[1][k], c[2][k], c[3][k]};
                    acc += o[0];
                    acc += o[1];
                    acc += o[2];
                    acc += o[3];
                    _mm_store_ps(o, combStep(s[g], _mm_load_ps(o), in, tone));
                    for (int q = 0; q < 4; ++q) c[q][k] = o[q];
                }
                sums[side][k] = acc;
            }
        }
        for (int c = 0; c < kTankCombs; ++c)
            if ((next[c] += run) >= lengths[c]) next[c] = 0;
        from += run;
    }
    for (int c = 0; c < kTankCombs; ++c) positions[c] = (next[c] == 0 ? lengths[c] : next[c]) - 1;
    for (int g = 0; g < kTankQuads; ++g) _mm_storeu_ps(states + 4 * g, s[g]);
}

// The state-variable filters of the two channels side by side, left in the low lane, working on copies
// of their values that go back when it ends.
struct FilterPair {
    QxBsmallfilter& left;
    QxBsmallfilter& right;
    __m128d low, high, band, freq, damp;
    __m128d highOutput; // all bits set in a lane whose filter gives its high-pass output

    FilterPair(QxBsmallfilter& l, QxBsmallfilter& r)
        : left(l), right(r), low(_mm_setr_pd(l.low, r.low)), high(_mm_setr_pd(l.high, r.high)),
          band(_mm_setr_pd(l.band, r.band)), freq(_mm_setr_pd(l.freq, r.freq)),
          damp(_mm_setr_pd(l.damp, r.damp)),
          highOutput(
              _mm_castsi128_pd(_mm_set_epi64x(r.output == &r.high ? -1 : 0, l.output == &l.high ? -1 : 0))) {}
    ~FilterPair() {
        _mm_storel_pd(&left.low, low);
        _mm_storeh_pd(&right.low, low);
        _mm_storel_pd(&left.high, high);
        _mm_storeh_pd(&right.high, high);
        _mm_storel_pd(&left.band, band);
        _mm_storeh_pd(&right.band, band);
        _mm_storel_pd(&left.freq, freq);
        _mm_storeh_pd(&right.freq, freq);
    }
    FilterPair(const FilterPair&) = delete;
    FilterPair& operator=(const FilterPair&) = delete;

    __m128d process(__m128d x) {
        high = _mm_sub_pd(x, _mm_add_pd(_mm_mul_pd(damp, band), low));
        band = _mm_add_pd(_mm_mul_pd(high, freq), band);
        low = _mm_add_pd(_mm_mul_pd(band, freq), low);
        return _mm_or_pd(_mm_and_pd(highOutput, high), _mm_andnot_pd(highOutput, low));
    }
};

void allpassRun(float* __restrict c0, float* __restrict c1, float* __restrict c2, float* __restrict c3,
                float* __restrict x, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        const float b0 = c0[k];
        c0[k] = b0 * 0.5f + x[k];
        const float y0 = b0 - x[k];
        const float b1 = c1[k];
        c1[k] = b1 * 0.5f + y0;
        const float y1 = b1 - y0;
        const float b2 = c2[k];
        c2[k] = b2 * 0.5f + y1;
        const float y2 = b2 - y1;
        const float b3 = c3[k];
        c3[k] = b3 * 0.5f + y2;
        x[k] = b3 - y2;
    }
}

// The four all-passes of a channel in series over m samples of x, in place, in runs up to the next
// wrap of any of them. Within a run no cell is met twice, so the samples of a run do not depend on
// each other.
void runAllpassChain(float* const* buffers, const int32_t* lengths, int32_t* positions, float* x, int32_t m) {
    static_assert(QxReverb3LO::kNumAllpasses == 4);
    int32_t next[4];
    for (int a = 0; a < 4; ++a) {
        next[a] = positions[a];
        advance(next[a], lengths[a]);
    }
    for (int32_t i = 0; i < m;) {
        int32_t run = m - i;
        for (int a = 0; a < 4; ++a) run = std::min(run, lengths[a] - next[a]);
        allpassRun(buffers[0] + next[0], buffers[1] + next[1], buffers[2] + next[2], buffers[3] + next[3],
                   x + i, run);
        for (int a = 0; a < 4; ++a)
            if ((next[a] += run) >= lengths[a]) next[a] = 0;
        i += run;
    }
    for (int a = 0; a < 4; ++a) positions[a] = (next[a] == 0 ? lengths[a] : next[a]) - 1;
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
    sizePreDelay();
}

void QxReverb3LO::sizePreDelay() {
    const double wanted =
        static_cast<double>(kPiece) + static_cast<double>(sysinfo.rateRatio) * kPreDelayBase;
    const int32_t length = static_cast<int32_t>(std::clamp(wanted, 1.0, 2.0e9));
    const bool grown = leftPreDelay.resize(static_cast<size_t>(length) + 1) &
                       rightPreDelay.resize(static_cast<size_t>(length) + 1);
    if (grown) {
        // A longer ring keeps every sample at its distance behind the write position: the part
        // from there to the old end moves to the new end.
        const int32_t old = preDelayLength;
        if (length > old && old > 0 && preDelayWrite < old) {
            const auto gap = static_cast<size_t>(length - old);
            const auto from = static_cast<size_t>(preDelayWrite);
            for (QxArray<float>* line : {&leftPreDelay, &rightPreDelay}) {
                std::memmove(line->data + from + gap, line->data + from,
                             sizeof(float) * static_cast<size_t>(old - preDelayWrite));
                std::fill(line->data + from, line->data + from + gap, 0.0f);
            }
        }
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
    // While nothing enters the tank the pre-delay takes the zone's value at once: a glide from
    // another value would sweep the line as the input fades in, playing its contents in a rush.
    if (!(smoothedInputGain > kShutInput * fixedInputGain))
        smoothedPreDelay = values[kParamPreDelay] * kPreDelayScale * sysinfo.rateRatio;
    // A zone starts the slot's 32-sample grid over: the silence window ends here too, so that the
    // slot's pieces and the windows end together.
    const bool wasIdle = idle;
    if (quietSamples > 0) endQuietWindow(kQuietWindow);
    if (!wasIdle) return true;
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
    for (int32_t i = 0; i < n;) {
        const int32_t run = std::min(n - i, preDelayLength - w);
        keepFinite(left + i, leftPreDelay.data + w, run);
        keepFinite(right + i, rightPreDelay.data + w, run);
        i += run;
        if ((w += run) >= preDelayLength) w = 0;
    }
    preDelayWrite = w;
}

void QxReverb3LO::readPreDelay(int32_t start, int32_t n, float* left, float* right) {
    const double length = preDelayLength;
    const float target = values[kParamPreDelay] * kPreDelayScale * sysinfo.rateRatio;
    const bool steady = atRest(smoothedPreDelay, target, preDelayCoefficient);
    auto position = [&](int32_t i) {
        double p = static_cast<double>(start + i) - smoothedPreDelay;
        if (p < 0.0) p += length;
        if (p >= length) p -= length;
        if (!(p >= 0.0 && p < length)) {
            p = std::fmod(p, length);
            if (p < 0.0) p += length;
            if (!(p < length)) p = 0.0;
        }
        return p;
    };
    const float* lineL = leftPreDelay.data;
    const float* lineR = rightPreDelay.data;

    // A resting delay of no samples or of one or more leaves every read the same fraction past a
    // cell: each position start + i - delay is exact in double then, so the reads walk the line.
    if (steady && (smoothedPreDelay >= 1.0f || smoothedPreDelay == 0.0f) && length < 0x1p28) {
        const double p = position(0);
        int32_t idx = std::min(static_cast<int32_t>(p), preDelayLength - 1);
        const float frac = static_cast<float>(p - idx);
        for (int32_t i = 0; i < n;) {
            const int32_t run = std::min(n - i, preDelayLength - 1 - idx);
            interpolateRun(lineL + idx, left + i, frac, run);
            interpolateRun(lineR + idx, right + i, frac, run);
            i += run;
            idx += run;
            if (i < n) { // the last cell leads on to the first
                left[i] = lineL[idx] + (lineL[0] - lineL[idx]) * frac;
                right[i] = lineR[idx] + (lineR[0] - lineR[idx]) * frac;
                ++i;
                idx = 0;
            }
        }
        return;
    }

    for (int32_t i = 0; i < n; ++i) {
        if (!steady) smoothedPreDelay = (smoothedPreDelay - target) * preDelayCoefficient + target;
        const double p = position(i);
        const auto idx = std::min(static_cast<int32_t>(p), preDelayLength - 1);
        const int32_t next = idx + 1 < preDelayLength ? idx + 1 : 0;
        const float frac = static_cast<float>(p - idx);
        const float l0 = lineL[idx], l1 = lineL[next];
        const float r0 = lineR[idx], r1 = lineR[next];
        left[i] = l0 + (l1 - l0) * frac;
        right[i] = r0 + (r1 - r0) * frac;
    }
}

void QxReverb3LO::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0 || !left || !right) return;
    // Pieces no longer than kPiece and the pre-delay line: a call of any length is fed through whole.
    const int32_t room = std::min(kPiece, preDelayLength);
    if (room <= 0 || !leftPreDelay.data || !rightPreDelay.data) return;
    const QxDenormals denormals;
    int32_t done = 0;
    while (done < samples) {
        const int32_t n = std::min(room, samples - done);
        processPiece(left + done, right + done, n);
        done += n;
    }
}

void QxReverb3LO::processPiece(float* left, float* right, int32_t n) {
    if (preDelayWrite >= preDelayLength) preDelayWrite = 0; // writes go in runs up to the line's end
    const int32_t start = preDelayWrite;
    writePreDelay(left, right, n);
    if (!gate && idle) return;
    if (allocatedRatio == 0.0f) return; // no buffers: the signal passes untouched

    const float wet = values[kParamWet];
    const float width = values[kParamWidth];
    const float pan = values[kParamPan];
    const float highCutTarget = std::min(1.0f, values[kParamHighCut] * values[kParamHighCut]);
    const float lowCutTarget = std::min(1.0f, values[kParamLowCut] * values[kParamLowCut]);
    const CombTone tone{_mm_set1_ps(roomFeedback), _mm_set1_ps(damp), _mm_set1_ps(1.0f - damp)};
    float* combBuffers[kTankCombs];
    int32_t combLengths[kTankCombs], combPositions[kTankCombs];
    float combStates[kTankCombs];
    for (int c = 0; c < kNumCombs; ++c) {
        combBuffers[c] = leftCombs[c];
        combBuffers[kNumCombs + c] = rightCombs[c];
        combLengths[c] = leftCombLengths[c];
        combLengths[kNumCombs + c] = rightCombLengths[c];
        combPositions[c] = leftCombPositions[c];
        combPositions[kNumCombs + c] = rightCombPositions[c];
        combStates[c] = leftCombDamping[c];
        combStates[kNumCombs + c] = rightCombDamping[c];
    }

    // The tank runs over a stretch of samples, the combs together, then each channel's all-passes:
    // each owns its buffer and state, so only the order of its own samples matters; each sample's
    // comb outputs are still summed in comb order.
    constexpr int32_t kStretch = 64;
    float input[kStretch], reverbLeft[kStretch], reverbRight[kStretch];
    float lineLeft[kStretch], lineRight[kStretch];

    // The output filters of both channels run side by side, on local copies.
    FilterPair highCut(*highCutLeft, *highCutRight), lowCut(*lowCutLeft, *lowCutRight);

    // Glides that have come to rest give every sample of a stretch the same values, so those are
    // worked out once and the loops below run on constants.
    const bool steadyPan = std::clamp((smoothedPan - pan) * panCoefficient + pan, 0.0f, 1.0f) == smoothedPan;
    // lanes: left, right
    __m128 fromLeft = _mm_setzero_ps(), fromRight = _mm_setzero_ps(), level = _mm_setzero_ps();
    __m128 panning = _mm_setzero_ps();
    auto outputGains = [&] {
        const float h = smoothedWidth * 0.5f;
        const float wet1 = (h + 0.5f) * wetScale;
        const float wet2 = (0.5f - h) * wetScale;
        fromLeft = _mm_setr_ps(wet1, wet2, 0.0f, 0.0f);
        fromRight = _mm_setr_ps(wet2, wet1, 0.0f, 0.0f);
        level = _mm_set1_ps(smoothedWet);
        const float panL = smoothedPan > 0.5f ? 2.0f - 2.0f * smoothedPan : 1.0f;
        const float panR = smoothedPan < 0.5f ? 2.0f * smoothedPan : 1.0f;
        panning = _mm_setr_ps(panL, panR, 0.0f, 0.0f);
    };
    auto cutFrequencies = [&] {
        const float fh = smoothedHighCut * inverseRateRatio;
        if (fh <= 1.0f) highCut.freq = _mm_set1_pd(fh);
        const float fl = smoothedLowCut * inverseRateRatio;
        if (fl <= 1.0f) lowCut.freq = _mm_set1_pd(fl);
    };
    const bool steadyOutput = steadyPan && atRest(smoothedWet, wet, wetCoefficient) &&
                              atRest(smoothedWidth, width, widthCoefficient) &&
                              atRest(smoothedHighCut, highCutTarget, highCutCoefficient) &&
                              atRest(smoothedLowCut, lowCutTarget, lowCutCoefficient);
    if (steadyOutput) {
        outputGains();
        cutFrequencies();
    }

    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128d sums = _mm_setr_pd(quietSumLeft, quietSumRight);
    // Stretches end where a silence window does, so that the effect can fall asleep right there.
    for (int32_t from = 0, m = 0; from < n; from += m) {
        m = std::min({kStretch, n - from, kQuietWindow - quietSamples});
        readPreDelay(start + from, m, lineLeft, lineRight);
        const float t = gate ? fixedInputGain : 0.0f;
        const bool steadyInput = atRest(smoothedInputGain, t, inputCoefficient);
        for (int32_t i = 0; i < m; ++i) {
            if (!steadyInput) smoothedInputGain = (smoothedInputGain - t) * inputCoefficient + t;
            input[i] = (lineRight[i] + lineLeft[i]) * smoothedInputGain;
        }
        runCombs(combBuffers, combLengths, combPositions, combStates, tone, input, reverbLeft, reverbRight,
                 m);
        runAllpassChain(leftAllpasses, leftAllpassLengths, leftAllpassPositions, reverbLeft, m);
        runAllpassChain(rightAllpasses, rightAllpassLengths, rightAllpassPositions, reverbRight, m);

        for (int32_t j = 0; j < m; ++j) {
            const int32_t i = from + j;
            if (!steadyOutput) {
                smoothedWet = (smoothedWet - wet) * wetCoefficient + wet;
                smoothedWidth = (smoothedWidth - width) * widthCoefficient + width;
                smoothedPan = std::clamp((smoothedPan - pan) * panCoefficient + pan, 0.0f, 1.0f);
                outputGains();
                smoothedHighCut = (smoothedHighCut - highCutTarget) * highCutCoefficient + highCutTarget;
                smoothedLowCut = (smoothedLowCut - lowCutTarget) * lowCutCoefficient + lowCutTarget;
                cutFrequencies();
            }
            const __m128 reverbL = _mm_set1_ps(reverbLeft[j]);
            const __m128 reverbR = _mm_set1_ps(reverbRight[j]);

            // Quiet by magnitude: a loud tail whose samples cancel in a sum is still loud.
            sums = _mm_add_pd(sums, _mm_cvtps_pd(_mm_and_ps(_mm_unpacklo_ps(reverbL, reverbR), magnitude)));

            const __m128 mix = _mm_add_ps(_mm_mul_ps(reverbR, fromRight), _mm_mul_ps(reverbL, fromLeft));
            const __m128 y = _mm_mul_ps(_mm_mul_ps(mix, level), panning);
            const __m128 low = _mm_cvtpd_ps(highCut.process(_mm_cvtps_pd(y)));
            alignas(16) float out[4];
            _mm_store_ps(out, _mm_cvtpd_ps(lowCut.process(_mm_cvtps_pd(low))));
            left[i] += out[0];
            right[i] += out[1];
        }
        quietSamples += m;
        if (quietSamples == kQuietWindow) {
            _mm_storel_pd(&quietSumLeft, sums);
            _mm_storeh_pd(&quietSumRight, sums);
            sums = _mm_setzero_pd();
            // Asleep from this sample on: the rest passes unchanged, as the next call would.
            if (endQuietWindow(kQuietWindow) && !gate) break;
        }
    }
    _mm_storel_pd(&quietSumLeft, sums);
    _mm_storeh_pd(&quietSumRight, sums);

    for (int c = 0; c < kNumCombs; ++c) {
        leftCombPositions[c] = combPositions[c];
        rightCombPositions[c] = combPositions[kNumCombs + c];
        leftCombDamping[c] = combStates[c];
        rightCombDamping[c] = combStates[kNumCombs + c];
    }
}
