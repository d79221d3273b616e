/*
 * Records each zone's input into a circular stereo buffer of 64 beats and plays it back at a speed
 * that falls to zero (tape stop) or rises from zero (tape start). That speed change runs over a
 * tempo-synced or millisecond time, and an oscillator adds a scratch term to the speed and drives
 * a cut-pattern gate. onSRATEChange and onBPMChange size the buffers and derive per-sample
 * factors; prepare resets positions and computes the stop time and fade at each zone start; clock
 * refreshes the oscillator rate, pattern and gate smoothing per tick. blockprocessWet runs the
 * per-sample loop on locals and stores its state back, then applies a DC blocker and the declick
 * stage. setGate with 0 arms a hard start, so the next prepare snaps the curve ramp instead of
 * declicking.
 */
#include "T2Vinyl.h"

#include "T2StereoCircle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

#include "QxDenormals.h"
#include "T2EffectSetup.h"
#include "T2LooperSync.h"

namespace {

// Stop time meaning "never": elapsed never reaches it, so reads stay enabled and the fade start,
// 100 ms earlier, stays out of reach too.
constexpr double kNoStop = 1e13;

// Thirteen rows: "OFF" at row 0, which makes prepare leave the stop time at kNoStop, then 16/1
// down to 2/1, then the straight rows filled from row 5 on. prepare multiplies these lengths by
// samples per beat.
QxSyncList* buildTimeList() {
    auto* list = new QxSyncList(13);
    list->setEntry(0, QxSyncValues[QxSyncOFF] * 4.0, QxSyncStrings[QxSyncOFF]);
    const double whole = QxSyncValues[QxSync1_1];
    list->setEntry(1, whole * 64.0, "16/1");
    list->setEntry(2, whole * 32.0, "8/1");
    list->setEntry(3, whole * 16.0, "4/1");
    list->setEntry(4, whole * 8.0, "2/1");
    t2SetStraightSyncRows(*list, 5);
    return list;
}

// Twenty rows in the order given, so speedRow's 0..19 index them directly; values are scaled by 4
// like the time list, since updateOscillator also multiplies them by samples per beat.
QxSyncList* buildLfoList() {
    static const QxSyncTypes rows[20] = {QxSync1_1,   QxSync1_2P,  QxSync1_1T,  QxSync1_2,   QxSync1_4P,
                                         QxSync1_2T,  QxSync1_4,   QxSync1_8P,  QxSync1_4T,  QxSync1_8,
                                         QxSync1_16P, QxSync1_8T,  QxSync1_16,  QxSync1_32P, QxSync1_16T,
                                         QxSync1_32,  QxSync1_64P, QxSync1_32T, QxSync1_64,  QxSync1_128P};
    auto* list = new QxSyncList(20);
    for (uint32_t row = 0; row < 20; ++row)
        list->setEntry(row, QxSyncValues[rows[row]] * 4.0, QxSyncStrings[rows[row]]);
    return list;
}

// Both lists are owned together, so one function-local static builds and frees them once.
struct VinylLists {
    std::unique_ptr<QxSyncList> time{buildTimeList()};
    std::unique_ptr<QxSyncList> lfo{buildLfoList()};
};

// Built on the first call, which the initializer object below makes happen at load time, before
// any audio processing asks for them.
const VinylLists& vinylLists() {
    static const VinylLists lists;
    return lists;
}

// Builds the lists at load time, before any instance exists.
struct QxStaticInitializers_VinylTimeSync {
    QxStaticInitializers_VinylTimeSync() { vinylLists(); }
};
const QxStaticInitializers_VinylTimeSync doInits_VinylTimeSync;

const char* const kPatternNames[kT2VinylNumPatterns] = {
    "Off",         "Back Cut 1",  "Back Cut 2", "Back Cut 3", "Back Cut 4", "Front Cut 1", "Front Cut 2",
    "Front Cut 3", "Front Cut 4", "Mid Cut 1",  "Mid Cut 2",  "Dbl Cut 1",  "Dbl Cut 2"};

} // namespace

const QxSyncList& t2VinylTimeSync() {
    return *vinylLists().time;
}

const QxSyncList& t2VinylLfoSpeed() {
    return *vinylLists().lfo;
}

namespace {

// A cut pattern as at most two open ranges of the phase where it cuts; the infinities stand for
// "no bound", so the comparisons match the pattern's own strict ones.
struct CutWindows {
    float lo1, hi1, lo2, hi2;
    float gate(float p) const { return (p > lo1 && p < hi1) || (p > lo2 && p < hi2) ? 0.0f : 1.0f; }
};

// Gives the same result as evalutePattern for patterns 1..12, but as data computed once per block,
// so the per-sample gate is two range tests. Example: pattern 11 cuts on (0.25, 0.5) and above
// 0.75. Any other number gives empty windows, because p > 0 && p < 0 never holds, so the gate
// stays 1.
CutWindows cutWindows(int pattern) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (pattern) {
    case 1:
        return {0.8f, inf, 0.0f, 0.0f};
    case 2:
        return {0.6f, inf, 0.0f, 0.0f};
    case 3:
        return {0.4f, inf, 0.0f, 0.0f};
    case 4:
        return {0.2f, inf, 0.0f, 0.0f};
    case 5:
        return {-inf, 0.2f, 0.0f, 0.0f};
    case 6:
        return {-inf, 0.4f, 0.0f, 0.0f};
    case 7:
        return {-inf, 0.6f, 0.0f, 0.0f};
    case 8:
        return {-inf, 0.8f, 0.0f, 0.0f};
    case 9:
        return {0.25f, 0.75f, 0.0f, 0.0f};
    case 10:
        return {-inf, 0.25f, 0.75f, inf};
    case 11:
        return {0.25f, 0.5f, 0.75f, inf};
    case 12:
        return {0.5f, 0.75f, -inf, 0.25f};
    default:
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

} // namespace

// Boundaries stay open: pattern 1 at p = 0.8 still plays. Pattern 0 and out-of-range numbers
// always give 1.
float evalutePattern(int pattern, float p) {
    bool silent = false;
    switch (pattern) {
    case 1:
        silent = p > 0.8f;
        break;
    case 2:
        silent = p > 0.6f;
        break;
    case 3:
        silent = p > 0.4f;
        break;
    case 4:
        silent = p > 0.2f;
        break;
    case 5:
        silent = p < 0.2f;
        break;
    case 6:
        silent = p < 0.4f;
        break;
    case 7:
        silent = p < 0.6f;
        break;
    case 8:
        silent = p < 0.8f;
        break;
    case 9:
        silent = p > 0.25f && p < 0.75f;
        break;
    case 10:
        silent = p < 0.25f || p > 0.75f;
        break;
    case 11:
        silent = (p > 0.25f && p < 0.5f) || p > 0.75f;
        break;
    case 12:
        silent = (p > 0.5f && p < 0.75f) || p < 0.25f;
        break;
    default:
        break;
    }
    return silent ? 0.0f : 1.0f;
}

// Walks in equal steps of (goal - current) * factor, fixed when the goal changes, so it arrives in
// about 1/factor calls. From 0 to 1 with factor 0.01 the step is 0.01 and it arrives after 100
// calls. Once the distance is no larger than one step, it snaps to the goal and clears the step.
float T2Vinyl::Ramp::follow(float goal, float factor) {
    if (std::fabs(goal - current) > std::fabs(increment)) {
        // Recomputing only on a new goal keeps the step constant, so the walk is linear, not
        // exponential.
        if (goal != target) {
            target = goal;
            increment = (goal - current) * factor;
        }
        current += increment;
    } else {
        increment = 0.0f;
        current = goal;
    }
    return current;
}

// Rounds v * 12 to the nearest row and caps at 12: v = 0.6 gives 7.7, row 7; v = 1 gives row 12.
uint32_t T2Vinyl::timeRow(float v) {
    return std::min(static_cast<uint32_t>(t2UnitValue(v) * 12.0f + 0.5f), 12u);
}

// v = 0.5 gives 10.0, row 10; v = 1 gives 19.5, capped at row 19.
uint32_t T2Vinyl::speedRow(float v) {
    return std::min(static_cast<uint32_t>(19.0f * t2UnitValue(v) + 0.5f), 19u);
}

int T2Vinyl::patternOf(float v) {
    return std::min(static_cast<int>(t2UnitValue(v) * 12.0f + 0.5f), 12);
}

T2Vinyl::T2Vinyl(int type, QxSystemInfo& info) : QxEffect(type, kNumParameters, info) {
    setName("Vinyl");
    static const char* const names[kNumParameters] = {"Time",  "Slope", "Scratch",
                                                      "Speed", "Curve", "Pattern"};
    static const float defaultValues[kNumParameters] = {0.6f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f};
    t2SetUpParameters(*this, names, defaultValues);
}

T2Vinyl::~T2Vinyl() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Vinyl::updateGateRampFactor() {
    // Gate ramp length in samples: smoothing 0, 1 and 2 give 0.5, 50.5 and 100.5 ms. At 44.1
    // samples per ms, smoothing 1 is about 2227 samples, a factor of about 0.00045. The max keeps
    // the factor at most 1, a one-sample jump.
    gateRampFactor = 1.0f / std::max(1.0f, (static_cast<float>(smoothing) * 50.0f + 0.5f) * gateSamplesPerMs);
}

void T2Vinyl::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    gateSamplesPerMs = sysinfo.samplesPerMs;
    samplesPerMs = sr * 0.001f;
    updateGateRampFactor();
    curveRampFactor = 1.0f / std::max(1.0f, gateSamplesPerMs);
    // Scratch depth fades in while the read position is within its first 10 ms; blockprocessWet
    // compares this length against r.
    scratchRampLength = 0.01 * sr;
    declick.setSampleRate(sr);
    // The buffer length depends on samples per beat, so a rate change resizes as well.
    onBPMChange();
}

void T2Vinyl::onBPMChange() {
    // 64 beats of samples: 24000 samples per beat (120 BPM at 48 kHz) gives 1536000. A nonpositive
    // or huge value gives length 0, which blockprocessWet answers with silence.
    const float beats = sysinfo.samplesPerBeat * 64.0f;
    const uint32_t wanted = beats > 0.0f && beats < 2.0e9f ? static_cast<uint32_t>(beats) : 0u;
    if (wanted == bufferLength && leftBuffer.data) return;
    // Each array holds one sample beyond the length.
    if (leftBuffer.resize(size_t{wanted} + 1) && rightBuffer.resize(size_t{wanted} + 1)) {
        bufferLength = wanted;
    } else {
        errorFlag = 1;
        // If a resize fails, the length falls back to what both arrays still hold, minus that
        // extra sample.
        const uint64_t held = std::min(leftBuffer.size, rightBuffer.size);
        bufferLength = held > 0 ? static_cast<uint32_t>(held - 1) : 0u;
    }
    // Keeps the write position and recorded count inside a possibly shorter buffer.
    if (writePosition < 0 || static_cast<uint32_t>(writePosition) >= bufferLength) writePosition = 0;
    recordedCount = std::min(recordedCount, bufferLength);
}

void T2Vinyl::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, t2UnitValue(value));
}

void T2Vinyl::setAttribute(int index, int value) {
    // Attribute 0 is the mode (0 stop, 1 start, 2 stop in ms, as listed by getAttributeOptions);
    // attribute 5 is the gate smoothing that updateGateRampFactor reads.
    if (index == 0) mode = static_cast<uint32_t>(value);
    if (index == 5) smoothing = static_cast<uint32_t>(value);
}

int T2Vinyl::getAttribute(int index) const {
    if (index == 0) return static_cast<int>(mode);
    if (index == 5) return static_cast<int>(smoothing);
    return 0;
}

void T2Vinyl::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 0) options.insert(options.end(), {"Tape Stop", "Tape Start", "Tape Stop MSec"});
    if (index == 5) options.insert(options.end(), {"Abrupt", "Smooth", "Very Smooth"});
}

void T2Vinyl::updateOscillator() {
    // One oscillator cycle in whole samples: 24000 samples per beat and a one-beat row give a
    // period of 24000 and an increment of 1/24000. Periods under one sample fall back to increment
    // 1.
    const double period =
        std::trunc(sysinfo.samplesPerBeatD * t2VinylLfoSpeed().getLength(speedRow(values[3])));
    oscillatorIncrement = period >= 1.0 ? 1.0 / static_cast<float>(period) : 1.0;
}

void T2Vinyl::reset() {
    // Zero recorded samples makes the whole buffer read as silence without clearing it.
    recordedCount = 0;
    dcLeft[0] = dcLeft[1] = dcRight[0] = dcRight[1] = 0.0f;
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

void T2Vinyl::clock() {
    updateOscillator();
    pattern = patternOf(values[5]);
    updateGateRampFactor();
}

bool T2Vinyl::prepareWithTotalRunTime(double, bool) {
    return prepare();
}

bool T2Vinyl::prepare() {
    const float sr = sysinfo.sampleRate;
    writePosition = 0;
    elapsed = 0.0;
    readPosition = 0.0;
    // Start mode applies only to mode 1, and it is dropped below when there is no stop time, so
    // mode 1 with Time off plays straight.
    startMode = mode == 1;
    // Nothing recorded yet: the whole buffer reads as silence, without clearing it here.
    recordedCount = 0;

    const float time = values[0];
    stopTime = kNoStop;
    if (mode == 0 || mode == 1) {
        const uint32_t row = timeRow(time);
        if (row > 0) stopTime = std::trunc(sysinfo.samplesPerBeatD * t2VinylTimeSync().getLength(row));
    } else if (mode == 2) {
        // Millisecond mode: time 0.6 gives a = 0.4, so 0.16 * 5000 + 10 = 810 ms; time 1 gives the
        // shortest, 10 ms. Values that round to row 0 turn stopping off, as in the beat modes.
        if (time != 0.0f && timeRow(time) != 0) {
            const float a = 1.0f - time;
            stopTime = static_cast<double>((a * a * 5000.0f + 10.0f) * sysinfo.samplesPerMs);
        }
    }
    if (stopTime >= kNoStop) startMode = false;

    // The fade starts 100 ms before the stop; as 1 - f^2 with f = (e - fadeStart) * fadeFactor, it
    // reaches 0 exactly at the stop. A stop shorter than 100 ms starts already inside the fade; a
    // tape start never fades.
    fadeStart = startMode ? kNoStop : stopTime - 0.1 * sr;
    fadeFactor = 1.0 / (0.1 * sr);
    oscillatorPhase = 0.0;
    updateOscillator();
    pattern = patternOf(values[5]);
    // The gate starts at the pattern's value at phase 0, so a pattern that cuts there begins
    // silent instead of ramping down.
    gateRamp.target = gateRamp.current = evalutePattern(pattern, 0.0f);
    gateRamp.increment = 0.0f;
    updateGateRampFactor();

    // After a gate-off, or on the first start, the curve ramp snaps to Curve and declick is
    // cancelled; a retrigger while sounding hands the jump back to the buffer start to declick
    // instead.
    if (hardStart) {
        hardStart = false;
        curveRamp.target = curveRamp.current = values[4];
        curveRamp.increment = 0.0f;
        declick.cancel();
    } else {
        declick.start();
    }
    return true;
}

void T2Vinyl::setGate(unsigned int gate) {
    // Only gate-off acts: it clears the DC blocker state and arms a hard start for the next
    // prepare.
    if (gate != 0) return;
    dcLeft[0] = dcLeft[1] = dcRight[0] = dcRight[1] = 0.0f;
    hardStart = true;
}

void T2Vinyl::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    // Fewer than two samples leaves no pair to interpolate, so the block is silenced.
    if (!leftBuffer.data || !rightBuffer.data || bufferLength < 2) {
        std::fill(left, left + samples, 0.0f);
        std::fill(right, right + samples, 0.0f);
        return;
    }
    QxDenormals denormals;

    float* bufL = leftBuffer.data;
    float* bufR = rightBuffer.data;
    // Each input sample is recorded just before its output sample is read, so playback never
    // hears input that comes later in the piece, however the stream is cut into pieces.
    const uint32_t bufferEnd = bufferLength;
    auto writeAt = static_cast<uint32_t>(writePosition);
    uint32_t recorded = recordedCount;
    auto recordSample = [&](int at) {
        bufL[writeAt] = left[at];
        bufR[writeAt] = right[at];
        // Wrapping once means the whole buffer now holds this zone's audio.
        if (++writeAt >= bufferEnd) {
            writeAt = 0;
            recorded = bufferEnd;
        } else if (writeAt > recorded) {
            recorded = writeAt;
        }
    };
    // The same for a stretch that nothing reads while it goes in.
    auto recordRun = [&](int at, int n) {
        if (n <= 0) return;
        const T2CircleWrite written =
            writeIntoCircle(bufL, bufR, bufferEnd, writeAt, left + at, right + at, n);
        writeAt = written.next;
        if (written.wrapped)
            recorded = bufferEnd;
        else if (writeAt > recorded)
            recorded = writeAt;
    };
    const double length = bufferLength;
    const float slope = values[1];
    const float depth = values[2];
    const float curve = values[4];
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    constexpr double kStartAngle = 1.5 * std::numbers::pi; // the scratch starts at -1

    // The block's state lives in locals: the output stores could alias the float members.
    const double stop = stopTime;
    const double fadeAt = fadeStart;
    const double fadeScale = fadeFactor;
    const bool starting = startMode;
    const double increment = oscillatorIncrement;
    const double rampLength = scratchRampLength;
    const float curveFactor = curveRampFactor;
    const float gateFactor = gateRampFactor;
    const CutWindows cut = cutWindows(pattern);
    Ramp curveR = curveRamp;
    Ramp gateR = gateRamp;
    // A settled ramp stays at its goal: no need to follow it sample by sample.
    const bool curveSettled = curveR.current == curve && curveR.increment == 0.0f;
    const bool gateSettled = pattern <= 0 && gateR.current == 1.0f && gateR.increment == 0.0f;
    double e = elapsed;
    double r = readPosition;
    double phase = oscillatorPhase;

    // At standstill without scratch the read position no longer moves (the speed is exactly 0)
    // and nothing is read: only the oscillator, the ramps and the fade go on.
    const bool standstillPlain = !starting && depth == 0.0f && stop > 0.0;
    for (int i = 0; i < samples; ++i) {
        if (standstillPlain && e >= stop) {
            // The rest of the block is still recorded, so the buffer keeps following the input.
            recordRun(i, samples - i);
            if (curveSettled && gateSettled) {
                // the oscillator goes on alone; the silence only takes the fade's sign, sample by
                // sample independent of the others
                for (int j = i; j < samples; ++j) {
                    phase += increment;
                    if (phase > 1.0) phase = 0.0;
                }
                // the count is a whole number: e + n is exact, and once past the fade's start it
                // stays past
                int j = i;
                for (; j < samples && !(e + static_cast<double>(j - i) > fadeAt); ++j) {
                    left[j] = 0.0f;
                    right[j] = 0.0f;
                }
                for (; j < samples; ++j) {
                    const double f = (e + static_cast<double>(j - i) - fadeAt) * fadeScale;
                    const float out = 0.0f * static_cast<float>(1.0 - f * f);
                    left[j] = out;
                    right[j] = out;
                }
                // e advances by the skipped count in one step; r does not change.
                e += static_cast<double>(samples - i);
                break;
            }
            // Per-sample fallback while a ramp still moves, so the ramps end where the normal loop
            // would leave them.
            for (; i < samples; ++i) {
                phase += increment;
                if (phase > 1.0) phase = 0.0;
                if (!curveSettled) curveR.follow(curve, curveFactor);
                float outL = 0.0f, outR = 0.0f;
                if (!gateSettled) {
                    const float gate = gateR.follow(cut.gate(static_cast<float>(phase)), gateFactor);
                    outL *= gate;
                    outR *= gate;
                }
                if (e > fadeAt) {
                    const double f = (e - fadeAt) * fadeScale;
                    const auto fade = static_cast<float>(1.0 - f * f);
                    outL *= fade;
                    outR *= fade;
                }
                left[i] = outL;
                right[i] = outR;
                e += 1.0;
            }
            break;
        }
        recordSample(i);
        double x = r;
        // one subtraction as the playback passes the circle once; a full modulo beyond that
        if (x > length) x -= length;
        if (x > length) x = std::fmod(r, length);
        float outL = 0.0f, outR = 0.0f;
        // Reads happen only before the stop, or always in start mode. With length 1000, x = 998.4
        // reads samples 998 and 999 at weight 0.4, while x = 999.2 is skipped as silence.
        if (x < length - 1.0 && x >= 0.0 && (e < stop || starting)) {
            // x < length - 1: the partner k + 1 lies inside the buffer
            const auto k = static_cast<uint32_t>(x);
            const uint32_t k2 = k + 1;
            const auto w = static_cast<float>(x - static_cast<double>(k));
            float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;
            // Both samples recorded gives ordinary interpolation; with only k recorded, k + 1
            // counts as 0.
            if (k2 < recorded) {
                l0 = bufL[k];
                r0 = bufR[k];
                l1 = bufL[k2];
                r1 = bufR[k2];
            } else if (k < recorded) {
                // above the recorded count the buffer reads as silence
                l0 = bufL[k];
                r0 = bufR[k];
            }
            outL = l0 + (l1 - l0) * w;
            outR = r0 + (r1 - r0) * w;
        }

        // After standstill the output is silent until the next zone start; holding the curve
        // there keeps the read position from running off.
        auto q = static_cast<float>(e / stop);
        if (q > 1.0f) q = 1.0f;
        const float c = tapeStopSlope(q, slope);
        // A tape stop runs from speed 1 down to 0, a start from 0 up to 1. With slope 0 the curve
        // is linear, so halfway through the stop the speed is 0.5. With slope 1, c = 1 - (1 -
        // q)^3, so halfway it is 0.125.
        const float v = starting ? std::min(c, 1.0f) : 1.0f - c;

        phase += increment;
        // The phase wraps to 0 instead of subtracting 1, so each cycle drops its overshoot.
        if (phase > 1.0) phase = 0.0;
        const float shape = curveSettled ? curve : curveR.follow(curve, curveFactor);
        // without scratch depth the term is zero: the sine is not worth computing
        double k = 0.0;
        if (depth != 0.0f) {
            // The sine is -1 at phase 0 and 1 at phase 0.5, and scratchStopSlope maps -1 to -1 and
            // 1 to 1 for any curve. So k runs from 0 to -2 * depth and back: the scratch only
            // slows or reverses playback.
            const auto s = static_cast<float>(std::sin(kTwoPi * phase + kStartAngle));
            double d = depth;
            if (r < rampLength) d *= r / rampLength;
            k = -d * (scratchStopSlope(s, shape) + 1.0f);
        }

        if (!gateSettled) {
            const float gate = gateR.follow(cut.gate(static_cast<float>(phase)), gateFactor);
            outL *= gate;
            outR *= gate;
        }

        if (e > fadeAt) {
            const double f = (e - fadeAt) * fadeScale;
            const auto fade = static_cast<float>(1.0 - f * f);
            outL *= fade;
            outR *= fade;
        }
        left[i] = outL;
        right[i] = outR;

        // A negative sum moves the read position back; the range test above silences positions
        // before the buffer start.
        r += v + k;
        // A non-finite position restarts at 0, so later reads stay valid.
        if (!std::isfinite(r)) r = 0.0;
        e += 1.0;
    }
    writePosition = static_cast<int32_t>(writeAt);
    recordedCount = recorded;
    elapsed = e;
    readPosition = r;
    oscillatorPhase = phase;
    curveRamp = curveR;
    gateRamp = gateR;

    // One-pole DC blocker, y = x - x_prev + 0.998 * y_prev, run over the finished block. Its state
    // carries across blocks and is cleared on gate-off.
    float inL = dcLeft[0], outL = dcLeft[1];
    float inR = dcRight[0], outR = dcRight[1];
    for (int i = 0; i < samples; ++i) {
        const float xl = left[i];
        outL = xl - inL + 0.998f * outL;
        inL = xl;
        left[i] = outL;
        const float xr = right[i];
        outR = xr - inR + 0.998f * outR;
        inR = xr;
        right[i] = outR;
    }
    dcLeft[0] = inL;
    dcLeft[1] = outL;
    dcRight[0] = inR;
    dcRight[1] = outR;

    // Declick runs last, on the DC-blocked output.
    declick.process(left, right, samples);
}

void T2Vinyl::getParameterValueStringWithMode(unsigned int index, char textMode, float value, char* text) {
    if (!text) return;
    switch (index) {
    case 0:
        // Text mode 2 shows prepare's millisecond formula: value 0.6 shows "810 ms", 0.1 shows
        // "4.06 s", and exactly 0 shows Off.
        if (textMode == 2) {
            if (value == 0.0f) {
                std::snprintf(text, kQxValueTextSize, "Off");
                break;
            }
            const float a = 1.0f - t2UnitValue(value);
            const float t = a * a * 5000.0f + 10.0f;
            if (t < 1000.0f)
                std::snprintf(text, kQxValueTextSize, "%3.0f ms", static_cast<double>(t));
            else if (t < 10000.0f)
                std::snprintf(text, kQxValueTextSize, "%2.2f s", static_cast<double>(t * 0.001f));
            else
                std::snprintf(text, kQxValueTextSize, "%2.1f s", static_cast<double>(t * 0.001f));
        } else {
            std::snprintf(text, kQxValueTextSize, "%s", t2VinylTimeSync().getName(timeRow(value)));
        }
        break;
    case 3:
        std::snprintf(text, kQxValueTextSize, "%s", t2VinylLfoSpeed().getName(speedRow(value)));
        break;
    case 5: {
        // Rounded like patternOf but uncapped; a value above 12 leaves the text unchanged.
        const auto p = static_cast<int>(t2UnitValue(value) * 12.0f + 0.5f);
        if (p <= 12) std::snprintf(text, kQxValueTextSize, "%s", kPatternNames[p]);
        break;
    }
    default:
        // Other parameters are shown as percent: 0.25 gives 25.00.
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
        break;
    }
}

float T2Vinyl::getNumSteps(unsigned int index, int textMode) const {
    // Speed has 20 rows. Time has 13 rows in the beat modes and is continuous (0 steps) in
    // millisecond mode.
    if (index == 3) return 20.0f;
    if (index == 0) return textMode == 2 ? 0.0f : 13.0f;
    return 0.0f;
}
