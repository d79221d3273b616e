#pragma once
// Plug-in objects with a rich state, and helpers to save, load and compare states.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PluginFixture.h"
#include "QxChunk.h"
#include "QxUniClientEditor.h"
#include "T2Colors.h"

inline std::unique_ptr<QxUniClient> makeClient() {
    return makePlugin();
}

// Zones in every pattern and lane, modulation, order, switches, loops, rates, the global values,
// the settings, lane colours, automation values and a controller map.
inline void populate(QxUniClient& c, int salt = 0) {
    T2Engine& e = c.engine;
    for (int p = 0; p < kT2NumPatterns; ++p) {
        for (int f = 0; f < kT2NumLanes; ++f) {
            T2ZoneContainer& k = e.patterns[p][f];
            const int zones = (p + f + salt) % 3; // some lanes stay empty
            for (int z = 0; z < zones; ++z) {
                T2ZoneData& zone = k.zones[z];
                zone.start = static_cast<uint64_t>(z * 4);
                zone.end = static_cast<uint64_t>(z * 4 + 2);
                zone.id = k.nextId++;
                zone.flag = static_cast<int8_t>(z);
                for (int l = 0; l < kT2NumParamLanes; ++l) {
                    T2ParameterData& pd = zone.params[l];
                    pd.value = 0.1f * static_cast<float>((l + p + salt) % 10);
                    pd.mode = static_cast<int8_t>((l + f) % 10); // no random lanes: each engine seeds its own
                    pd.efAmount = -0.5f;
                    pd.efAttack = 0.25f;
                    pd.rate = 0.125f * static_cast<float>(l % 8);
                    pd.slopeTarget = 0.75f;
                    for (int s = 0; s < 32; ++s) pd.steps[s] = static_cast<float>((s * 7 + l) % 13) / 13.0f;
                    pd.updateEFPreCalc(c.sysInfo.sampleRate);
                }
                zone.attributes[1] = 2;
                zone.attributes[2] = 1;
            }
            k.getDefaultZone()->params[0].value = 0.3f + 0.01f * static_cast<float>(f);
        }
        e.loopStart[p] = p % 4;
        e.loopEnd[p] = 8 + p;
        e.stepRate[p] = static_cast<float>(p % 11);
    }
    int32_t order[kT2NumLanes];
    for (int i = 0; i < kT2NumLanes; ++i) order[i] = kT2NumLanes - 1 - i;
    e.setFxOrder(order);
    e.fxEnable[3] = 0.0f;
    e.setPattern(2);
    c.setParameter(kT2DryWet, 0.8f);
    c.setParameter(kT2Swing, 0.25f);
    c.setParameter(98, 1.0f);
    c.globalMixer.setMode(2);
    c.currentPresetName = "Rich State";
    c.linkLoopbar = 0;
    c.midiPerZone = 1;
    c.ccRecallLock = 0;
    c.patternTrig = 3;
    c.randomRuns = 2;
    c.prioritizeAutomation = 1;
    c.linkMode = 0.0f;
    T2GuiHelper& gui = c.getClientEditor()->guiHelper;
    gui.setEffectColor(4, s_T2AllColors[17]);
    // the selection reads back as it was only when it names a zone
    gui.setSelection({2, 5, e.patterns[2][5].getAnyZone(), 3});
    for (int i = 0; i < kT2NumControllers; ++i) c.midiRemotes[i].clear();
    c.midiRemotes[7].push_back({-1, -1, -1, 98, -1});
    c.midiRemotes[7].push_back({2, 4, 1, 2, 3});
    c.midiRemotes[1].push_back({-1, 6, -1, 1, -1});
}

// The host chunk's words (compressed, with settings).
inline std::vector<uint32_t> hostState(QxUniClient& c) {
    void* data = nullptr;
    const VstInt32 bytes = c.getChunk(&data);
    std::vector<uint32_t> words(static_cast<size_t>(bytes) / 4);
    if (bytes > 0) std::memcpy(words.data(), data, static_cast<size_t>(bytes));
    return words;
}

// A state in the writer's words through save() (two passes into the chunk's own buffer).
inline std::vector<uint32_t> savedState(QxUniClient& c, bool withSettings, bool compressed) {
    QxChunk chunk;
    c.save(chunk, withSettings, compressed);
    return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + chunk.getCursor());
}

inline bool loadWords(QxUniClient& c, std::vector<uint32_t> words, bool takeHostValues = true) {
    QxChunk chunk(words.data(), words.size() * 4);
    return c.load(chunk, takeHostValues, true, false);
}
