/*
 * Stereo filter effect that runs the chosen filter model and a vowel filter side by side on copies
 * of the input, then mixes them by "Filter/Vowel". The sixteen types fall into three families:
 * 0..3 use the direct filter, 4..11 one or two pairs of biquad sections, and 12..15 one of four
 * ladder models. clock() glides the cutoff toward its target and pushes coefficients to the family
 * in use. prepare() rebuilds the filter state when a reset is pending or the type changed since
 * the last piece. blockprocessWet works in pieces, each filtered and then faded from the previous
 * output so that a type change does not click.
 */
#include "T2Filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Written as a negated comparison so that NaN also maps to 0 instead of passing through.
inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

// Attribute 0's option names, indexed by filter type; the ranges used in setAttribute, clock and
// processPiece assume this order.
constexpr const char* kTypeNames[T2Filter::kNumTypes] = {
    "Highpass", "Bandpass", "Lowpass", "Comb",    "12dB LP", "12dB HP", "12dB BR", "12dB BP",
    "24dB LP",  "24dB HP",  "24dB BR", "24dB BP", "Moog 1",  "Moog 2",  "Moog 3",  "Moog 4"};

} // namespace

T2Filter::T2Filter(long id, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, syncLists), vowelFilter(0, info, nullptr),
      directFilter(info), biquadLeft(info), biquadRight(info), biquadLeft2(info), biquadRight2(info),
      microtracker(info.sampleRate), stilson(info.sampleRate), musicDsp(info.sampleRate),
      oberheim(info.sampleRate) {
    setName("Filter");
    // Runs before the parameters are set, so ticksPerMs and the fade values exist first; prepare
    // reads values only through a null check.
    onSRATEChange();
    static const char* const names[kNumParameters] = {"Cutoff",  "Resonance",  "Filter/Vowel", "Vowel A",
                                                      "Vowel B", "Vowel Reso", "Vowel A/B"};
    static const float initial[kNumParameters] = {0.0f, 0.5f, 0.0f, 0.2f, 0.8f, 0.8f, 0.5f};
    // Each default goes through setParameter, so cutoffHz, biquadQ and the vowel filter follow the
    // initial values.
    for (int i = 0; i < kNumParameters; ++i) {
        setParameterName(i, names[i]);
        defaults[i] = initial[i];
        setParameter(i, initial[i]);
    }
    // Every direct-filter mode gets coefficients once.
    for (int32_t mode = 0; mode < 4; ++mode) directFilter.prepare(mode, values[0], values[1]);
    // Each biquad is initialised once with zero cutoff and Q; prepare later initialises them again
    // with the real values.
    for (biquad_d1* b : {&biquadLeft, &biquadRight, &biquadLeft2, &biquadRight2})
        b->clock(0, 0.0f, 0.0f, true);
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2Filter::~T2Filter() {
    // Undoes the tempo subscription made in the constructor.
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Filter::onSRATEChange() {
    // Ticks per millisecond are read here, after the product has set its clock divisor.
    ticksPerMs = sysinfo.samplesPerMsPerDivisor;
    // Makes the prepare below rebuild all filter state at the new rate.
    resetPending = true;
    prepare();
    directFilter.onSRATEChange();
    // The default fade step, 500 / rate, is about 2 ms; fadeScale is the sample count of 2 ms
    // (88.2 at 44.1 kHz), which declick uses to size its fades.
    fadeStep = 500.0f / sysinfo.sampleRate;
    fadeScale = sysinfo.sampleRate * 0.002f;
}

void T2Filter::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    value = clamp01(value);
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        cutoffHz = cutoffOf(value);
        break;
    case 1:
        // Maps resonance 0..1 to a biquad Q of 0.1..2.6.
        biquadQ = value * 2.5f + 0.1f;
        break;
    case 3:
        vowelFilter.setParameter(0, value);
        break;
    case 4:
        vowelFilter.setParameter(1, value);
        break;
    case 5:
        vowelFilter.setParameter(3, value);
        break;
    case 6:
        // Keeps the vowel A/B blend off its exact ends, within 0.01..0.99.
        vowelFilter.setParameter(2, std::clamp(value, 0.01f, 0.99f));
        break;
    default:
        break;
    }
}

void T2Filter::setAttribute(int index, int value) {
    if (index == 0) {
        // Stored zones may carry any number; the types run 0..15.
        value = std::clamp(value, 0, kNumTypes - 1);
        filterType = value;
        // The 12 dB and 24 dB variants share a section type: both "12dB LP" (4) and "24dB LP" (8)
        // give section 0.
        sectionType = value < 4 ? 0 : value < 8 ? value - 4 : value - 8;
        // Marks the band-pass types; the 2.4 gain it sets is applied only in the biquad branch of
        // processPiece.
        bandBoost = value == 1 || value == 7 || value == 11;
    } else if (index == 3) {
        vowelFilter.setAttribute(0, value);
    }
}

int T2Filter::getAttribute(int index) const {
    if (index == 0) return filterType;
    if (index == 3) return vowelFilter.getAttribute(0);
    return 0;
}

void T2Filter::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 0)
        options.insert(options.end(), std::begin(kTypeNames), std::end(kTypeNames));
    else if (index == 3)
        vowelFilter.getAttributeOptions(0, options);
}

void T2Filter::reset() {}

void T2Filter::setGate(unsigned int gate) {
    // A gate-off schedules a full rebuild at the next prepare.
    if (gate == 0) resetPending = true;
}

// Only the ladder model that matches the current type is updated; every other type leaves the
// ladders alone.
void T2Filter::setLadderCoefficients(float cutoff, float resonance) {
    switch (filterType) {
    case 12:
        microtracker.SetCutoff(cutoff);
        microtracker.SetResonance(resonance);
        break;
    case 13:
        stilson.SetCutoff(cutoff);
        stilson.SetResonance(resonance);
        break;
    case 14:
        musicDsp.SetCutoff(cutoff);
        musicDsp.SetResonance(resonance);
        break;
    case 15:
        oberheim.SetCutoff(cutoff);
        oberheim.SetResonance(resonance);
        break;
    default:
        break;
    }
}

bool T2Filter::prepare() {
    const float rate = sysinfo.sampleRate;
    microtracker.setSampleRate(rate);
    stilson.setSampleRate(rate);
    musicDsp.setSampleRate(rate);
    oberheim.setSampleRate(rate);
    directFilter.onSRATEChange();
    const float resonance = values ? values[1] : 0.0f;
    // lastType is written by processPiece, so a type change is noticed here on the next prepare.
    if (resetPending || lastType != filterType) {
        resetPending = false;
        // After a rebuild the cutoff jumps straight to its target with no glide.
        glideCutoff = glideTarget = cutoffHz;
        glideStep = 0.0f;
        glideTicks = 0;
        directFilter.prepare(filterType, cutoffHz, resonance);
        // The band-pass keeps its history across a prepare; a non-finite input must not stay in it.
        for (float* v : {&directFilter.bandX1Left, &directFilter.bandY1Left, &directFilter.bandY2Left,
                         &directFilter.bandX1Right, &directFilter.bandY1Right, &directFilter.bandY2Right})
            if (!std::isfinite(*v)) *v = 0.0f;
        vowelFilter.prepare();
        for (biquad_d1* b : {&biquadLeft, &biquadRight, &biquadLeft2, &biquadRight2})
            b->clock(sectionType, cutoffHz, biquadQ, true);
        microtracker.Reset();
        stilson.Reset();
        musicDsp.Reset();
        oberheim.Reset();
        if (!std::isfinite(lastOutLeft)) lastOutLeft = 0.0f;
        if (!std::isfinite(lastOutRight)) lastOutRight = 0.0f;
        // Only a type change restarts the declick fade; a plain reset keeps it.
        if (lastType != filterType) fadePos = 0.0f;
    }
    // The Oberheim pair takes the raw resonance here and 10 r + 1 from the next clock on.
    setLadderCoefficients(cutoffHz, resonance);
    return true;
}

void T2Filter::clock() {
    // A new target starts a glide over 25 ms of ticks. For example, with 2 ticks per ms that is 50
    // ticks, and going from 1000 Hz to 500 Hz takes 10 Hz off each tick.
    if (cutoffHz != glideTarget) {
        glideTarget = cutoffHz;
        glideTicks = std::max(1, static_cast<int32_t>(ticksPerMs * 25.0f));
        glideStep = (glideCutoff - cutoffHz) / static_cast<float>(glideTicks);
    }
    if (glideCutoff != glideTarget) {
        glideCutoff -= glideStep;
        // The last tick lands exactly on the target, so rounding in the step cannot leave the
        // cutoff off.
        if (--glideTicks <= 0) {
            glideCutoff = glideTarget;
            glideStep = 0.0f;
            glideTicks = 0;
        }
    }
    const float resonance = values[1];
    if (filterType >= 12) {
        // The Oberheim model takes resonance scaled to 1..11; the other ladders take it unchanged.
        setLadderCoefficients(glideCutoff, filterType == 15 ? 10.0f * resonance + 1.0f : resonance);
    } else if (filterType < 4) {
        // The divisor is held at 1 or more so that the fraction 1 / n stays finite.
        const int32_t n = std::max(1, sysinfo.rateDivisorInt);
        directFilter.setupBlock(filterType, glideCutoff, resonance, static_cast<float>(1.0 / n));
    }
    if (filterType >= 4) {
        biquadLeft.clock(sectionType, glideCutoff, biquadQ, false);
        biquadRight.clock(sectionType, glideCutoff, biquadQ, false);
        // Types 7..11 also clock the second biquad pair, matching the pieces that run it.
        if (filterType >= 7) {
            biquadLeft2.clock(sectionType, glideCutoff, biquadQ, false);
            biquadRight2.clock(sectionType, glideCutoff, biquadQ, false);
        }
    }
    vowelFilter.clock();
}

void T2Filter::processPiece(float* left, float* right, int n) {
    // The filter path and the vowel path each work on a copy, so the vowel path still receives the
    // dry input.
    std::memcpy(fl, left, n * sizeof(float));
    std::memcpy(fr, right, n * sizeof(float));
    const float mix = values[2];
    // Crossfade: at mix 0 the filter gain is 1 and the vowel gain 0; at 0.5 both are 1; at 0.75
    // the filter gain is 0.5 and the vowel gain 1.
    float filterGain = mix > 0.5f ? 2.0f - 2.0f * mix : 1.0f;
    // Recorded so that the next prepare can tell whether the type changed.
    lastType = filterType;
    const uint32_t count = static_cast<uint32_t>(n);
    switch (filterType) {
    case 12:
        microtracker.Process(fl, fr, count);
        break;
    case 13:
        stilson.Process(fl, fr, count);
        break;
    case 14:
        musicDsp.Process(fl, fr, count);
        break;
    case 15:
        oberheim.Process(fl, fr, count);
        break;
    default:
        if (filterType < 4) {
            directFilter.processStereo(fl, fr, n);
        } else {
            biquadLeft.process(fl, n);
            biquadRight.process(fr, n);
            // "12dB BP" runs the second pair as well.
            if (filterType >= 7) {
                biquadLeft2.process(fl, n);
                biquadRight2.process(fr, n);
            }
            if (bandBoost) filterGain *= 2.4f;
        }
        break;
    }
    std::memcpy(vl, left, n * sizeof(float));
    std::memcpy(vr, right, n * sizeof(float));
    vowelFilter.blockprocessWet(vl, vr, n);
    const float vowelGain = mix < 0.5f ? 2.0f * mix : 1.0f;
    for (int i = 0; i < n; ++i) {
        left[i] = vl[i] * vowelGain + fl[i] * filterGain;
        right[i] = vr[i] * vowelGain + fr[i] * filterGain;
    }
}

void T2Filter::declick(float* left, float* right, int n) {
    // With no fade running, only the last output is kept as the start point for a future fade.
    if (fadePos >= 1.0f) {
        lastOutLeft = left[n - 1];
        lastOutRight = right[n - 1];
        return;
    }
    // The size of the jump sets the fade length. With fadeScale 88.2, a jump of 0.1 scales to
    // 8.82, giving a step of about 0.113 (about 9 samples). The fade is capped at 2 · fadeScale
    // samples, and a scaled jump below 2 uses a step of 0.5.
    if (fadePos == 0.0f) {
        const float jump =
            std::max(std::fabs(left[0] - lastOutLeft), std::fabs(right[0] - lastOutRight)) * fadeScale;
        fadeStep = jump >= 2.0f ? 1.0f / std::min(jump, 2.0f * fadeScale) : 0.5f;
        fadePos += fadeStep;
    }
    // Interpolates from the held last output toward the new signal; a fade can span several pieces
    // and stops once it reaches 1.
    for (int i = 0; i < n && fadePos < 1.0f; ++i) {
        left[i] = (left[i] - lastOutLeft) * fadePos + lastOutLeft;
        right[i] = (right[i] - lastOutRight) * fadePos + lastOutRight;
        fadePos += fadeStep;
    }
    // The fade ended inside this piece, so its last sample becomes the new hold value.
    if (fadePos >= 1.0f) {
        lastOutLeft = left[n - 1];
        lastOutRight = right[n - 1];
    }
}

void T2Filter::blockprocessWet(float* left, float* right, int samples) {
    // Each piece of at most kMaxPiece samples is filtered and declicked before the next one
    // starts.
    for (int done = 0; done < samples; done += kMaxPiece) {
        const int n = std::min(kMaxPiece, samples - done);
        processPiece(left + done, right + done, n);
        declick(left + done, right + done, n);
    }
}

void T2Filter::getParameterValueString(unsigned int index, float v, char* text) {
    if (index == 3 || index == 4) {
        // Rounds to vowel index 0..8, matching the 9 steps of getNumSteps; for example 0.2 gives
        // 2.1, which becomes 2.
        const int i = static_cast<int>(v * 8.0f + 0.5f);
        if (const char* name = QxVowelFilter::vowelName(i)) std::snprintf(text, kQxValueTextSize, "%s", name);
    } else if (index == 6) {
        // The A/B blend is shown as -100..100 %; for example 0.75 shows as 50.0 %.
        if (static_cast<double>(v) < 0.0001)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", v * 200.0f - 100.0f);
    } else {
        // Every other parameter is shown as 0..100 with two decimals.
        std::snprintf(text, kQxValueTextSize, "%3.2f", v * 100.0f);
    }
}

bool T2Filter::getBipolarDisplay(unsigned int index) {
    return index == 6;
}

float T2Filter::getNumSteps(unsigned int index, int) const {
    return index == 3 || index == 4 ? 9.0f : 0.0f;
}
