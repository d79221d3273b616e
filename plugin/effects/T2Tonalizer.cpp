#include "T2Tonalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace {

inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

// exp2(log2(0.01) / samples of 5 ms): the envelope keeps 1 % of its distance after 5 ms.
double limiterCoefficient(const QxSystemInfo& info) {
    return std::exp2f(-6.643856f / (static_cast<float>(info.sampleRateInt) * 0.005f + 0.001f));
}

} // namespace

const int T2Tonalizer::s_ChordsTable[kNumChords][kNumVoices] = {
    {0, 4, 7, 12, 16, 19, 24, 28},   // Major
    {0, 3, 7, 12, 15, 19, 24, 27},   // Minor
    {0, 4, 7, 11, 12, 16, 19, 23},   // Major 7
    {0, 3, 7, 10, 12, 15, 19, 22},   // Minor 7
    {0, 1, 2, 3, 4, 5, 6, 7},        // Chromatic
    {0, 2, 4, 6, 12, 14, 16, 18},    // Whole-tone
    {0, 3, 6, 9, 12, 15, 18, 21},    // Diminished
    {0, 4, 8, 12, 16, 20, 24, 28},   // Augmented
    {0, 5, 10, 15, 20, 25, 30, 35},  // Fourth
    {0, 12, 24, 36, 48, 60, 72, 84}, // Octave
};

const char T2Tonalizer::s_NoteNames[12][3] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};

float T2Tonalizer::LinearRamp::next(float target) {
    if (std::fabs(target - current) > std::fabs(increment)) {
        // A ramp restarted from elsewhere has no increment yet, even for an unchanged target.
        if (target != lastTarget || increment == 0.0f) {
            lastTarget = target;
            increment = (target - current) * factor;
        }
        current += increment;
    } else {
        increment = 0.0f;
        current = target;
        lastTarget = target;
    }
    return current;
}

float T2Tonalizer::noteFrequency(const QxSystemInfo& info, float note) {
    float index = note + 36.0f;
    if (!(index >= 0.0f)) index = 0.0f;
    const float last = static_cast<float>(kQxNumNoteFrequencies - 1);
    if (index > last) index = last;
    const int i = static_cast<int>(index);
    return info.noteFrequencies[i][0] + (index - static_cast<float>(i)) * info.noteFrequencies[i][1];
}

T2Tonalizer::T2Tonalizer(int type, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(type, kNumParameters, info, syncLists), filter(info) {
    feedback.bind(info);
    for (int k = 0; k < kNumVoices; ++k) {
        linesLeft[k].setup(nullptr, false, true);
        linesRight[k].setup(nullptr, false, true);
    }
    setName("Tonalizer");
    static const char* const names[kNumParameters] = {"Note",  "Spread", "Feedback", "Stereo",
                                                      "Input", "Cutoff", "Resonance"};
    static const float initial[kNumParameters] = {0.2f, 0.8f, 0.87f, 0.0f, 0.5f, 0.0f, 0.5f};
    for (int i = 0; i < kNumParameters; ++i) setParameterName(i, names[i]);
    reset();
    onSRATEChange();
    for (int i = 0; i < kNumParameters; ++i) {
        defaults[i] = initial[i];
        setParameter(i, initial[i]);
    }
    // Line lengths follow the tempo, ramps, glides and the limiter the rate.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2Tonalizer::~T2Tonalizer() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Tonalizer::onBPMChange() {
    const float factor = 1.0f / std::max(1.0f, 5.0f * sysinfo.samplesPerMs);
    inputRamp.factor = spreadRamp.factor = stereoRamp.factor = factor;
    noteGlide.rate = sysinfo.samplesPerMsPerDivisor;              // clock ticks per ms
    for (T2Glide& g : voiceGlides) g.rate = sysinfo.samplesPerMs; // samples per ms

    float beats = sysinfo.samplesPerBeat * 6.0f;
    if (!(beats < 4.0e9f)) beats = 0.0f;
    uint32_t length = static_cast<uint32_t>(beats);
    for (int k = 0; k < kNumVoices; ++k) {
        linesLeft[k].resize(length);
        linesRight[k].resize(length);
    }
    // A failed growth keeps the old, shorter lines: never address past them.
    for (int k = 0; k < kNumVoices; ++k)
        for (const QxArray<float>* line : {&linesLeft[k], &linesRight[k]})
            length = line->data ? std::min<uint32_t>(length, static_cast<uint32_t>(line->size)) : 0;
    lineLength = length;
    if (writePos >= lineLength) writePos = 0;
    // The tuning does not depend on the tempo: keep the voices where they are.
    updateDelayTimes();
    filter.onSRATEChange();
}

void T2Tonalizer::onSRATEChange() {
    limiterCoef = limiterCoefficient(sysinfo);
    onBPMChange();
}

void T2Tonalizer::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    value = clamp01(value);
    QxEffect::setParameter(index, value);
    if (index == 2) feedback.target = 1.0 - (1.0 - value) * (1.0 - value);
}

void T2Tonalizer::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        noteMode = value;
        break;
    case 1:
        chord = value;
        break;
    case 2:
        feedbackPolarity = value;
        break;
    case 3:
        voicePanning = value;
        break;
    case 4:
        attribute4 = value;
        break;
    case 5:
        filterMode = value;
        break;
    default:
        break;
    }
}

int T2Tonalizer::getAttribute(int index) const {
    switch (index) {
    case 0:
        return noteMode;
    case 1:
        return chord;
    case 2:
        return feedbackPolarity;
    case 3:
        return voicePanning;
    case 4:
        return attribute4;
    case 5:
        return filterMode;
    default:
        return 0;
    }
}

void T2Tonalizer::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Chromatic", "Free"});
        break;
    case 1:
        options.insert(options.end(), {"Major", "Minor", "Major 7", "Minor 7", "Chromatic", "Whole-tone",
                                       "Diminished", "Augmented", "Fourth", "Octave", "Unisono"});
        break;
    case 2:
        options.insert(options.end(), {"Normal", "Inverse"});
        break;
    case 3:
        options.insert(options.end(), {"Classic", "Chord Pan"});
        break;
    case 5:
        options.insert(options.end(), {"Highpass", "Bandpass", "Lowpass", "Comb"});
        break;
    default:
        break;
    }
}

float T2Tonalizer::getSilenceValue(int index) const {
    return index == 2 || index == 4 ? 0.0f : -1.0f;
}

float T2Tonalizer::voiceNote(float root, int k) const {
    if (chord >= 0 && chord < kNumChords) {
        float note = root + static_cast<float>(s_ChordsTable[chord][k]);
        if (note > 127.0f) note -= 12.0f;
        return note;
    }
    return root + static_cast<float>(k) * values[1]; // "Unisono": detuned by "Spread" per voice
}

void T2Tonalizer::updateDelayTimes() {
    float root = noteGlide.current * 60.0f + 24.0f;
    if (noteMode == 0) root = std::trunc(root);
    for (int k = 0; k < kNumVoices; ++k)
        delayTimes[k] = sysinfo.sampleRate / noteFrequency(sysinfo, voiceNote(root, k));
}

void T2Tonalizer::clock() {
    feedback.setup();
    noteGlide.setTarget(values[0], 5.0f);
    noteGlide.advance();
    updateDelayTimes();
    if (filterMode != filter.mode) filter.prepare(filterMode, values[5], values[6]);
    // The coefficients glide over the next clock tick.
    filter.setupBlock(filterMode, values[5], values[6], 0.03125f);
}

bool T2Tonalizer::prepare() {
    if (hardStart) {
        hardStart = false;
        spreadRamp.jumpTo(values[1]);
        stereoRamp.jumpTo(values[3]);
        inputRamp.restartFrom(0.0f);
        noteGlide.jumpTo(values[0]);
        limiterLeft = limiterRight = 0.0;
        filter.prepare(filterMode, values[5], values[6]);
        feedback.current = 0.0;
        feedback.increment = 0.0;
        feedback.stepsLeft = 0;
        feedback.target = 1.0 - (1.0 - values[2]) * (1.0 - values[2]);
        // The voices keep their delays and glide from there to the new pitch.
        clearLines();
    }
    clock();
    return true;
}

bool T2Tonalizer::prepareWithTotalRunTime(double, bool) {
    return prepare();
}

void T2Tonalizer::clearLines() {
    // Only the stretch behind the write position that a voice can reach is ever read before it is
    // written again: the longest delay (the lowest root, note 24), or the voices' last delays they
    // glide from, when a rate change left those longer. Clear that, not all six beats.
    const uint32_t length = lineLength;
    if (length == 0) return;
    float longest = sysinfo.sampleRate / noteFrequency(sysinfo, 24.0f);
    for (const T2Glide& glide : voiceGlides) longest = std::max(longest, glide.current);
    const float reach = longest + 4.0f;
    const uint32_t window = reach < static_cast<float>(length) ? static_cast<uint32_t>(reach) : length;
    const uint32_t start = writePos >= window ? writePos - window : writePos + length - window;
    const uint32_t first = std::min(window, length - start);
    for (int k = 0; k < kNumVoices; ++k)
        for (QxArray<float>* line : {&linesLeft[k], &linesRight[k]}) {
            std::fill(line->data + start, line->data + start + first, 0.0f);
            std::fill(line->data, line->data + (window - first), 0.0f);
        }
}

void T2Tonalizer::setGate(unsigned int gate) {
    if (gate != 0) return;
    dcLeft[0] = dcLeft[1] = dcRight[0] = dcRight[1] = 0.0f;
    feedback.jumpTo(0.0);
    hardStart = true;
}

namespace {

// Samples per pass through the voices; the per-sample controls of a pass live on the stack.
constexpr int kChunk = 64;

// Below this delay a read may reach a slot that an earlier sample of the same group of four
// writes: such groups go one sample at a time.
constexpr float kMinGroupDelay = 5.0f;

// Kinds of run through a voice's lines, from the cheapest.
constexpr int kStraight = 0, kClean = 1, kWrapping = 2;

// Floats hold every whole number up to here.
constexpr float kExactIntegers = 16777216.0f;

// Per-sample controls of one chunk.
struct ChunkControls {
    alignas(16) float gain[kChunk]; // feedback, signed
    alignas(16) float inL[kChunk];  // input times input gain
    alignas(16) float inR[kChunk];
    alignas(16) float keep[kChunk];  // "Classic": share of a channel kept on its own line
    alignas(16) float cross[kChunk]; // ... and sent to the other one
    alignas(16) float side[kChunk];  // "Chord Pan": input level on a voice's far side
    alignas(16) float whole[kChunk]; // voices at full weight
    alignas(16) float part[kChunk];  // weight of the next voice
    alignas(16) float at[kChunk];    // write position
    alignas(16) int32_t slot[kChunk];
};

} // namespace

void T2Tonalizer::blockprocessWet(float* left, float* right, int n) {
    if (n < 1) return;
    if (lineLength < 2) {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        return;
    }
    filter.processStereo(left, right, n);
    // the delay targets change only at clock ticks
    for (int k = 0; k < kNumVoices; ++k) voiceGlides[k].setTarget(delayTimes[k], 5.0f);
    for (int done = 0; done < n; done += kChunk)
        processChunk(left + done, right + done, std::min(kChunk, n - done));
}

// The voices one after the other over a chunk, four samples to a register: each voice owns its
// two lines, and the output sums still add the voices in their order.
void T2Tonalizer::processChunk(float* left, float* right, int n) {
    const uint32_t length = lineLength;
    const float lengthF = static_cast<float>(length);
    const bool inverse = feedbackPolarity != 0;
    const bool chordPan = voicePanning == kChordPan;
    const bool fullWeight = noteMode >= kFullWeightNoteMode;

    // Controls of every sample first: they do not depend on the voices. Settled ramps give the
    // same value for the whole chunk.
    ChunkControls c;
    const bool steady = !feedback.isRamping() && spreadRamp.isSettled(values[1]) &&
                        inputRamp.isSettled(2.0f * values[4]) && stereoRamp.isSettled(values[3]);
    for (int i = 0; i < (steady ? 1 : n); ++i) {
        const float g = inverse ? -static_cast<float>(feedback.step()) : static_cast<float>(feedback.step());
        const float s = spreadRamp.next(values[1]);
        const float a = inputRamp.next(2.0f * values[4]);
        const float st = stereoRamp.next(values[3]);
        const float voices = 7.0f * s + 1.0f;
        const int count = static_cast<int>(voices);
        c.gain[i] = g;
        c.inL[i] = a * 0.0625f; // the input gain, for now
        c.keep[i] = 0.5f + 0.5f * st;
        c.cross[i] = 0.5f - 0.5f * st;
        c.side[i] = 1.0f - st;
        c.whole[i] = static_cast<float>(count);
        c.part[i] = voices - static_cast<float>(count);
    }
    if (steady) {
        for (float* v : {c.gain, c.inL, c.keep, c.cross, c.side, c.whole, c.part})
            std::fill(v + 1, v + n, v[0]);
    }
    const uint32_t start = writePos;
    const bool writesStraight = start + static_cast<uint32_t>(n) <= length;
    for (int i = 0; i < n; ++i) {
        const float inputGain = c.inL[i];
        c.inL[i] = left[i] * inputGain;
        c.inR[i] = right[i] * inputGain;
    }
    uint32_t w = start;
    if (writesStraight) {
        for (int i = 0; i < n; ++i) c.slot[i] = static_cast<int32_t>(start) + i;
        w += static_cast<uint32_t>(n);
        if (w >= length) w = 0;
    } else {
        for (int i = 0; i < n; ++i) {
            c.slot[i] = static_cast<int32_t>(w);
            if (++w >= length) w = 0;
        }
    }
    for (int i = 0; i < n; ++i) c.at[i] = static_cast<float>(c.slot[i]);

    alignas(16) float sumL[kChunk] = {}, sumR[kChunk] = {};
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lengthV = _mm_set1_ps(lengthF);
    const __m128 maxDelayV = _mm_set1_ps(lengthF - 1.0f);
    const __m128i lastIndex = _mm_set1_epi32(static_cast<int32_t>(length - 1));
    const __m128i oneI = _mm_set1_epi32(1);
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    // below one sample the read would reach the slot about to be written, which still holds the
    // sample from a whole turn of the ring ago; max() also takes NaN to 1
    const auto clampDelay = [&](__m128 d) { return _mm_min_ps(_mm_max_ps(d, one), maxDelayV); };
    const auto weightOf = [&](__m128 voice, __m128 whole, __m128 part) {
        return _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(voice, whole), one),
                         _mm_and_ps(_mm_cmpeq_ps(voice, whole), part));
    };

    for (int k = 0; k < kNumVoices; ++k) {
        float* const lineL = linesLeft[k].data;
        float* const lineR = linesRight[k].data;
        T2Glide& glide = voiceGlides[k];
        const bool gliding = glide.current != glide.target;
        alignas(16) float glidingDelay[kChunk];
        if (gliding) {
            for (int i = 0; i < n; ++i) glidingDelay[i] = glide.advance();
        }
        const __m128 fixedDelay = clampDelay(_mm_set1_ps(glide.current));
        const bool fixedDelayGroups =
            _mm_movemask_ps(_mm_cmpge_ps(fixedDelay, _mm_set1_ps(kMinGroupDelay))) == 0xf;

        const __m128 voice = _mm_set1_ps(static_cast<float>(k));
        const __m128 steadyWeight =
            fullWeight ? one : weightOf(voice, _mm_set1_ps(c.whole[0]), _mm_set1_ps(c.part[0]));
        // "Chord Pan": even voices feed the left line fully, odd ones (and voice 0) the right
        const bool fullLeft = (k & 1) == 0;
        const bool fullRight = k == 0 || (k & 1) != 0;

        // The voice step for the samples from i on: four of them, or one in every lane. A clean
        // run neither wraps round the ring nor reaches its last slot; a straight one reads the
        // slots from `straightFrom` on, one further for each sample.
        int32_t straightFrom = 0;
        auto run = [&](int i, __m128 d, auto lanes, auto runKind) {
            constexpr bool group = decltype(lanes)::value == 4;
            constexpr bool clean = decltype(runKind)::value != kWrapping;
            constexpr bool straight = decltype(runKind)::value == kStraight;
            const auto load = [&](const float* p) {
                if constexpr (group)
                    return _mm_load_ps(p + i);
                else
                    return _mm_set1_ps(p[i]);
            };
            __m128 pos = _mm_sub_ps(load(c.at), d);
            __m128i index;
            if constexpr (clean) {
                index = _mm_cvttps_epi32(pos);
            } else {
                pos = _mm_add_ps(pos, _mm_and_ps(_mm_cmplt_ps(pos, _mm_setzero_ps()), lengthV));
                index = _mm_cvttps_epi32(pos);
                const __m128i past = _mm_cmpgt_epi32(index, lastIndex);
                index = _mm_or_si128(_mm_and_si128(past, lastIndex), _mm_andnot_si128(past, index));
            }
            const __m128 frac = _mm_sub_ps(pos, _mm_cvtepi32_ps(index));

            __m128 aL, bL, aR, bR;
            const int32_t first = straight ? straightFrom + i : _mm_cvtsi128_si32(index);
            // four neighbouring slots, none of them the last one (whose partner is slot 0)
            const auto neighbours = [&] {
                if constexpr (straight) return true;
                if (!group || (!clean && first >= static_cast<int32_t>(length) - 4)) return false;
                const __m128i expected = _mm_add_epi32(_mm_set1_epi32(first), laneOffsets);
                return _mm_movemask_epi8(_mm_cmpeq_epi32(index, expected)) == 0xffff;
            };
            if (neighbours()) {
                aL = _mm_loadu_ps(lineL + first);
                bL = _mm_loadu_ps(lineL + first + 1);
                aR = _mm_loadu_ps(lineR + first);
                bR = _mm_loadu_ps(lineR + first + 1);
            } else {
                __m128i next = _mm_add_epi32(index, oneI);
                next = _mm_andnot_si128(_mm_cmpgt_epi32(next, lastIndex), next);
                alignas(16) int32_t ia[4], ib[4];
                alignas(16) float v[4][4];
                _mm_store_si128(reinterpret_cast<__m128i*>(ia), index);
                _mm_store_si128(reinterpret_cast<__m128i*>(ib), next);
                for (int j = 0; j < 4; ++j) {
                    v[0][j] = lineL[ia[j]];
                    v[1][j] = lineL[ib[j]];
                    v[2][j] = lineR[ia[j]];
                    v[3][j] = lineR[ib[j]];
                }
                aL = _mm_load_ps(v[0]);
                bL = _mm_load_ps(v[1]);
                aR = _mm_load_ps(v[2]);
                bR = _mm_load_ps(v[3]);
            }
            const __m128 yL = _mm_add_ps(aL, _mm_mul_ps(_mm_sub_ps(bL, aL), frac));
            const __m128 yR = _mm_add_ps(aR, _mm_mul_ps(_mm_sub_ps(bR, aR), frac));

            const __m128 weight =
                steady || fullWeight ? steadyWeight : weightOf(voice, load(c.whole), load(c.part));
            const __m128 outL = _mm_add_ps(load(sumL), _mm_mul_ps(weight, yL));
            const __m128 outR = _mm_add_ps(load(sumR), _mm_mul_ps(weight, yR));

            const __m128 g = load(c.gain), xL = load(c.inL), xR = load(c.inR);
            __m128 toL, toR;
            if (!chordPan) {
                const __m128 mixL = _mm_add_ps(_mm_mul_ps(yL, g), xL);
                const __m128 mixR = _mm_add_ps(_mm_mul_ps(yR, g), xR);
                const __m128 keep = load(c.keep), cross = load(c.cross);
                toL = _mm_add_ps(_mm_mul_ps(mixL, keep), _mm_mul_ps(mixR, cross));
                toR = _mm_add_ps(_mm_mul_ps(mixR, keep), _mm_mul_ps(mixL, cross));
            } else {
                const __m128 side = load(c.side);
                toL = _mm_add_ps(_mm_mul_ps(yL, g), _mm_mul_ps(xL, fullLeft ? one : side));
                toR = _mm_add_ps(_mm_mul_ps(yR, g), _mm_mul_ps(xR, fullRight ? one : side));
            }

            if constexpr (group) {
                _mm_store_ps(sumL + i, outL);
                _mm_store_ps(sumR + i, outR);
                if (clean || writesStraight) {
                    _mm_storeu_ps(lineL + c.slot[i], toL);
                    _mm_storeu_ps(lineR + c.slot[i], toR);
                } else {
                    alignas(16) float v[2][4];
                    _mm_store_ps(v[0], toL);
                    _mm_store_ps(v[1], toR);
                    for (int j = 0; j < 4; ++j) {
                        lineL[c.slot[i + j]] = v[0][j];
                        lineR[c.slot[i + j]] = v[1][j];
                    }
                }
            } else {
                sumL[i] = _mm_cvtss_f32(outL);
                sumR[i] = _mm_cvtss_f32(outR);
                lineL[c.slot[i]] = _mm_cvtss_f32(toL);
                lineR[c.slot[i]] = _mm_cvtss_f32(toR);
            }
        };

        constexpr std::integral_constant<int, 4> groupOfFour;
        constexpr std::integral_constant<int, 1> single;
        constexpr std::integral_constant<int, kStraight> straight;
        constexpr std::integral_constant<int, kClean> clean;
        constexpr std::integral_constant<int, kWrapping> wrapping;
        int i = 0;
        // The common case: a still voice whose reads stay behind the writes inside the ring.
        const float firstPos = _mm_cvtss_f32(_mm_sub_ps(_mm_set1_ps(c.at[0]), fixedDelay));
        const int groups = n & ~3;
        if (!gliding && fixedDelayGroups && writesStraight && firstPos >= 0.0f && groups > 0) {
            // Read positions one sample apart truncate to slots one or two apart (two where
            // rounding changes at a power of two): a run that spans as many slots as samples
            // steps by one throughout.
            const float lastPos = _mm_cvtss_f32(_mm_sub_ps(_mm_set1_ps(c.at[groups - 1]), fixedDelay));
            straightFrom = static_cast<int32_t>(firstPos);
            if (static_cast<int32_t>(lastPos) - straightFrom == groups - 1 && lengthF <= kExactIntegers)
                for (; i < groups; i += 4) run(i, fixedDelay, groupOfFour, straight);
            else
                for (; i < groups; i += 4) run(i, fixedDelay, groupOfFour, clean);
        }
        for (; i + 4 <= n; i += 4) {
            const __m128 d = gliding ? clampDelay(_mm_load_ps(glidingDelay + i)) : fixedDelay;
            if (gliding ? _mm_movemask_ps(_mm_cmpge_ps(d, _mm_set1_ps(kMinGroupDelay))) == 0xf
                        : fixedDelayGroups) {
                run(i, d, groupOfFour, wrapping);
            } else {
                for (int j = i; j < i + 4; ++j)
                    run(j, gliding ? clampDelay(_mm_set1_ps(glidingDelay[j])) : fixedDelay, single, wrapping);
            }
        }
        for (; i < n; ++i)
            run(i, gliding ? clampDelay(_mm_set1_ps(glidingDelay[i])) : fixedDelay, single, wrapping);
    }
    writePos = w;

    // Peak limiter, then DC blocker, per channel.
    double envL = limiterLeft, envR = limiterRight;
    const double coef = limiterCoef;
    float dcL0 = dcLeft[0], dcL1 = dcLeft[1], dcR0 = dcRight[0], dcR1 = dcRight[1];
    for (int i = 0; i < n; ++i) {
        float l = sumL[i], r = sumR[i];
        const double mL = std::fabs(l), mR = std::fabs(r);
        envL = (envL - mL) * coef + mL;
        if (envL > 1.0) l = static_cast<float>(l / envL);
        envR = (envR - mR) * coef + mR;
        if (envR > 1.0) r = static_cast<float>(r / envR);
        const float yL = l - dcL0 + 0.998f * dcL1;
        const float yR = r - dcR0 + 0.998f * dcR1;
        dcL0 = l, dcL1 = yL, dcR0 = r, dcR1 = yR;
        left[i] = yL;
        right[i] = yR;
    }
    limiterLeft = envL, limiterRight = envR;
    dcLeft[0] = dcL0, dcLeft[1] = dcL1, dcRight[0] = dcR0, dcRight[1] = dcR1;
}

void T2Tonalizer::getParameterValueString(unsigned int index, float value, char* text) {
    if (!text) return;
    const float v = value * (index == 4 ? 200.0f : 100.0f);
    const float m = std::fabs(v);
    std::snprintf(text, kQxValueTextSize, m < 10.0f ? "%1.2f %%" : (m < 100.0f ? "%2.1f %%" : "%3.0f %%"), v);
}

void T2Tonalizer::getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) {
    if (!text) return;
    if (index != 0) {
        getParameterValueString(index, value, text);
        return;
    }
    value = clamp01(value);
    if (mode == 0) {
        const int k = static_cast<int>(value * 60.0f + 24.0f);
        std::snprintf(text, kQxValueTextSize, "%s%d", s_NoteNames[k % 12], k / 12 - 2);
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.1fHz", noteFrequency(sysinfo, 60.0f * value + 24.0f));
    }
}

float T2Tonalizer::getNumSteps(unsigned int index, int mode) const {
    return index == 0 && mode == 0 ? 60.0f : 0.0f;
}
