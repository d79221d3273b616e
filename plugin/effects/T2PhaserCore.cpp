#include "T2PhaserCore.h"

#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <optional>
#include <utility>

namespace {

// 2^(log2(0.01) / samples): the level keeps 1 % of its distance after `seconds`.
double limiterCoefficient(const QxSystemInfo& info, float seconds) {
    const float samples = seconds * static_cast<float>(info.sampleRateInt) + 0.001f;
    return std::exp2(-6.643856f / samples);
}

} // namespace

T2PhaserCore::T2PhaserCore(QxSystemInfo& info, const float* v, const float* amount, const int32_t* pol)
    : sysinfo(info), values(v), lfoAmount(amount), polarity(pol) {
    for (QxRamp* r : {&feedbackRamp, &coefRampL, &coefRampR, &fadeRampA, &fadeRampB, &stageRamp})
        r->bind(info);
    onSRATEChange();
}

void T2PhaserCore::onSRATEChange() {
    limiterRise = limiterCoefficient(sysinfo, 0.001f);
    limiterFall = limiterCoefficient(sysinfo, 0.005f);
}

void T2PhaserCore::setPhase(float a, float b) {
    const float f = values[0] * 0.9f;
    const float w = *lfoAmount * 0.99f + 0.01f;
    const float c = 0.02f + f;
    const float span = (c < 0.5f ? c : 0.98f - f) * w;
    const float nyquist = 0.5f * sysinfo.sampleRate;
    const float hi = ((c + span) * 5000.0f + 110.0f) / nyquist;
    const float lo = ((c - span) * 5000.0f + 110.0f) / nyquist;
    const float targetL = coefficientFor(a * (hi - lo) + lo);
    const float targetR = coefficientFor(b * (hi - lo) + lo);
    coefRampL.setTarget(targetL);
    coefRampR.setTarget(targetR);
    coefMax = coefficientFor(lo);
    coefMin = coefficientFor(hi);
    if (single) return;

    // A sweep that wraps round jumps while its crossfade is closed instead of ramping across.
    const double limit = sysinfo.smoothingFactor * 0.5 * (coefMax - coefMin);
    for (QxRamp* r : {&coefRampL, &coefRampR})
        if (std::fabs(r->increment) > std::fabs(limit)) r->jumpToTarget();
    const float range = coefMax - coefMin;
    auto fadeOf = [&](float target) {
        const float t = range != 0.0f ? (target - coefMin) / range : 0.0f;
        return t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    };
    fadeRampA.setTarget(fadeOf(targetL));
    fadeRampB.setTarget(fadeOf(targetR));
}

void T2PhaserCore::prepare() {
    lastOut[0] = lastOut[1] = 0.0f;
    std::memset(stateL, 0, sizeof stateL);
    std::memset(stateR, 0, sizeof stateR);
    // Nothing else would ever clear a level poisoned by a non-finite input.
    if (!std::isfinite(limiterLevel)) limiterLevel = 0.0;
    for (QxRamp* r : {&coefRampL, &coefRampR, &fadeRampA, &fadeRampB, &feedbackRamp}) r->jumpToTarget();
}

void T2PhaserCore::blockprocessWet(float* left, float* right, int n) {
    process(*this, nullptr, left, right, n);
}

namespace {

constexpr int kNumStages = T2PhaserCore::kNumStages;

// A ramp stepped from a local copy, so that its fields stay in registers over a block.
struct LocalRamp {
    explicit LocalRamp(QxRamp& r) : ramp(r), copy(r) {}
    ~LocalRamp() { ramp = copy; }
    LocalRamp(const LocalRamp&) = delete;
    LocalRamp& operator=(const LocalRamp&) = delete;
    float step() { return static_cast<float>(copy.step()); }
    QxRamp& ramp;
    QxRamp copy;
};

// The per-sample controls and the limiter of one core.
struct CoreRun {
    explicit CoreRun(T2PhaserCore& c)
        : core(c), feedback(c.feedbackRamp), stage(c.stageRamp), coefL(c.coefRampL), coefR(c.coefRampR),
          fadeL(c.fadeRampA), fadeR(c.fadeRampB), inverse(*c.polarity != 0), level(c.limiterLevel) {}
    ~CoreRun() { core.limiterLevel = level; }
    CoreRun(const CoreRun&) = delete;
    CoreRun& operator=(const CoreRun&) = delete;

    // The controls of one sample.
    struct Step {
        float g, fb, aL, aR;
    };

    // Steps the ramps of one sample; a stage ramp at rest keeps the taps.
    Step next(bool stageMoves) {
        const float g = feedback.step();
        if (stageMoves) setTaps(stage.step());
        const float aL = coefL.step();
        return {g, inverse ? -g : g, aL, coefR.step()};
    }

    // Taps between stage k and k + 1; the last stage has no successor to blend towards.
    struct Taps {
        int k;
        float frac;
    };
    static Taps tapsAt(float s) {
        int k = s > 0.0f ? static_cast<int>(s) : 0;
        float frac = s - static_cast<float>(k);
        if (k >= kNumStages - 1) {
            k = kNumStages - 1;
            frac = 0.0f;
        }
        if (!(frac >= 0.0f && frac <= 1.0f)) frac = 0.0f;
        return {k, frac};
    }
    void setTaps(float s) {
        const Taps t = tapsAt(s);
        k = t.k;
        frac = t.frac;
    }

    // Limits one channel's sample against the shared level; true when it was scaled.
    bool limit(float& o) {
        const double m = std::fabs(o);
        // rise or fall without a branch: which one follows the signal, too often to guess
        const __m128d rising = _mm_cmplt_sd(_mm_set_sd(level), _mm_set_sd(m));
        const __m128d coef = _mm_or_pd(_mm_and_pd(rising, _mm_set_sd(core.limiterRise)),
                                       _mm_andnot_pd(rising, _mm_set_sd(core.limiterFall)));
        level = (level - m) * _mm_cvtsd_f64(coef) + m;
        if (!(level > 1.0)) return false;
        o = static_cast<float>(o / level);
        return true;
    }

    T2PhaserCore& core;
    LocalRamp feedback, stage, coefL, coefR, fadeL, fadeR;
    const bool inverse;
    double level;
    float frac = 0.0f;
    int k = 0;
};

// One all-pass stage on all four lanes: the state takes the new input, x becomes the output.
inline void allPass(__m128& state, __m128 coef, __m128& x) {
    const __m128 y = _mm_sub_ps(state, _mm_mul_ps(coef, x));
    state = _mm_add_ps(_mm_mul_ps(coef, y), x);
    x = y;
}

// The sixteen stages with the taps after stage K and K + 1 known in advance.
template <int K, int... S>
inline void allStages(__m128* state, __m128 coef, __m128 x, __m128& tap0, __m128& tap1,
                      std::integer_sequence<int, S...>) {
    ((allPass(state[S], coef, x), S == K ? void(tap0 = x) : S == K + 1 ? void(tap1 = x) : void()), ...);
}

// The stage states and the last output of both cores, four lanes: first core left, right,
// second core left, right (idle without a second core).
struct Lanes {
    __m128 state[kNumStages];
    __m128 last;
};

// K >= 0: both cores tap stages K and K + 1 throughout; K < 0: taps per sample. The first core's
// controls live here, where they can stay in registers.
template <int K>
void runSamples(T2PhaserCore& first, CoreRun* b, Lanes& lanes, float* left, float* right, int n) {
    CoreRun a(first);
    a.setTaps(static_cast<float>(first.stageRamp.value()));
    __m128* const state = lanes.state;
    __m128 last = lanes.last;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < n; ++i) {
        const CoreRun::Step sa = a.next(K < 0);
        const CoreRun::Step sb = b ? b->next(K < 0) : CoreRun::Step{0.0f, 0.0f, 0.0f, 0.0f};
        const float aFrac = a.frac, bFrac = b ? b->frac : 0.0f;
        const int aK = K >= 0 ? K : a.k, bK = K >= 0 ? K : b ? b->k : aK;
        const __m128 coef = _mm_setr_ps(sa.aL, sa.aR, sb.aL, sb.aR);
        const __m128 in = b ? _mm_setr_ps(left[i], right[i], left[i], right[i])
                            : _mm_setr_ps(left[i], right[i], 0.0f, 0.0f);
        __m128 x = _mm_add_ps(in, _mm_mul_ps(_mm_setr_ps(sa.fb, sa.fb, sb.fb, sb.fb), last));
        __m128 tap0, tap1 = zero;
        if constexpr (K >= 0) {
            allStages<K>(state, coef, x, tap0, tap1, std::make_integer_sequence<int, kNumStages>{});
        } else if (aK == bK) {
            int st = 0;
            for (; st < aK; ++st) allPass(state[st], coef, x);
            allPass(state[st++], coef, x);
            tap0 = x;
            if (st < kNumStages) {
                allPass(state[st++], coef, x);
                tap1 = x;
            }
            for (; st < kNumStages; ++st) allPass(state[st], coef, x);
        } else {
            __m128 taps[kNumStages + 1];
            for (int st = 0; st < kNumStages; ++st) {
                allPass(state[st], coef, x);
                taps[st] = x;
            }
            taps[kNumStages] = zero;
            tap0 = _mm_shuffle_ps(taps[aK], taps[bK], _MM_SHUFFLE(3, 2, 1, 0));
            tap1 = _mm_shuffle_ps(taps[aK + 1], taps[bK + 1], _MM_SHUFFLE(3, 2, 1, 0));
        }
        const __m128 frac = _mm_setr_ps(aFrac, aFrac, bFrac, bFrac);
        __m128 out = _mm_add_ps(_mm_mul_ps(tap0, _mm_sub_ps(one, frac)), _mm_mul_ps(tap1, frac));
        if (aK == kNumStages - 1 || bK == kNumStages - 1) {
            // the last stage alone, not blended
            const float aloneA = aK == kNumStages - 1 ? -1.0f : 0.0f,
                        aloneB = bK == kNumStages - 1 ? -1.0f : 0.0f;
            const __m128 mask = _mm_cmpneq_ps(_mm_setr_ps(aloneA, aloneA, aloneB, aloneB), zero);
            out = _mm_or_ps(_mm_and_ps(mask, tap0), _mm_andnot_ps(mask, out));
        }
        // gain trim for strong feedback (times one, which changes nothing, for a core below it)
        const bool trimA = sa.g > 0.7f, trimB = b && sb.g > 0.7f;
        if (trimA || trimB) {
            const float gainA = trimA ? 1.462f - 0.66f * sa.g : 1.0f;
            const float gainB = trimB ? 1.462f - 0.66f * sb.g : 1.0f;
            out = _mm_mul_ps(out, _mm_setr_ps(gainA, gainA, gainB, gainB));
        }

        // The limiters, one level per core, left first.
        float o[4] = {_mm_cvtss_f32(out), _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1)),
                      _mm_cvtss_f32(_mm_shuffle_ps(out, out, 2)), _mm_cvtss_f32(_mm_shuffle_ps(out, out, 3))};
        bool scaled = a.limit(o[0]);
        scaled = a.limit(o[1]) || scaled;
        if (b) {
            scaled = b->limit(o[2]) || scaled;
            scaled = b->limit(o[3]) || scaled;
        }
        last = scaled ? _mm_setr_ps(o[0], o[1], o[2], o[3]) : out;

        float outL = o[0], outR = o[1];
        if (!a.core.single) {
            outL *= a.fadeL.step();
            outR *= a.fadeR.step();
        }
        if (b) {
            float otherL = o[2], otherR = o[3];
            if (!b->core.single) {
                otherL *= b->fadeL.step();
                otherR *= b->fadeR.step();
            }
            outL += otherL;
            outR += otherR;
        }
        left[i] = outL;
        right[i] = outR;
    }
    lanes.last = last;
}

using SampleRunner = void (*)(T2PhaserCore&, CoreRun*, Lanes&, float*, float*, int);

template <int... K>
constexpr std::array<SampleRunner, sizeof...(K)> fixedTapRunners(std::integer_sequence<int, K...>) {
    return {&runSamples<K>...};
}

} // namespace

void T2PhaserCore::process(T2PhaserCore& first, T2PhaserCore* second, float* left, float* right, int n) {
    std::optional<CoreRun> b;
    if (second) b.emplace(*second);
    Lanes lanes;
    for (int st = 0; st < kNumStages; ++st)
        lanes.state[st] =
            second ? _mm_setr_ps(first.stateL[st], first.stateR[st], second->stateL[st], second->stateR[st])
                   : _mm_setr_ps(first.stateL[st], first.stateR[st], 0.0f, 0.0f);
    lanes.last = second
                     ? _mm_setr_ps(first.lastOut[0], first.lastOut[1], second->lastOut[0], second->lastOut[1])
                     : _mm_setr_ps(first.lastOut[0], first.lastOut[1], 0.0f, 0.0f);

    // Stage ramps at rest tap the same stages for the whole block.
    CoreRun::Taps taps = CoreRun::tapsAt(static_cast<float>(first.stageRamp.value()));
    if (b) b->setTaps(static_cast<float>(second->stageRamp.value()));
    const bool fixedTaps =
        !first.stageRamp.isRamping() && (!b || (!second->stageRamp.isRamping() && b->k == taps.k));
    static constexpr std::array<SampleRunner, kNumStages> runners =
        fixedTapRunners(std::make_integer_sequence<int, kNumStages>{});
    if (fixedTaps)
        runners[taps.k](first, b ? &*b : nullptr, lanes, left, right, n);
    else
        runSamples<-1>(first, b ? &*b : nullptr, lanes, left, right, n);

    alignas(16) float lane[4];
    _mm_store_ps(lane, lanes.last);
    first.lastOut[0] = lane[0];
    first.lastOut[1] = lane[1];
    if (second) second->lastOut[0] = lane[2], second->lastOut[1] = lane[3];
    for (int st = 0; st < kNumStages; ++st) {
        _mm_store_ps(lane, lanes.state[st]);
        first.stateL[st] = lane[0];
        first.stateR[st] = lane[1];
        if (second) second->stateL[st] = lane[2], second->stateR[st] = lane[3];
    }
}
