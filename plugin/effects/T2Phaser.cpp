/*
 * A phaser whose parameters become a feedback amount, a target pole count, an LFO increment per
 * clock tick and a stereo phase offset. clock() runs once per control tick: it glides the pole
 * count, reads the waveform at the LFO phase and pushes phases, stages and feedback into two
 * T2PhaserCore objects. Those cores also hold pointers to the parameter array, "LFO Amt" and the
 * polarity, so they read them live. blockprocessWet works in passes of at most kMaxPiece: only
 * coreL runs for shapes below kFirstBodeShape, while the Bode shapes also run coreR half a cycle
 * apart. After each pass comes a declick fade, which prepare() can restart.
 */
#include "T2Phaser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

// Period of the free LFO in seconds for a control value.
inline float freePeriodSeconds(float v) {
    // v = 0 gives a period of 1.0001 s and v = 1 gives 0.0101 s.
    return 1.0001f - 0.99f * clamp01(v);
}

// Half a cycle on, wrapping into 0..1.
inline float opposite(float x) {
    // x = 0.7 gives 0.2 and x = 0.3 gives 0.8, while x = 0.5 stays at 1.0 because only values
    // above 1 wrap.
    const float y = x + 0.5f;
    return y > 1.0f ? x - 0.5f : y;
}

const QxSyncList& buildSyncList() {
    static QxSyncList list;
    static const QxSyncTypes rows[20] = {QxSync1_1,   QxSync1_2P,  QxSync1_1T,  QxSync1_2,   QxSync1_4P,
                                         QxSync1_2T,  QxSync1_4,   QxSync1_8P,  QxSync1_4T,  QxSync1_8,
                                         QxSync1_16P, QxSync1_8T,  QxSync1_16,  QxSync1_32P, QxSync1_16T,
                                         QxSync1_32,  QxSync1_64P, QxSync1_32T, QxSync1_64,  QxSync1_128P};
    list.create(20);
    // Entries hold four times each sync value, and updateLfoIncrement reads them as lengths in
    // beats.
    for (uint32_t i = 0; i < 20; ++i) list.setEntry(i, 4.0 * getSyncValue(rows[i]), getSyncName(rows[i]));
    return list;
}

// Built when the library loads; usable from other static initialisers through getSyncList().
[[maybe_unused]] const QxSyncList& s_loopSizeSync = T2Phaser::getSyncList();

} // namespace

const QxSyncList& T2Phaser::getSyncList() {
    // The function-local static is built once, on the first call, so callers from other static
    // initialisers never see an empty list.
    static const QxSyncList& list = buildSyncList();
    return list;
}

// Maps an LFO phase in 0..1 to a level in 0..1. Shapes 2 and 6 fall to the default ramp, and 3 and
// 7 run it downwards. For example, x = 0.6 in shape 5 gives 0.666.
float T2Phaser::waveformPhase(int shape, float x) {
    switch (shape) {
    case 0:
        return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * x) + 0.5f;
    case 1:
        return x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
    case 3:
    case 7:
        return 1.0f - x;
    case 4:
        return x > 0.5f ? 1.0f : 0.0f;
    case 5:
        return x > 0.75f ? 1.0f : (x > 0.5f ? 0.666f : (x > 0.25f ? 0.333f : 0.0f));
    default:
        return x;
    }
}

T2Phaser::T2Phaser(int type, QxSystemInfo& info) : QxEffect(type, kNumParameters, info) {
    setName("Phaser");
    static const char* const names[kNumParameters] = {"Frequency", "Feedback",  "Poles",
                                                      "LFO Amt",   "LFO Speed", "Stereo"};
    static const float initial[kNumParameters] = {0.5f, 0.7f, 0.5f, 0.5f, 0.2f, 0.7f};
    for (int i = 0; i < kNumParameters; ++i) {
        setParameterName(i, names[i]);
        defaults[i] = initial[i];
    }
    // The rate-derived fields must be set before setParameter(4) computes the LFO increment. The
    // cores do not exist yet, which is why onSRATEChange checks them.
    onSRATEChange();
    for (int i : {4, 1, 5, 0, 3, 2}) setParameter(i, initial[i]);
    // Rate and tempo changes reach onSRATEChange and onBPMChange.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
    coreL = std::make_unique<T2PhaserCore>(info, values.get(), &values[3], &polarity);
    coreR = std::make_unique<T2PhaserCore>(info, values.get(), &values[3], &polarity);
    prepare();
}

T2Phaser::~T2Phaser() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Phaser::onBPMChange() {
    updateLfoIncrement();
}

void T2Phaser::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    poles.rate = sysinfo.samplesPerMsPerDivisor;
    fadeStep = 1000.0f / sr;
    fadeSamples = 0.001f * sr;
    // The LFO increment counts clock ticks, whose length may have changed with the rate.
    updateLfoIncrement();
    if (coreL) coreL->onSRATEChange();
    if (coreR) coreR->onSRATEChange();
}

void T2Phaser::updateLfoIncrement() {
    const float v = values[4];
    if (syncMode == 1) {
        // For example, v = 0 at 48000 Hz gives 48004.8 samples. Dividing rateDivisor by this gives
        // the phase step per clock tick, and the cap at 1 keeps the wrap in clock() to a single
        // subtraction.
        const float period = freePeriodSeconds(v) * sysinfo.sampleRate; // samples, always > 0
        lfoIncrement = std::min(sysinfo.rateDivisor / period, 1.0f);
    } else if (syncMode == 0) {
        const QxSyncList& list = getSyncList();
        const double beats = list.getLength(list.getIndex(v));
        const double len = std::trunc(sysinfo.samplesPerBeatD * beats);
        // A list length under one sample stops the LFO instead of dividing by a tiny value. Other
        // sync modes leave the increment as it was.
        lfoIncrement = len >= 1.0 ? std::min(static_cast<float>(sysinfo.rateDivisor / len), 1.0f) : 0.0f;
    }
}

void T2Phaser::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    value = clamp01(value);
    QxEffect::setParameter(index, value);
    switch (index) {
    case 1:
        // Feedback spans 0..0.9.
        feedback = 0.9f * value;
        break;
    case 2:
        // Gives 3..15 poles; for example, v = 0.5 gives trunc(9.0) = 9.
        stageTarget = std::trunc(value * 12.0f + 3.0f);
        break;
    case 4:
        updateLfoIncrement();
        break;
    case 5:
        stereo = 0.5f * value;
        break;
    // Indices 0 and 3 are only stored, because the cores read them through their pointers.
    default:
        break;
    }
}

void T2Phaser::setAttribute(int index, int value) {
    switch (index) {
    case 1:
        polarity = value;
        break;
    case 3:
        shape = value;
        coreL->single = coreR->single = value < kFirstBodeShape;
        break;
    case 4:
        syncMode = value;
        updateLfoIncrement();
        break;
    default:
        break;
    }
}

int T2Phaser::getAttribute(int index) const {
    switch (index) {
    case 1:
        return polarity;
    case 3:
        return shape;
    case 4:
        return syncMode;
    default:
        return 0;
    }
}

void T2Phaser::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 1:
        options.insert(options.end(), {"Normal", "Inverse"});
        break;
    case 3:
        options.insert(options.end(), {"Sine", "Triangular", "Saw Up", "Saw Down", "Square", "4 Step",
                                       "BodeUp", "Bode Down"});
        break;
    case 4:
        options.insert(options.end(), {"Sync", "Free"});
        break;
    default:
        break;
    }
}

void T2Phaser::clock() {
    poles.setTarget(stageTarget, 100.0f);
    poles.advance();

    const float p = lfoPhase;
    float p2 = p + stereo;
    // stereo is at most 0.5, so one subtraction brings p2 back into 0..1.
    if (p2 > 1.0f) p2 -= 1.0f;

    coreL->feedbackRamp.setTarget(feedback);
    coreL->single = shape < kFirstBodeShape;
    coreL->setPhase(waveformPhase(shape, p), waveformPhase(shape, p2));
    coreL->setStage(poles.current);
    if (shape >= kFirstBodeShape) {
        coreR->feedbackRamp.setTarget(feedback);
        coreR->single = false;
        // In the Bode shapes, coreR follows the LFO half a cycle behind coreL.
        coreR->setPhase(waveformPhase(shape, opposite(p)), waveformPhase(shape, opposite(p2)));
        coreR->setStage(poles.current);
    }

    lfoPhase += lfoIncrement;
    if (lfoPhase > 1.0f) lfoPhase -= 1.0f;
    // This resets a NaN or out-of-range phase to 0 so it cannot persist.
    if (!(lfoPhase >= 0.0f && lfoPhase <= 1.0f)) lfoPhase = 0.0f;
}

bool T2Phaser::prepare() {
    // a start after a gate-off plays its own pole count at once: a glide from another zone's
    // count through the cleared stages swells the output well past what the zone plays
    if (gateOff) poles.jumpTo(stageTarget);
    lfoPhase = 0.0f;
    // The call pushes the start values into the cores, but it also advances the LFO. Resetting the
    // phase afterwards makes the first real tick start at 0 again.
    clock();
    lfoPhase = 0.0f;
    coreL->prepare();
    coreR->prepare();
    if (gateOff) {
        for (T2PhaserCore* core : {coreL.get(), coreR.get()}) core->stageRamp.jumpToTarget();
        gateOff = false;
    } else
        fade = 0.0f;
    return true;
}

void T2Phaser::setGate(unsigned int gate) {
    if (gate == 0) gateOff = true;
}

void T2Phaser::blockprocessWet(float* left, float* right, int samples) {
    while (samples > 0) {
        const int n = std::min(samples, kMaxPiece);
        processPass(left, right, n);
        left += n;
        right += n;
        samples -= n;
    }
}

void T2Phaser::processPass(float* left, float* right, int n) {
    T2PhaserCore::process(*coreL, shape < kFirstBodeShape ? nullptr : coreR.get(), left, right, n);
    declick(left, right, n);
}

void T2Phaser::declick(float* left, float* right, int n) {
    if (fade < 1.0f) {
        if (fade == 0.0f) {
            // d is the larger channel jump scaled by samples per millisecond. For example, at
            // 48000 Hz a jump of 0.5 gives d = 24, so the fade lasts about 24 samples. A jump of 3
            // gives d = 144, which is capped at 96 samples (2 ms). A jump of 0.01 gives d = 0.48,
            // which takes the 0.5 step and ends in two samples.
            const float d = std::max(std::fabs(left[0] - lastL), std::fabs(right[0] - lastR)) * fadeSamples;
            fadeStep = d >= 2.0f ? 1.0f / std::min(2.0f * fadeSamples, d) : 0.5f;
            fade += fadeStep;
        }
        for (int i = 0; i < n && fade < 1.0f; ++i) {
            left[i] = (left[i] - lastL) * fade + lastL;
            right[i] = (right[i] - lastR) * fade + lastR;
            fade += fadeStep;
        }
        // While the fade runs, lastL and lastR keep the level from before the jump as their
        // reference.
        if (fade < 1.0f) return;
        fade = 1.0f;
    }
    // n is at least 1 here because blockprocessWet only calls with a positive count.
    lastL = left[n - 1];
    lastR = right[n - 1];
}

void T2Phaser::getParameterValueStringWithMode(unsigned int index, char mode, float v, char* text) {
    if (!text) return;
    switch (index) {
    case 0:
        std::snprintf(text, kQxValueTextSize, "%4.1fHz", v * 4500.0f + 210.0f);
        break;
    case 2:
        std::snprintf(text, kQxValueTextSize, "%3.0f", v * 12.0f + 3.0f);
        break;
    case 3:
        std::snprintf(text, kQxValueTextSize, "%3.2f%%", v * 100.0f);
        break;
    case 4:
        if (mode == 0) {
            const QxSyncList& list = getSyncList();
            std::snprintf(text, kQxValueTextSize, "%s", list.getName(list.getIndex(v)));
        } else {
            const float sr = sysinfo.sampleRate;
            // The period is rounded down to whole samples before it is shown. For example, v = 0.5
            // at 48000 Hz gives 24244 samples, which is 505.08 ms and displays as "505 ms".
            const float ms = std::trunc(freePeriodSeconds(v) * sr) * 1000.0f / sr;
            if (ms < 1000.0f)
                std::snprintf(text, kQxValueTextSize, ms > 99.0f ? "%2.0f ms" : "%2.2f ms", std::trunc(ms));
            else
                std::snprintf(text, kQxValueTextSize, "%2.2f s", ms * 0.001f);
        }
        break;
    default: // 1, 5 and anything else
        std::snprintf(text, kQxValueTextSize, "%3.2f", v * 100.0f);
        break;
    }
}

float T2Phaser::getNumSteps(unsigned int index, int mode) const {
    // Only the synced "LFO Speed" is stepped, with one step per row of the sync list.
    return index == 4 && mode == 0 ? getSyncList().countF : 0.0f;
}
