/*
 * Loads an audio file whole into two float arrays and plays it, either one frame per output frame
 * or, when synced, through a granular reader whose grains start step × grainLength frames apart.
 * play sizes and fills the arrays and, when synced, derives speed and step through speedFor;
 * process then reads from position until the end, where endPlayback frees the arrays and clears
 * the flags. In streaming mode, stream refills the arrays as a ring behind position from the
 * still-open file, and process wraps position around instead of stopping.
 */
#include "QxPreview.h"

#include "QxLIB.h"
#include "QxMSGBOX.h"

#include <algorithm>
#include <cmath>
#include <new>

QxPreview::QxPreview() {
    int value = 0;
    // Only a stored 1 turns sync on; any other stored value leaves it off.
    if (getkeyvalue(kSyncedKey, &value)) synced = value == 1 ? 1 : 0;
}

QxPreview::~QxPreview() {
    freeArrays();
    setkeyvalue(kSyncedKey, synced ? 1 : 0);
    file.close();
}

void QxPreview::freeArrays() {
    delete[] left;
    delete[] right;
    left = right = nullptr;
    // capacity 0 marks that no arrays are held; play calls this before each new allocation.
    capacity = 0;
}

void QxPreview::endPlayback() {
    freeArrays();
    length = 0;
    playing = 0;
    streaming = 0;
}

void QxPreview::stop() {
    endPlayback();
}

void QxPreview::setspeed(float s) {
    speed = s;
    // speed 0.5 gives step 1.0002 and the default 0.75 gives 1.5002.
    step = 2.0f * s + 0.0002f;
}

// v: the output length in frames at the current speed.
int QxPreview::speedFor(double frames, double v) {
    // b is the length v in two-second units of 88200 frames, rounded, and at least 0.5; s then
    // lies above 0.5, and b grows until s is at most 1, so step ends between 1.0002 and 2.0002.
    // For 441000 frames in synced play, v = 294000, a = 3.832, b = 3 and s = 0.917, giving step
    // 1.834; the call returns 3.
    const double a = v * double(kTwoSecondUnit) + 0.499;
    double b = std::trunc(a) > 0.0 ? std::trunc(a) : 0.5;
    double s = frames * 0.25 / std::trunc(88200.0 * b) + 0.5;
    while (s > 1.0) {
        b += 1.0;
        s = frames * 0.25 / std::trunc(88200.0 * b) + 0.5;
    }
    setspeed(float(s));
    return int(std::trunc(a));
}

int QxPreview::calcspeed() {
    const double f = double(length);
    // Below speed 0.5 the divisor is 2 − 4 × speed (0.25 gives 1), otherwise 2 × speed; at the
    // default 0.75 the length is divided by 1.5, which is the two-thirds that play uses.
    const double d = speed < 0.5f ? 2.0 - 4.0 * double(speed) : 2.0 * double(speed);
    return speedFor(f, std::trunc(f / d));
}

bool QxPreview::play(const char* path) {
    playing = 0;
    streaming = 0;
    if (file.openafread(path) != QxAudiofile::kOk) return false;
    const int frames = file.getnumsamples();
    freeArrays();
    length = std::max(frames, 0);
    // One float past the last frame, zeroed by the value-initialising (), so the arrays start
    // silent.
    left = new (std::nothrow) float[size_t(length) + 1]();
    right = new (std::nothrow) float[size_t(length) + 1]();
    if (!left || !right) {
        endPlayback();
        return false;
    }
    capacity = length;
    if (length == 0) {
        endPlayback();
        return false;
    }
    if (!file.readfloat(left, right)) {
        endPlayback();
        return false;
    }
    // step returns to 1 unless synced mode computes a new one just below.
    step = 1.0f;
    if (synced) {
        const double f = double(length);
        speedFor(f, std::trunc(0.6666667 * f));
    }
    position = 0.0f;
    playing = 1;
    return true;
}

void QxPreview::process(float* outLeft, float* outRight, int n) {
    if (!left || length == 0) return;
    if (synced) {
        processgrain(outLeft, outRight, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Plain mode ignores step and reads exactly one frame per output frame.
        const auto index = int32_t(position);
        outLeft[i] = left[index];
        outRight[i] = right[index];
        position += 1.0f;
        if (position < float(length)) continue;
        if (!streaming) {
            endPlayback();
            return;
        }
        // Each pass over the ring counts ringSize frames; the last pass is cut to what remains,
        // and a negative remainder ends playback.
        framesToStream -= ringSize;
        if (framesToStream < 0) {
            endPlayback();
            return;
        }
        if (framesToStream < length) length = framesToStream;
        position = 0.0f;
        if (length == 0) {
            endPlayback();
            return;
        }
    }
}

void QxPreview::processgrain(float* outLeft, float* outRight, int n) {
    const float g0 = kGrainLength;
    const float x0 = crossFadeLength;
    for (int i = 0; i < n; ++i) {
        if (!left || length == 0) return;
        // position is the grain's start; with step 1.5, grains start 3993 frames apart while each
        // plays 2662 frames, so the file goes by 1.5 times faster.
        auto index = int64_t(readScale * grainPosition + position);
        if (index >= length) {
            if (!streaming) {
                endPlayback();
                return;
            }
            index %= length; // the ring comes round
        }
        const float remaining = grainIncrement * grainLength - grainPosition;
        float l = left[index];
        float r = right[index];
        if (remaining < x0) {
            // With grainIncrement 1, other is the frame that, read on from here, reaches the next
            // grain's start just as this grain ends, so the new grain continues the faded-in
            // signal; w rises from 0 at 2000 frames left to 0.5 at 1000.
            auto other = int64_t((grainLength * step - remaining) * readScale + position);
            other %= length;
            if (other < 0) other += length;
            const float w = (x0 - remaining) / x0;
            l = gain * ((1.0f - w) * l + w * left[other]);
            r = gain * ((1.0f - w) * r + w * right[other]);
        }
        outLeft[i] += l;
        outRight[i] += r;
        grainPosition += grainIncrement;
        grainCountdown -= 1.0f;
        if (!(grainCountdown > 0.0f)) {
            grainCountdown = g0;
            position += grainLength * step * readScale;
            grainPosition = 0.0f;
        }
    }
}

void QxPreview::stream() {
    if (!streaming || !left || !right) return;
    // d is how far position has run past the write index; when position is behind it after
    // wrapping, the negative difference converts to a large unsigned value, so the branch below
    // fills from the write index to the end of the ring.
    const auto d = uint32_t(int64_t(std::trunc(position - float(ringWriteIndex))));
    if (d < kStreamPiece) return;
    const int32_t n = position >= float(ringWriteIndex) ? int32_t(d) : ringSize - ringWriteIndex;
    // The refill must stay inside both the ring and the arrays.
    if (n >= 0 && int64_t(ringWriteIndex) + n <= ringSize && ringWriteIndex + n <= capacity) {
        file.readfloat(left + ringWriteIndex, right + ringWriteIndex, n);
        ringWriteIndex += n;
        if (ringWriteIndex >= ringSize) ringWriteIndex = 0;
        return;
    }
    MBREAKT("QxPreview::stream logical error");
    endPlayback();
}
