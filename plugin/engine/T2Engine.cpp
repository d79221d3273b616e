#include "T2Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "T2Effects.h"
#include "T2GuiHelper.h"
#include "T2RemoteConnection.h"

const double s_t2tempis[kT2NumStepRates] = {
    0.5, 1.0, 2.0, 4.0, 8.0, 0.666666666, 0.75, 1.3333333333333, 1.5, 2.6666666666, 3.0};

namespace {

// Effect types that keep running while no zone plays (tails of loopers, grain, spectrum,
// modulation, delay and reverb).
bool isAlwaysRun(int type) {
    return type == 1 || type == 2 || type == 5 || type == 10 || type == 11 || type == 12;
}

// Delay and Reverb mix their own wet signal: lane 7 feeds their parameter 7.
bool hasOwnWetLane(int type) {
    return type == 11 || type == 12;
}

float clamp01(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

int32_t toInt32(double x) {
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(x);
}

// A step boundary that lies within this many samples before a whole sample begins on that sample:
// boundaries computed on a whole sample (a start on one, a tempo that divides the rate) carry the
// errors of double arithmetic and would otherwise land one sample early. Boundaries are counted
// from the song position's anchor, so the margin moves no edge between block splits.
constexpr double kBoundaryMargin = 1e-3;

// Truncating remainder as the step arithmetic wants it, on 64-bit values.
int64_t wrapStep(int64_t step, int32_t length, int32_t start) {
    return step % length + start;
}

// Steps beyond this lie past any song a host plays; the step arithmetic stays in 64 bits.
constexpr double kMaxSteps = 1.0e15;

int64_t floorToInt64(double x) {
    if (!(x > -kMaxSteps)) return static_cast<int64_t>(-kMaxSteps);
    if (!(x < kMaxSteps)) return static_cast<int64_t>(kMaxSteps);
    return static_cast<int64_t>(std::floor(x));
}

} // namespace

float t2SampleRateOf(const T2GuiHelper* guiHelper) {
    if (guiHelper && guiHelper->engine && guiHelper->engine->sysInfo)
        return guiHelper->engine->sysInfo->sampleRate;
    return 44100.0f;
}

T2Engine::T2Engine(T2SystemInfo& info, T2EngineHost* host) : sysInfo(&info), client(host) {
    stepSamples = static_cast<int32_t>(sysInfo->samplesPerStep);
    gridStepSamples = sysInfo->samplesPerStep;
    stepIncrement = stepSamples > 0 ? 32.0 / stepSamples : 0.0;
    loopLink.linkLoopbar = client ? client->getLinkLoopbarSetting() : &ownLinkSetting;
    if (!loopLink.linkLoopbar) loopLink.linkLoopbar = &ownLinkSetting;
    loopLink.loopStart = &loopStart[0];
    loopLink.loopEnd = &loopEnd[0];

    randomSeed = std::rand();

    for (int p = 0; p < kT2NumPatterns; ++p) {
        loopEnd[p] = 8;
        loopStart[p] = 0;
        stepRate[p] = 1.0f;
        for (auto& container : patterns[p]) {
            container.link = &loopLink;
            for (auto& z : container.zones)
                for (auto& pd : z.params) pd.stepClock = &stepIncrement;
        }
    }

    for (int i = 0; i < kT2NumLanes; ++i) {
        retrigger[i] = 0;
        fxEnable[i] = 1.0f;
        fxOrder[i] = i;
        effects[i] = nullptr;
        currentZone[i] = nullptr;
        slots[i] = new T2FXContainer();
        allocFX(i, i);
    }
}

T2Engine::~T2Engine() {
    for (int i = 0; i < kT2NumLanes; ++i) {
        delete effects[i];
        effects[i] = nullptr;
        delete slots[i];
        slots[i] = nullptr;
    }
}

int32_t t2LaneParameterCount(int32_t lane) {
    // lane i holds effect type i (the constructor's allocFX)
    if (lane < 0 || lane >= kT2NumLanes) return 0;
    return std::clamp<int32_t>(t2EffectParameterCount(lane), 0, kT2NumParamLanes);
}

void T2Engine::allocFX(int slot, int type) {
    if (slot < 0 || slot >= kT2NumLanes || type < 0 || type >= kT2NumLanes) return;
    QxEffect* e = t2CreateEffect(type, *sysInfo);
    if (!e) return;
    T2FXContainer& s = *slots[slot];
    delete effects[slot];
    effects[slot] = e;

    if (isAlwaysRun(type)) s.state = kT2SlotAlwaysRun;
    if (hasOwnWetLane(type)) s.noDryWetLane = 1;
    if (type == 12) {
        e->setdrywet(1.0f);
        e->setGate(0);
    }
    s.effect = e;
    std::snprintf(fxNames[slot], kQxEffectNameSize, "%s", e->name);
    e->prepare();

    // defaults of the lane's zones; for Delay and Reverb the last pass (u = 8) lands on lane 7
    const int n = std::clamp<int>(e->numParameters, 0, kT2NumParamLanes);
    for (int u = 0; u <= n; ++u) {
        int lane;
        float def;
        bool hasOptions;
        if (u == n && s.hasDryWetLane()) {
            lane = kT2DryWetLane;
            def = 1.0f;
            hasOptions = true;
        } else {
            lane = std::min(u, kT2DryWetLane);
            def = e->getDefaultValue(u);
            std::vector<std::string> options;
            e->getAttributeOptions(u, options);
            hasOptions = !options.empty();
        }
        for (int p = 0; p < kT2NumPatterns; ++p) {
            T2ZoneContainer& k = patterns[p][slot];
            for (auto& z : k.zones) z.attributes[lane] = hasOptions ? 0 : -1;
            k.zones[kT2DefaultZoneSlot].params[lane].value = def;
        }
    }
    e->setGate(0);
}

int T2Engine::normaliseStepRateIndex(float x) {
    if (!(x > -2147483648.0f && x < 2147483647.0f)) return 0;
    const float whole = std::trunc(x);
    if (whole == 0.0f) return 0;
    const float i = std::trunc(whole * 0.90909094f + 0.9545455f);
    // stored values of 12 and more have no table entry
    return static_cast<int>(std::clamp(i, 0.0f, static_cast<float>(kT2NumStepRates - 1)));
}

void T2Engine::applyStepRate(int p) {
    if (p < 0 || p >= kT2NumPatterns) return;
    const int i = normaliseStepRateIndex(stepRate[p]);
    t2StoreShared(stepRate[p], static_cast<float>(i)); // a save may be reading it
    sysInfo->stepLength = s_t2tempis[i];
    sysInfo->updateStepValues();
}

void T2Engine::setStepRate(int p, int index) {
    if (p < 0 || p >= kT2NumPatterns || index < 0 || index >= kT2NumStepRates) return;
    stepRate[p] = static_cast<float>(index);
    if (p == playingPattern()) applyStepRate(p);
}

bool T2Engine::setPattern(int p) {
    if (p < 0 || p >= kT2NumPatterns) return false;
    currentPattern = p;
    loopLink.loopStart = &loopStart[p];
    loopLink.loopEnd = &loopEnd[p];
    applyStepRate(p);
    return true;
}

namespace {
// Nothing has been copied before the first copy: a paste then leaves the target as it is.
bool sCopyPatternFilled = false;
} // namespace

bool T2Engine::copyPattern(int src, int dst) {
    if (dst == -1) {
        if (src < 0 || src >= kT2NumPatterns) return false;
        for (int f = 0; f < kT2NumLanes; ++f) {
            sCopyPattern[f].copyContentsFrom(patterns[src][f]);
            sCopyPattern[f].link = nullptr;
        }
        sStartStep = loopStart[src];
        sEndStep = loopEnd[src];
        sTempo = static_cast<int32_t>(stepRate[src]);
        sCopyPatternFilled = true;
        return true;
    }
    // a paste takes the clipboard whatever src says: -1 from the pattern menu, or the copied
    // pattern's own number
    if (dst < 0 || dst >= kT2NumPatterns || !sCopyPatternFilled) return false;
    // the pasted lanes keep this engine's link (the clipboard may come from another instance)
    for (int f = 0; f < kT2NumLanes; ++f) patterns[dst][f].copyContentsFrom(sCopyPattern[f]);
    if (isValidLoop(sStartStep, sEndStep)) {
        loopStart[dst] = sStartStep;
        loopEnd[dst] = sEndStep;
    }
    stepRate[dst] = static_cast<float>(std::clamp<int32_t>(sTempo, 0, kT2NumStepRates - 1));
    if (dst == currentPattern) applyStepRate(dst);
    return true;
}

std::string T2Engine::getFXName(int i) const {
    if (i < 0 || i >= kT2NumLanes) return std::string();
    return std::string(fxNames[i]);
}

bool T2Engine::isActive(const T2ZoneData* zone) const {
    if (!zone) return false;
    for (auto* z : currentZone)
        if (z == zone) return true;
    return false;
}

void T2Engine::doFadeOut() {
    for (int f = 0; f < kT2NumLanes; ++f) {
        currentZone[f] = nullptr;
        if (effects[f]) effects[f]->setGate(0);
    }
}

void T2Engine::doRealtimeUpdate(int f, T2ZoneData* zone) {
    if (f < 0 || f >= kT2NumLanes || !effects[f]) return;
    T2ZoneData* playing = currentZone[f];
    if (playing && zone && zone != playing) return;
    T2ZoneData* source = (zone && !playing) ? zone
                         : playing          ? playing
                                            : &patterns[playingPattern()][f].zones[kT2DefaultZoneSlot];
    QxEffect& e = *effects[f];
    const int n = std::clamp<int>(e.numParameters, 0, kT2NumParamLanes);
    for (int k = 0; k < n; ++k) {
        e.setParameter(static_cast<unsigned>(k), source->params[k].value);
        e.setAttribute(k, source->attributes[k]);
    }
    if (slots[f]->hasDryWetLane()) slots[f]->dryWet = source->params[kT2DryWetLane].value;
    retrigger[f] = 1;
}

void T2Engine::onSRATEChange() {
    const float rate = sysInfo->sampleRate;
    for (auto& pattern : patterns)
        for (int f = 0; f < kT2NumLanes; ++f) {
            const int n = effects[f] ? std::clamp<int>(effects[f]->numParameters, 0, kT2NumParamLanes) : 0;
            for (auto& z : pattern[f].zones) {
                if (!z.isUsed()) continue;
                for (int k = 0; k < n; ++k) z.params[k].updateEFPreCalc(rate);
            }
        }
}

void T2Engine::useClockTicks() {
    sysInfo->setRateDivisor(32.0f);
    sysInfo->calcRateValues();
    sysInfo->calcTempoValues();
    sysInfo->updateStepValues();
    for (auto* e : effects)
        if (e) e->onSRATEChange();
}

bool T2Engine::isValidLoop(int32_t start, int32_t end) {
    return start >= 0 && start < end && end <= kT2MaxSteps;
}

bool T2Engine::setLoop(int p, int32_t start, int32_t end) {
    if (p < 0 || p >= kT2NumPatterns || !isValidLoop(start, end)) return false;
    loopStart[p] = start;
    loopEnd[p] = end;
    return true;
}

bool T2Engine::isValidFxOrder(const int32_t order[kT2NumLanes]) {
    bool seen[kT2NumLanes] = {};
    for (int i = 0; i < kT2NumLanes; ++i) {
        const int32_t v = order[i];
        if (v < 0 || v >= kT2NumLanes || seen[v]) return false;
        seen[v] = true;
    }
    return true;
}

bool T2Engine::setFxOrder(const int32_t order[kT2NumLanes]) {
    if (!isValidFxOrder(order)) return false;
    std::memcpy(fxOrder, order, sizeof(fxOrder));
    return true;
}

int32_t T2Engine::playingPattern() const {
    const int32_t p = currentPattern;
    return p >= 0 && p < kT2NumPatterns ? p : 0;
}

int32_t T2Engine::loopLength() const {
    const int32_t p = playingPattern();
    const int32_t len = loopEnd[p] - loopStart[p];
    return len > 0 ? len : 1;
}

int32_t T2Engine::stepLengthFor(int64_t step) const {
    const double sps = gridStepSamples;
    const double swingSamples = sps * (swing * 0.5);
    return toInt32((step & 1) ? sps - swingSamples : sps + swingSamples);
}

void T2Engine::PreProcessReplacing(float* left, float* right, int32_t n) {
    if (n < 0) n = 0;
    const double s = swing * 0.5; // swing in steps: odd steps start this much late
    const double stepLength = sysInfo->stepLength;

    // The chain the song position plays on; without one the piece counts from ppqPos.
    double anchor = sysInfo->songPosAnchor;
    int64_t first = sysInfo->songPosFrames;
    double spb = sysInfo->songPosSamplesPerBeat;
    bool moving = true;
    if (!std::isfinite(anchor)) {
        anchor = sysInfo->ppqPos;
        first = 0;
        spb = sysInfo->samplesPerBeatD;
    } else if (!(spb > 0.0) || !std::isfinite(spb)) {
        moving = false;
        first = 0;
        spb = sysInfo->samplesPerBeatD;
    }
    if (!(anchor >= 0.0) || !std::isfinite(anchor)) anchor = 0.0;
    if (first < 0) first = 0;
    const double sps = stepLength > 0.0 ? spb / stepLength : 0.0;
    gridStepSamples = sps;
    const double anchorSteps = anchor * stepLength;
    songPosSteps = anchorSteps + (moving && sps > 0.0 ? static_cast<double>(first) / sps : 0.0);

    if (sysInfo->transportValue == 0.0f || !(sps > 0.0) || !std::isfinite(sps) ||
        !(songPosSteps < kMaxSteps)) {
        currentStep = -1;
        processReplacing(left, right, n, 0);
        return;
    }

    // The frame, counted from the anchor, on which step g begins: the same whatever piece asks.
    // A boundary within the margin before a whole sample begins on that sample (the position's
    // own rounding stays far below it).
    auto frameOf = [&](int64_t g) {
        const double start = static_cast<double>(g) + ((g & 1) ? s : 0.0);
        return floorToInt64((start - anchorSteps) * sps + kBoundaryMargin);
    };
    // The step that plays on a frame: estimated from the position, settled on frameOf.
    auto stepAt = [&](int64_t frame) {
        const double pos = anchorSteps + (static_cast<double>(frame) + kBoundaryMargin) / sps;
        int64_t g = floorToInt64(pos);
        if ((g & 1) && pos - static_cast<double>(g) < s) --g;
        for (int i = 0; i < 4 && frameOf(g + 1) <= frame; ++i) ++g;
        for (int i = 0; i < 4 && g > 0 && frameOf(g) > frame; ++i) --g;
        return std::max<int64_t>(g, 0);
    };
    const int64_t pieceStart = first;
    const int64_t pieceEnd = moving ? first + n : first;

    const int32_t p = playingPattern();
    const int32_t len = loopLength();
    const int32_t start = loopStart[p];

    // the steps that play at the start of the piece and just after its end
    const int64_t b = stepAt(pieceStart);
    const int64_t e = moving ? stepAt(pieceEnd) : b;
    const auto startStep = static_cast<int32_t>(wrapStep(b, len, start));

    // Steps are compared before wrapping: in a short loop a long piece may end on the step it
    // began with and still hold boundaries.
    if (e <= b) {
        if (startStep == currentStep) {
            processReplacing(left, right, n, 0);
            return;
        }
        currentStep = startStep;
        processReplacing(left, right, n, static_cast<uint32_t>(std::max(stepLengthFor(b), 0)));
        return;
    }

    int32_t done = 0;
    if (startStep != lastStep) {
        // enter the start step now, then the boundaries inside the piece below
        currentStep = startStep;
        processReplacing(left, right, 0, static_cast<uint32_t>(std::max(stepLengthFor(b), 0)));
    }

    // Every boundary inside the piece is honoured, on the frame counted from the anchor.
    for (int64_t g = b; g < e; ++g) {
        const int64_t next = g + 1;
        const auto at = static_cast<int32_t>(std::clamp<int64_t>(frameOf(next) - pieceStart, done, n));
        processReplacing(left + done, right + done, at - done, 0);
        done = at;
        currentStep = static_cast<int32_t>(wrapStep(next, len, start));
        const auto length = static_cast<uint32_t>(std::max(stepLengthFor(next), 0));
        if (next == e) {
            processReplacing(left + done, right + done, n - done, length);
            return;
        }
        processReplacing(left + done, right + done, 0, length);
    }
    processReplacing(left + done, right + done, n - done, 0);
}

void T2Engine::processReplacing(float* left, float* right, int32_t n, uint32_t newStepLength) {
    if (currentStep != lastStep) applyStepChange(newStepLength);
    if (n >= 1) {
        for (int i = 0; i < kT2NumLanes; ++i) {
            const int32_t f = fxOrder[i];
            if (f < 0 || f >= kT2NumLanes) continue;
            T2FXContainer* s = slots[f];
            if (currentZone[f] || s->state != kT2SlotIdle) s->process(left, right, n, currentZone[f]);
        }
    }
    sampleInStep += n;
}

void T2Engine::applyStepChange(uint32_t newStepLength) {
    if (newStepLength != 0) {
        stepSamples = static_cast<int32_t>(std::min<uint32_t>(newStepLength, INT32_MAX));
    } else {
        const double sps = gridStepSamples > 0.0 ? gridStepSamples : sysInfo->samplesPerStep;
        const double swingSamples = swing * 0.5 * sps;
        stepSamples = toInt32((currentStep & 1) ? sps - swingSamples : sps + swingSamples);
    }
    sampleInStep = 0;
    // a step never shorter than one sample keeps the lanes' increment finite
    stepIncrement = 32.0 / std::max(stepSamples, 1);

    const int32_t p = playingPattern();
    for (int f = 0; f < kT2NumLanes; ++f) {
        if (!effects[f]) continue;
        T2ZoneContainer& k = patterns[p][f];
        T2ZoneData* z = nullptr;
        if (fxEnable[f] != 0.0f) {
            // -1 (stopped) widens to the largest step and matches no zone
            const auto step = static_cast<uint64_t>(static_cast<int64_t>(currentStep));
            for (auto& candidate : k.zones)
                if (candidate.isUsed() && candidate.start <= step && step <= candidate.end) {
                    z = &candidate;
                    break;
                }
        }
        if (!z) {
            if (currentZone[f]) {
                currentZone[f] = nullptr;
                effects[f]->setGate(0);
            }
            continue;
        }
        if (z == currentZone[f]) {
            continueZone(f, *z);
            continue;
        }
        if (!currentZone[f]) slots[f]->startFade = slots[f]->noDryWetLane ? 0 : 1;
        currentZone[f] = z;
        activateZone(f, *z);
    }
    lastStep = currentStep;
}

void T2Engine::feed(int f, int lane, float v, bool stepRule) {
    T2FXContainer& s = *slots[f];
    // lanes carry normalised values only (a step-train step holds its pulse count too)
    v = clamp01(v);
    if (lane == kT2DryWetLane && s.hasDryWetLane() && effects[f]->numParameters < kT2NumParamLanes) {
        s.dryWet = v;
        return;
    }
    effects[f]->setParameter(static_cast<unsigned>(lane), v);
    if (stepRule && lane == kT2DryWetLane) s.dryWet = v;
}

float T2Engine::presentValue(int f, int lane) const {
    const T2FXContainer& s = *slots[f];
    const QxEffect& e = *effects[f];
    if (lane == kT2DryWetLane) {
        if (s.hasDryWetLane() && e.numParameters < kT2NumParamLanes) return s.dryWet;
        return e.numParameters > kT2DryWetLane ? e.values[kT2DryWetLane] : 0.0f;
    }
    return lane < e.numParameters ? e.values[lane] : 0.0f;
}

namespace {

// Calls fn(lane) for each lane the slot walks: the effect's parameters, then the dry/wet lane.
template <typename Fn> void forEachLane(const T2FXContainer& s, Fn&& fn) {
    const int n = s.walkParameterCount();
    for (int lane = 0; lane < n; ++lane) fn(lane);
    if (s.hasDryWetLane() && n < kT2NumParamLanes) fn(kT2DryWetLane);
}

int32_t stepIndex(int32_t pos) {
    return std::clamp(pos, 0, kT2NumSteps - 1);
}

} // namespace

void T2Engine::continueZone(int f, T2ZoneData& z) {
    const auto pos = static_cast<int32_t>(currentStep - static_cast<int64_t>(z.start));
    const bool wrapped = currentStep < lastStep;
    forEachLane(*slots[f], [&](int lane) {
        T2ParameterData& pd = z.params[lane];
        switch (pd.mode) {
        case kT2ModStepSeq:
        case kT2ModStepTrain:
            pd.from = pd.to;
            pd.to = pd.steps[stepIndex(pos)];
            pd.position = 0.0;
            if (pd.stepSmooth == 0.0f) feed(f, lane, pd.clock(), true);
            break;
        case kT2ModSlope:
            pd.to = static_cast<float>(z.numSteps());
            pd.position = pos;
            break;
        case kT2ModAttackRelease:
            pd.to = static_cast<float>(z.end - z.start);
            pd.position = pos;
            break;
        case kT2ModRandom:
            if (wrapped) {
                startRandomSequence(f, lane, pd, z, pos);
                pd.from = presentValue(f, lane);
            }
            break;
        default:
            break;
        }
    });

    if (pos == 0) {
        activateZone(f, z);
        return;
    }
    if (wrapped) slots[f]->prepare(static_cast<double>(z.numSteps()) * gridStepSamples, &z);
    if (retrigger[f]) activateZone(f, z);
}

void T2Engine::startRandomSequence(int f, int lane, T2ParameterData& pd, T2ZoneData& z, int32_t pos) {
    pd.position = 0.0;
    const int32_t r1 = t2NextRandom(randomSeed);
    const int32_t r2 = t2NextRandom(r1);
    randomSeed = r2;
    int32_t q = toInt32(static_cast<double>(t2RandomToFloat(r2) * static_cast<float>(r1)));
    pd.rndSeed = pd.rndState = q;
    if (guiHelper && guiHelper->currentLane == f && guiHelper->selectedParam[f] == lane) z.storeRandomHit(1);
    for (int32_t i = 0; i < pos; ++i) q = t2NextRandom(q);
    pd.from = pd.value;
    q = t2NextRandom(q);
    pd.rndState = q;
    pd.to = t2RandomToFloat(q);
}

void T2Engine::activateZone(int f, T2ZoneData& z) {
    // a restart consumes a pending retrigger, whichever way it came
    retrigger[f] = 0;
    QxEffect& e = *effects[f];
    T2FXContainer& s = *slots[f];
    e.setGate(1);
    const auto pos = static_cast<int32_t>(currentStep - static_cast<int64_t>(z.start));
    const int n = s.walkParameterCount();

    forEachLane(s, [&](int lane) {
        T2ParameterData& pd = z.params[lane];
        pd.position = pos;
        pd.envelope = &s.followers[lane];
        pd.paramIndex = lane;
        float v = pd.value;
        switch (pd.mode) {
        case kT2ModRaw:
            if (client && client->isPrioritizeAutomation()) {
                int idx = lane;
                if (lane == kT2DryWetLane && n < kT2NumParamLanes) idx = e.numParameters;
                const float a = client->getAutomationValue(client->getFirstParameterIndex(f) + 1 + idx);
                if (a >= 0.0f) v = a;
            }
            break;
        case kT2ModSlope:
            pd.to = static_cast<float>(z.numSteps());
            break;
        case kT2ModStepSeq:
            pd.position = 0.0;
            pd.from = pd.value;
            pd.to = pd.steps[stepIndex(pos)];
            if (pd.stepSmooth == 0.0f) {
                pd.from = pd.to;
                v = pd.to;
            } else if (pos > 0) {
                pd.from = pd.steps[stepIndex(pos - 1)];
                v = pd.from;
            }
            break;
        case kT2ModStepTrain:
            pd.position = 0.0;
            pd.from = pd.value;
            pd.to = pd.steps[stepIndex(pos)];
            if (pd.stepSmooth == 0.0f) v = pd.to;
            break;
        case kT2ModEnvFollow:
            s.followers[lane].attackCoef = pd.efAttackCoef;
            s.followers[lane].releaseCoef = pd.efReleaseCoef;
            break;
        case kT2ModAttackRelease:
            pd.from = pd.value;
            pd.to = static_cast<float>(z.numSteps()) - 1.0f;
            break;
        case kT2ModRandom:
            startRandomSequence(f, lane, pd, z, pos);
            break;
        default:
            break;
        }
        feed(f, lane, v, false);
    });

    for (int a = 0; a < 7; ++a)
        if (z.attributes[a] >= 0) e.setAttribute(a, z.attributes[a]);
    if (z.attributes[kT2DryWetLane] >= 0) s.setDWMode(z.attributes[kT2DryWetLane]);
    s.prepare(static_cast<double>(z.numSteps()) * gridStepSamples, &z);
}
