/*
 * Maps the host's flat parameter list onto four global controls and, for each effect lane, an
 * On/Off entry, the effect's own parameters and an optional Dry/Wet entry, then carries host
 * values to the engine. buildParameterTable fills this instance's parameterMap and, once per
 * process, the shared name table. setParameter stores each value. It applies the value at once
 * when called inside this object's audio block or for entries backed by atomics; otherwise it
 * posts the value to a per-index slot that drainPendingParameters applies at the start of the next
 * block. Rising edges of the random trigger become randomise runs, done at once or counted and run
 * later under a StateWriteScope.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QxUniClient.h"

namespace {

// Host indices 0 to 3 in this order; effect entries start at index 4.
constexpr const char* kGlobalNames[4] = {"StartStop", "DryWet", "Swing", "Pattern"};

bool isHostIndex(VstInt32 index) {
    return index >= 0 && index < kT2NumHostParameters;
}

void copyBounded(char* text, const char* s, size_t size) {
    std::snprintf(text, size, "%s", s);
}

// Writes the 0..1 value as a percentage with two decimals and a trailing space, so 0.25 gives
// "25.00 ".
void percentText(float value, char* text) {
    std::snprintf(text, kT2ParameterTextSize, "%3.2f ", value * 100.0f);
}

} // namespace

void QxUniClient::buildParameterTable() {
    // Every instance builds the same names; the process-wide table is filled once, because hosts
    // read it from other instances' threads while a new instance is being constructed.
    std::vector<std::string> names(kT2NumHostParameters);
    for (auto& m : parameterMap) m = ParameterTarget{};
    for (int i = 0; i < 4; ++i) names[i] = kGlobalNames[i];

    int32_t index = 4;
    // Once every host index is taken, later calls add nothing, so later lanes get no entries.
    auto add = [&](const std::string& name, int t, int s) {
        if (index >= kT2NumHostParameters) return;
        names[index] = name;
        parameterMap[index] = {static_cast<int8_t>(t), static_cast<int8_t>(s)};
        ++index;
    };
    // For example, a three-parameter effect in lane 0 takes 4 (On/Off), 5 to 7 (its parameters)
    // and 8 (Dry/Wet), and lane 1 starts at 9.
    for (int t = 0; t < kT2NumLanes; ++t) {
        QxEffect* e = engine.effects[t];
        const std::string effectName = e ? e->name : "";
        const int n = e ? std::clamp<int>(e->numParameters, 0, kT2NumParamLanes) : 0;
        // Set before the On/Off entry is added, so it names the lane's first host index.
        firstParameterIndex[t] = index;
        add(effectName + " - On/Off", t, kT2SubOnOff);
        for (int j = 0; j < n; ++j) {
            char name[kQxParameterNameSize] = {};
            e->getParameterName(static_cast<unsigned>(j), name);
            // Terminated here whatever the effect wrote into the buffer.
            name[kQxParameterNameSize - 1] = 0;
            add(effectName + " - " + name, t, j);
        }
        // A Dry/Wet entry is added only while a parameter lane is left over.
        if (n < kT2NumParamLanes) add(effectName + " - Dry/Wet", t, kT2DryWetLane);
    }
    static std::once_flag filled;
    std::call_once(filled, [&] { s_AutomationNames = std::move(names); });
}

bool QxUniClient::isSwitchParameter(VstInt32 index) const {
    if (index == kT2StartStop) return true;
    // The global indices hold reset map entries, so among them only StartStop is a switch.
    return index >= 4 && isHostIndex(index) && parameterMap[index].sub == kT2SubOnOff;
}

float QxUniClient::getAutomationValue(int32_t hostIndex) const {
    // -1 marks an index outside the host range.
    return isHostIndex(hostIndex) ? automationValues[hostIndex].load(std::memory_order_relaxed) : -1.0f;
}

int32_t QxUniClient::getFirstParameterIndex(int32_t effectType) const {
    return (effectType >= 0 && effectType < kT2NumLanes) ? firstParameterIndex[effectType] : -1;
}

void QxUniClient::restartTransport() {
    engine.lastStep = -1;
    ownSongPos = 0.0;
    sysInfo.ppqPos = 0.0;
    sysInfo.transportValue = 1.0f;
}

void QxUniClient::manualStartStop(bool run) {
    if (hostSync != 0.0f) return;
    const bool was = startStop.load();
    // A start while running still restarts when retrigManualClock is set; otherwise repeating the
    // current state does nothing.
    if (run == was && retrigManualClock == 0) return;
    if (!run)
        engine.doFadeOut();
    else if (!was || retrigManualClock != 0)
        restartTransport();
    startStop.store(run);
}

void QxUniClient::selectPattern(int32_t p) {
    p = std::clamp<int32_t>(p, 0, kT2NumPatterns - 1);
    engine.setPattern(p);
}

int32_t QxUniClient::patternOf(float value) {
    // Rounds to the nearest whole number: 0.5 gives 5.5 + 0.5 = 6.0, which is then clamped into 0
    // .. kT2NumPatterns - 1.
    return std::clamp(static_cast<int32_t>(value * 11.0f + 0.5f), 0, kT2NumPatterns - 1);
}

void QxUniClient::randomizeCurrentPattern() {
    // the engine clears the loop range, runs randomRuns + 1 passes and counts the run
    engine.randomize();
}

void QxUniClient::setParameter(VstInt32 index, float value) {
    // Values come from hosts, controllers and stored data: no number means no change.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    const bool insideBlock = isInsideBlock();

    if (index == kT2RandomTriggerIndex) {
        // the edge is found here, so each rising edge randomises once however late it runs
        const float previous = lastRandomTrigger.exchange(value, std::memory_order_relaxed);
        // Only a move from below 0.5 to above it counts: 0.3 then 0.8 randomises, but a following
        // 0.9 does not because the previous 0.8 is already high; exactly 0.5 is not a rise.
        if (previous >= 0.5f || value <= 0.5f) return;
        if (insideBlock) {
            // a run rewrites the zones a save counts: while one reads, it waits for a later block,
            // kept under the pattern playing at this sample, which is the one it randomises
            if (const StateWriteScope write(*this); write.open) {
                randomizeCurrentPattern();
                return;
            }
            ++heldRandomize[engine.playingPattern()];
        } else {
            // Outside a block the run waits for the next drain, which applies it to the pattern
            // playing then.
            pendingRandomize.fetch_add(1, std::memory_order_relaxed);
        }
        // Wakes the next drain even when no parameter value is pending.
        anyPending.store(1, std::memory_order_release);
        return;
    }
    if (!isHostIndex(index)) return;
    parameterValues[index].store(value, std::memory_order_relaxed);
    // Only effect entries feed the automation record; the four globals do not.
    if (index > kT2Pattern) recordAutomation(index, value);

    if (insideBlock || appliesAtOnce(index))
        applyParameter(index, value);
    else
        postParameter(index, value);
}

bool QxUniClient::appliesAtOnce(VstInt32 index) const {
    // the mixer guards its own gains; swing and the enable values are atomics
    if (index == kT2DryWet || index == kT2Swing) return true;
    return index > kT2Pattern && parameterMap[index].sub == kT2SubOnOff;
}

void QxUniClient::recordAutomation(VstInt32 index, float value) {
    // State 0 copies the value, state 2 returns to 0 without copying it, and any other state
    // leaves the record as it is.
    int32_t state = automationStates[index].load();
    if (state == 0)
        automationValues[index].store(value, std::memory_order_relaxed);
    else if (state == 2)
        // released by the editor: this value only returns the state to 0 (unless the editor
        // took the control again meanwhile)
        automationStates[index].compare_exchange_strong(state, 0);
}

void QxUniClient::postParameter(VstInt32 index, float value) {
    pendingValues[index].store(value, std::memory_order_relaxed);
    // The value is written before its flag with release order, so a drain that sees the flag with
    // acquire order also sees the value.
    pendingFlags[index].store(1, std::memory_order_release);
    anyPending.store(1, std::memory_order_release);
}

void QxUniClient::drainPendingParameters() {
    // One exchange claims every post made so far; a post after it sets the flag again for the next
    // drain.
    if (anyPending.exchange(0, std::memory_order_acq_rel) == 0) return;
    for (VstInt32 i = 0; i < kT2NumHostParameters; ++i) {
        // The relaxed check skips idle slots cheaply; the exchange then claims the flag, so each
        // post is applied once.
        if (pendingFlags[i].load(std::memory_order_relaxed) == 0) continue;
        if (pendingFlags[i].exchange(0, std::memory_order_acquire) == 0) continue;
        applyParameter(i, pendingValues[i].load(std::memory_order_relaxed));
    }
    // after the values, so a pattern switched just before the trigger is the one randomised;
    // while a save reads the zones the runs wait for a later block
    const bool held =
        std::any_of(std::begin(heldRandomize), std::end(heldRandomize), [](int32_t n) { return n != 0; });
    if (!held && pendingRandomize.load(std::memory_order_relaxed) == 0) return;
    const StateWriteScope write(*this);
    // A closed scope keeps every count and re-arms anyPending, so the next block tries again.
    if (!write.open) {
        anyPending.store(1, std::memory_order_release);
        return;
    }
    for (int32_t p = 0; p < kT2NumPatterns; ++p)
        for (; heldRandomize[p] > 0; --heldRandomize[p]) engine.randomizePattern(p);
    for (int32_t n = pendingRandomize.exchange(0, std::memory_order_relaxed); n > 0; --n)
        randomizeCurrentPattern();
}

void QxUniClient::applyPendingParameters() {
    // Inside the block the caller already owns the engine, so the drain runs directly.
    if (isInsideBlock()) {
        drainPendingParameters();
        return;
    }
    const EditGuard guard(*this);
    // Under the edit guard the thread counts as inside this object's block while it drains, as it
    // does in processReplacing.
    const BlockOwnerScope owner(this);
    drainPendingParameters();
}

void QxUniClient::applyParameter(VstInt32 index, float value) {
    switch (index) {
    case kT2StartStop: {
        if (hostSync != 0.0f) return;
        // Above 0.5 means run. The engine is touched only when this differs from the current
        // state, so a repeated value neither restarts nor fades.
        const bool run = value > 0.5f;
        if (run != startStop.load()) {
            if (run)
                restartTransport();
            else
                engine.doFadeOut();
        }
        startStop.store(run);
        return;
    }
    case kT2DryWet:
        globalMixer.setMixValue(value);
        return;
    case kT2Swing:
        engine.swing = value;
        return;
    case kT2Pattern: {
        const int32_t p = patternOf(value);
        // Sending the value of the pattern already playing leaves it alone.
        if (p != engine.playingPattern()) selectPattern(p);
        return;
    }
    default:
        break;
    }

    const ParameterTarget target = parameterMap[index];
    const int t = target.type;
    // Global and unmapped entries carry no lane and stop here.
    if (t < 0 || t >= kT2NumLanes) return;
    if (target.sub == kT2SubOnOff) {
        // Any value above zero switches the lane's effect on.
        engine.fxEnable[t] = value > 0.0f ? 1.0f : 0.0f;
    } else if (target.sub == kT2DryWetLane && engine.slots[t] && engine.slots[t]->hasDryWetLane()) {
        engine.slots[t]->dryWet = value;
    } else if (engine.effects[t] && target.sub >= 0) {
        engine.effects[t]->setParameter(static_cast<unsigned>(target.sub), value);
    }
}

// Writes the values the engine has in force back into parameterValues, so getParameter reports
// them; with switchesOnly set, only the On/Off entries are refreshed.
void QxUniClient::storeValuesInForce(bool switchesOnly) {
    auto store = [this](VstInt32 index, float value) {
        parameterValues[index].store(value, std::memory_order_relaxed);
    };
    if (!switchesOnly) {
        store(kT2StartStop, startStop.load() ? 1.0f : 0.0f);
        store(kT2DryWet, globalMixer.value.load());
        store(kT2Swing, engine.swing.load());
        const int32_t p = engine.playingPattern();
        // Stored as a fraction of the last pattern number: 0 for the first pattern and 1 for the
        // last.
        store(kT2Pattern, static_cast<float>(p) / static_cast<float>(kT2NumPatterns - 1));
    }
    for (VstInt32 index = kT2Pattern + 1; index < kT2NumHostParameters; ++index) {
        const ParameterTarget target = parameterMap[index];
        const int t = target.type;
        if (t < 0 || t >= kT2NumLanes) continue;
        if (target.sub == kT2SubOnOff) {
            store(index, engine.fxEnable[t] != 0.0f ? 1.0f : 0.0f);
        } else if (switchesOnly) {
            continue;
        } else if (target.sub == kT2DryWetLane && engine.slots[t] && engine.slots[t]->hasDryWetLane()) {
            store(index, engine.slots[t]->dryWet);
        } else if (const QxEffect* e = engine.effects[t];
                   e && target.sub >= 0 && target.sub < e->numParameters && e->values) {
            store(index, e->values[target.sub]);
        }
    }
}

float QxUniClient::getParameter(VstInt32 index) {
    // Returns 0 for any index outside the host range.
    return isHostIndex(index) ? parameterValues[index].load(std::memory_order_relaxed) : 0.0f;
}

void QxUniClient::setParameterAutomated(VstInt32 index, float value) {
    if (!isHostIndex(index)) return;
    // The host is told of every in-range change first. The globals then go through setParameter,
    // while effect entries only store the clamped value and are neither applied nor recorded here.
    if (audioMaster) callHost(audioMasterAutomate, index, 0, nullptr, value);
    if (index <= kT2Pattern)
        setParameter(index, value);
    else if (std::isfinite(value))
        parameterValues[index].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
}

bool QxUniClient::beginEdit(VstInt32 index) {
    // From kT2IndexWithoutHostCall on, edits report success without calling the host.
    if (index >= kT2IndexWithoutHostCall) return true;
    return AudioEffect::beginEdit(index);
}

bool QxUniClient::endEdit(VstInt32 index) {
    if (index >= kT2IndexWithoutHostCall) return true;
    return AudioEffect::endEdit(index);
}

void QxUniClient::getParameterName(VstInt32 index, char* text) {
    if (!text) return;
    // Falls back to "unused" when the shared table holds fewer names than the index needs.
    if (isHostIndex(index) && static_cast<size_t>(index) < s_AutomationNames.size())
        copyBounded(text, s_AutomationNames[index].c_str(), kT2ParameterTextSize);
    else
        copyBounded(text, "unused", kT2ParameterTextSize);
}

void QxUniClient::getParameterLabel(VstInt32 index, char* text) {
    // The label repeats the full name.
    getParameterName(index, text);
}

void QxUniClient::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    if (!isHostIndex(index)) {
        copyBounded(text, "unused", kT2ParameterTextSize);
    } else if (index == kT2Pattern) {
        // Shown counting from 1, taken from the engine's playing pattern rather than from the
        // stored value.
        std::snprintf(text, kT2ParameterTextSize, "%d", engine.playingPattern() + 1);
    } else if (index >= 4 && parameterMap[index].sub == kT2SubOnOff) {
        const int t = parameterMap[index].type;
        // Reads the engine's enable value, so the text follows what is in force rather than the
        // stored value.
        copyBounded(text, engine.fxEnable[t] != 0.0f ? "On" : "Off", kT2ParameterTextSize);
    } else {
        percentText(parameterValues[index].load(std::memory_order_relaxed), text);
    }
}

void QxUniClient::getParameterDisplayByValue(VstInt32 index, float value, char* text) {
    if (!text) return;
    // Index 4 is always lane 0's On/Off entry, so effect text starts at 5; everything else falls
    // through to percent.
    if (index >= 5 && isHostIndex(index)) {
        const ParameterTarget target = parameterMap[index];
        QxEffect* e = (target.type >= 0 && target.type < kT2NumLanes) ? engine.effects[target.type] : nullptr;
        const bool ownDryWet = target.sub == kT2DryWetLane && engine.slots[target.type] &&
                               engine.slots[target.type]->hasDryWetLane();
        // On/Off and Dry/Wet entries are no effect parameters: they read as percent
        if (e && target.sub >= 0 && !ownDryWet) {
            char value_text[kQxValueTextSize] = {};
            // The effect's own value text in mode 0, terminated and then cut to the host's text
            // size.
            e->getParameterValueStringWithMode(static_cast<unsigned>(target.sub), 0, value, value_text);
            value_text[kQxValueTextSize - 1] = 0;
            copyBounded(text, value_text, kT2ParameterTextSize);
            return;
        }
    }
    percentText(value, text);
}

bool QxUniClient::getParameterProperties(VstInt32 index, VstParameterProperties* props) {
    if (!props || !isHostIndex(index)) return false;
    // StartStop and every On/Off entry report as switches; all others have no flags.
    props->flags = isSwitchParameter(index) ? kVstParameterIsSwitch : 0;
    props->reserved = 0;
    copyBounded(props->label, s_AutomationNames[index].c_str(), sizeof(props->label));
    return true;
}
