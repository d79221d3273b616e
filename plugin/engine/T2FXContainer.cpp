#include "T2FXContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QxEffect.h"

void T2FXContainer::setDWMode(int32_t mode) {
    mixer.setMode(mode == 3 ? 4 : mode);
}

int T2FXContainer::walkParameterCount() const {
    if (!effect) return 0;
    return std::clamp<int>(effect->numParameters, 0, kT2NumParamLanes);
}

void T2FXContainer::prepare(double runTime, T2ZoneData* z) {
    clockCounter = kClockSamples;
    fade = 1.0f;
    followerCount = 0;
    followerPhase = 0;
    if (z) {
        const int n = walkParameterCount();
        for (int lane = 0; lane < n; ++lane)
            if (z->params[lane].mode == kT2ModEnvFollow) activeFollowers[followerCount++] = &followers[lane];
        if (hasDryWetLane() && n < kT2NumParamLanes && z->params[kT2DryWetLane].mode == kT2ModEnvFollow)
            activeFollowers[followerCount++] = &followers[kT2DryWetLane];
    }
    mixer.setBypass(0.0f);
    if (effect) effect->prepareWithTotalRunTime(runTime, false);
}

float T2FXContainer::changeFade(const T2ZoneData& from, const T2ZoneData& to) const {
    // The further the values move, the longer the effect takes to settle on the new ones (its
    // glides pass through values neither zone plays), so the longer the crossfade.
    float most = 0.0f;
    const int n = walkParameterCount();
    for (int lane = 0; lane < kT2NumParamLanes; ++lane)
        if (lane < n || (lane == kT2DryWetLane && hasDryWetLane()))
            most = std::max(most, std::fabs(to.params[lane].value - from.params[lane].value));
    return kShortestFade + std::min(most, 1.0f) * kSettleFade;
}

void T2FXContainer::startFadeFrom(float left0, float right0) {
    // about 1764 samples per full-scale jump, at most 3528; the first sample's jump says little of
    // the next ones' (at a zero crossing it is none), so never shorter than kShortestFade
    const float d = std::max(std::fabs(left0 - lastL), std::fabs(right0 - lastR)) * 1764.0001f;
    fadeStep = 1.0f / std::clamp(d, shortestFade, 3528.0002f);
    fade = 1.0f - fadeStep;
}

bool T2FXContainer::runFadeFromDry(float* left, float* right, int32_t n) {
    for (int32_t i = 0; i < n && fade > 0.0f; ++i) {
        left[i] += (dryL[i] - left[i]) * fade;
        right[i] += (dryR[i] - right[i]) * fade;
        fade -= fadeStep;
    }
    return !(fade > 0.0f);
}

bool T2FXContainer::fadeInFromDry(float* left, float* right, int32_t n) {
    // a clock piece at a time, so that the dry samples fit their buffers
    int32_t done = 0;
    while (done < n) {
        const int32_t piece = std::min(n - done, static_cast<int32_t>(kClockSamples));
        std::memcpy(dryL, left + done, sizeof(float) * static_cast<size_t>(piece));
        std::memcpy(dryR, right + done, sizeof(float) * static_cast<size_t>(piece));
        innerProcess(left + done, right + done, piece);
        if (fade == 1.0f) {
            lastL = dryL[0];
            lastR = dryR[0];
            startFadeFrom(left[done], right[done]);
        }
        done += piece;
        if (runFadeFromDry(left + done - piece, right + done - piece, piece)) {
            if (done < n) innerProcess(left + done, right + done, n - done);
            return true;
        }
    }
    return false;
}

bool T2FXContainer::runFade(float* left, float* right, int32_t n) {
    for (int32_t i = 0; i < n && fade > 0.0f; ++i) {
        left[i] += (lastL - left[i]) * fade;
        right[i] += (lastR - right[i]) * fade;
        fade -= fadeStep;
    }
    return !(fade > 0.0f);
}

void T2FXContainer::process(float* left, float* right, int32_t n, T2ZoneData* z) {
    zone = z;
    if (n <= 0 || !effect) return;
    processPiece(left, right, n, z);
    outL = left[n - 1];
    outR = right[n - 1];
}

void T2FXContainer::processPiece(float* left, float* right, int32_t n, T2ZoneData* z) {
    if (!z) {
        if (!prevZone || noDryWetLane) {
            if (state == kT2SlotAlwaysRun) {
                innerProcessAlways(left, right, n);
                lastL = left[n - 1];
                lastR = right[n - 1];
            }
            return;
        }
        // the zone has just ended: fade out towards the held last output. A zone that ends before
        // its fade-in completed fades out from where the fade-in got to.
        if (startFade) {
            startFade = 0;
            fadeFromDry = 0;
            fade = 1.0f;
            shortestFade = kShortestFade;
        }
        const uint64_t s = state;
        if (s != kT2SlotAlwaysRun) state = kT2SlotFadingOut;
        if (fade == 1.0f) {
            lastL = outL;
            lastR = outR;
            startFadeFrom(left[0], right[0]);
        }
        if (s == kT2SlotAlwaysRun) innerProcessAlways(left, right, n);
        if (runFade(left, right, n)) {
            prevZone = nullptr;
            lastL = lastR = 0.0f;
            if (state != kT2SlotAlwaysRun) state = kT2SlotIdle;
        }
        return;
    }

    // One zone directly after another: the effect starts over with other values, so the output
    // crossfades from what was heard as after a fade-out.
    if (!startFade && prevZone && z != prevZone && !noDryWetLane) {
        startFade = 1;
        fade = 1.0f;
        shortestFade = changeFade(*prevZone, *z);
    }
    if (startFade) {
        // Fade in from the dry signal, or, when the output was not the dry signal (a fade-out, a
        // fade-in that a restart cut short or another zone), from the last output, so that no jump
        // is heard.
        if (fade == 1.0f) {
            fadeFromDry = prevZone || noDryWetLane ? 0 : 1;
            if (!noDryWetLane) {
                lastL = outL;
                lastR = outR;
            }
        }
        prevZone = z;
        if (state != kT2SlotAlwaysRun) state = kT2SlotRunning;
        bool done;
        if (fadeFromDry) {
            done = fadeInFromDry(left, right, n);
        } else {
            innerProcess(left, right, n);
            if (fade == 1.0f) startFadeFrom(left[0], right[0]);
            done = runFade(left, right, n);
        }
        if (done) {
            fade = 1.0f;
            startFade = 0;
            fadeFromDry = 0;
            shortestFade = kShortestFade;
        }
        return;
    }

    prevZone = z;
    if (state != kT2SlotAlwaysRun) state = kT2SlotRunning;
    innerProcess(left, right, n);
    lastL = left[n - 1];
    lastR = right[n - 1];
}

void T2FXContainer::innerProcess(float* left, float* right, int32_t n) {
    while (n > 0) {
        const int32_t piece = std::min(n, clockCounter);

        for (uint64_t k = 0; k < followerCount; ++k) {
            T2EnvelopeFollower& follower = *activeFollowers[k];
            for (int32_t i = static_cast<int32_t>(followerPhase); i < piece; i += 2)
                follower.process(std::fabs(static_cast<double>(left[i])));
        }
        followerPhase = (followerPhase + static_cast<uint32_t>(piece)) & 1u;

        if (noDryWetLane) {
            effect->blockprocessWet(left, right, piece);
        } else {
            std::memcpy(wetL, left, sizeof(float) * static_cast<size_t>(piece));
            std::memcpy(wetR, right, sizeof(float) * static_cast<size_t>(piece));
            effect->blockprocessWet(wetL, wetR, piece);
            mixer.setMixValue(dryWet);
            mixer.doMix(left, right, wetL, wetR, static_cast<unsigned>(piece));
        }

        clockCounter -= piece;
        if (clockCounter <= 0) {
            clockCounter = kClockSamples;
            tickLanes();
            effect->clock();
        }
        left += piece;
        right += piece;
        n -= piece;
    }
}

void T2FXContainer::tickLanes() {
    if (!zone) return;
    const int n = walkParameterCount();
    for (int lane = 0; lane < n; ++lane) {
        T2ParameterData& pd = zone->params[lane];
        if (pd.mode == kT2ModRaw) continue;
        const float v = pd.clock();
        if (lane == kT2DryWetLane) dryWet = v;
        effect->setParameter(static_cast<unsigned>(lane), v);
    }
    if (hasDryWetLane() && n < kT2NumParamLanes) {
        T2ParameterData& pd = zone->params[kT2DryWetLane];
        if (pd.mode != kT2ModRaw) dryWet = pd.clock();
    }
}

void T2FXContainer::innerProcessAlways(float* left, float* right, int32_t n) {
    // the same pieces as with a zone, on the grid that the zone's start laid, so effects never
    // see longer blocks and what they count in pieces stays on that grid
    while (n > 0) {
        const int32_t piece = std::min(n, clockCounter);
        effect->blockprocessWet(left, right, piece);
        clockCounter -= piece;
        if (clockCounter <= 0) clockCounter = kClockSamples;
        left += piece;
        right += piece;
        n -= piece;
    }
}
