#include "T2Tonalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>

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
    // Only the stretch behind the write position that the longest delay (the lowest root, note
    // 24) can reach is ever read before it is written again: clear that, not all six beats.
    const uint32_t length = lineLength;
    if (length == 0) return;
    const float reach = sysinfo.sampleRate / noteFrequency(sysinfo, 24.0f) + 4.0f;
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

void T2Tonalizer::blockprocessWet(float* left, float* right, int n) {
    if (n < 1) return;
    const uint32_t length = lineLength;
    if (length < 2) {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        return;
    }
    filter.processStereo(left, right, n);

    const float lengthF = static_cast<float>(length);
    const bool inverse = feedbackPolarity != 0;
    const bool chordPan = voicePanning == kChordPan;
    const bool fullWeight = noteMode >= kFullWeightNoteMode;

    // The eight voices run side by side, four to a register; each voice owns its lines, so all
    // reads of a sample may come before all writes.
    float* lineL[kNumVoices];
    float* lineR[kNumVoices];
    for (int k = 0; k < kNumVoices; ++k) {
        lineL[k] = linesLeft[k].data;
        lineR[k] = linesRight[k].data;
        // the delay targets change only at clock ticks
        voiceGlides[k].setTarget(delayTimes[k], 5.0f);
    }
    bool gliding = false;
    for (const T2Glide& glide : voiceGlides) gliding = gliding || glide.current != glide.target;

    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lengthV = _mm_set1_ps(lengthF);
    const __m128 maxDelayV = _mm_set1_ps(lengthF - 1.0f);
    const __m128i lastIndex = _mm_set1_epi32(static_cast<int32_t>(length - 1));
    const __m128 voiceIndex[2] = {_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f)};
    // "Pan": even voices full on the left, odd ones on the right (voice 0 on both)
    const __m128 evenVoice = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
    const __m128 oddVoice = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, -1)); // voices 0..3
    const __m128 oddVoiceHigh = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
    __m128 delay[2];
    auto loadDelays = [&](const float* d) {
        for (int h = 0; h < 2; ++h) {
            // below one sample the read would reach the slot about to be written, which still
            // holds the sample from a whole turn of the ring ago; max() also takes NaN to 1
            delay[h] = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(d + 4 * h), one), maxDelayV);
        }
    };
    alignas(16) float delays[kNumVoices];
    if (!gliding) {
        for (int k = 0; k < kNumVoices; ++k) delays[k] = voiceGlides[k].current;
        loadDelays(delays);
    }

    uint32_t w = writePos;
    for (int i = 0; i < n; ++i) {
        const float g = inverse ? -static_cast<float>(feedback.step()) : static_cast<float>(feedback.step());
        const float s = spreadRamp.next(values[1]);
        const float a = inputRamp.next(2.0f * values[4]);
        const float st = stereoRamp.next(values[3]);
        const float gain = a * 0.0625f;
        const float voices = 7.0f * s + 1.0f;
        const int whole = static_cast<int>(voices);
        const float part = voices - static_cast<float>(whole);
        const float xL = left[i], xR = right[i];
        if (gliding) {
            for (int k = 0; k < kNumVoices; ++k) delays[k] = voiceGlides[k].advance();
            loadDelays(delays);
        }

        alignas(16) int32_t index[kNumVoices], partner[kNumVoices];
        __m128 frac[2];
        const __m128 wF = _mm_set1_ps(static_cast<float>(w));
        for (int h = 0; h < 2; ++h) {
            __m128 pos = _mm_sub_ps(wF, delay[h]);
            pos = _mm_add_ps(pos, _mm_and_ps(_mm_cmplt_ps(pos, _mm_setzero_ps()), lengthV));
            __m128i at = _mm_cvttps_epi32(pos);
            const __m128i past = _mm_cmpgt_epi32(at, lastIndex);
            at = _mm_or_si128(_mm_and_si128(past, lastIndex), _mm_andnot_si128(past, at));
            __m128i next = _mm_add_epi32(at, _mm_set1_epi32(1));
            next = _mm_andnot_si128(_mm_cmpgt_epi32(next, lastIndex), next);
            frac[h] = _mm_sub_ps(pos, _mm_cvtepi32_ps(at));
            _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * h), at);
            _mm_store_si128(reinterpret_cast<__m128i*>(partner + 4 * h), next);
        }
        alignas(16) float readL[2][kNumVoices], readR[2][kNumVoices];
        for (int k = 0; k < kNumVoices; ++k) {
            readL[0][k] = lineL[k][index[k]];
            readL[1][k] = lineL[k][partner[k]];
            readR[0][k] = lineR[k][index[k]];
            readR[1][k] = lineR[k][partner[k]];
        }

        const __m128 gV = _mm_set1_ps(g), stV = _mm_set1_ps(st);
        const __m128 wholeV = _mm_set1_ps(static_cast<float>(whole)), partV = _mm_set1_ps(part);
        alignas(16) float termL[kNumVoices], termR[kNumVoices], writeL[kNumVoices], writeR[kNumVoices];
        for (int h = 0; h < 2; ++h) {
            const __m128 aL = _mm_load_ps(readL[0] + 4 * h), aR = _mm_load_ps(readR[0] + 4 * h);
            const __m128 yL =
                _mm_add_ps(aL, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(readL[1] + 4 * h), aL), frac[h]));
            const __m128 yR =
                _mm_add_ps(aR, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(readR[1] + 4 * h), aR), frac[h]));
            __m128 weight = one;
            if (!fullWeight) {
                weight = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(voiceIndex[h], wholeV), one),
                                   _mm_and_ps(_mm_cmpeq_ps(voiceIndex[h], wholeV), partV));
            }
            _mm_store_ps(termL + 4 * h, _mm_mul_ps(weight, yL));
            _mm_store_ps(termR + 4 * h, _mm_mul_ps(weight, yR));
            __m128 toL, toR;
            if (!chordPan) {
                const __m128 inL = _mm_add_ps(_mm_mul_ps(yL, gV), _mm_set1_ps(xL * gain));
                const __m128 inR = _mm_add_ps(_mm_mul_ps(yR, gV), _mm_set1_ps(xR * gain));
                const __m128 keep = _mm_set1_ps(0.5f + 0.5f * st), cross = _mm_set1_ps(0.5f - 0.5f * st);
                toL = _mm_add_ps(_mm_mul_ps(inL, keep), _mm_mul_ps(inR, cross));
                toR = _mm_add_ps(_mm_mul_ps(inR, keep), _mm_mul_ps(inL, cross));
            } else {
                const __m128 side = _mm_sub_ps(one, stV);
                const __m128 fullL = evenVoice;
                const __m128 fullR = h == 0 ? oddVoice : oddVoiceHigh;
                const __m128 gL = _mm_or_ps(_mm_and_ps(fullL, one), _mm_andnot_ps(fullL, side));
                const __m128 gR = _mm_or_ps(_mm_and_ps(fullR, one), _mm_andnot_ps(fullR, side));
                toL = _mm_add_ps(_mm_mul_ps(yL, gV), _mm_mul_ps(_mm_set1_ps(xL * gain), gL));
                toR = _mm_add_ps(_mm_mul_ps(yR, gV), _mm_mul_ps(_mm_set1_ps(xR * gain), gR));
            }
            _mm_store_ps(writeL + 4 * h, toL);
            _mm_store_ps(writeR + 4 * h, toR);
        }
        float sumL = 0.0f, sumR = 0.0f;
        for (int k = 0; k < kNumVoices; ++k) {
            sumL += termL[k];
            sumR += termR[k];
            lineL[k][w] = writeL[k];
            lineR[k][w] = writeR[k];
        }
        if (++w >= length) w = 0;

        // Peak limiter, then DC blocker, per channel.
        float out[2] = {sumL, sumR};
        double* env[2] = {&limiterLeft, &limiterRight};
        float* dc[2] = {dcLeft, dcRight};
        for (int c = 0; c < 2; ++c) {
            const double m = std::fabs(out[c]);
            *env[c] = (*env[c] - m) * limiterCoef + m;
            if (*env[c] > 1.0) out[c] = static_cast<float>(out[c] / *env[c]);
            const float y = out[c] - dc[c][0] + 0.998f * dc[c][1];
            dc[c][0] = out[c];
            dc[c][1] = y;
            out[c] = y;
        }
        left[i] = out[0];
        right[i] = out[1];
    }
    writePos = w;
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
