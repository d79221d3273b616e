/*
 * Runs the Level effect: blockprocessWet cuts each block into pieces of at most 64 samples, and
 * process passes every piece through input gain, a limiter with one envelope per channel, stereo
 * width, volume and pan. Each parameter reaches its value in values[] through a per-sample
 * T2LevelGlide, so step changes spread over about a millisecond. A gate-off sets resetPending, and
 * the next prepare then snaps every glide to its target and clears both envelopes. prepare also
 * rebuilds the attack and release coefficients from limiterSpeed, so a new speed takes effect only
 * there.
 */
#include "T2Level.h"

#include <algorithm>
#include <cstdio>
#include <emmintrin.h>

namespace {

// Indexed by the parameter enum: kVolume, kPan, kGain, kLimiter, kStereo.
const char* const kParameterNames[T2Level::kNumParameters] = {"Volume", "Pan", "Gain", "Limiter", "Stereo"};
// Stereo 0.5 gives a width factor of 0.5 in process, which leaves left and right as they came in.
const float kDefaults[T2Level::kNumParameters] = {1.0f, 0.5f, 0.0f, 0.0f, 0.5f};

// attack and release in milliseconds per limiter speed: Fast, Normal, Slow
const float kAttackMs[3] = {0.04f, 0.1f, 1.0f};
// Both tables are indexed by limiterSpeed, which prepare limits to 0..2.
const float kReleaseMs[3] = {0.1f, 1.0f, 3.0f};

// NaN fails both comparisons and becomes 0.
float clamp01(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Coefficient that covers 99 % of a step in the time t.
double envelopeCoef(float sampleRate, float ms) {
    // The length in samples uses the rate truncated to whole samples. The added 0.001 keeps it
    // positive at 0 ms. 6.643856 is log2(100), so coef^length is 1/100. Example: at 48000 Hz and 1
    // ms, length is 48.001 and coef is about 0.9085.
    const float length = static_cast<float>(static_cast<int32_t>(sampleRate)) * 0.001f * ms + 0.001f;
    return static_cast<double>(std::exp2(-6.643856f / length));
}

// keeps text conversions of wild values defined
int truncToInt(float v) {
    // Clamping before the cast keeps the conversion in int range; NaN ends up as -1e6.
    const float c = v > -1.0e6f ? (v < 1.0e6f ? v : 1.0e6f) : -1.0e6f;
    return static_cast<int>(c);
}

} // namespace

T2Level::T2Level(int type, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(type, kNumParameters, info, syncLists) {
    setName("Level");
    for (int i = 0; i < kNumParameters; ++i) setParameterName(static_cast<unsigned>(i), kParameterNames[i]);
    reset();
    // Gives the glides their rate before the defaults are set; onSRATEChange also calls
    // onBPMChange.
    onSRATEChange();
    for (int i = 0; i < kNumParameters; ++i) {
        defaults[i] = kDefaults[i];
        setParameter(static_cast<unsigned>(i), kDefaults[i]);
    }
    // The destructor removes this client under the same null check.
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->addClient(this);
    // resetPending starts true, so this prepare snaps every glide to its default and clears both
    // envelopes.
    prepare();
    clock();
}

T2Level::~T2Level() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Level::onSRATEChange() {
    // All five glides share one rate, so each crosses a change in about one millisecond.
    for (T2LevelGlide* g : {&volumeGlide, &panGlide, &limiterGlide, &gainGlide, &stereoGlide})
        g->setSamplesPerMs(sysinfo.samplesPerMs);
    onBPMChange();
}

void T2Level::setAttribute(int index, int value) {
    if (index == kLimiterSpeedAttribute) limiterSpeed = value;
}

int T2Level::getAttribute(int index) const {
    return index == kLimiterSpeedAttribute ? limiterSpeed : 0;
}

void T2Level::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index != kLimiterSpeedAttribute) return;
    options.emplace_back("Fast");
    options.emplace_back("Normal");
    options.emplace_back("Slow");
}

float T2Level::getSilenceValue(int index) const {
    return index == kVolume ? 0.0f : -1.0f;
}

bool T2Level::getBipolarDisplay(unsigned int index) {
    return index == kPan || index == kStereo;
}

bool T2Level::prepare() {
    clock();
    if (resetPending) {
        resetPending = false;
        volumeGlide.snapTo(values[kVolume]);
        panGlide.snapTo(values[kPan]);
        limiterGlide.snapTo(values[kLimiter]);
        gainGlide.snapTo(values[kGain]);
        stereoGlide.snapTo(values[kStereo]);
        leftEnvelope.envelope = 0.0;
        rightEnvelope.envelope = 0.0;
    }
    // Any value other than 0 or 1, negative ones included, selects Slow, which keeps the tables in
    // range.
    const int speed = limiterSpeed == 0 ? 0 : (limiterSpeed == 1 ? 1 : 2);
    const double attack = envelopeCoef(sysinfo.sampleRate, kAttackMs[speed]);
    const double release = envelopeCoef(sysinfo.sampleRate, kReleaseMs[speed]);
    leftEnvelope.attackCoef = rightEnvelope.attackCoef = attack;
    leftEnvelope.releaseCoef = rightEnvelope.releaseCoef = release;
    return true;
}

void T2Level::setGate(unsigned int gate) {
    // Only gate-off is acted on; gate-on leaves a pending reset armed.
    if (gate == 0) resetPending = true;
}

namespace {

// Piece length; the stack arrays in process hold this many values.
constexpr int kStretch = 64;

// The glide's next n values towards target; true when they are all the same. A glide at its
// target stays there: one step settles it, and the rest is the target.
bool glideValues(T2LevelGlide& glide, float target, float* out, int n) {
    if (glide.current == target) {
        std::fill(out, out + n, glide.next(target));
        return true;
    }
    T2LevelGlide local = glide; // kept in registers: out could alias the glide as far as the compiler knows
    for (int i = 0; i < n; ++i) out[i] = local.next(target);
    glide = local;
    return false;
}

} // namespace

void T2Level::blockprocessWet(float* left, float* right, int samples) {
    for (int done = 0; done < samples; done += kStretch) {
        // The last piece may be shorter: 150 samples go as 64, 64, 22.
        const int n = std::min(kStretch, samples - done);
        process(left + done, right + done, n);
    }
}

void T2Level::process(float* left, float* right, int n) {
    float gain[kStretch], limit[kStretch], width[kStretch], volume[kStretch], pan[kStretch];
    glideValues(gainGlide, values[kGain], gain, n);
    glideValues(limiterGlide, values[kLimiter], limit, n);
    glideValues(stereoGlide, values[kStereo], width, n);
    const bool steadyVolume = glideValues(volumeGlide, values[kVolume], volume, n);
    const bool steadyPan = glideValues(panGlide, values[kPan], pan, n);

    // Gain and limiter, sample by sample for the envelopes; both channels side by side in double
    // lanes (left in lane 0), the envelope coefficient chosen by a mask rather than a branch on
    // the signal.
    __m128d env = _mm_setr_pd(leftEnvelope.envelope, rightEnvelope.envelope);
    const __m128d attack = _mm_setr_pd(leftEnvelope.attackCoef, rightEnvelope.attackCoef);
    const __m128d release = _mm_setr_pd(leftEnvelope.releaseCoef, rightEnvelope.releaseCoef);
    const __m128d one = _mm_set1_pd(1.0);
    for (int i = 0; i < n; ++i) {
        // A gain of 0..1 becomes a factor of 1..4, about the 12 dB that the display shows.
        const float g = gain[i] * 3.0f + 1.0f;
        const __m128 in =
            _mm_mul_ps(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)), _mm_set1_ps(g));
        const __m128d x = _mm_cvtps_pd(in);
        // Clearing the sign bit gives |x|.
        const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
        // All ones where |x| exceeds the envelope, so those lanes use the attack coefficient and
        // the others the release.
        const __m128d rising = _mm_cmpgt_pd(a, env);
        const __m128d coefficient = _mm_or_pd(_mm_and_pd(rising, attack), _mm_andnot_pd(rising, release));
        env = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(env, a), coefficient), a);
        // The limiter value raises the level before it is compared with 1. Example: limit 0.5 and
        // envelope 0.7 give a level of 1.2, so the sample is divided by 1.2.
        const __m128d level = _mm_add_pd(env, _mm_set1_pd(static_cast<double>(limit[i])));
        const int over = _mm_movemask_pd(_mm_cmpgt_pd(level, one));
        __m128 out = in;
        if (over != 0) {
            const __m128 limited = _mm_cvtpd_ps(_mm_div_pd(x, level));
            // Only the lanes that went over take the limited value; the other channel passes
            // unchanged.
            const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(over & 1 ? -1 : 0, over & 2 ? -1 : 0, 0, 0));
            out = _mm_or_ps(_mm_and_ps(mask, limited), _mm_andnot_ps(mask, in));
        }
        _mm_store_ss(left + i, out);
        // Lane 1 holds the right channel.
        _mm_store_ss(right + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    leftEnvelope.envelope = _mm_cvtsd_f64(env);
    rightEnvelope.envelope = _mm_cvtsd_f64(_mm_unpackhi_pd(env, env));

    // Pan factors for each side, then width, volume and pan as plain arithmetic the compiler
    // runs four at a time.
    float panLeft[kStretch], panRight[kStretch];
    // With both glides steady, every value in the arrays is equal, so only index 0 is clamped and
    // worked out before being copied.
    const int moving = steadyVolume && steadyPan ? 1 : n; // steady: worked out once
    for (int i = 0; i < moving; ++i) {
        volume[i] = clamp01(volume[i]);
        const float p = clamp01(pan[i]);
        // Moving off centre turns down only the far side. Example: p = 0.75 gives left 0.5 and
        // right 1.
        panLeft[i] = p > 0.5f ? 2.0f - 2.0f * p : 1.0f;
        panRight[i] = p < 0.5f ? 2.0f * p : 1.0f;
    }
    if (moving < n) {
        std::fill(volume + 1, volume + n, volume[0]);
        std::fill(panLeft + 1, panLeft + n, panLeft[0]);
        std::fill(panRight + 1, panRight + n, panRight[0]);
    }
    for (int i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        const float mid = (l + r) * 0.5f;
        // Width 0 sends the mid to both channels; width 1 doubles the side part.
        const float side = width[i] * (r - l);
        left[i] = (mid - side) * volume[i] * panLeft[i];
        right[i] = volume[i] * (mid + side) * panRight[i];
    }
}

void T2Level::getParameterValueStringWithMode(unsigned int index, char, float v, char* text) {
    switch (index) {
    case kPan:
        // Values within ±0.01 of the middle read Center. Example: 0.75 shows R50.
        if (v >= 0.49f && v <= 0.51f)
            std::snprintf(text, kQxValueTextSize, "Center");
        else if (v > 0.51f)
            std::snprintf(text, kQxValueTextSize, "R%d", truncToInt(200.0f * v - 100.0f));
        else
            std::snprintf(text, kQxValueTextSize, "L%d", truncToInt(100.0f - 200.0f * v));
        break;
    case kGain:
        // Maps 0..1 onto 0 to 12 dB of gain; the limiter below maps onto 0 to -12 dB.
        std::snprintf(text, kQxValueTextSize, "%3.1f db", 12.0f * v);
        break;
    case kLimiter:
        std::snprintf(text, kQxValueTextSize, "%3.1f db", -12.0f * v);
        break;
    case kStereo:
        if (v < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", 200.0f * v - 100.0f);
        break;
    default:
        // Volume and any other index are shown as percentages.
        std::snprintf(text, kQxValueTextSize, "%3.2f", 100.0f * v);
        break;
    }
}
