#pragma once
// Small pieces shared by the modulation panel, its step editor and its mode menu: the formatter and
// colour scaler of the menus, the two redraw conditions, the knob texts, the link rule and the
// preview curves of the step editor. GUI thread only.
#include <cstdint>
#include <string>

#include "QxCondition.h"
#include "T2ZoneContainer.h"
#include "vstgui.h"

class T2GuiHelper;

// printf into a string of any length.
std::string sprintfSTD(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Red, green and blue times f, truncated and limited to 0..255; alpha stays.
VSTGUI::CColor multCol(VSTGUI::CColor c, float f);

// True once each time the watched float moved away from the value last seen.
class QxFloatChangedCondition : public QxCondition {
public:
    explicit QxFloatChangedCondition(const float* watched) : watched(watched), lastValue(*watched) {}
    bool isTrue() override;
    void forceUpdate() override { lastValue = -1.0f; }

    const float* watched;
    float lastValue;
};

// The same for a double (the envelope follower's output).
class QxDoubleChangedCondition : public QxCondition {
public:
    explicit QxDoubleChangedCondition(const double* watched) : watched(watched), lastValue(*watched) {}
    bool isTrue() override;
    void forceUpdate() override { lastValue = -1.0; }

    const double* watched;
    double lastValue;
};

// Set by its owner around a forced rendering.
class T2AlphaRedrawCondition : public QxCondition {
public:
    bool isTrue() override { return flag; }
    bool flag = false;
};

// Knob texts: the number of from-to ramps (1..4) and the LFO speed in cycles per step, without
// trailing zeros. `out` takes at least 32 bytes.
void step4Draw(float v, char* out);
void strconvertLFOSpeed(float v, char* out);

// Titles and panel icons of the modulation modes 0..10 (null outside).
const char* t2ModeTitle(int mode);
const char* t2ModeIcon(int mode);
const char* t2ModeMenuIcon(int mode);
const char* t2ModeDescription(int mode);

// The effective link mode of the modulation edits: the panel's state when the panel exists, else
// the plug-in object's link setting.
bool t2LinkOn(const T2GuiHelper* gui);
// True when the plug-in object's "LinkLoopbar" setting limits linked edits to the loop.
bool t2LoopLimited(const T2ZoneContainer* lane);
// Whether a linked edit of `edited` (a zone's data for p) also reaches used zone `z`: same mode,
// and inside the loop when limited.
bool t2LinkReaches(const T2ZoneContainer* lane, const T2ZoneData& z, int p, const T2ParameterData& edited);

// The link rule: calls write(data) for every linked used zone in slot order (when `linked`), then
// for `edited` itself. `edited` may lie outside the lane (a detached copy) or be a default zone.
template <typename Write>
void t2ForLinked(T2ZoneContainer* lane, T2ParameterData* edited, int p, bool linked, Write write) {
    if (linked && lane && p >= 0 && p < kT2NumParamLanes)
        for (auto& z : lane->zones)
            if (&z.params[p] != edited && z.isUsed() && t2LinkReaches(lane, z, p, *edited))
                write(z.params[p]);
    write(*edited);
}

// Preview curves of the step editor, in points of 52 per step starting at the zone's first step.
// `out` holds 52 * n floats.
void t2PreviewFromTo(const T2ParameterData& d, int n, float* out);
void t2PreviewAttackRelease(const T2ParameterData& d, int n, float* out);
void t2PreviewLfo(const T2ParameterData& d, int n, int mode, float* out);
void t2PreviewRandom(const T2ParameterData& d, int n, float* out);
void t2PreviewStepTrain(const T2ParameterData& d, int n, float* out);
// One column of 48 values of a step sequence: the glide from the previous level over `smooth`.
void t2PreviewStepColumn(const T2ParameterData& d, int k, float* out);
