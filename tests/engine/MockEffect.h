/*
 * Stands in for an effect in engine tests and records what it receives. Each setParameter,
 * setAttribute, setGate, clock and prepare call is logged in `calls` as an op name with an index
 * and a value, in arrival order. blockprocessWet logs every block size in `pieces`, advances the
 * sample counters and scales both channels by one gain, so gate and clock calls can be stamped
 * with the number of wet samples processed so far. Tests read the log through count and last.
 * clear empties the log and counters but leaves wetGain, gainFromParameter0, rateChanges, onGate
 * and optionIndex as they are.
 */
#pragma once
// An effect that records what the slot and the engine hand it. Its wet signal is the input times
// `wetGain`, so mixes can be checked by hand.
#include <functional>
#include <string>
#include <vector>

#include "QxEffect.h"

class MockEffect : public QxEffect {
public:
    // One logged call: index is the parameter or attribute index, or for setGate the sample count
    // when the gate arrived; value is the argument as a float.
    struct Call {
        std::string op;
        int index = 0;
        float value = 0.0f;
    };

    MockEffect(QxSystemInfo& info, int numParameters, int type = 99) : QxEffect(type, numParameters, info) {
        setName("Mock");
    }

    // maxSamplesBetweenClocks keeps the longest run since the last clock; e.g. blocks of 512 and
    // 512 with no clock between give 1024.
    void blockprocessWet(float* left, float* right, int samples) override {
        pieces.push_back(samples);
        processedSamples += samples;
        samplesSinceClock += samples;
        maxSamplesBetweenClocks = std::max(maxSamplesBetweenClocks, samplesSinceClock);
        // The gain is the first stored parameter value only when gainFromParameter0 is set and the
        // effect has parameters; otherwise it is wetGain.
        const float g = gainFromParameter0 && numParameters > 0 ? values[0] : wetGain;
        for (int i = 0; i < samples; ++i) {
            left[i] *= g;
            right[i] *= g;
        }
    }
    // Calls the base implementation before logging, so whatever the base does with the value still
    // happens.
    void setParameter(unsigned int index, float value) override {
        QxEffect::setParameter(index, value);
        calls.push_back({"setParameter", static_cast<int>(index), value});
    }
    void setAttribute(int index, int value) override {
        calls.push_back({"setAttribute", index, static_cast<float>(value)});
    }
    void setGate(unsigned int gate) override {
        // The gate is stamped with totalSamples(), the position in the wet stream, and onGate,
        // when set, receives the same gate and position.
        calls.push_back({"setGate", totalSamples(), static_cast<float>(gate)});
        if (onGate) onGate(gate, totalSamples());
    }
    void onSRATEChange() override { ++rateChanges; }
    // Records the sample position of the tick and restarts the count that feeds
    // maxSamplesBetweenClocks.
    void clock() override {
        ++clocks;
        clockAt.push_back(totalSamples());
        samplesSinceClock = 0;
        calls.push_back({"clock", 0, 0.0f});
    }
    // Always reports success; the run time is logged as a float, so very long runs lose precision.
    bool prepareWithTotalRunTime(double runTime, bool) override {
        calls.push_back({"prepare", 0, static_cast<float>(runTime)});
        return true;
    }
    // Only the attribute at optionIndex reports an option; the default of -1 gives none.
    void getAttributeOptions(int index, std::vector<std::string>& options) override {
        if (index == optionIndex) options.emplace_back("Option");
    }

    int totalSamples() const { return processedSamples; }
    int count(const std::string& op) const {
        int n = 0;
        for (const auto& c : calls) n += c.op == op ? 1 : 0;
        return n;
    }
    // Searches newest first and returns the latest match; an index below 0 matches any index, and
    // nullptr means no match. The pointer goes stale once calls grows or is cleared.
    const Call* last(const std::string& op, int index = -1) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == op && (index < 0 || it->index == index)) return &*it;
        return nullptr;
    }
    void clear() {
        calls.clear();
        pieces.clear();
        processedSamples = 0;
        clockAt.clear();
        clocks = 0;
        samplesSinceClock = 0;
        maxSamplesBetweenClocks = 0;
    }

    // The default of 1 passes the input through unchanged.
    float wetGain = 1.0f;
    bool gainFromParameter0 = false;
    int rateChanges = 0;
    std::function<void(unsigned gate, int atSample)> onGate;
    int optionIndex = -1;
    std::vector<Call> calls;
    std::vector<int> pieces;
    std::vector<int> clockAt;
    int clocks = 0;
    int processedSamples = 0;
    int samplesSinceClock = 0;
    int maxSamplesBetweenClocks = 0;
};
