/*
 * Mixes a dry and a wet stereo pair in place, ramping gain changes per sample and handing them
 * between threads without locks. Every setter goes through requestGainUpdate, which either takes
 * the busy byte and calls applyGainUpdate to set new targets and restart the ramp, or parks the
 * value in pending. doMix takes the same byte and then mixes either through mixRamp or through
 * mixSteady. mixRamp interpolates from rampStart toward target and advances rampDone and current.
 * mixSteady first applies any parked value. rampGain supplies the interpolated gain both for the
 * ramp samples and for the update of current after them.
 */
#include "QxDryWetMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
float clampUnit(float v) {
    // The negated comparison sends NaN and negatives to 0, and 1.5 becomes 1.
    if (!(v >= 0.0f)) return 0.0f; // NaN too
    return v > 1.0f ? 1.0f : v;
}
} // namespace

QxDryWetMixer::QxDryWetMixer() = default;

// Slots are dry L, dry R, wet L, wet R. For v = 0.25, law 1 gives about 0.866 dry and 0.5 wet, and
// law 5 gives wet L 1 and wet R 0.5. At v = 0.75, law 5 gives wet L 0.5 and wet R 1.
bool QxDryWetMixer::computeGains(int32_t lawMode, float v, float gains[4]) {
    switch (lawMode) {
    case 0:
        gains[0] = gains[1] = 1.0f - v;
        gains[2] = gains[3] = v;
        return true;
    case 1:
        gains[0] = gains[1] = std::sqrt(1.0f - v);
        gains[2] = gains[3] = std::sqrt(v);
        return true;
    case 2:
        gains[0] = gains[1] = 1.0f;
        gains[2] = gains[3] = v;
        return true;
    case 3:
        gains[0] = gains[1] = v;
        gains[2] = gains[3] = 1.0f;
        return true;
    case 4:
        gains[0] = gains[1] = 0.0f;
        gains[2] = gains[3] = v;
        return true;
    case 5:
        gains[0] = gains[1] = 0.0f;
        gains[2] = v > 0.5f ? 2.0f - 2.0f * v : 1.0f;
        gains[3] = v < 0.5f ? 2.0f * v : 1.0f;
        return true;
    case 6:
        gains[0] = gains[1] = 0.5f;
        gains[2] = 1.0f - v;
        gains[3] = v;
        return true;
    // An unknown law writes nothing, so the targets that applyGainUpdate copied in beforehand stay
    // as they were.
    default:
        return false;
    }
}

void QxDryWetMixer::setMode(int32_t newMode) {
    // The mode is stored before the re-apply so the new targets come from the new law, using a
    // deferred value if one is waiting.
    mode.store(newMode);
    requestGainUpdate(latestValue());
}

void QxDryWetMixer::setMixValue(float v) {
    requestGainUpdate(v);
}

void QxDryWetMixer::setBypass(float b) {
    // An unchanged value returns before any gain work is done.
    if (b == bypass.load()) return;
    bypass.store(b);
    requestGainUpdate(latestValue());
}

float QxDryWetMixer::latestValue() const {
    const float p = pending.load();
    return p != kNoPending ? p : value.load();
}

void QxDryWetMixer::requestGainUpdate(float v) {
    uint8_t expected = kIdle;
    // The acquire pairs with the release stores at the end of this method and of doMix, so targets
    // and ramp state written by the other side are visible. If doMix or another setter holds the
    // byte, the value waits in pending, and the latest deferred value wins.
    if (!busy.compare_exchange_strong(expected, kSetting, std::memory_order_acquire)) {
        pending.store(v);
        return;
    }
    // A value deferred earlier is older than this one and must not overwrite it later.
    pending.store(kNoPending);
    applyGainUpdate(v);
    busy.store(kIdle, std::memory_order_release);
}

void QxDryWetMixer::applyGainUpdate(float v) {
    // The raw value is kept for later re-applies; only the input to the law is clamped.
    value.store(v);
    const float law = clampUnit(v);
    float next[4];
    if (bypass.load() != 0.0f) {
        next[0] = next[1] = 1.0f;
        next[2] = next[3] = 0.0f;
    } else {
        // Loading the old targets first keeps them in place when the mode is unknown.
        std::memcpy(next, target, sizeof next);
        computeGains(mode.load(), law, next);
    }
    if (std::memcmp(next, target, sizeof next) == 0) return; // the ramp (if any) runs on
    std::memcpy(target, next, sizeof target);
    // The ramp restarts from the gains in force at the next sample, so a change in mid-ramp
    // continues without a jump.
    std::memcpy(rampStart, current, sizeof rampStart);
    rampDone = 0;
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && target[i] == current[i];
    // When current already equals the new target, no ramp is needed and rampLeft stays 0.
    rampLeft.store(same ? 0 : rampLength);
}

float QxDryWetMixer::rampGain(int i, uint32_t at) const {
    // The gain is linear from rampStart to target. With start 0, target 1 and length 32, sample 8
    // gets 0.25, and sample 32 and later get the target.
    if (at >= rampLength) return target[i];
    return rampStart[i] +
           (target[i] - rampStart[i]) * (static_cast<float>(at) / static_cast<float>(rampLength));
}

void QxDryWetMixer::doMix(float* dryL, float* dryR, float* wetL, float* wetR, unsigned int n) {
    uint8_t expected = kIdle;
    if (!busy.compare_exchange_strong(expected, kMixing, std::memory_order_acquire)) {
        // A setter is writing targets right now; mix with the gains in force and touch nothing else.
        mixSteady(dryL, dryR, wetL, wetR, n, false);
        return;
    }
    // The ramp path runs only while the byte is held, because it changes rampDone, current and
    // rampLeft.
    if (rampLeft.load(std::memory_order_relaxed) > 0)
        mixRamp(dryL, dryR, wetL, wetR, n);
    else
        mixSteady(dryL, dryR, wetL, wetR, n, true);
    busy.store(kIdle, std::memory_order_release);
}

void QxDryWetMixer::mixRamp(float* dryL, float* dryR, float* wetL, float* wetR, unsigned int n) {
    const uint32_t left = rampLeft.load(std::memory_order_relaxed);
    // Only the ramp's remaining samples use ramp gains. With 10 left and n = 64, 10 samples ramp
    // and the other 54 go through mixSteady.
    const uint32_t k = std::min<uint32_t>(left, n);
    if (k == 0) return;
    for (uint32_t j = 0; j < k; ++j) {
        const uint32_t at = rampDone + j;
        const float wl = wetL[j] * rampGain(2, at);
        const float wr = wetR[j] * rampGain(3, at);
        wetL[j] = wl;
        wetR[j] = wr;
        dryL[j] = dryL[j] * rampGain(0, at) + wl;
        dryR[j] = dryR[j] * rampGain(1, at) + wr;
    }
    rampDone += k;
    // current becomes the gain at the next unmixed sample, so a later restart begins from there.
    for (int i = 0; i < 4; ++i) current[i] = rampGain(i, rampDone);
    rampLeft.store(left - k, std::memory_order_relaxed);
    // The steady tail also applies a parked value, now that the ramp has ended.
    if (left - k == 0 && n > k) mixSteady(dryL + k, dryR + k, wetL + k, wetR + k, n - k, true);
}

void QxDryWetMixer::mixSteady(float* dryL, float* dryR, float* wetL, float* wetR, unsigned int n,
                              bool applyPending) {
    if (applyPending) {
        // A ramp started here takes effect from the next call; this one mixes with the gains in force.
        const float p = pending.exchange(kNoPending);
        // Taking and clearing in one exchange means a value parked after this point stays for the
        // next call.
        if (p != kNoPending) applyGainUpdate(p);
    }
    if (n == 0) return;
    const int32_t m = mode.load(std::memory_order_relaxed);
    // On this path memmove copies wet into dry, and the wet buffers keep their unscaled samples.
    if ((m == 0 || m == 1 || m == 4) && current[3] == 1.0f &&
        bypass.load(std::memory_order_relaxed) == 0.0f) {
        // Full wet in a crossfading law: the wet pair is the result.
        std::memmove(dryL, wetL, n * sizeof(float));
        std::memmove(dryR, wetR, n * sizeof(float));
        return;
    }
    // The gains are read once per block, and every sample of the block uses the same ones.
    const float g0 = current[0], g1 = current[1], g2 = current[2], g3 = current[3];
    for (unsigned int j = 0; j < n; ++j) {
        const float wl = wetL[j] * g2;
        const float wr = wetR[j] * g3;
        wetL[j] = wl;
        wetR[j] = wr;
        dryL[j] = dryL[j] * g0 + wl;
        dryR[j] = dryR[j] * g1 + wr;
    }
}
