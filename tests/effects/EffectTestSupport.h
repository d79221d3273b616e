#pragma once
// What the effect suites share: an effect on a system information set up in the product's order,
// run in its slot's pieces, and a table check of value texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "QxEffect.h"
#include "QxSystemInfo.h"

namespace effect_test {

// An effect on a system information in the order the product sets it up: the effect is built under
// the framework's 200-sample clock, then the product switches to 32-sample ticks and tells the rate
// (the effects hear of the rate only when it changes).
template <typename Effect> struct SlotRig {
    QxMemoryManager memory;
    QxBPMChangeManager bpmManager;
    std::unique_ptr<QxSystemInfo> info;
    std::unique_ptr<Effect> fx;
    int clockCounter = 32;

    SlotRig(int type, float rate, double bpm) {
        info = std::make_unique<QxSystemInfo>(1, &memory, &bpmManager, nullptr);
        info->setBPM(bpm);
        fx = std::make_unique<Effect>(type, *info);
        const bool changed = info->sampleRate != rate;
        info->setRateDivisor(32.0f);
        info->setSampleRate(rate);
        if (changed) bpmManager.informClientsSRate();
    }

    // Pieces cut at the continuous 32-sample grid, clock() at every grid point, as the slot runs it.
    void run(std::vector<float>& l, std::vector<float>& r, const std::vector<int>& pieces = {32}) {
        size_t done = 0, p = 0;
        while (done < l.size()) {
            int n = std::min<int>(pieces[p++ % pieces.size()], clockCounter);
            n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), l.size() - done));
            fx->blockprocessWet(l.data() + done, r.data() + done, n);
            done += static_cast<size_t>(n);
            clockCounter -= n;
            if (clockCounter == 0) {
                clockCounter = 32;
                fx->clock();
            }
        }
    }
};

// A system information at 44.1 kHz and 120 BPM with the slot's 32-sample ticks, set up before the
// effect is built.
struct LaneInfo {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};

    LaneInfo() {
        info.setRateDivisor(32.0f);
        info.setSampleRate(44100.0f);
        info.setBPM(120.0);
    }
};

// Feeds `total` samples of signal(first + i) to both channels in 32-sample pieces, with a tick after
// each piece when asked; returns the left output.
template <typename Signal>
std::vector<float> feedSignal(QxEffect& fx, int total, Signal signal, long long first = 0, bool tick = true) {
    constexpr int kPiece = 32;
    std::vector<float> out(total);
    float l[kPiece], r[kPiece];
    for (int done = 0; done < total; done += kPiece) {
        const int n = std::min(kPiece, total - done);
        for (int i = 0; i < n; ++i) l[i] = r[i] = static_cast<float>(signal(first + done + i));
        fx.blockprocessWet(l, r, n);
        if (tick) fx.clock();
        std::memcpy(out.data() + done, l, sizeof(float) * n);
    }
    return out;
}

// The text of a parameter's value under a display mode.
struct TextCase {
    unsigned index;
    char mode;
    float value;
    const char* text;
};

inline void expectTexts(QxEffect& fx, std::span<const TextCase> cases) {
    char text[kQxValueTextSize];
    for (const TextCase& c : cases) {
        fx.getParameterValueStringWithMode(c.index, c.mode, c.value, text);
        EXPECT_STREQ(text, c.text) << c.index << " " << int(c.mode) << " " << c.value;
    }
}

// The text of a parameter's value in the effect's current display mode.
struct ValueTextCase {
    unsigned index;
    float value;
    const char* text;
};

inline void expectValueTexts(QxEffect& fx, std::span<const ValueTextCase> cases) {
    char text[kQxValueTextSize];
    for (const ValueTextCase& c : cases) {
        fx.getParameterValueString(c.index, c.value, text);
        EXPECT_STREQ(text, c.text) << c.index << " " << c.value;
    }
}

} // namespace effect_test
