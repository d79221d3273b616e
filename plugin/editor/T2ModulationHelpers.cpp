/*
 * Small helpers for the modulation editor: formatting into std::string, colour scaling, conditions
 * that fire once per new value, display text converters, the title and icon table of the eleven
 * modulation modes, link-scope tests and preview curves. Each preview function computes its curve
 * from a T2ParameterData's fields into a buffer the caller owns. The buffer holds kPoints samples
 * per step for n steps, so out must hold 52 * n floats; a step column needs 48.
 */
#include "T2ModulationHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "QxUniClient.h"
#include "T2GuiHelper.h"
#include "T2ModulationView.h"

// Formats into a 128-byte stack buffer first, and formats a second time into the string only when
// the result was truncated. va_copy keeps a second argument list because the first vsnprintf uses
// up its own. Example: a 200-character result gives n 200, so out is sized 201 for the terminator,
// written, then trimmed to 200. An encoding error gives an empty string.
std::string sprintfSTD(const char* format, ...) {
    char small[128];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        out.clear();
    } else if (n < static_cast<int>(sizeof(small))) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

VSTGUI::CColor multCol(VSTGUI::CColor c, float f) {
    auto scale = [f](uint8_t x) {
        // Each colour channel is multiplied, truncated and clamped, and alpha is unchanged: red
        // 200 with f 1.5 gives 300, clamped to 255; 99 with f 0.5 gives 49.
        const float v = std::trunc(static_cast<float>(x) * f);
        return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return VSTGUI::CColor(scale(c.red), scale(c.green), scale(c.blue), c.alpha);
}

bool QxFloatChangedCondition::isTrue() {
    // The first call after a change returns true and stores the new value; later calls return
    // false until the watched value changes again. watched must stay valid.
    if (*watched == lastValue) return false;
    lastValue = *watched;
    return true;
}

bool QxDoubleChangedCondition::isTrue() {
    if (*watched == lastValue) return false;
    lastValue = *watched;
    return true;
}

void step4Draw(float v, char* out) {
    // Maps v in 0..1 to the labels 1..4 by rounding 3v: v 0.5 gives 2.0, so the label is 3, and v
    // 1 gives 4. out must hold 32 bytes.
    std::snprintf(out, 32, "%d", static_cast<int>(3.0f * v + 0.5f) + 1);
}

void strconvertLFOSpeed(float v, char* out) {
    // Shows speeds 1..64 with trailing zeros dropped: v 0 gives 1.00, then 1.0, then 1; v 0.5
    // gives 32.50, which becomes 32.5.
    std::snprintf(out, 32, "%3.2f", 63.0f * v + 1.0f);
    size_t n = std::strlen(out);
    if (n == 0 || out[n - 1] != '0') return;
    out[--n] = 0;
    if (n > 0 && out[n - 1] == '0') {
        if (char* dot = std::strchr(out, '.')) *dot = 0;
    }
}

namespace {
struct ModeInfo {
    const char* title;
    const char* icon;
    const char* menuIcon;
    const char* description;
};
// Indexed by mode number 0..10; outside that range modeInfo returns null, and so does every
// accessor below.
const ModeInfo kModes[11] = {
    {"Raw Value", "mod_icon_mini_value.png", "mod_icon_value.png", "No modulation"},
    {"From To", "mod_icon_mini_fromto.png", "mod_icon_fromto.png", "Simple value transition with slope"},
    {"Stepsequencer", "mod_icon_mini_step.png", "mod_icon_step.png", "Stepsequencer with smoothness"},
    {"Steptrain", "mod_icon_mini_steptrain.png", "mod_icon_steptrain.png",
     "Pulse sequence, shift + click to multiply"},
    {"Envelope Follower", "mod_icon_mini_envfol.png", "mod_icon_envfol.png", "Audio to envelope"},
    {"Attack and Release", "mod_icon_mini_attrel.png", "mod_icon_attrel.png",
     "Attack, release and from value"},
    {"LFO Sine", "mod_icon_mini_lfosin.png", "mod_icon_lfosin.png", "Generate sine signal"},
    {"LFO Square", "mod_icon_mini_lfosqu.png", "mod_icon_lfosqu.png", "Generate square signal"},
    {"LFO Triangular", "mod_icon_mini_lfotri.png", "mod_icon_lfotri.png", "Generate triangular signal"},
    {"LFO Sawtooth", "mod_icon_mini_lfosaw.png", "mod_icon_lfosaw.png", "Generate sawtooth signal"},
    {"Random", "mod_icon_mini_lfornd.png", "mod_icon_lfornd.png", "Generate random sequence"},
};
const ModeInfo* modeInfo(int mode) {
    return mode >= 0 && mode <= 10 ? &kModes[mode] : nullptr;
}
} // namespace

const char* t2ModeTitle(int mode) {
    const ModeInfo* m = modeInfo(mode);
    return m ? m->title : nullptr;
}
const char* t2ModeIcon(int mode) {
    const ModeInfo* m = modeInfo(mode);
    return m ? m->icon : nullptr;
}
const char* t2ModeMenuIcon(int mode) {
    const ModeInfo* m = modeInfo(mode);
    return m ? m->menuIcon : nullptr;
}
const char* t2ModeDescription(int mode) {
    const ModeInfo* m = modeInfo(mode);
    return m ? m->description : nullptr;
}

bool t2LinkOn(const T2GuiHelper* gui) {
    if (!gui) return false;
    // When the modulation view exists, its link switch wins over the plug-in's stored linkMode.
    if (gui->modulationView) return gui->modulationView->linkState != 0.0f;
    return gui->plugin && gui->plugin->linkMode != 0.0f;
}

bool t2LoopLimited(const T2ZoneContainer* lane) {
    return lane && lane->link && lane->link->linkLoopbar && *lane->link->linkLoopbar != 0;
}

// Linked edits reach parameter p of zone z only when z is used, p is valid and the parameter's
// mode matches the edited one. With the loop bar linked, z must also lie inside the loop.
bool t2LinkReaches(const T2ZoneContainer* lane, const T2ZoneData& z, int p, const T2ParameterData& edited) {
    if (!z.isUsed() || p < 0 || p >= kT2NumParamLanes) return false;
    if (z.params[p].mode != edited.mode) return false;
    return !t2LoopLimited(lane) || lane->isInsideLoop(z);
}

// ---- preview curves ----

namespace {
constexpr int kPoints = 52;
float frac(float x) {
    return x - std::trunc(x);
}
} // namespace

void t2PreviewFromTo(const T2ParameterData& d, int n, float* out) {
    const int total = kPoints * n;
    // ramps rounds 3*slopeRepeat to a count of 1..4 sweeps across all n steps for slopeRepeat in
    // 0..1.
    const float ramps = std::trunc(3.0f * d.slopeRepeat + 0.5f) + 1.0f;
    const float S = d.slopeCurve;
    float f = 0.0f;
    bool restart = false;
    for (int i = 0; i < total; ++i) {
        float v = d.value;
        if (!restart) {
            // g starts as a cubic ease-out. slopeCurve 0 keeps it, 0.5 gives the straight line f,
            // and 1 gives f cubed, with blends in between.
            float g = 1.0f - (1.0f - f) * (1.0f - f) * (1.0f - f);
            if (S <= 0.5f)
                g = S * 2.0f * (f - g) + g;
            else
                g = (2.0f * S - 1.0f) * (f * f * f - f) + f;
            v = g * (d.slopeTarget - d.value) + d.value;
        }
        out[i] = v;
        // After f wraps past 1, the next sample shows the plain start value, which marks the
        // restart of the ramp.
        restart = false;
        f += ramps / static_cast<float>(total);
        if (f > 1.0f) {
            f -= 1.0f;
            restart = true;
        }
    }
}

void t2PreviewAttackRelease(const T2ParameterData& d, int n, float* out) {
    // F maps depth 0..1 onto 0.5..1. Attack rises from F to value over the phase fraction of the
    // first step, and release falls back to F over the rate fraction at the end of the last step.
    // Middle steps hold value, and a single step takes the lower of the two curves.
    const float F = d.depth * 0.5f + 0.5f;
    const float V = d.value;
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < kPoints; ++i) {
            const float u = static_cast<float>(i) / kPoints;
            const float attack = F + (V - F) * (d.phase > 0.0f ? std::min(u / d.phase, 1.0f) : 1.0f);
            const float release = F + (V - F) * (d.rate > 0.0f ? std::min((1.0f - u) / d.rate, 1.0f) : 1.0f);
            float v = V;
            if (n == 1)
                v = std::min(attack, release);
            else if (k == 0)
                v = attack;
            else if (k == n - 1)
                v = release;
            out[k * kPoints + i] = v;
        }
}

void t2PreviewLfo(const T2ParameterData& d, int n, int mode, float* out) {
    // R maps rate 0..1 to 0.0625..4 cycles per step. x runs across all n steps, so the curve
    // continues smoothly from one step to the next.
    const float R = d.rate * 3.9375f + 0.0625f;
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < kPoints; ++i) {
            const float x = static_cast<float>(k) + static_cast<float>(i) / kPoints;
            const float phi = d.phase + R * x;
            const float fr = frac(phi);
            float shape = 0.0f;
            switch (mode) {
            case kT2ModSine:
                // The quarter-turn shift starts the sine at its minimum for phase 0; any mode
                // other than the three named ones draws a falling sawtooth.
                shape =
                    std::sin(2.0f * static_cast<float>(M_PI) * phi - static_cast<float>(M_PI) / 2.0f) * 0.5f +
                    0.5f;
                break;
            case kT2ModSquare:
                shape = fr < 0.5f ? 1.0f : 0.0f;
                break;
            case kT2ModTriangle:
                shape = fr < 0.5f ? 2.0f * fr : 2.0f - 2.0f * fr;
                break;
            default:
                shape = 1.0f - fr;
                break;
            }
            out[k * kPoints + i] = std::clamp(shape * d.depth + d.value, 0.01f, 0.99f);
        }
}

void t2PreviewRandom(const T2ParameterData& d, int n, float* out) {
    const float R = d.rate * 3.9375f + 0.0625f;
    // Seeded from rndSeed, so the same seed always draws the same preview.
    int32_t s = d.rndSeed;
    auto draw = [&s] {
        s = t2NextRandom(s);
        return t2RandomToFloat(s);
    };
    float T = draw();
    float P = d.value;
    float q = 0.0f;
    for (int i = 0; i < kPoints * n; ++i) {
        // A new target is drawn once R*q passes 1, just over every 1/R steps. The output glides
        // from the previous target P to T over the phase fraction of that period and is clamped to
        // 0..1.
        if (R * q > 1.0f) {
            P = T;
            T = draw();
            q = 0.0f;
        }
        const float g = d.phase > 0.0f ? std::min(R * q / d.phase, 1.0f) : 1.0f;
        out[i] = std::clamp((g * (T - P) + P) * d.depth + d.value, 0.0f, 1.0f);
        q += 1.0f / kPoints;
    }
}

void t2PreviewStepTrain(const T2ParameterData& d, int n, float* out) {
    float A = d.stepSmooth;
    float D = d.trainDecay;
    // When the attack and decay fractions add up to more than 1, each loses half the excess: A 0.8
    // and D 0.6 give a cut of 0.2, leaving 0.6 and 0.4.
    if (A + D > 1.0f) {
        const float cut = (A + D) / 2.0f - 0.5f;
        A -= cut;
        D -= cut;
    }
    const float floorValue = d.value;
    for (int k = 0; k < n; ++k) {
        const float c = d.steps[std::min(k, kT2NumSteps - 1)];
        // A step value's whole part plus one is the pulse count, and its fraction is the pulse
        // height: 2.5 gives three pulses at 0.5.
        const float pulses = std::trunc(c) + 1.0f;
        const float level = c - std::trunc(c);
        for (int i = 0; i < kPoints; ++i) {
            const int j = k * kPoints + i;
            const float f = frac(static_cast<float>(i) / kPoints * pulses);
            float t = 1.0f;
            if (f < A)
                t = f / A;
            else if (D > 0.0f)
                t = (1.0f - f) / D;
            // The cube of 1.5t − 0.5 is zero below t = 1/3, which gives each pulse a flat foot.
            // Pulses are then lifted to at least value and capped at 1.
            const float rise = 1.5f * t - 0.5f;
            const float pulse = std::clamp(rise * rise * rise, 0.0f, 1.0f) * level;
            out[j] = std::min(std::max(pulse, floorValue), 1.0f);
            // peaks of the coarse raster would fall between points: show them at full level
            if (i >= 2 && out[j - 1] > out[j - 2] && out[j - 1] > out[j]) out[j - 1] = level;
            // A pulse still rising at the last point of the step gets its previous point raised to
            // the level.
            if (i == kPoints - 1 && out[j] > out[j - 1]) out[j - 1] = level;
        }
    }
}

void t2PreviewStepColumn(const T2ParameterData& d, int k, float* out) {
    const float t = d.steps[k];
    // Glides from the previous step, or from value for step 0, to steps[k] over the stepSmooth
    // fraction of the 48 points. k must be a valid step index.
    const float q = k == 0 ? d.value : d.steps[k - 1];
    for (int i = 0; i < 48; ++i) {
        const float g =
            d.stepSmooth > 0.0f ? std::min((static_cast<float>(i) / 48.0f) / d.stepSmooth, 1.0f) : 1.0f;
        out[i] = g * (t - q) + q;
    }
}
