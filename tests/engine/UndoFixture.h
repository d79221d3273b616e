#pragma once
// One plug-in object per suite (building one is slow under the sanitizers), with helpers that
// place zones and take the engine's stored state as words, so that an undo can be checked
// against the exact state before the edit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PluginFixture.h"
#include "QxDynamicWriteChunk.h"
#include "QxUniClientEditor.h"
#include "T2Engine.h"
#include "UndoManager.h"

class UndoFixture : public SharedPluginFixture {
protected:
    void SetUp() override {
        // every test starts from empty lanes in pattern 0 with the default loop
        for (int p = 0; p < kT2NumPatterns; ++p) {
            engine.loopStart[p] = 0;
            engine.loopEnd[p] = 8;
            engine.stepRate[p] = 1.0f;
            for (auto& lane : engine.patterns[p]) {
                for (auto& z : lane.zones) {
                    z.id = 0;
                    for (auto& pd : z.params) pd.setDefaults();
                }
                lane.nextId = 1;
            }
        }
        client->linkLoopbar = 1;
        engine.setPattern(0);
        T2SelectDefinition s;
        s.zone = nullptr;
        gui->setSelection(s);
    }

    // The engine's stored state as words.
    std::vector<uint32_t> state() const {
        QxDynamicWriteChunk chunk;
        engine.write(chunk);
        return {chunk.data(), chunk.data() + chunk.wordCount()};
    }

    T2ZoneData& addZone(int lane, uint64_t start, uint64_t end, float value = 0.25f, int pattern = 0) {
        T2ZoneContainer& k = engine.patterns[pattern][lane];
        const int slot = k.getUnusedZoneIdx();
        EXPECT_GE(slot, 0);
        T2ZoneData& z = k.zones[slot];
        z.start = start;
        z.end = end;
        z.id = ++k.nextId;
        for (int i = 0; i < kT2NumParamLanes; ++i) {
            z.params[i].value = value + 0.01f * static_cast<float>(i);
            z.params[i].rate = 0.1f * static_cast<float>(start % 10);
            z.attributes[i] = static_cast<int8_t>(i);
        }
        return z;
    }

    T2ZoneContainer& lane(int f, int pattern = 0) { return engine.patterns[pattern][f]; }

    T2Engine& engine = shared->engine;
    T2GuiHelper* const gui = &shared->getClientEditor()->guiHelper;
    UndoManager stack; // the plug-in object's own stack stays untouched
};
