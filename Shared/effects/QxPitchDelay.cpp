/*
 * Runs a stereo pitch-shifting delay in which two read heads move through a ring per channel at a
 * rate set by parameter 0, and each head is faded by a window table chosen by parameter 1. The
 * constructor allocates the rings and then calls onSRATEChange, which goes to onBPMChange. That
 * call refits the rings to an eighth of a beat, re-derives the rate and window from the stored
 * values, retunes the four band filters and rewinds the heads. blockprocess keeps writePosition,
 * the head positions and the last outputs from one block to the next. clock moves the dry/wet
 * glide, and blockprocess adds its step on every sample.
 */
#include "QxPitchDelay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"

namespace {

// Soft clip of the ring input: x = 1 gives 0.75 and x = 2 gives 1.0, which is the peak of the
// curve.
inline float saturate(float x) {
    return (1.0f - 0.25f * std::fabs(x)) * x;
}

// The window's gain at head position h (0..L), linear between its 256 points.
inline float windowGain(const QxDSPWindow& window, float h) {
    float t = (h - static_cast<float>(window.start)) * static_cast<float>(window.invSpan) * 255.0f;
    // A NaN position fails this test, so it reads the table's first point.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 255.0f) t = 255.0f;
    const auto k = static_cast<int32_t>(t);
    return window.table[k] + (window.table[k + 1] - window.table[k]) * (t - static_cast<float>(k));
}

// Linear read h samples behind w; a whole position reads the following entry.
inline float readHead(const float* ring, uint32_t w, float h, uint32_t n) {
    double p = static_cast<double>(w) - static_cast<double>(h);
    if (p < 0.0) p += n;
    if (!(p >= 0.0 && p < n)) p = 0.0; // a head outside the ring (only between a resize and its reset)
    const auto k = static_cast<uint32_t>(p);
    const uint32_t k1 = k + 1 >= n ? 0 : k + 1;
    // The weight is one minus the fraction, so p = 10.25 lands 0.75 of the way from ring[10]
    // toward ring[11].
    const auto weight = static_cast<float>(1.0 - (p - static_cast<double>(k)));
    return ring[k] + (ring[k1] - ring[k]) * weight;
}

} // namespace

void QxPitchDelay::OnePole::setFrequency(float hz, float sampleRate) {
    // With w = 2 pi hz / rate, 70 Hz at 48000 Hz gives y of about 1.000042 and z of about 0.9909,
    // so the coefficient is about 0.009. At 0 Hz, r is 0, z is 1 and the coefficient is 0.
    const float y = 2.0f - std::cos(6.2831855f * hz / sampleRate);
    const float r = y * y - 1.0f;
    const float z = y - (r > 1.17549435e-38f ? std::sqrt(r) : 0.0f);
    coefficient = z > 1.0f ? 0.0f : (z >= 0.0f ? 1.0f - z : 1.0f);
}

QxPitchDelay::QxPitchDelay(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists), leftRing(info.memoryManager, true, true),
      rightRing(info.memoryManager, true, true) {
    window.table = QxDSPWindow::tukeywindow;
    setName("Delay16");
    ringLength = std::max(static_cast<uint32_t>(sysinfo.samplesPerBeat * 0.25f), 1u);
    // Each ring gets one entry beyond ringLength.
    if (!leftRing.alloc(ringLength + 1) || !rightRing.alloc(ringLength + 1)) throw std::bad_alloc();
    window.setSize(static_cast<int32_t>(ringLength));
    headA = static_cast<float>(ringLength - 1);
    headB = static_cast<float>(ringLength) * 0.5f;
    // Replaces the quarter-beat length set above with an eighth of a beat and sets the filter
    // coefficients, which the constructor does not set itself.
    onSRATEChange();
    qxFxNameParameters(*this, {"Delay_Left", "Delay_Right", "Feedback"});
    qxFxSetDefaults(*this, {0.5f, 0.5f, 0.78f});
    qxFxRegisterTempoClient(*this);
}

QxPitchDelay::~QxPitchDelay() {
    qxFxUnregisterTempoClient(*this);
}

void QxPitchDelay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0:
        // Value 0 gives a head rate of 0.9 and value 1 gives -1.0. The read point is w - h, so it
        // advances 1 - rate samples per sample, from 0.1 to 2 times. Value 0.5 gives -0.05, so it
        // advances 1.05.
        headRate = static_cast<double>(value * -1.9f + 0.9f);
        break;
    case 1: {
        windowSetting = static_cast<double>(value * 4.0f);
        static const float* const tables[4] = {QxDSPWindow::tukeywindow, QxDSPWindow::sinewindow,
                                               QxDSPWindow::hannwindow, QxDSPWindow::triwindow};
        // Value 0.5 gives k = 2, the Hann table. A k outside 0..3, as from value 1.0, leaves the
        // current table in place.
        const int k = qxFxTrunc(value * 4.0f);
        if (k >= 0 && k < 4) window.table = tables[k];
        break;
    }
    case 2:
        // At value 1 the loop gain tops out at 0.97, applied before the band filters and the 0.77
        // head scaling.
        feedback = value * 0.97f;
        break;
    }
}

void QxPitchDelay::getParameterValueString(unsigned int, float, char* text) {
    qxFxText(text, "todo");
}

void QxPitchDelay::onBPMChange() {
    const auto l = static_cast<int32_t>(sysinfo.samplesPerBeatD * 0.125);
    const auto n = static_cast<uint32_t>(std::max(l, 1));
    for (QxArray<float>* ring : {&leftRing, &rightRing}) {
        if (!qxFxFitArray(*ring, n)) {
            errorFlag = 1; // both keep the old length
            return;
        }
    }
    ringLength = n;
    window.setSize(static_cast<int32_t>(n));
    // Runs again so that the head rate and the window table follow the stored values after a size
    // change.
    setParameter(0, values[0]);
    setParameter(1, values[1]);
    const float rate = sysinfo.sampleRate;
    left70.setFrequency(70.0f, rate);
    right70.setFrequency(70.0f, rate);
    left5k.setFrequency(5000.0f, rate);
    right5k.setFrequency(5000.0f, rate);
    // The heads restart half a ring apart: for n = 3000, A sits at 2999 and B at 1500.
    headA = static_cast<float>(ringLength - 1);
    headB = static_cast<float>(ringLength) * 0.5f;
    // Keeps writes inside a ring that has shrunk.
    if (writePosition >= ringLength) writePosition = 0;
}

void QxPitchDelay::clock() {
    qxFxClockGlide(currentMix, mixStep, mixTarget, 1.0 / sysinfo.rateDivisor, 1e-8);
}

void QxPitchDelay::reset() {
    qxFxClearArrays({&leftRing, &rightRing});
    lastLeft = lastRight = 0.0f;
    for (OnePole* f : {&left5k, &left70, &right5k, &right70}) f->previous = f->state = 0.0f;
}

void QxPitchDelay::blockprocess(float* left, float* right, int count) {
    float* ringL = leftRing.data;
    float* ringR = rightRing.data;
    const uint32_t n = ringLength;
    const auto nF = static_cast<float>(n);
    const auto rate = static_cast<float>(headRate);
    uint32_t w = writePosition;
    for (int i = 0; i < count; ++i) {
        const float gA = windowGain(window, headA);
        const float gB = windowGain(window, headB);
        const float aL = left5k.process(lastLeft);
        // The previous output is band-limited (the 5 kHz low-pass minus its own 70 Hz low-pass),
        // scaled by feedback and added to the input before saturation.
        const float xL = (aL - left70.process(aL)) * feedback + left[i];
        // One mix step per sample; both channels use the same mix value.
        currentMix += mixStep;
        const auto mix = static_cast<float>(currentMix);
        ringL[w] = saturate(xL);
        // Two heads read the same ring, each weighted by its window gain and 0.77. The right
        // channel below reuses gA and gB.
        lastLeft = readHead(ringL, w, headA, n) * gA * 0.77f + readHead(ringL, w, headB, n) * gB * 0.77f;
        left[i] = lastLeft * mix + left[i] * (1.0f - mix);
        const float aR = right5k.process(lastRight);
        const float xR = (aR - right70.process(aR)) * feedback + right[i];
        ringR[w] = saturate(xR);
        lastRight = readHead(ringR, w, headA, n) * gA * 0.77f + readHead(ringR, w, headB, n) * gB * 0.77f;
        right[i] = lastRight * mix + right[i] * (1.0f - mix);
        // A head wraps to 0 past the end, or to n - 1 below 0 when the rate is negative.
        for (float* h : {&headA, &headB}) {
            *h += rate;
            if (*h >= nF)
                *h = 0.0f;
            else if (*h < 0.0f)
                *h = nF - 1.0f;
        }
        if (++w >= n) w = 0;
    }
    writePosition = w;
}
