/*
 * A two-formant vowel filter for stereo audio. Each vowel maps to two formant frequencies from
 * tables, and the formants are blended between vowel A and vowel B by a mix value that clock()
 * glides toward its target. setParameter feeds updateFormants, which feeds computeCoefficients,
 * which fills coefficients for every variant at once. blockprocessWet picks the variant's
 * per-sample kernel, which keeps its recursion state in state[variant][formant][channel], and sums
 * the two formant outputs at 0.7. prepare() resets the state and snaps the mix to its target so
 * that playback starts without a glide.
 */
#include "QxVowelFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QxDirectFilter.h"

namespace {

// Formant frequencies stand as two value lists with a table of references per formant.
constexpr float kFormantValues1[] = {320.0f,  500.0f,  700.0f,  1000.0f, 1500.0f,
                                     1650.0f, 1800.0f, 2300.0f, 3200.0f};
// The second-formant list is read only through kFormant2Ref. Vowels 7 and 8 reuse entries 4 and 5,
// so "E" gets 500 Hz and "I" gets 320 Hz.
constexpr float kFormantValues2[] = {800.0f, 1000.0f, 1150.0f, 1400.0f, 500.0f, 320.0f, 700.0f};
constexpr int kFormant1Ref[QxVowelFilter::kNumVowels] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kFormant2Ref[QxVowelFilter::kNumVowels] = {0, 1, 2, 3, 4, 5, 6, 4, 5};
constexpr const char* kVowelNames[QxVowelFilter::kNumVowels] = {"U",  "O",  "A:", "A", "OE",
                                                                "UE", "AE", "E",  "I"};

// Values are limited to 0.01..0.99. NaN fails the first comparison and becomes 0.01.
inline float limitValue(float v) {
    if (!(v >= 0.01f)) return 0.01f; // also NaN
    if (static_cast<double>(v) > 0.99) return 0.99f;
    return v;
}

// One state-variable step; the previous high feeds the band.
inline void svfStep(float x, float f, float q, float& band, float& low, float& high) {
    // The band is updated from the high left by the previous call, so high is computed last and
    // acts as a one-sample delay. This is why reset() clears high[0] on restart.
    band += f * high;
    low += f * band;
    high = x - (q * band + low);
}

} // namespace

QxVowelFilter::QxVowelFilter(long id, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, syncLists) {
    // Only the even-indexed entries of each source table are kept. svfFor reads the kept points as
    // rows of 11 (column + 11 * row).
    const float* freq = QxDirectFilter::get121Filter1();
    const float* damp = QxDirectFilter::get121Filter2();
    for (int k = 0; k < kTablePoints; ++k) {
        freqTable[k] = freq[2 * k];
        dampTable[k] = damp[2 * k];
    }
    setName("Vowelfilter");
    // The rate-derived scales must be set before the setParameter calls below, because svfFor and
    // resonatorFor read them.
    onSRATEChange();
    reset();
    static const char* const names[kNumParameters] = {"Vowel A", "Vowel B", "Vowel Mix", "Resonance"};
    static const float initial[kNumParameters] = {0.1099f, 1.0f, 0.7299f, 1.0f};
    for (int i = 0; i < kNumParameters; ++i) {
        setParameterName(i, names[i]);
        defaults[i] = initial[i];
        // Each vowel or resonance call recomputes the coefficients, and Resonance comes last, so
        // the final coefficients reflect all four initial values.
        setParameter(i, initial[i]);
    }
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

QxVowelFilter::~QxVowelFilter() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

int QxVowelFilter::vowelIndex(float value) {
    // Rounds value * 8 to a vowel. For example, 0.1099 gives 1.379, so vowel 1 ("O"), and 0.99
    // gives 8.42, so vowel 8 ("I").
    return std::clamp(static_cast<int>(value * 8.0f + 0.5f), 0, kNumVowels - 1);
}

const char* QxVowelFilter::vowelName(int index) {
    return index >= 0 && index < kNumVowels ? kVowelNames[index] : nullptr;
}

float QxVowelFilter::formantHz(int vowel, int formant) {
    vowel = std::clamp(vowel, 0, kNumVowels - 1);
    // Formant 0 comes from the first list and any other formant index from the second.
    return formant == 0 ? kFormantValues1[kFormant1Ref[vowel]] : kFormantValues2[kFormant2Ref[vowel]];
}

// Frequencies are scaled against the rate. At 44.1 kHz the table column grows by one per 2205 Hz,
// the resonator range is about 1.79 Hz to 20753 Hz, and radPerHz is 2π/44100.
void QxVowelFilter::onSRATEChange() {
    const float rate = sysinfo.sampleRate;
    columnScale = 20.0f / rate;
    bandMin = 4.0690105e-5f * rate;
    bandMax = 0.47058824f * rate;
    radPerHz = 6.28319f / rate;
}

void QxVowelFilter::setParameter(unsigned int index, float value) {
    // Out-of-range indices are ignored, and stored values are always limited to 0.01..0.99.
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    value = limitValue(value);
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        vowelA = vowelIndex(value);
        a1 = formantHz(vowelA, 0);
        a2 = formantHz(vowelA, 1);
        updateFormants();
        break;
    case 1:
        vowelB = vowelIndex(value);
        b1 = formantHz(vowelB, 0);
        b2 = formantHz(vowelB, 1);
        updateFormants();
        break;
    case 2:
        // Only the target is set here; clock() moves mixCurrent toward it and recomputes the
        // formants.
        mixTarget = value;
        break;
    default:
        // Resonance is curved by a power of 0.84. The default 1.0 is limited to 0.99 and gives
        // about 0.9916.
        resonancePower = std::pow(value, 0.84f);
        computeCoefficients();
        break;
    }
}

void QxVowelFilter::setAttribute(int index, int value) {
    if (index != 0) return;
    variant = std::clamp(value, 0, kNumVariants - 1);
    // Re-applies Vowel A only to recompute the coefficients; the filter state is left as it is.
    setParameter(0, values[0]);
}

int QxVowelFilter::getAttribute(int index) const {
    return index == 0 ? variant : 0;
}

void QxVowelFilter::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 0) options.insert(options.end(), {"Highpass", "Lowpass", "Bandpass", "Comb"});
}

void QxVowelFilter::updateFormants() {
    // A linear blend. With A = "U" (320, 800), B = "I" (3200, 320) and a mix of 0.5, the formants
    // are 1760 Hz and 560 Hz.
    f1 = a1 + (b1 - a1) * mixCurrent;
    f2 = a2 + (b2 - a2) * mixCurrent;
    computeCoefficients();
}

QxVowelFilter::SvfCoefficients QxVowelFilter::svfFor(float freq, float rowLimit) const {
    SvfCoefficients c;
    const float x = freq * columnScale;
    // The cast truncates toward zero. At 44.1 kHz, 1000 Hz gives x = 0.4535, so i0 = 0 (column 0)
    // with a fraction of 0.4535.
    const int i0 = static_cast<int>(x - 0.5f);
    c.column = std::clamp(i0, 0, 10);
    c.columnFraction = i0 < 10 ? x - static_cast<float>(i0) : 0.0f;
    // rowLimit caps the resonance before it is scaled to rows 0..10. With 0.9916 and a limit of
    // 0.96, rr = 9.6, so row 9 with a fraction of 0.6.
    const float rr = std::min(std::max(resonancePower, 0.0f), rowLimit) * 10.0f;
    c.row = std::clamp(static_cast<int>(rr - 0.5f), 0, 10);
    c.rowFraction = rr - static_cast<float>(c.row);
    const float cf = c.columnFraction, rf = c.rowFraction;
    c.weights[0] = (1.0f - rf) * (1.0f - cf);
    c.weights[1] = (1.0f - rf) * cf;
    c.weights[2] = rf * (1.0f - cf);
    c.weights[3] = rf * cf;
    const int k = c.column + 11 * c.row;
    // The four bilinear corners, each clamped to the last table point.
    const int points[4] = {std::min(k, kTablePoints - 1), std::min(k + 1, kTablePoints - 1),
                           std::min(k + 11, kTablePoints - 1), std::min(k + 12, kTablePoints - 1)};
    c.f = 0.0f;
    c.q = 0.0f;
    for (int p = 0; p < 4; ++p) {
        c.f += c.weights[p] * freqTable[points[p]];
        c.q += c.weights[p] * dampTable[points[p]];
    }
    return c;
}

QxVowelFilter::ResonatorCoefficients QxVowelFilter::resonatorFor(float freq) const {
    // The frequency is clamped to bandMin..bandMax and converted to radians per sample.
    const float hz = freq > bandMax ? bandMax : std::max(bandMin, freq);
    const float w = hz * radPerHz;
    const float s = std::sin(w);
    const float cs = std::sin(w + quarterTurn);
    // q shrinks as resonance grows. At 0.9916 it is 0.0282 times s, which narrows the resonance.
    const float q = (1.0f - 0.98f * resonancePower) * s;
    const float a = 1.0f / (1.0f + q);
    ResonatorCoefficients c;
    // c0 and c1 are opposite, so the input enters as 0.5 * s * a * (x - x1).
    c.c0 = 0.5f * s * a;
    c.c1 = -0.5f * s * a;
    c.d1 = 2.0f * cs * a;
    c.d2 = (q - 1.0f) * a;
    return c;
}

void QxVowelFilter::computeCoefficients() {
    const float formants[2] = {f1, f2};
    for (int k = 0; k < 2; ++k) {
        // Variants 2 and 3 share coefficients with a row limit of 0.8, while variant 0 uses 0.96.
        // Every variant is refreshed on each call, whichever variant is active.
        svf[0][k] = svfFor(formants[k], 0.96f);
        svf[2][k] = svfFor(formants[k], 0.8f);
        svf[3][k] = svf[2][k];
        resonator[k] = resonatorFor(formants[k]);
    }
}

void QxVowelFilter::clock() {
    if (mixTarget != mixLastTarget) {
        mixLastTarget = mixTarget;
        // A new target starts a glide over samplesPerMsPerDivisor * 24 ticks. The step is
        // subtracted on each tick: from 0.2 toward 0.6 over 100 ticks, the step is -0.004.
        mixTicks = sysinfo.samplesPerMsPerDivisor * 24.0f;
        mixStep = mixTicks > 0.0f ? (mixCurrent - mixTarget) / mixTicks : 0.0f;
    }
    if (mixCurrent != mixLastTarget) {
        mixCurrent -= mixStep;
        mixTicks -= 1.0f;
        // When the ticks run out, the mix snaps to the exact target. With a zero tick count, the
        // first tick snaps at once, since mixStep is 0.
        if (!(mixTicks > 0.0f)) {
            mixCurrent = mixTarget;
            mixStep = 0.0f;
        }
        // The formants are recomputed on every tick for as long as the glide runs.
        updateFormants();
    }
}

bool QxVowelFilter::prepare() {
    reset();
    // Skips any pending glide so that playback starts at the target mix.
    mixCurrent = mixTarget;
    mixLastTarget = mixTarget;
    mixStep = 0.0f;
    mixTicks = 0.0f;
    updateFormants();
    return true;
}

// Clears only what each variant's restart needs; the rest rings on. State poisoned by a
// non-finite input would ring on forever, so that is cleared in every variant.
void QxVowelFilter::reset() {
    // NaN or infinite values are zeroed in the state of every variant, not only the active one.
    for (auto& byVariant : state)
        for (auto& byFormant : byVariant)
            for (FormantState& st : byFormant)
                for (float* v : {&st.band[0], &st.band[1], &st.low[0], &st.low[1], &st.high[0], &st.high[1],
                                 &st.x1, &st.y1, &st.y2})
                    if (!std::isfinite(*v)) *v = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        switch (variant) {
        case 0:
            // Variant 0 clears all of its state; variant 1 clears only the input history and the
            // second formant's y2.
            for (int k = 0; k < 2; ++k) state[0][k][ch] = FormantState{};
            break;
        case 1:
            state[1][0][ch].x1 = 0.0f;
            state[1][1][ch].x1 = 0.0f;
            state[1][1][ch].y2 = 0.0f;
            break;
        default:
            // For the remaining variants, clearing high[0] stops a stale high from kicking the
            // band on the first step.
            for (int k = 0; k < 2; ++k) state[variant][k][ch].high[0] = 0.0f;
            break;
        }
    }
}

template <typename Kernel>
void QxVowelFilter::processStereo(float* left, float* right, int n, Kernel kernel) {
    // Both channels in one pass so that their recursions overlap; the states are worked on in local
    // copies, which the stores to the buffers cannot alias.
    FormantState l1 = state[variant][0][0], l2 = state[variant][1][0];
    FormantState r1 = state[variant][0][1], r2 = state[variant][1][1];
    // The last outputs of the block are kept in lastOut[formant][channel].
    float outL1 = 0.0f, outL2 = 0.0f, outR1 = 0.0f, outR2 = 0.0f;
    for (int i = 0; i < n; ++i) {
        left[i] = kernel(l1, l2, left[i], outL1, outL2);
        right[i] = kernel(r1, r2, right[i], outR1, outR2);
    }
    state[variant][0][0] = l1;
    state[variant][1][0] = l2;
    state[variant][0][1] = r1;
    state[variant][1][1] = r2;
    lastOut[0][0] = outL1;
    lastOut[1][0] = outL2;
    lastOut[0][1] = outR1;
    lastOut[1][1] = outR2;
}

void QxVowelFilter::blockprocessWet(float* left, float* right, int samples) {
    // A non-positive sample count leaves the buffers untouched.
    if (samples <= 0) return;
    switch (variant) {
    case 0: {
        // The coefficients are captured by value, so the whole block uses the values current at
        // its start.
        const float f1 = svf[0][0].f, q1 = svf[0][0].q, f2 = svf[0][1].f, q2 = svf[0][1].q;
        processStereo(left, right, samples,
                      [=](FormantState& s1, FormantState& s2, float x, float& out1, float& out2) {
                          svfStep(x, f1, q1, s1.band[0], s1.low[0], s1.high[0]);
                          svfStep(x, f2, q2, s2.band[0], s2.low[0], s2.high[0]);
                          // Variant 0 outputs the first formant's high and the second formant's
                          // band.
                          out1 = s1.high[0];
                          out2 = s2.band[0];
                          return 0.7f * (out1 + out2);
                      });
        break;
    }
    case 1: {
        const ResonatorCoefficients r1 = resonator[0], r2 = resonator[1];
        processStereo(left, right, samples,
                      [=](FormantState& s1, FormantState& s2, float x, float& out1, float& out2) {
                          // Each formant runs a two-pole recursion on its own y1 and y2, while
                          // both formants record the same input x1.
                          out1 = r1.c0 * x + r1.c1 * s1.x1 + r1.d1 * s1.y1 + r1.d2 * s1.y2;
                          out2 = r2.c0 * x + r2.c1 * s2.x1 + r2.d1 * s2.y1 + r2.d2 * s2.y2;
                          s1.x1 = s2.x1 = x;
                          s1.y2 = s1.y1;
                          s1.y1 = out1;
                          s2.y2 = s2.y1;
                          s2.y1 = out2;
                          return 0.7f * (out1 + out2);
                      });
        break;
    }
    case 2: {
        const float f1 = svf[2][0].f, q1 = svf[2][0].q, f2 = svf[2][1].f, q2 = svf[2][1].q;
        processStereo(left, right, samples,
                      [=](FormantState& s1, FormantState& s2, float x, float& out1, float& out2) {
                          svfStep(x, f1, q1, s1.band[0], s1.low[0], s1.high[0]);
                          // Variant 2 cascades each formant into a second stage fed by the first
                          // stage's band, and outputs the second band.
                          svfStep(s1.band[0], f1, q1, s1.band[1], s1.low[1], s1.high[1]);
                          svfStep(x, f2, q2, s2.band[0], s2.low[0], s2.high[0]);
                          svfStep(s2.band[0], f2, q2, s2.band[1], s2.low[1], s2.high[1]);
                          out1 = s1.band[1];
                          out2 = s2.band[1];
                          return 0.7f * (out1 + out2);
                      });
        break;
    }
    default: {
        const float f1 = svf[3][0].f, q1 = svf[3][0].q, f2 = svf[3][1].f, q2 = svf[3][1].q;
        processStereo(left, right, samples,
                      [=](FormantState& s1, FormantState& s2, float x, float& out1, float& out2) {
                          svfStep(x, f1, q1, s1.band[0], s1.low[0], s1.high[0]);
                          // Variant 3, or any variant above 2, runs the first formant through two
                          // low stages and the second formant through one.
                          svfStep(s1.low[0], f1, q1, s1.band[1], s1.low[1], s1.high[1]);
                          svfStep(x, f2, q2, s2.band[0], s2.low[0], s2.high[0]);
                          out1 = s1.low[1];
                          out2 = s2.low[0];
                          return 0.7f * (out1 + out2);
                      });
        break;
    }
    }
}

void QxVowelFilter::getParameterValueString(unsigned int index, float v, char* text) {
    if (index <= 1) {
        // The same rounding as vowelIndex but unclamped. An index outside 0..8 gets no name, and
        // the text is left unchanged.
        const int i = static_cast<int>(v * 8.0f + 0.5f);
        if (const char* name = vowelName(i)) std::snprintf(text, kQxValueTextSize, "%s", name);
    } else if (index <= 3) {
        // Parameters 2 and 3 show as percentages, for example 0.7299 shows as "72.99". Indices
        // above 3 leave the text untouched.
        std::snprintf(text, kQxValueTextSize, "%3.2f", v * 100.0f);
    }
}

bool QxVowelFilter::getBipolarDisplay(unsigned int index) {
    return index == 2;
}

void QxVowelFilter::fillParamMenu(unsigned int index, std::vector<std::string>& entries) const {
    if (index > 1) return;
    entries.reserve(entries.size() + kNumVowels);
    // Appends the nine vowel names in table order, matching the nine steps that getNumSteps
    // reports.
    for (const char* name : kVowelNames) entries.emplace_back(name);
}

float QxVowelFilter::getNumSteps(unsigned int index, int) const {
    return index <= 1 ? 9.0f : 0.0f;
}
