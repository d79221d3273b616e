/*
 * Records the live input into two rings and, on prepare, freezes a loop that blockprocess plays at
 * a variable speed. blockcontinuescall writes every input sample into ring A (2N samples, walking
 * downward) and ring B (N samples, walking upward). While a capture runs, it also writes into the
 * play buffer for the current direction. prepare copies one ring into a play buffer in playing
 * order; setParameter and setsize set the speed, the length L and the crossfade. A tempo change
 * reallocates and clears all eight buffers, and error flag 2 makes the recorder skip blocks
 * meanwhile.
 */
#include "QxLoop.h"

#include <algorithm>
#include <cmath>

#include "QxNoteNames.h"

QxLoop::QxLoop(int effectId, float* table, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), noteTable(table) {
    setName("Looper");
    qxFxNameParameters(*this, {"Size", "Direction", "XFade"});
    // One bar of four beats: with 24000 samples per beat, N is 96000.
    barLength = qxFxTrunc(sysinfo.samplesPerBeat * 4.0f);
    loopLength = 0;
    seamFade = 0.0f;
    capture = 0;
    alloc();
    nullbuffer();
    reset();
}

// Delegates, then joins the tempo manager and runs a rate change, which with an unchanged bar only
// clears the error flag.
QxLoop::QxLoop(int effectId, QxSystemInfo& info) : QxLoop(effectId, nullptr, info) {
    reset();
    onSRATEChange();
    onBPMChange();
    qxFxRegisterTempoClient(*this);
}

QxLoop::~QxLoop() {
    // Both forms leave the tempo-change manager; one that never joined is simply not found.
    qxFxUnregisterTempoClient(*this);
    dealloc();
}

void QxLoop::alloc() {
    const size_t n = static_cast<size_t>(std::max(barLength, 0));
    // The loop's buffers are cleared by nullbuffer only, never by the audio reset: they are kept out
    // of the memory manager's list.
    bool ok = n > 0;
    for (QxFxBuffer* b : {&playALeft, &playARight, &ringALeft, &ringARight})
        ok = ok && b->alloc(nullptr, 2 * n);
    for (QxFxBuffer* b : {&playBLeft, &playBRight, &ringBLeft, &ringBRight}) ok = ok && b->alloc(nullptr, n);
    if (!ok) {
        dealloc();
        // A zero bar is not an allocation failure; onBPMChange reports it as 3.
        if (n > 0) errorFlag = 1;
    }
}

void QxLoop::dealloc() {
    for (QxFxBuffer* b :
         {&playALeft, &playARight, &ringALeft, &ringARight, &playBLeft, &playBRight, &ringBLeft, &ringBRight})
        b->release();
}

void QxLoop::nullbuffer() {
    for (QxFxBuffer* b :
         {&playALeft, &playARight, &ringALeft, &ringARight, &playBLeft, &playBRight, &ringBLeft, &ringBRight})
        b->clear();
}

bool QxLoop::ready() const {
    const size_t n = static_cast<size_t>(std::max(barLength, 0));
    // The play and record paths index up to 2N - 1 and N - 1, so they run only while the sizes
    // match the bar; this also holds them off after a failed allocation.
    return n > 1 && ringBLeft.size() == n && playALeft.size() == 2 * n;
}

void QxLoop::reset() {
    nullbuffer();
    writeA = writeB = 0;
    direction = 1;
    lastLeft = lastRight = 0.0f;
    playPos = speed = seamFade = crossfade = directionValue = 0.0f;
}

void QxLoop::onSRATEChange() {
    onBPMChange();
}

void QxLoop::onBPMChange() {
    // While this is 2, blockcontinuescall skips its blocks.
    errorFlag = 2;
    const int32_t newLength = qxFxTrunc(sysinfo.samplesPerBeat * 4.0f);
    if (newLength == barLength) {
        errorFlag = 0;
        return;
    }
    barLength = newLength;
    // Keeps L, the crossfade and both write positions inside the new bar; the buffers are then
    // reallocated and cleared, so the recording is lost.
    loopLength = std::min(loopLength, std::max(barLength - 1, 0));
    if (crossfade >= static_cast<float>(barLength)) crossfade = static_cast<float>(barLength - 1);
    if (writeA >= 2 * barLength) writeA = 0;
    if (writeB >= barLength) writeB = 0;
    dealloc();
    // Cleared before alloc so that a 1 afterwards can only come from this allocation.
    errorFlag = 0;
    alloc();
    nullbuffer();
    if (errorFlag != 1) errorFlag = barLength == 0 ? 3 : 0;
}

void QxLoop::process(float*, float*) {}

void QxLoop::clock() {}

void QxLoop::setAttribute(int index, int value) {
    if (index == 0) mode = value;
}

bool QxLoop::getBipolarDisplay(unsigned int index) {
    return index == 1;
}

void QxLoop::blockcontinuescall(const float* left, const float* right, int samples) {
    if (errorFlag == 2 || !ready()) return;
    const int32_t n = barLength;
    for (int s = 0; s < samples; ++s) {
        const float l = left[s], r = right[s];
        if (capture) {
            if (direction > 0) {
                // Forward capture fills play A from index 0 up to 2N - 3, then ends.
                if (capturePos >= 0 && capturePos < 2 * n - 2) {
                    playALeft[capturePos] = l;
                    playARight[capturePos] = r;
                    ++capturePos;
                }
                if (capturePos >= 2 * n - 2) capture = 0;
            } else {
                // Reversed capture fills play B from N - 1 down to 1; index 0 keeps what prepare
                // put there.
                if (capturePos >= 1 && capturePos < n) {
                    playBLeft[capturePos] = l;
                    playBRight[capturePos] = r;
                    --capturePos;
                }
                if (capturePos < 1) capture = 0;
            }
        }
        // Positions out of range after a bar change restart at each ring's start: 2N - 1 for the
        // downward ring A, 0 for ring B.
        if (writeA < 0 || writeA >= 2 * n) writeA = 2 * n - 1;
        ringALeft[writeA] = l;
        ringARight[writeA] = r;
        if (--writeA < 0) writeA = 2 * n - 1;
        if (writeB < 0 || writeB >= n) writeB = 0;
        ringBLeft[writeB] = l;
        ringBRight[writeB] = r;
        if (++writeB >= n) writeB = 0;
    }
}

bool QxLoop::prepare() {
    playPos = 0.0f;
    capture = 1;
    seamFade = 0.0f;
    // capture is set even when the buffers are not ready; the recorder checks readiness itself
    // before writing.
    if (!ready()) return true;
    const int32_t n = barLength;
    if (directionValue <= 0.5f) {
        direction = -1;
        capturePos = n - 1;
        // directionValue 0.25 gives speed 0.5 and 0 gives 1; 0.5 gives 0, a frozen loop.
        speed = 1.0f - 2.0f * directionValue;
        // Oldest sample first, then the recording from newest to oldest: forward play sounds reversed.
        const int32_t start = std::clamp(writeA, 0, 2 * n - 1);
        for (int32_t i = 0; i < 2 * n; ++i) {
            const int32_t src = (start + i) % (2 * n);
            playALeft[i] = ringALeft[src];
            playARight[i] = ringARight[src];
        }
    } else {
        direction = 1;
        capturePos = 0;
        speed = 2.0f * directionValue - 1.0f;
        // writeB points at the oldest sample, so play B holds the last bar from oldest to newest.
        const int32_t start = std::clamp(writeB, 0, n - 1);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t src = (start + i) % n;
            playBLeft[i] = ringBLeft[src];
            playBRight[i] = ringBRight[src];
        }
    }
    lastLeft = playALeft[0];
    lastRight = playARight[0];
    return true;
}

float QxLoop::noteFrequency(float v) const {
    const int index = qxFxTrunc(v * 127.0f + 1.0f);
    // Indexes outside 1 to 128 yield 0, which setsize takes as no note and leaves L alone.
    if (noteTable) return index >= 1 && index <= 128 ? noteTable[index] : 0.0f;
    return qxFxNoteFrequency(sysinfo, static_cast<float>(36 + index));
}

void QxLoop::setsize(float v) {
    if (barLength < 2) return;
    // Loops longer than the bar would read past the buffers; every mode keeps L below N.
    const int32_t longest = barLength - 1;
    if (mode == 2) {
        const float frequency = noteFrequency(v);
        // For example, 48000 Hz / 440 Hz truncates to 109 samples; note lengths bypass the
        // minimum-change rule.
        if (frequency > 0.0f) loopLength = std::clamp(qxFxTrunc(sysinfo.sampleRate / frequency), 1, longest);
    } else {
        int32_t length;
        if (mode == 1) {
            const int k = qxFxNoteSyncRow(v);
            // Even rows are 1/32 beat times 2^(k/2), and odd rows are half as long again: row 0 is
            // 1/32 beat, row 1 is 3/64 and row 10 is one beat.
            const double beats = static_cast<double>(1 << (k / 2)) * (k & 1 ? 1.5 / 32.0 : 1.0 / 32.0);
            length = std::min(qxFxTrunc(beats * sysinfo.samplesPerBeat), longest);
        } else {
            // v squared spread over 0 to N - 2, floored so that loops are at least 128 samples:
            // with N = 96000, v = 0.5 gives 23999 + 1 = 24000.
            length = std::max(qxFxTrunc(static_cast<float>(barLength - 2) * v * v), 127) + 1;
            length = std::min(length, longest);
        }
        // Smaller moves are ignored; an accepted synced change starts a seam fade.
        if (std::abs(length - loopLength) >= kMinLengthChange) {
            loopLength = length;
            if (mode == 1) seamFade = 1.0f;
        }
    }
    // Restarts the loop when the position lies past the new end.
    if (playPos >= static_cast<float>(loopLength)) playPos = 0.0f;
}

void QxLoop::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        setsize(value);
        break;
    case 1: {
        directionValue = value;
        const float s = static_cast<float>(direction);
        // Signed by the direction chosen at the last prepare, matching prepare's formula:
        // reversed, value 0.25 plays at +0.5 and 0.75 at -0.5; 0.5 stops in either direction.
        speed = value > 0.5f ? s * (2.0f * value - 1.0f) : -s * (1.0f - 2.0f * value);
        break;
    }
    case 2:
        // In samples, fixed when set: value 0.2 with L = 1001 gives 200; onBPMChange only clamps
        // it to N - 1.
        crossfade = static_cast<float>(loopLength - 1) * value;
        break;
    default:
        break;
    }
}

void QxLoop::blockprocess(float* left, float* right, int samples) {
    if (wetGain == 0.0f || !ready()) return;
    const int32_t n = barLength;
    const int32_t length = loopLength;
    const float lengthF = static_cast<float>(length);
    const float x = crossfade;
    const float d = dryGain;
    const float* aL = playALeft.data();
    const float* aR = playARight.data();
    const float* bL = playBLeft.data();
    const float* bR = playBRight.data();
    for (int s = 0; s < samples; ++s) {
        const float p = playPos;
        // Positions outside 0 to N read index 0.
        int32_t i = (p < 0.0f || p > static_cast<float>(n)) ? 0 : static_cast<int32_t>(p);
        if (i >= length) i = 0; // only a loop without length gets here
        float outL, outR;
        // Forward: over the last x samples the loop fades into play B, the bar recorded before
        // prepare, and r counts the samples left to the loop's end. For example, L = 1000, x = 100
        // and i = 950 give r = 50 and a = 0.5, and the read is bL[N - 50].
        if (speed > 0.0f && static_cast<float>(i) >= lengthF - x && x > 0.0f) {
            const int32_t r = std::max(length - i, 0);
            const float a = (x - static_cast<float>(r)) / x;
            outL = aL[i] * (1.0f - a) + bL[n - r] * a;
            outR = aR[i] * (1.0f - a) + bR[n - r] * a;
        } else if (speed < 0.0f && p < x) {
            const float a = (x - p) / x;
            outL = aL[i + length] * a + aL[i] * (1.0f - a);
            outR = aR[i + length] * a + aR[i] * (1.0f - a);
        } else {
            outL = aL[i];
            outR = aR[i];
        }
        if (seamFade > 0.0f) {
            // seamFade falls by 0.01 per sample, so the fade lasts about 100 samples; lastLeft
            // follows every output, so each step blends with the sample just played.
            const float g = 1.01f - seamFade;
            seamFade -= 0.01f;
            outL = outL * g + seamFade * lastLeft;
            outR = outR * g + seamFade * lastRight;
        }
        lastLeft = outL;
        lastRight = outR;
        left[s] = outL * wetGain + left[s] * d;
        right[s] = outR * wetGain + right[s] * d;

        // Wraps by one loop length; wraps of more than one loop fall through to fmod below.
        float next = p + speed;
        if (length > 0) {
            if (next >= lengthF) next -= lengthF;
            if (next < 0.0f) next += lengthF;
            // Speeds beyond one loop per sample (values outside 0..1) still land inside the loop.
            if (!(next >= 0.0f && next < lengthF)) {
                next = std::fmod(next, lengthF);
                if (next < 0.0f) next += lengthF;
                if (!(next >= 0.0f && next < lengthF)) next = 0.0f;
            }
        } else {
            next = 0.0f;
        }
        playPos = next;
    }
}

void QxLoop::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        if (mode == 2) {
            // The note whose frequency setsize reads (table index n is note n).
            const int note = std::clamp(qxFxTrunc(value * 127.0f + 1.0f), 1, 128);
            // Value 0.5 gives note 64, shown as s_NoteNames[4] with octave 3.
            qxFxText(text, "%s%d", s_NoteNames[note % 12], note / 12 - 2);
        } else if (mode == 1) {
            qxFxNoteSyncText(value, text);
        } else {
            qxFxPlainPercentText(value, text);
        }
        return;
    case 1:
        // Shows -100 to 100: value 0.75 shows 50.00.
        qxFxText(text, "%8.2f", static_cast<double>(200.0f * value - 100.0f));
        return;
    case 2:
        qxFxPlainPercentText(value, text);
        return;
    default:
        return;
    }
}
