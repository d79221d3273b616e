#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QxUniClient.h"

namespace {

constexpr const char* kGlobalNames[4] = {"StartStop", "DryWet", "Swing", "Pattern"};

bool isHostIndex(VstInt32 index) {
    return index >= 0 && index < kT2NumHostParameters;
}

void copyBounded(char* text, const char* s, size_t size) {
    std::snprintf(text, size, "%s", s);
}

void percentText(float value, char* text) {
    std::snprintf(text, kT2ParameterTextSize, "%3.2f ", value * 100.0f);
}

} // namespace

void QxUniClient::buildParameterTable() {
    s_AutomationNames.assign(kT2NumHostParameters, std::string());
    for (auto& m : parameterMap) m = ParameterTarget{};
    for (int i = 0; i < 4; ++i) s_AutomationNames[i] = kGlobalNames[i];

    int32_t index = 4;
    auto add = [&](const std::string& name, int t, int s) {
        if (index >= kT2NumHostParameters) return;
        s_AutomationNames[index] = name;
        parameterMap[index] = {static_cast<int8_t>(t), static_cast<int8_t>(s)};
        ++index;
    };
    for (int t = 0; t < kT2NumLanes; ++t) {
        QxEffect* e = engine.effects[t];
        const std::string effectName = e ? e->name : "";
        const int n = e ? std::clamp<int>(e->numParameters, 0, kT2NumParamLanes) : 0;
        firstParameterIndex[t] = index;
        add(effectName + " - On/Off", t, kT2SubOnOff);
        for (int j = 0; j < n; ++j) {
            char name[kQxParameterNameSize] = {};
            e->getParameterName(static_cast<unsigned>(j), name);
            name[kQxParameterNameSize - 1] = 0;
            add(effectName + " - " + name, t, j);
        }
        if (n < kT2NumParamLanes) add(effectName + " - Dry/Wet", t, kT2DryWetLane);
    }
}

bool QxUniClient::isSwitchParameter(VstInt32 index) const {
    if (index == kT2StartStop) return true;
    return index >= 4 && isHostIndex(index) && parameterMap[index].sub == kT2SubOnOff;
}

float QxUniClient::getAutomationValue(int32_t hostIndex) const {
    return isHostIndex(hostIndex) ? automationValues[hostIndex] : -1.0f;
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
    if (run == was && retrigManualClock == 0) return;
    if (!run)
        engine.doFadeOut();
    else if (!was || retrigManualClock != 0)
        restartTransport();
    startStop.store(run);
}

void QxUniClient::selectPattern(int32_t p) {
    engine.setPattern(std::clamp<int32_t>(p, 0, kT2NumPatterns - 1));
}

void QxUniClient::randomizeCurrentPattern() {
    // the engine clears the loop range, runs randomRuns + 1 passes and counts the run
    engine.randomize();
}

void QxUniClient::setParameter(VstInt32 index, float value) {
    // Values come from hosts, controllers and stored data: no number means no change.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);

    if (index == kT2RandomTriggerIndex) {
        if (lastRandomTrigger < 0.5f && value > 0.5f) randomizeCurrentPattern();
        lastRandomTrigger = value;
        return;
    }
    if (!isHostIndex(index)) return;
    parameterValues[index] = value;

    switch (index) {
    case kT2StartStop: {
        if (hostSync != 0.0f) return;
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
        const int32_t p = std::clamp(static_cast<int32_t>(value * 11.0f + 0.5f), 0, kT2NumPatterns - 1);
        if (p != engine.playingPattern()) selectPattern(p);
        return;
    }
    default:
        break;
    }

    switch (automationStates[index]) {
    case 0:
        automationValues[index] = value;
        break;
    case 2:
        automationStates[index] = 0;
        break;
    default:
        break;
    }

    const ParameterTarget target = parameterMap[index];
    const int t = target.type;
    if (t < 0 || t >= kT2NumLanes) return;
    if (target.sub == kT2SubOnOff) {
        engine.fxEnable[t] = value > 0.0f ? 1.0f : 0.0f;
    } else if (target.sub == kT2DryWetLane && engine.slots[t] && engine.slots[t]->hasDryWetLane()) {
        engine.slots[t]->dryWet = value;
    } else if (engine.effects[t] && target.sub >= 0) {
        engine.effects[t]->setParameter(static_cast<unsigned>(target.sub), value);
    }
}

float QxUniClient::getParameter(VstInt32 index) {
    return isHostIndex(index) ? parameterValues[index] : 0.0f;
}

void QxUniClient::setParameterAutomated(VstInt32 index, float value) {
    if (!isHostIndex(index)) return;
    if (audioMaster) callHost(audioMasterAutomate, index, 0, nullptr, value);
    if (index <= kT2Pattern)
        setParameter(index, value);
    else if (std::isfinite(value))
        parameterValues[index] = std::clamp(value, 0.0f, 1.0f);
}

bool QxUniClient::beginEdit(VstInt32 index) {
    if (index >= kT2IndexWithoutHostCall) return true;
    return AudioEffect::beginEdit(index);
}

bool QxUniClient::endEdit(VstInt32 index) {
    if (index >= kT2IndexWithoutHostCall) return true;
    return AudioEffect::endEdit(index);
}

void QxUniClient::getParameterName(VstInt32 index, char* text) {
    if (!text) return;
    if (isHostIndex(index) && static_cast<size_t>(index) < s_AutomationNames.size())
        copyBounded(text, s_AutomationNames[index].c_str(), kT2ParameterTextSize);
    else
        copyBounded(text, "unused", kT2ParameterTextSize);
}

void QxUniClient::getParameterLabel(VstInt32 index, char* text) {
    getParameterName(index, text);
}

void QxUniClient::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    if (!isHostIndex(index)) {
        copyBounded(text, "unused", kT2ParameterTextSize);
    } else if (index == kT2Pattern) {
        std::snprintf(text, kT2ParameterTextSize, "%d", engine.playingPattern() + 1);
    } else if (index >= 4 && parameterMap[index].sub == kT2SubOnOff) {
        const int t = parameterMap[index].type;
        copyBounded(text, engine.fxEnable[t] != 0.0f ? "On" : "Off", kT2ParameterTextSize);
    } else {
        percentText(parameterValues[index], text);
    }
}

void QxUniClient::getParameterDisplayByValue(VstInt32 index, float value, char* text) {
    if (!text) return;
    if (index >= 5 && isHostIndex(index)) {
        const ParameterTarget target = parameterMap[index];
        QxEffect* e = (target.type >= 0 && target.type < kT2NumLanes) ? engine.effects[target.type] : nullptr;
        const bool ownDryWet = target.sub == kT2DryWetLane && engine.slots[target.type] &&
                               engine.slots[target.type]->hasDryWetLane();
        // On/Off and Dry/Wet entries are no effect parameters: they read as percent
        if (e && target.sub >= 0 && !ownDryWet) {
            char value_text[kQxValueTextSize] = {};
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
    props->flags = isSwitchParameter(index) ? kVstParameterIsSwitch : 0;
    props->reserved = 0;
    copyBounded(props->label, s_AutomationNames[index].c_str(), sizeof(props->label));
    return true;
}
