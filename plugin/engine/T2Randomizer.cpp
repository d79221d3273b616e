// The randomiser: fills the current pattern's loop range with runs of short random zones. It may
// run on the audio thread (a controller assigned to the randomise trigger), so it allocates
// nothing there and always ends: lane draws are bounded and lanes without a free slot are left out.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "QxLIB.h"
#include "QxUniClient.h"
#include "T2Engine.h"

namespace {

// The two lanes whose zones randomizeZone hands, unless a 5% draw says otherwise, to
// randomizeFilter and randomizeLevel instead of the generic path.
constexpr int kFilterLane = 8;
constexpr int kLevelLane = 13;
// Draws of a lane for one step before the step is given up; with a lane free the chance of
// missing it this often is below 1e-30.
constexpr int kMaxLaneDraws = 1024;

// Every draw in this file goes through here, and callers scale, truncate, clamp or compare the
// result as a fraction.
float rnd() {
    return QxLIB::getRandValue(0);
}

// Keeps the sign, since trunc rounds toward zero: 2.75 gives 0.75 and -1.25 gives -0.25.
float frac(float x) {
    return x - std::trunc(x);
}

int32_t truncInt(float x) {
    return static_cast<int32_t>(std::trunc(x));
}

// Both ends are inclusive, so a zone with start == end covers exactly one step, and an unused zone
// covers nothing.
bool coversStep(const T2ZoneData& z, int64_t s) {
    return z.isUsed() && static_cast<int64_t>(z.start) <= s && s <= static_cast<int64_t>(z.end);
}

// A lane can take a zone at s when no used zone covers s and a slot is free.
bool laneCanTake(const T2ZoneContainer& k, int64_t s) {
    // A lane with an empty zones array gives false. A covering zone returns false at once, even
    // when free slots exist.
    bool freeSlot = false;
    for (const auto& z : k.zones) {
        if (coversStep(z, s)) return false;
        freeSlot = freeSlot || !z.isUsed();
    }
    return freeSlot;
}

} // namespace

// ---- parameter lane ----

void T2ParameterData::randomize(float sampleRate) {
    // Each field is scaled from its own draw r. For example, r = 0.5 gives efAmount 0, efAttack
    // 0.15 and depth 0.645.
    value = rnd();
    efAmount = 2.0f * rnd() - 1.0f;
    efAttack = 0.3f * rnd();
    efRelease = 0.9f * rnd();
    stepSmooth = rnd();
    trainDecay = rnd();
    depth = 0.69f * rnd() + 0.3f;
    phase = rnd();
    rate = rnd();
    slopeTarget = rnd();
    slopeCurve = rnd();
    {
        // Multiplying two draws gives a value no larger than either one, e.g. 0.5 * 0.4 = 0.2, so
        // the result leans toward small repeats.
        const float a = rnd();
        slopeRepeat = a * rnd();
    }
    // This is the rate the lane keeps, 0.5r + 0.1; for example, r = 0.8 gives 0.5.
    rate = 0.5f * rnd() + 0.1f;
    for (float& s : steps) s = rnd();
    updateEFPreCalc(sampleRate);
}

void T2ParameterData::smartModeRandomize() {
    // r * 3.99 truncates to 0..3 for r below 1, e.g. r = 0.26 gives 1.04 and so case 1. Each case
    // takes about a quarter of the draws.
    const int k = truncInt(rnd() * 3.99f);
    switch (k) {
    case 0:
        if (rnd() > 0.5f) {
            mode = kT2ModStepSeq;
            // Half the time the steps get a fresh smoothing draw; otherwise smoothing is 0.
            stepSmooth = rnd() > 0.5f ? rnd() : 0.0f;
        } else {
            mode = kT2ModStepTrain;
            const float a = rnd();
            value = 0.8f * a * rnd();
            // A quarter of step trains are smoothed without decay, and the rest decay by 0.25..1
            // without smoothing.
            if (rnd() <= 0.25f) {
                stepSmooth = rnd();
                trainDecay = 0.0f;
            } else {
                stepSmooth = 0.0f;
                trainDecay = 0.75f * rnd() + 0.25f;
            }
        }
        break;
    case 1:
        mode = kT2ModEnvFollow;
        value = rnd();
        efAmount = rnd();
        // The follow direction opposes the base value: value 0.7 with efAmount 0.4 becomes -0.4.
        if (value > 0.5f) efAmount = -efAmount;
        break;
    case 2: {
        mode = kT2ModSlope;
        const float v = rnd();
        value = v;
        const float x = rnd();
        // The slope heads away from where it starts. For example, v = 0.8, x = 0.6 and r = 0.5
        // give a target of 0.15, while v = 0.2 and x = 0.5 give 0.85.
        slopeTarget = v >= 0.5f ? 0.5f * x * rnd() : 1.0f - 0.3f * x;
        break;
    }
    default: {
        // r * 4.9 + 6 truncates to 6..10, and the clamp keeps r = 1 (10.9) at 10.
        mode = static_cast<int8_t>(std::clamp(truncInt(rnd() * 4.9f + 6.0f), 6, 10));
        value = rnd();
        // The depth lands in the lower half when value is above 0.5 and in the upper half
        // otherwise.
        depth = value > 0.5f ? 0.5f * rnd() : 0.5f * rnd() + 0.5f;
        const float a = rnd();
        rate = a * rnd();
        break;
    }
    }
}

// ---- engine ----

void T2Engine::prepareRandomizer() {
    // Asks each lane's effect once for the options of every parameter lane, so randomizeZone can
    // read the counts later without filling a vector. A lane without an effect gets 0.
    std::vector<std::string> options;
    for (int f = 0; f < kT2NumLanes; ++f)
        for (int k = 0; k < kT2NumParamLanes; ++k) {
            options.clear();
            if (effects[f]) effects[f]->getAttributeOptions(k, options);
            // Capped at 127 so the count fits the int8_t table.
            attributeOptionCount[f][k] = static_cast<int8_t>(std::min<size_t>(options.size(), 127));
        }
    // The flag is set only after the whole table is written.
    randomizerPrepared.store(true);
}

void T2Engine::randomize() {
    randomizePattern(playingPattern());
}

void T2Engine::randomizePattern(int32_t p) {
    // Without sysInfo or a client, 0 extra runs means a single run, and randomCount is left as it
    // is.
    QxUniClient* c = sysInfo ? sysInfo->client : nullptr;
    randomize(c ? c->randomRuns : 0, p);
    if (c) ++c->randomCount;
}

void T2Engine::randomize(int32_t extraRuns) {
    randomize(extraRuns, playingPattern());
}

void T2Engine::randomize(int32_t extraRuns, int32_t p) {
    // An out-of-range pattern is left fully untouched, including its zones.
    if (p < 0 || p >= kT2NumPatterns) return;
    // without the option table the effects would have to be asked here, which allocates
    if (!randomizerPrepared.load()) prepareRandomizer();
    // Zones that start inside [ls, le) are freed by setting id 0. A zone that starts before ls and
    // reaches into the range is kept.
    const int32_t ls = loopStart[p];
    const int32_t le = loopEnd[p];
    for (auto& lane : patterns[p])
        for (auto& z : lane.zones)
            if (z.isUsed()) {
                const auto s = static_cast<int32_t>(z.start);
                if (ls <= s && s < le) z.id = 0;
            }
    // A negative extraRuns clears the range without refilling it. Otherwise extraRuns + 1 runs are
    // made, e.g. 2 gives three. The int64_t counter keeps run <= extraRuns from wrapping at the
    // int32_t maximum.
    if (extraRuns < 0) return;
    for (int64_t run = 0; run <= extraRuns; ++run) {
        // once no step of the range can take a zone, further runs would only spin
        bool room = false;
        // Steps below 0 are skipped, and the scan stops at the first step where any lane can take
        // a zone.
        for (int32_t s = std::max(ls, 0); s < le && !room; ++s)
            for (const auto& k : patterns[p]) room = room || laneCanTake(k, s);
        if (!room) break;
        randomizeSingleRun(p);
    }
}

void T2Engine::randomizeSingleRun(int32_t p) {
    const int64_t ls = loopStart[p];
    const int64_t le = loopEnd[p];
    // An empty or reversed loop range has no step to fill.
    if (le <= ls) return;
    int64_t s;
    {
        const float a = rnd();
        // The offset is (le - ls) * a * r, truncated. For example, a 16-step range with a = r =
        // 0.5 starts at ls + 4. The product of two draws leans toward the range's start.
        s = static_cast<int64_t>(std::trunc(static_cast<float>(le - ls) * a * rnd())) + ls;
    }
    while (s < le) {
        bool anyLane = false;
        for (const auto& k : patterns[p]) anyLane = anyLane || laneCanTake(k, s);
        if (!anyLane) {
            // every lane holds a zone at s or is full: nothing can start here
            ++s;
            continue;
        }
        int lane = -1;
        // A lane is drawn as trunc(r * 14), clamped to the last lane. If it is not free at s,
        // another is drawn, up to kMaxLaneDraws times, before the step is given up.
        for (int draw = 0; draw < kMaxLaneDraws && lane < 0; ++draw) {
            const int candidate = std::clamp(truncInt(rnd() * 14.0f), 0, kT2NumLanes - 1);
            if (laneCanTake(patterns[p][candidate], s)) lane = candidate;
        }
        if (lane < 0) {
            ++s;
            continue;
        }
        T2ZoneContainer& k = patterns[p][lane];
        const int slot = k.getUnusedZoneIdx();
        if (slot < 0) { // laneCanTake saw a free slot; kept for safety
            ++s;
            continue;
        }
        T2ZoneData& zone = k.zones[slot];
        // The new zone starts as a single step. The pre-increment hands out nextId + 1 and leaves
        // it as the lane's latest id.
        zone.start = zone.end = static_cast<uint64_t>(s);
        zone.id = ++k.nextId;
        // zone.end still equals start here, so a step train drawn through randomizeLevel sees a
        // span of 0 and leaves its steps as randomize drew them.
        randomizeZone(&zone, lane);

        int64_t e;
        {
            const float a = rnd();
            // The end lies 0..2 steps after s. For example, a = 0.9 and r = 0.8 give trunc(2.16) =
            // 2, so the zone covers s..s+2. It is then clamped into the range.
            e = s + static_cast<int64_t>(std::trunc(a * rnd() * 3.0f));
        }
        e = std::min(e, le - 1);
        // If any other used zone of this lane meets [s, e], the zone stays one step long. That
        // step was checked free by laneCanTake.
        bool overlaps = false;
        for (const auto& other : k.zones)
            if (&other != &zone && other.isUsed() && static_cast<int64_t>(other.end) >= s &&
                static_cast<int64_t>(other.start) <= e)
                overlaps = true;
        if (!overlaps) zone.end = static_cast<uint64_t>(e);
        {
            const float a = rnd();
            // The next start lies 1..3 steps after e. Because s grows on every path through the
            // loop, the loop ends.
            s = e + static_cast<int64_t>(std::trunc(a * rnd() * 3.0f)) + 1;
        }
    }
}

void T2Engine::randomizeZone(T2ZoneData* zone, int32_t lane) {
    if (!zone || lane < 0 || lane >= kT2NumLanes) return;
    // In 5% of cases the filter and level lanes fall through to the generic path below.
    if (lane == kFilterLane && rnd() > 0.05f) {
        randomizeFilter(zone, lane);
        return;
    }
    if (lane == kLevelLane && rnd() > 0.05f) {
        randomizeLevel(zone, lane);
        return;
    }
    QxEffect* fx = effects[lane];
    // Without sysInfo, 44100 is used as the sample rate for the envelope-follower values.
    const float rate = sysInfo ? sysInfo->sampleRate : 44100.0f;
    // With no effect, n is 0: the loop is skipped and fx is never read, so only the Dry/Wet lane
    // is set.
    const int n = fx ? std::clamp<int>(fx->numParameters, 0, kT2NumParamLanes) : 0;
    // a is 0..6 and b is 0..7, rounded: r = 0.3 gives trunc(2.3) = 2. Only these parameter lanes
    // get a modulation mode, so a == b or an index of n or more leaves fewer.
    const int a = truncInt(rnd() * 6.0f + 0.5f);
    const int b = truncInt(rnd() * 7.0f + 0.5f);
    for (int k = 0; k < n; ++k) {
        T2ParameterData& pd = zone->params[k];
        pd.randomize(rate);
        if (k == a || k == b)
            pd.smartModeRandomize();
        else
            pd.mode = kT2ModRaw;
        const float silence = fx->getSilenceValue(k);
        // A drawn value within 0.5 of the effect's non-negative silence value is mirrored away
        // from it. For example, silence 0 and value 0.2 give 0.8. A negative silence value skips
        // this.
        if (silence >= 0.0f && std::fabs(silence - pd.value) < 0.5f) pd.value = 1.0f - pd.value;
        const int m = attributeOptionCount[lane][k];
        if (m > 0) {
            int v = 0;
            // About a third of the time a rounded draw over 0..m-1 is taken, e.g. m = 5 and r =
            // 0.6 give trunc(2.9) = 2; otherwise the first option is used.
            if (rnd() > 0.66f) v = truncInt(static_cast<float>(m - 1) * rnd() + 0.5f);
            zone->attributes[k] = static_cast<int8_t>(std::clamp(v, 0, m - 1));
        }
    }
    T2ParameterData& wet = zone->params[kT2DryWetLane];
    // c is 0..18. One draw in 19 each gives a falling slope from 0.8..1 to 0..0.3 or a rising
    // slope from 0..0.2 to 0.5..1.
    const int c = truncInt(rnd() * 19.0f);
    if (c == 1) {
        wet.mode = kT2ModSlope;
        wet.value = 1.0f - 0.2f * rnd();
        wet.slopeTarget = 0.3f * rnd();
    } else if (c == 0) {
        wet.mode = kT2ModSlope;
        wet.value = 0.2f * rnd();
        wet.slopeTarget = 0.5f * rnd() + 0.5f;
    } else {
        wet.mode = kT2ModRaw;
        // r + 0.5 is clamped, so every r of 0.5 or more gives a fully wet 1.0; r = 0.2 gives 0.7.
        wet.value = std::clamp(rnd() + 0.5f, 0.5f, 1.0f);
    }
}

void T2Engine::randomizeFilter(T2ZoneData* zone, int32_t lane) {
    if (!zone || lane < 0 || lane >= kT2NumLanes) return;
    QxEffect* fx = effects[lane];
    const float rate = sysInfo ? sysInfo->sampleRate : 44100.0f;
    const int n = fx ? std::clamp<int>(fx->numParameters, 0, kT2NumParamLanes) : 0;
    T2ParameterData* pd = zone->params;
    // Parameter lanes start from the effect's defaults in raw mode, and the recipe below
    // overwrites only the lanes it names.
    for (int k = 0; k < n; ++k) {
        pd[k].value = fx->getDefaultValue(k);
        pd[k].mode = kT2ModRaw;
    }
    // q picks one of five recipes via trunc(q * 4.9), e.g. q = 0.7 gives 3.43 and so case 3.
    const float q = rnd();
    pd[0].randomize(rate);
    {
        const int m = attributeOptionCount[lane][0];
        // This draws over 0..m-3, rounded, and clamps to the option range. m = 6 and r = 0.5 give
        // 2. With m at 3 or below the scale is 0 or negative and truncation gives 0; with m = 0
        // the upper bound is held at 0.
        const int v = truncInt(static_cast<float>(m - 3) * rnd() + 0.5f);
        zone->attributes[0] = static_cast<int8_t>(std::clamp(v, 0, std::max(m - 1, 0)));
        // r * 3.5 truncates to 0..3.
        zone->attributes[3] = static_cast<int8_t>(std::clamp(truncInt(rnd() * 3.5f), 0, 3));
    }
    switch (std::clamp(truncInt(q * 4.9f), 0, 4)) {
    case 0:
        pd[1].randomize(rate);
        pd[0].smartModeRandomize();
        break;
    case 1:
        pd[1].randomize(rate);
        pd[0].mode = kT2ModStepSeq;
        pd[0].stepSmooth = rnd() > 0.5f ? rnd() : 0.0f;
        break;
    case 2:
        pd[1].randomize(rate);
        pd[0].value = rnd();
        pd[0].mode = kT2ModSlope;
        // The slope ends at the opposite extreme: a start of 0.3 runs to 1.
        pd[0].slopeTarget = pd[0].value < 0.5f ? 1.0f : 0.0f;
        if (rnd() > 0.7f) pd[1].smartModeRandomize();
        break;
    case 3:
        pd[0].randomize(rate);
        pd[1].randomize(rate);
        pd[3].randomize(rate);
        pd[4].randomize(rate);
        {
            const float a = rnd();
            // 1 - a * r leans toward 1, e.g. a = r = 0.5 gives 0.75.
            pd[5].value = 1.0f - a * rnd();
        }
        pd[2].mode = kT2ModStepSeq;
        pd[2].stepSmooth = rnd() > 0.7f ? rnd() : 0.0f;
        pd[6].smartModeRandomize();
        if (rnd() > 0.5f) pd[0].smartModeRandomize();
        break;
    default:
        pd[3].randomize(rate);
        pd[4].randomize(rate);
        {
            const float a = rnd();
            pd[5].value = 1.0f - a * rnd();
        }
        pd[2].value = 1.0f;
        pd[6].smartModeRandomize();
        if (rnd() > 0.77f) pd[3].smartModeRandomize();
        if (rnd() > 0.77f) pd[4].smartModeRandomize();
        break;
    }
    // Every recipe ends fully wet in raw mode.
    pd[kT2DryWetLane].mode = kT2ModRaw;
    pd[kT2DryWetLane].value = 1.0f;
}

void T2Engine::randomizeLevel(T2ZoneData* zone, int32_t lane) {
    if (!zone || lane < 0 || lane >= kT2NumLanes) return;
    QxEffect* fx = effects[lane];
    const float rate = sysInfo ? sysInfo->sampleRate : 44100.0f;
    const int n = fx ? std::clamp<int>(fx->numParameters, 0, kT2NumParamLanes) : 0;
    T2ParameterData* pd = zone->params;
    // Lane 0 is left out of the reset because every path below sets it.
    for (int k = 1; k < n; ++k) {
        pd[k].value = fx->getDefaultValue(k);
        pd[k].mode = kT2ModRaw;
    }
    // In 35% of cases lane 1 gets a smart mode. In 40% of those, lane 0 ends here at a raw 1.
    if (rnd() > 0.65f) {
        pd[1].smartModeRandomize();
        if (rnd() > 0.6f) {
            pd[0].value = 1.0f;
            pd[0].mode = kT2ModRaw;
            return;
        }
    }
    if (rnd() > 0.85f) pd[4].smartModeRandomize();
    // randomize draws the other fields and steps, then the base value is forced to 0.
    pd[0].randomize(rate);
    pd[0].value = 0.0f;
    // A step train is chosen 40% of the time, a step sequence 0.6 * 0.4 = 24%, and a smart mode
    // the remaining 36%.
    if (rnd() > 0.6f) {
        pd[0].mode = kT2ModStepTrain;
        randomizeStepTrain(zone, &pd[0]);
    } else if (rnd() > 0.6f) {
        pd[0].mode = kT2ModStepSeq;
        pd[0].stepSmooth = rnd() > 0.5f ? rnd() : 0.0f;
    } else {
        pd[0].smartModeRandomize();
    }
    pd[kT2DryWetLane].mode = kT2ModRaw;
    pd[kT2DryWetLane].value = 1.0f;
}

void T2Engine::randomizeStepTrain(T2ZoneData* zone, T2ParameterData* lane) {
    if (!zone || !lane) return;
    lane->mode = kT2ModStepTrain;
    if (rnd() <= 0.25f) {
        lane->stepSmooth = rnd();
        lane->trainDecay = 0.0f;
    } else {
        lane->stepSmooth = 0.0f;
        lane->trainDecay = rnd() * 0.75f + 0.25f;
    }
    // Each step has a 1 - p chance of taking an integer part. Each step left without one shrinks p
    // by 5%, from 0.75 to 0.7125, so later steps take one more often.
    float p = 0.75f;
    // the zone's last step keeps its value
    const uint64_t span = zone->end > zone->start ? zone->end - zone->start : 0;
    // A zone over s..s+2 shapes its first two steps, and the count is capped at kT2NumSteps.
    const int count = static_cast<int>(std::min<uint64_t>(span, kT2NumSteps));
    for (int i = 0; i < count; ++i) {
        const float x = rnd();
        const float f = frac(lane->steps[i]);
        float amp = 0.99999f;
        // amp stays just below 1 so it never adds to the integer part. A third of the time the
        // step's old fraction is used instead, or 0 when that fraction is below 0.2.
        if (rnd() <= 0.33f) amp = f < 0.2f ? 0.0f : f;
        if (rnd() > p) {
            // The integer part is 0..3: x = 0.6 gives trunc(2.3) = 2, which with amp 0.5 makes
            // 2.5.
            lane->steps[i] = std::trunc(x * 3.0f + 0.5f) + amp;
        } else {
            lane->steps[i] = amp;
            p *= 0.95f;
        }
    }
}
