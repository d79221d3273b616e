/*
 * Runs a stereo delay whose echoes are transposed by two grain heads, then limited, faded and fed
 * back into four-beat rings; the input can be filtered first. Tempo and rate changes size the
 * rings. prepare resets positions, delays, fades and grains. clock turns the stored parameter
 * values into delay targets and glide steps once per interval. blockprocess splits each block into
 * interval-sized pieces because process filters a copy of the input in the scratch buffers,
 * overwrites it with the echoes and passes both to the dry/wet mixer.
 */
#include "QxPitchDelayWhirlon.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"
#include "QxSyncList.h"

// Each row holds text, pitch, filter, filter type, inverted cutoff and resonance. Rows 13 to 18
// only filter, and pitchOf gives them 0.
const QxPitchDelayWhirlon::Mode QxPitchDelayWhirlon::kModes[kNumPitchModes] = {
    {"Pitch", true, false, 2, false, 0.74f},  {"+LP ", true, true, 2, false, 0.74f},
    {"+LP Q", true, true, 2, false, 0.99f},   {"+Comb ", true, true, 3, false, 0.74f},
    {"+Comb Q", true, true, 3, false, 0.99f}, {"+HP", true, true, 0, false, 0.74f},
    {"+HP Q", true, true, 0, false, 0.99f},   {"-LP ", true, true, 2, true, 0.74f},
    {"-LP Q", true, true, 2, true, 0.99f},    {"-Comb ", true, true, 3, true, 0.74f},
    {"-Comb Q", true, true, 3, true, 0.99f},  {"-HP", true, true, 0, true, 0.74f},
    {"-HP Q", true, true, 0, true, 0.99f},    {"LP", false, true, 2, false, 0.74f},
    {"LP Q", false, true, 2, false, 0.99f},   {"Comb ", false, true, 3, false, 0.74f},
    {"Comb Q", false, true, 3, false, 0.99f}, {"HP", false, true, 0, false, 0.74f},
    {"HP Q", false, true, 0, false, 0.99f},
};

namespace {

const QxSyncList* delayList(unsigned int mode) {
    // Mode 0 uses the small straight list and every other mode uses the WithTP list. Only modes 0
    // and 1 reach this function.
    return mode == 0 ? getSyncListSmallHalfTo128Straight() : getSyncListHalfTo128StraightWithTP();
}

// The limiter's attack and release: 0.01^(1 / (0.005 sr + 0.001)) on the integer rate.
double limiterCoefficient(int32_t sampleRate) {
    // At 48000 Hz the exponent is 1 / 240.001, which gives about 0.981. The envelope then closes
    // 99% of a gap in about 240 samples (5 ms).
    return std::pow(0.01, 1.0 / (0.005 * sampleRate + 0.001));
}

// Reads the ring at position q (one wrap either way; further only while a shorter ring's delay
// waits for its next clock).
inline float readRing(const float* ring, double q, uint32_t n) {
    // One add or subtract covers any q within one ring length outside the range. fmod handles
    // anything further, and a NaN ends at 0.
    if (q < 0.0) q += n;
    if (q >= n) q -= n;
    if (!(q >= 0.0 && q < n)) {
        q = std::fmod(q, static_cast<double>(n));
        if (q < 0.0) q += n;
        if (!(q >= 0.0 && q < n)) q = 0.0;
    }
    const auto k = static_cast<uint32_t>(q);
    const uint32_t k1 = k + 1 >= n ? 0 : k + 1;
    return ring[k] + (ring[k1] - ring[k]) * static_cast<float>(q - static_cast<double>(k));
}

inline float windowGain(const QxDSPWindow& window, double h) {
    // Double-precision version of the window lookup: the head's place in the window is scaled to
    // 0..255, NaN is held at 0, and the result is linear between neighbouring entries.
    double t = (h - window.start) * window.invSpan * 255.0;
    if (!(t >= 0.0)) t = 0.0;
    if (t > 255.0) t = 255.0;
    const auto k = static_cast<int32_t>(t);
    return window.table[k] + (window.table[k + 1] - window.table[k]) * static_cast<float>(t - k);
}

inline float limit(float e, double& envelope, double attack, double release) {
    const double a = std::fabs(static_cast<double>(e));
    // The envelope moves toward |e| by the attack coefficient when rising and by the release
    // coefficient when falling. Above 1 the sample is divided by it, so a steady 2.0 settles to
    // 1.0.
    envelope = (envelope - a) * (envelope >= a ? release : attack) + a;
    return envelope > 1.0 ? static_cast<float>(e / envelope) : e;
}

} // namespace

QxPitchDelayWhirlon::QxPitchDelayWhirlon(long effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(static_cast<int>(effectId), kNumParameters, info, lists), filter(info) {
    setName("PitchDelay");
    qxFxNameParameters(*this, {"Delay Left", "Delay Right", "Feedback", "Pitch"});
    // reset is empty. onSRATEChange sizes the rings through onBPMChange and retunes the filter;
    // ring data that is still null after that is caught below.
    reset();
    onSRATEChange();
    const float initial[kNumParameters] = {0.75f, 0.75f, 0.5f, 0.75f};
    for (unsigned i = 0; i < kNumParameters; ++i) setParameter(i, initial[i]);
    window.table = QxDSPWindow::triwindow;
    // Attack and release share one coefficient, taken from the integer sample rate.
    leftAttack = leftRelease = rightAttack = rightRelease = limiterCoefficient(sysinfo.sampleRateInt);
    qxFxRegisterTempoClient(*this);
    // The scratch buffers hold one interval and at least one sample, so the block loop always
    // advances.
    scratchLength = std::max(sysinfo.rateDivisorInt, 1);
    scratchLeft = QxAlocAlignedFloat(static_cast<size_t>(scratchLength));
    scratchRight = QxAlocAlignedFloat(static_cast<size_t>(scratchLength));
    if (scratchLeft == nullptr || scratchRight == nullptr || leftRing.data == nullptr ||
        rightRing.data == nullptr) {
        // The tempo client was registered first, so it is unregistered before throwing, and both
        // scratch pointers are freed.
        qxFxUnregisterTempoClient(*this);
        QxDeAlocAligned(scratchLeft);
        QxDeAlocAligned(scratchRight);
        throw std::bad_alloc();
    }
}

QxPitchDelayWhirlon::~QxPitchDelayWhirlon() {
    qxFxUnregisterTempoClient(*this);
    QxDeAlocAligned(scratchLeft);
    QxDeAlocAligned(scratchRight);
}

int64_t QxPitchDelayWhirlon::getSamplesForSyncMode(unsigned int mode, const QxSystemInfo& info, float x) {
    if (mode == 0 || mode == 1) {
        const QxSyncList* list = delayList(mode);
        return qxFxSyncSamples(info, *list, qxFxSyncIndex(*list, x));
    }
    // Free mode: x = 0.75 at 24000 samples per beat gives 6000 + 64 = 6064 samples. Any other mode
    // gives 0.
    if (mode == 2) return qxFxTrunc((1.0f - x) * info.samplesPerBeat + 64.0f);
    return 0;
}

void QxPitchDelayWhirlon::getTextForSyncMode(unsigned int mode, const QxSystemInfo& info, float x,
                                             char* text) {
    if (mode == 0 || mode == 1) {
        const QxSyncList* list = delayList(mode);
        qxFxText(text, "%s", list->getName(qxFxSyncIndex(*list, x)));
    } else if (mode == 2) {
        // 6064 samples at 48000 Hz are 126.33 ms, truncated to 126 and shown as "126 ms". From
        // 1000 ms up the text is in seconds.
        const double samples = static_cast<double>(qxFxTrunc((1.0f - x) * info.samplesPerBeat)) + 64.0;
        const double ms = std::trunc(samples * 1000.0 / info.sampleRate);
        if (ms < 100.0)
            qxFxText(text, "%2.2f ms", ms);
        else if (ms < 1000.0)
            qxFxText(text, "%2.0f ms", ms);
        else
            qxFxText(text, "%2.2f s", ms * 0.001);
    } else {
        qxFxText(text, ".");
    }
}

double QxPitchDelayWhirlon::pitchOf(int32_t mode, float value) {
    // Filter-only modes hold the heads still.
    if (mode >= 13 && mode < kNumPitchModes) return 0.0;
    // Below the middle the curve is 4(v - 0.5)^3, reaching -0.5 at 0. Above it the curve is (2v -
    // 1)^3, reaching 1 at 1. v = 0.75 gives 0.125, so the read point moves 1.125 samples per
    // sample.
    if (value <= 0.5f) {
        const double d = static_cast<double>(value) - 0.5;
        return 4.0 * d * d * d;
    }
    const double d = 2.0 * static_cast<double>(value) - 1.0;
    return d * d * d;
}

void QxPitchDelayWhirlon::setParameter(unsigned int index, float value) {
    if (index < static_cast<unsigned>(kNumParameters)) values[index] = value;
}

void QxPitchDelayWhirlon::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        leftMode = value;
        break;
    case 1:
        rightMode = value;
        break;
    case 3:
        // Only values of 19 and up are replaced. A negative mode is kept and takes the filter type
        // of row 0.
        pitchMode = value >= kNumPitchModes ? 0 : value;
        filterType = pitchMode >= 0 ? kModes[pitchMode].filterType : kModes[0].filterType;
        break;
    default:
        break;
    }
}

int QxPitchDelayWhirlon::getAttribute(int index) const {
    switch (index) {
    case 0:
        return leftMode;
    case 1:
        return rightMode;
    case 2:
        return gateMode;
    case 3:
        return pitchMode;
    default:
        return 0;
    }
}

void QxPitchDelayWhirlon::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 0 || index == 1) {
        // The three delay modes, in the order 0 to 2 of getSamplesForSyncMode.
        options.insert(options.end(), {"Sync", "SyncTP", "Free"});
    } else if (index == 3) {
        for (const Mode& m : kModes) options.emplace_back(m.text);
    }
}

void QxPitchDelayWhirlon::getParameterValueString(unsigned int index, float value, char* text) {
    // The time shown is for 1 - value, as clock reads it.
    if (index == 0 || index == 1)
        getTextForSyncMode(static_cast<unsigned>(index == 0 ? leftMode : rightMode), sysinfo, 1.0f - value,
                           text);
    else if (index == 2)
        qxFxText(text, "%3.2f", static_cast<double>(value * 100.0f));
    else if (index == 3)
        qxFxText(text, "%3.2f", static_cast<double>(value * 200.0f - 100.0f));
}

void QxPitchDelayWhirlon::onBPMChange() {
    // Each ring holds four beats plus one spare entry. On a failed resize both sizes are cut to
    // the shorter one, so the channels stay equal.
    const auto n = std::max(static_cast<uint32_t>(sysinfo.samplesPerBeat * 4.0f), 1u);
    if (!leftRing.resize(n + 1) || !rightRing.resize(n + 1)) {
        errorFlag = 1; // both keep the old length
        leftRing.size = rightRing.size = std::min(leftRing.size, rightRing.size);
        return;
    }
    ringLength = n;
    // Keeps writes inside a ring that has shrunk.
    if (writePosition >= static_cast<int32_t>(ringLength)) writePosition = 0;
}

void QxPitchDelayWhirlon::onSRATEChange() {
    onBPMChange();
    filter.onSRATEChange();
}

bool QxPitchDelayWhirlon::prepare() {
    writePosition = 0;
    // Each delay carries 1024 extra samples. The read point is w - delay + head, with heads from 0
    // to 2048, so the lag runs from the set time less 1024 up to the set time plus 1024.
    leftDelay =
        static_cast<float>(getSamplesForSyncMode(static_cast<unsigned>(leftMode), sysinfo, values[0]) + 1024);
    rightDelay = static_cast<float>(
        getSamplesForSyncMode(static_cast<unsigned>(rightMode), sysinfo, values[1]) + 1024);
    // Fades start fully open with no step. The feedback glide starts at 2 and heads for the stored
    // feedback once clock gives it a target.
    leftFade = rightFade = Glide{1.0, 1.0, 0.0};
    feedbackGlide = Glide{2.0, 2.0, 0.0};
    qxFxClearArrays({&leftRing, &rightRing});
    // The heads start half of the 2048-sample cycle apart.
    heads[0] = 1024.0;
    heads[1] = 0.0;
    window.setSize(kGrainCycle);
    gateCounter = 0;
    gateGain = 1.0f;
    if (pitchMode >= 1) {
        const bool inverted = pitchMode >= 6 && pitchMode <= 9;
        // The filter is set up from the mode number: modes 6 to 9 invert the cutoff, odd modes
        // take resonance 0.74 and even modes 0.99.
        filter.prepare(filterType, inverted ? 1.0f - values[3] : values[3], pitchMode % 2 ? 0.74f : 0.99f);
    }
    prepared = true;
    return true;
}

void QxPitchDelayWhirlon::clock() {
    const float lengths[2] = {
        static_cast<float>(getSamplesForSyncMode(static_cast<unsigned>(leftMode), sysinfo, 1.0f - values[0]) +
                           1024),
        static_cast<float>(
            getSamplesForSyncMode(static_cast<unsigned>(rightMode), sysinfo, 1.0f - values[1]) + 1024)};
    float* delays[2] = {&leftDelay, &rightDelay};
    Glide* fades[2] = {&leftFade, &rightFade};
    for (int c = 0; c < 2; ++c) {
        // A channel whose target length already equals its delay keeps its fade as it is.
        if (lengths[c] == *delays[c]) continue;
        // Fade out first, jump at a later clock, fade in.
        if (fades[c]->current <= 0.001) {
            *delays[c] = lengths[c];
            fades[c]->target = 1.0;
        } else {
            fades[c]->target = 0.0;
        }
    }
    feedbackGlide.target = values[2];
    // The reciprocal of the rate divisor sets each glide's step.
    const double k = 1.0 / sysinfo.rateDivisor;
    leftFade.clock(k);
    rightFade.clock(k);
    feedbackGlide.clock(k);
}

void QxPitchDelayWhirlon::blockprocess(float* left, float* right, int count) {
    if (!prepared) return;
    // A 256-sample block with a 64-sample scratch runs as four pieces. The last piece is shorter
    // when the count does not divide evenly.
    for (int done = 0; done < count; done += scratchLength)
        process(left + done, right + done, std::min(scratchLength, count - done));
}

void QxPitchDelayWhirlon::process(float* left, float* right, int n) {
    // The input is copied so that the filter and the echo writes below leave untouched the dry
    // signal the mixer needs.
    std::copy(left, left + n, scratchLeft);
    std::copy(right, right + n, scratchRight);
    const float v = values[3];
    const double p = pitchOf(pitchMode, v);
    // Mode 0 and out-of-range modes skip the filter. Here the type, cutoff and resonance come
    // straight from the row.
    if (pitchMode >= 1 && pitchMode < kNumPitchModes) {
        const Mode& m = kModes[pitchMode];
        filter.blockprocessWet(scratchLeft, scratchRight, n, m.filterType, m.invertedCutoff ? 1.0f - v : v,
                               m.resonance);
    }
    const uint32_t ringN = ringLength;
    float* ringL = leftRing.data;
    float* ringR = rightRing.data;
    int32_t w = writePosition;
    for (int i = 0; i < n; ++i) {
        const auto wf = static_cast<double>(w);
        const double offsetL = wf - leftDelay;
        const double offsetR = wf - rightDelay;
        // Both heads share one window and one offset per channel. Each head's gain fades its grain
        // as the head wraps.
        const float g0 = windowGain(window, heads[0]);
        const float g1 = windowGain(window, heads[1]);
        float eL =
            readRing(ringL, heads[0] + offsetL, ringN) * g0 + readRing(ringL, heads[1] + offsetL, ringN) * g1;
        float eR =
            readRing(ringR, heads[0] + offsetR, ringN) * g0 + readRing(ringR, heads[1] + offsetR, ringN) * g1;
        // The limiter acts before the fade, so a fade-out is not undone by the envelope.
        eL = limit(eL, leftEnvelope, leftAttack, leftRelease);
        eR = limit(eR, rightEnvelope, rightAttack, rightRelease);
        // Glides step once per sample before they are used.
        leftFade.current += leftFade.step;
        rightFade.current += rightFade.step;
        feedbackGlide.current += feedbackGlide.step;
        eL *= static_cast<float>(leftFade.current);
        eR *= static_cast<float>(rightFade.current);
        double f = feedbackGlide.current;
        // Fast upward shifts lose feedback: p = 0.85 subtracts nothing and p = 1 subtracts 0.225.
        if (p > 0.85) f -= 1.5 * p - 1.275;
        // The ring stores the faded echo times feedback plus the filtered input. The scratch then
        // holds only the echo, which becomes the wet signal.
        ringL[w] = eL * static_cast<float>(f) + scratchLeft[i];
        ringR[w] = eR * static_cast<float>(f) + scratchRight[i];
        scratchLeft[i] = eL;
        scratchRight[i] = eR;
        if (++w >= static_cast<int32_t>(ringN)) w = 0;
        // The heads step by p and wrap within the cycle. A pitch of 0 leaves them still, which
        // fixes the lag.
        for (double& h : heads) {
            h += p;
            if (h < 0.0)
                h += kGrainCycle;
            else if (h >= kGrainCycle)
                h -= kGrainCycle;
        }
    }
    writePosition = w;
    mixer.doMix(left, right, scratchLeft, scratchRight, static_cast<unsigned>(n));
}
