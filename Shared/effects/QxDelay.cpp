/*
 * Implements a one-bar stereo delay whose rings are sized from samples per beat and grow again on
 * tempo changes. "Delay" sets the target length D under one of three modes. setsize turns a value
 * into D. Without glide, the read position jumps to w - D. With glide, clock() keeps re-deriving
 * the read speed from the real distance between write and read. In sync mode, resample rewrites
 * the buffered audio to the new length. run reads the ring by linear interpolation at a fractional
 * read position and writes input plus the fed-back tap at an integer write position; both
 * blockprocess variants share it through a compile-time flag.
 */
#include "QxDelay.h"

#include <algorithm>
#include <cmath>

QxDelay::QxDelay(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), highPassLeft(info.memoryManager, 0.0f, 0.89f, true),
      highPassRight(info.memoryManager, 0.0f, 0.89f, true) {
    setName("Delay");
    qxFxNameParameters(*this, {"Delay", "Feedback", "Width", "Cutoff"});
    ringLength = qxFxTrunc(sysinfo.samplesPerBeat * 4.0f);
    capacity = ringLength;
    // The family's one constructor that survives a failed allocation: the owner reads the flag.
    if (!ringLeft.alloc(memoryManager, static_cast<size_t>(std::max(ringLength, 0))) ||
        !ringRight.alloc(memoryManager, static_cast<size_t>(std::max(ringLength, 0)))) {
        ringLeft.release();
        ringRight.release();
        errorFlag = 1;
    }
    mode = 0;
    // onBPMChange computes the same N as above and returns at once, so in practice this call only
    // resets.
    onSRATEChange();
    highPassLeft.freq = highPassRight.freq = 0.0;
    reset();
    // Zero capacity makes the next tempo change that alters N re-allocate, since any positive new
    // length exceeds it.
    capacity = 0;
    qxFxRegisterTempoClient(*this);
}

QxDelay::~QxDelay() {
    qxFxUnregisterTempoClient(*this);
}

// run and the sync resample touch the rings only when this holds, so after a failed allocation
// audio passes unchanged.
bool QxDelay::ready() const {
    return ringLength > 0 && !ringLeft.empty() && !ringRight.empty() &&
           ringLeft.size() >= static_cast<size_t>(ringLength) &&
           ringRight.size() >= static_cast<size_t>(ringLength);
}

float QxDelay::wrapIntoRing(float position) const {
    const float n = static_cast<float>(ringLength);
    if (!(std::fabs(position) < 1e9f)) return 0.0f; // NaN or beyond any ring
    // Example with N = 100: -10 gives floor(-0.1) = -1 and becomes 90; 250 gives floor(2.5) = 2
    // and becomes 50.
    if (position >= n || position < 0.0f) position -= std::floor(position / n) * n;
    // floor can land on n itself through rounding
    return position >= n ? 0.0f : position;
}

void QxDelay::jumpToLength() {
    if (ringLength <= 0) return;
    readPos = wrapIntoRing(static_cast<float>(writePos - delayLength));
}

void QxDelay::glideSpeed() {
    if (ringLength <= 0) return;
    // Distance is how far the read trails the write, truncated; a negative value is lifted by
    // whole rings, so -30 with N = 100 becomes 70.
    int32_t distance = qxFxTrunc(static_cast<float>(writePos) - readPos);
    if (distance < 0) distance += ((-distance) / ringLength + 1) * ringLength;
    if (distance == delayLength) return;
    // Speed is the actual over the target distance, both padded by the rate divisor. It is above 1
    // when the read trails too far, so it catches up. When the distance falls short of D by more
    // than the divisor, the speed is squared: distance 1000 and D 2000 give about 0.5, then about
    // 0.25.
    speed = static_cast<float>(distance + sysinfo.rateDivisorInt) /
            (static_cast<float>(delayLength) + sysinfo.rateDivisor);
    if (static_cast<float>(delayLength - distance) > sysinfo.rateDivisor) speed *= speed;
}

void QxDelay::resample(int32_t oldLength) {
    const int32_t n = ringLength;
    // ratio is old length over new; each destination copies the nearest lower source sample,
    // without interpolation.
    const double ratio = static_cast<double>(oldLength) / static_cast<double>(delayLength);
    auto wrap = [n](int64_t i) { return static_cast<int32_t>(((i % n) + n) % n); };
    auto at = [n, &wrap](double x) {
        double w = std::fmod(x, static_cast<double>(n));
        if (w < 0.0) w += n;
        return wrap(static_cast<int64_t>(w));
    };
    float* l = ringLeft.data();
    float* r = ringRight.data();
    if (oldLength > delayLength) {
        // The newest Do samples squeezed into the newest D: sources stay ahead of the writes.
        readPos = wrapIntoRing(static_cast<float>(writePos - delayLength));
        double x = static_cast<double>(writePos) - 0.5;
        for (int64_t j = static_cast<int64_t>(writePos) - 1;
             j >= static_cast<int64_t>(writePos) - delayLength; --j) {
            const int32_t s = at(x), d = wrap(j);
            l[d] = l[s];
            r[d] = r[s];
            x -= ratio;
        }
    } else {
        // The newest Do samples stretched over the newest D, read from the old read position on.
        double x = readPos;
        readPos = wrapIntoRing(static_cast<float>(writePos - delayLength));
        for (int64_t j = static_cast<int64_t>(writePos) - delayLength; j < writePos; ++j) {
            const int32_t s = at(x), d = wrap(j);
            l[d] = l[s];
            r[d] = r[s];
            x += ratio;
        }
    }
}

void QxDelay::setsize(float v) {
    if (ringLength <= 0) return;
    if (mode == 1) {
        speed = 1.0f;
        const int k = qxFxNoteSyncRow(v);
        // Row k gives spb x 2^(k/2) / 32, times 1.5 for odd k: k = 4 is an eighth of a beat, k = 5
        // three sixteenths; the result stays below N.
        const double length =
            sysinfo.samplesPerBeatD * static_cast<double>(1 << (k / 2)) / 32.0 * (k & 1 ? 1.5 : 1.0);
        const int32_t oldLength = delayLength;
        delayLength = std::min(static_cast<int32_t>(length), ringLength - 1);
        // Resampling needs glide on, a changed positive length and both rings; the read then jumps
        // to w - D either way.
        if (delayLength != oldLength && glide && delayLength > 0 && ready()) resample(oldLength);
        jumpToLength();
        return;
    }
    if (mode == 2) {
        // The value spans 126 note steps from 36.5; the length is one period of that note in
        // samples.
        const float p = v * 126.0f + 36.5f;
        delayLength = qxFxTrunc(sysinfo.sampleRate / qxFxNoteFrequency(sysinfo, p));
    } else {
        // Free mode: v = 0.5 with N = 88200 gives 44099; short lengths are raised to 128.
        delayLength = std::max(qxFxTrunc(static_cast<float>(ringLength - 1) * v), kMinFreeLength);
    }
    if (glide) {
        glideSpeed();
    } else {
        jumpToLength();
        speed = 1.0f;
    }
}

void QxDelay::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        setsize(value);
        break;
    case 1:
        feedback = value * 0.98f;
        break;
    case 2:
        width = value;
        oneMinusWidth = 1.0f - value;
        break;
    case 3: {
        // Fourth power: 0.5 gives 0.0625; a result above 1 is ignored and the old cutoff kept.
        const float c = value * value * value * value;
        if (c <= 1.0f) highPassLeft.freq = highPassRight.freq = c;
        break;
    }
    default:
        break;
    }
}

void QxDelay::setAttribute(int index, int value) {
    if (index == 0) {
        mode = value;
        if (mode == 1) speed = 1.0f;
        return;
    }
    // Any other attribute in sync mode also puts the speed back to 1; only -1 sets the glide flag.
    if (mode == 1) speed = 1.0f;
    if (index == -1) glide = value;
}

float QxDelay::getNumSteps(unsigned int index, int) const {
    return index == 0 && mode == 2 ? 127.0f : 0.0f;
}

void QxDelay::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0 && mode == 2) {
        qxFxNoteText(qxFxTrunc(value * 126.0f + 0.5f), text);
        return;
    }
    if (index == 0 && mode == 1) {
        qxFxNoteSyncText(value, text);
        return;
    }
    if (index < kNumParameters) qxFxPercentText(value, text);
}

void QxDelay::onSRATEChange() {
    onBPMChange();
    reset();
}

void QxDelay::onBPMChange() {
    const int32_t newLength = qxFxTrunc(sysinfo.samplesPerBeat * 4.0f);
    if (newLength == ringLength) return;
    ringLength = newLength;
    // A failed re-allocation drops both rings and zeroes the capacity so the next change retries;
    // ready() then fails and blocks pass unchanged.
    if (newLength > capacity || ringLeft.size() < static_cast<size_t>(std::max(newLength, 0))) {
        const size_t n = static_cast<size_t>(std::max(newLength, 0));
        if (ringLeft.alloc(memoryManager, n) && ringRight.alloc(memoryManager, n)) {
            capacity = newLength;
        } else {
            ringLeft.release();
            ringRight.release();
            capacity = 0;
            errorFlag = 1;
        }
    }
    // Every mode's length depends on N or the tempo, so the stored "Delay" value is re-applied
    // before the positions are wrapped into the new ring.
    setParameter(0, values[0]);
    if (ringLength > 0) {
        writePos %= ringLength;
        if (writePos < 0) writePos += ringLength;
        readPos = wrapIntoRing(readPos);
    } else {
        writePos = 0;
        readPos = 0.0f;
    }
}

void QxDelay::reset() {
    delayLength = 0;
    writePos = 0;
    width = 0.0f;
    oneMinusWidth = 1.0f;
    feedback = 0.5f;
    readPos = 0.0f;
    speed = 1.0f;
    for (QxBsmallfilter* f : {&highPassLeft, &highPassRight}) f->low = f->high = f->band = f->freq = 0.0;
    if (ringLength > 0) {
        ringLeft.clear(static_cast<size_t>(ringLength));
        ringRight.clear(static_cast<size_t>(ringLength));
    }
}

bool QxDelay::prepare() {
    // Only the first D samples are cleared; with w = D mod N and r = 0, the read starts D behind
    // the write, over that silent stretch.
    if (delayLength > 0) {
        ringLeft.clear(static_cast<size_t>(delayLength));
        ringRight.clear(static_cast<size_t>(delayLength));
    }
    readPos = 0.0f;
    speed = 1.0f;
    writePos = ringLength > 0 ? delayLength % ringLength : 0;
    return true;
}

bool QxDelay::needsClock() const {
    return true;
}

void QxDelay::clock() {
    glideSpeed();
}

template <bool kFull> void QxDelay::run(float* left, float* right, int samples) {
    if (samples < 1 || !ready()) return;
    float* ringL = ringLeft.data();
    float* ringR = ringRight.data();
    const int32_t n = ringLength;
    const float nf = static_cast<float>(n);
    const float g = wetGain, d = dryGain;
    for (int s = 0; s < samples; ++s) {
        while (readPos >= nf) readPos -= nf;
        if (!(readPos >= 0.0f)) readPos = wrapIntoRing(readPos); // NaN or a backwards glide
        while (writePos >= n) writePos -= n;
        int32_t i = static_cast<int32_t>(readPos);
        if (i >= n) i = n - 1;
        int32_t i1 = i + 1;
        if (i1 >= n) i1 = 0;
        // r = 9.25 mixes 0.75 of ring[9] with 0.25 of ring[10]; past the last index the pair wraps
        // to 0.
        const float f = readPos - static_cast<float>(i);
        const float aL = ringL[i] * (1.0f - f) + ringL[i1] * f;
        const float aR = ringR[i] * (1.0f - f) + ringR[i1] * f;
        const float inL = left[s], inR = right[s];
        if constexpr (kFull) {
            // The high-pass filters shape only the output; the ring takes the unfiltered tap times
            // feedback plus a tiny offset against denormals.
            const float hL = static_cast<float>(highPassLeft.process(aL));
            const float hR = static_cast<float>(highPassRight.process(aR));
            ringL[writePos] = inL + kQxAntiDenormal + aL * feedback;
            ringR[writePos] = inR + kQxAntiDenormal + aR * feedback;
            // Width 0 keeps each filtered tap on its side, 1 swaps them, 0.5 gives both the
            // average; the dry part is scaled by dryGain.
            left[s] = inL * d + hL * g + (hR * g - hL * g) * width;
            right[s] = inR * d + hR * g + (hL * g - hR * g) * width;
        } else {
            // The wet variant skips the filters and the dry signal, crossing the raw taps the same
            // way.
            ringL[writePos] = aL * feedback + inL;
            ringR[writePos] = aR * feedback + inR;
            left[s] = width * aR + oneMinusWidth * aL;
            right[s] = width * aL + oneMinusWidth * aR;
        }
        readPos += speed;
        ++writePos;
    }
}

void QxDelay::blockprocess(float* left, float* right, int samples) {
    run<true>(left, right, samples);
}

void QxDelay::blockprocessWet(float* left, float* right, int samples) {
    run<false>(left, right, samples);
}
