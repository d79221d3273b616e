#pragma once
// An engine with its system information and a fake plug-in object, plus helpers to place zones and
// to feed audio as the plug-in object does (song position advancing with the samples).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MockEffect.h"
#include "T2Engine.h"

struct FakeHost : T2EngineHost {
    int32_t linkLoopbar = 1;
    bool prioritize = false;
    float automation[123];
    int32_t firstIndex[14] = {4, 13, 22, 30, 38, 46, 55, 64, 72, 81, 89, 98, 107, 116};

    FakeHost() {
        for (float& a : automation) a = -1.0f;
    }
    const int32_t* getLinkLoopbarSetting() const override { return &linkLoopbar; }
    bool isPrioritizeAutomation() const override { return prioritize; }
    float getAutomationValue(int32_t i) const override { return i >= 0 && i < 123 ? automation[i] : -1.0f; }
    int32_t getFirstParameterIndex(int32_t t) const override { return t >= 0 && t < 14 ? firstIndex[t] : 0; }
};

struct EngineFixture : ::testing::Test {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    T2SystemInfo info{1, &memory, &bpm, nullptr};
    FakeHost host;
    std::unique_ptr<T2Engine> engine;

    void SetUp() override {
        engine = std::make_unique<T2Engine>(info, &host);
        info.transportValue = 1.0f;
    }

    // Replaces lane f's effect by a recording mock (the slot keeps its state and flags).
    MockEffect* installMock(int f, int numParameters) {
        delete engine->effects[f];
        auto* mock = new MockEffect(info, numParameters, f);
        engine->effects[f] = mock;
        engine->slots[f]->effect = mock;
        return mock;
    }

    T2ZoneData& addZone(int f, uint64_t start, uint64_t end, int pattern = 0) {
        T2ZoneContainer& k = engine->patterns[pattern][f];
        const int slot = k.getUnusedZoneIdx();
        EXPECT_GE(slot, 0);
        T2ZoneData& z = k.zones[slot];
        z.start = start;
        z.end = end;
        z.id = k.nextId++;
        z.params[kT2DryWetLane].value = 1.0f;
        return z;
    }

    void setTempo(double bpmValue, int stepRateIndex, int pattern = 0) {
        info.setBPM(bpmValue);
        engine->stepRate[pattern] = static_cast<float>(stepRateIndex);
        engine->setPattern(pattern);
    }

    // Feeds `total` samples in blocks of the given sizes (cycled), the song position following the
    // samples from startPpq. Returns the processed left channel.
    std::vector<float> run(int total, const std::vector<int>& sizes, double startPpq,
                           const std::vector<float>* input = nullptr) {
        std::vector<float> l(total), r(total);
        for (int i = 0; i < total; ++i) l[i] = r[i] = input ? (*input)[i] : 0.25f + 0.001f * (i % 100);
        int done = 0;
        size_t k = 0;
        while (done < total) {
            const int n = std::min(sizes[k++ % sizes.size()], total - done);
            info.ppqPos = startPpq + done / info.samplesPerBeatD;
            engine->PreProcessReplacing(l.data() + done, r.data() + done, n);
            done += n;
        }
        return l;
    }
};
