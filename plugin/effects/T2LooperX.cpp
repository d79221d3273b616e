/*
 * Looper A records its input once per full restart into a buffer of eight beats plus one slot. It
 * replays that buffer from its start in segments of tempo-synced or millisecond length. A
 * four-step pattern sets each segment's share of the base length and its direction, "Size +/-"
 * ramps the base over the zone, and swing alternates long and short segments and the panned side.
 * prepare starts a sequence, and blockprocessWet records, reads and gates it, calling startSegment
 * at each segment end. The declicker smooths restarts.
 */
#include "T2LooperX.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>

#include "QxDenormals.h"
#include "T2EffectSetup.h"
#include "T2LooperSync.h"

const QxSyncList& t2LooperASyncList64() {
    return t2LooperSyncPlain();
}

const QxSyncList& t2LooperASyncListTP64() {
    return t2LooperSyncAll();
}

// Each row gives the four steps' shares of the base length, which is four sync units, so 0.25 is
// one unit. A negative share plays that segment reversed.
const float s_SizePattern[kT2LooperAPatterns][4] = {
    {0.25f, 0.25f, 0.25f, 0.25f},    // "Regular"
    {0.25f, -0.25f, 0.25f, -0.25f},  // "Reverse"
    {0.25f, 0.25f, -0.25f, -0.25f},  // "Double Reverse"
    {0.25f, -0.25f, -0.25f, -0.25f}, // "Tripple Reverse"
    {0.25f, 0.25f, -0.5f, -0.5f},    // "Long Reverse"
    {0.25f, 0.25f, 0.5f, 0.5f},      // "Get Slow"
    {0.25f, 0.25f, 0.125f, 0.125f},  // "Get Fast"
    {0.25f, 0.5f, 0.125f, 0.125f},   // "Wonky"
    {0.125f, 0.125f, 0.5f, -0.25f},  // "Wonky 2"
};

// Mode 2 maps v on a square law to 2..100 ms (0 gives 100 ms, 0.5 gives 26.5 ms, 1 gives 2 ms),
// times samplesPerMs. A mode without a list gives 0, and so does every base length built from it.
double getSamplesForSyncModeLooper(unsigned int mode, const QxSystemInfo& info, float value, double) {
    const float v = t2UnitValue(value);
    if (mode == 2) {
        const float ms = (1.0f - v) * (1.0f - v) * 98.0f + 2.0f;
        return static_cast<double>(ms * info.samplesPerMs);
    }
    const QxSyncList* list = t2LooperSyncListForMode(mode);
    return list ? t2LooperSyncedSamples(*list, v, info) : 0.0;
}

// Without a buffer it returns an empty string and writes nothing. Otherwise it returns `text`. In
// mode 2, values of 100 ms or more show no decimals.
const char* getTextForSyncMode(unsigned int mode, float value, const QxSystemInfo&, char* text,
                               size_t textSize) {
    if (!text || textSize == 0) return "";
    const float v = t2UnitValue(value);
    if (mode == 2) {
        const float t = (1.0f - v) * (1.0f - v) * 198.0f + 2.0f;
        std::snprintf(text, textSize, t >= 100.0f ? "%2.0f ms" : "%2.2f ms", static_cast<double>(t));
    } else {
        t2LooperSyncText(mode, v, text, textSize);
    }
    return text;
}

T2LooperX::T2LooperX(int type, QxSystemInfo& info) : QxEffect(type, kNumParameters, info) {
    setName("Looper A");
    static const char* const names[kNumParameters] = {"Size",  "Size +/-", "Pitch +/-", "Pan",
                                                      "Decay", "Swing",    "Volume"};
    static const float defaultValues[kNumParameters] = {0.28f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f};
    t2SetUpParameters(*this, names, defaultValues);
}

T2LooperX::~T2LooperX() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

// onBPMChange runs here because the buffer length in samples depends on the rate too. The fade is
// kept at 1 sample or more because the gate and edge fades divide by it.
void T2LooperX::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    volumeCoefficient = std::exp(-3141.5925f / sr); // 500 Hz
    declick.setSampleRate(sr);
    samplesPerMs = sr * 0.001f;
    onBPMChange();
    fadeLength = std::max<uint32_t>(static_cast<uint32_t>(sysinfo.rateRatio * 32.0f), 1u);
}

// Example: 22050 samples per beat ask for 176400 slots, allocated as 176401. A non-positive, NaN
// or too large beat length gives 0. Nothing is reallocated when the length is unchanged and a
// buffer exists.
void T2LooperX::onBPMChange() {
    const float beats = sysinfo.samplesPerBeat * 8.0f;
    const uint32_t wanted = beats > 0.0f && beats < 4.0e9f ? static_cast<uint32_t>(beats) : 0u;
    if (wanted == recordLength && leftRecord.data) return;
    if (leftRecord.resize(size_t{wanted} + 1) && rightRecord.resize(size_t{wanted} + 1)) {
        recordLength = wanted;
    } else {
        // Keep every read and write inside what the buffers really hold.
        errorFlag = 1;
        const uint64_t held = std::min(leftRecord.size, rightRecord.size);
        recordLength = held > 0 ? static_cast<uint32_t>(held - 1) : 0u;
    }
    // A shorter buffer must not leave the write position past its end. last + 1 is what
    // blockprocessWet treats as a finished recording.
    if (writePosition > recordLength + 1) writePosition = recordLength + 1;
}

void T2LooperX::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, t2UnitValue(value));
}

// Values are stored as given. patternRow clamps the pattern. A sync mode above 2 gives a base
// length of 0. A pitch mode outside 0..2 leaves startSegment's speed as it was apart from its
// sign.
void T2LooperX::setAttribute(int index, int value) {
    switch (index) {
    case 0:
        syncModeAttr = static_cast<uint32_t>(value);
        break;
    case 1:
        sizePattern = static_cast<uint32_t>(value);
        break;
    case 2:
        pitchMode = value;
        break;
    case 6:
        endless = value != 0;
        break;
    default:
        break;
    }
}

int T2LooperX::getAttribute(int index) const {
    switch (index) {
    case 0:
        return static_cast<int>(syncModeAttr);
    case 1:
        return static_cast<int>(sizePattern);
    case 2:
        return pitchMode;
    case 6:
        return endless ? 1 : 0;
    default:
        return 0;
    }
}

void T2LooperX::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case 0:
        options.insert(options.end(), {"Sync Plain", "Sync All", "Milliseconds"});
        break;
    case 1:
        options.insert(options.end(), {"Regular", "Reverse", "Double Reverse", "Tripple Reverse",
                                       "Long Reverse", "Get Slow", "Get Fast", "Wonky", "Wonky 2"});
        break;
    case 2:
        options.insert(options.end(), {"Up/Down", "Static", "Wonky"});
        break;
    case 6:
        options.insert(options.end(), {"Normal", "Endless"});
        break;
    default:
        break;
    }
}

// The write position is kept, so a recording in progress goes on into a zeroed buffer.
void T2LooperX::reset() {
    if (leftRecord.data) std::fill(leftRecord.data, leftRecord.data + leftRecord.size, 0.0f);
    if (rightRecord.data) std::fill(rightRecord.data, rightRecord.data + rightRecord.size, 0.0f);
    declick.lastLeft = declick.lastRight = 0.0f;
    declick.cancel();
}

// At v = 0 the factor is 0.125, at exactly 0.5 it is 1, at 0.6 it is 1.25 and at 1 it is 4.25.
float T2LooperX::sizeFactor(float v) {
    if (v < 0.5f) return 1.75f * v + 0.125f;
    if (v == 0.5f) return 1.0f;
    return 7.5f * v - 3.25f;
}

// At 0 the speed is 0.25, at 0.5 it is 1 and at 1 it is 3.
float T2LooperX::staticSpeed(float v) {
    return v > 0.5f ? 4.0f * v - 1.0f : 1.5f * v + 0.25f;
}

const float* T2LooperX::patternRow() const {
    return s_SizePattern[std::min<uint32_t>(sizePattern, kT2LooperAPatterns - 1)];
}

double T2LooperX::computeBaseLength() const {
    return getSamplesForSyncModeLooper(syncModeAttr, sysinfo, values[0]) * 4.0;
}

// runTime is the zone length clamped to 0..INT32_MAX, with negative and NaN giving 0.
// runTimeCounter then counts output samples against it for startSegment's ramp.
bool T2LooperX::prepareWithTotalRunTime(double zoneLength, bool) {
    baseLength = computeBaseLength();
    runTime = zoneLength >= 0.0 ? static_cast<int32_t>(std::min(zoneLength, double{INT32_MAX})) : 0;
    runTimeCounter = 0;
    return prepare();
}

bool T2LooperX::prepare() {
    // In "Endless" a retrigger only fades through the declicker while recording and segments go
    // on.
    if (endless && !hardStart) {
        declick.start();
        return true;
    }
    segmentCount = 0;
    writePosition = 0;
    recording = true;
    readPosition = 0.0;
    speed = 1.0;
    // The cap keeps the first segment, which plays while it is being recorded, no faster than the
    // recording.
    if (pitchMode == 1) speed = std::min(staticSpeed(values[2]), 1.0f);
    segmentSilent = false;
    patternStep = 0;
    const double first = patternRow()[0] * baseLength;
    // The first segment is step 0, lengthened by swing, plus 1.1 samples. Because swing is
    // cleared, startSegment shortens the next segment, and long and short alternate from there.
    segmentLength = first + 1.1 + values[5] * 0.25 * first;
    swing = false;
    gainLeft = 1.0f;
    gainRight = 1.0f - values[3];
    gateLength = (values[4] * 0.875 + 0.125) * segmentLength;
    // After a gate-off the volume jumps to its target and any declick fade is dropped.
    if (hardStart) {
        hardStart = false;
        smoothedVolume = values[6];
        declick.cancel();
    } else {
        declick.start();
    }
    return true;
}

void T2LooperX::setGate(unsigned int gate) {
    if (gate == 0) hardStart = true;
}

void T2LooperX::startSegment(int32_t counterBefore) {
    // Steps 0..3 repeat, and prepare has already played step 0. A counter at the zone's end is
    // held at runTime - 1, so the ramp stops just short of the full target.
    patternStep = (patternStep + 1) & 3u;
    // A zone without length has nothing to ramp over.
    if (runTime <= 0)
        runTimeCounter = 0;
    else if (counterBefore >= runTime)
        runTimeCounter = runTime - 1;

    baseLength = computeBaseLength();
    const double target = baseLength * sizeFactor(values[1]);
    const float progress =
        runTime > 0 ? static_cast<float>(runTimeCounter) / static_cast<float>(runTime) : 0.0f;
    // Example: base 44100, "Size +/-" at 1 (target 187425) and halfway through the zone give
    // 115762.5 samples before the step's share is applied.
    const double ramped = progress * (target - baseLength) + baseLength;

    const float share = patternRow()[patternStep];
    const double length = std::fabs(share) * ramped + 0.5;
    double swingTerm = values[5] * 0.25 * length;
    if (!swing) swingTerm = -swingTerm;
    segmentLength = length + swingTerm;
    segmentCount = 0;
    segmentSilent = false;
    // Forward segments read from slot 0 and reversed ones from their last position down, so each
    // segment replays the start of the recording.
    readPosition = share < 0.0f ? segmentLength - 1.0 : 0.0;

    switch (pitchMode) {
    case 0: // "Up/Down": drifts by up to 0.1 per segment
        // Example: "Pitch +/-" at 0.75 adds 0.05 per segment. The base is the last speed's
        // magnitude, so reversed steps do not undo the drift.
        speed = std::fabs(speed) + (values[2] * 0.2 - 0.1);
        break;
    case 1:
        speed = staticSpeed(values[2]);
        break;
    case 2:
        speed = 1.0;
        break;
    default:
        break;
    }
    speed = share >= 0.0f ? std::fabs(speed) : -std::fabs(speed);

    if (swing) {
        gainLeft = 1.0f;
        gainRight = 1.0f - values[3];
    } else {
        gainLeft = 1.0f - values[3];
        gainRight = 1.0f;
    }
    swing = !swing;
    gateLength = (values[4] * 0.875 + 0.125) * segmentLength;
}

// The gain is 0 past gateLength. It ramps up over the first fadeLength counts and down over the
// fadeLength counts before the truncated gate length, when the gate is at least that long.
// Example: fade 32, gateLength 1000.7 and count 984 give 0.5.
float T2LooperX::gateGain() const {
    const double count = segmentCount;
    const int64_t fade = fadeLength;
    const int64_t g = static_cast<int64_t>(gateLength);
    if (count > gateLength) return 0.0f;
    if (count < static_cast<double>(fade)) return static_cast<float>(count / static_cast<double>(fade));
    if (g >= fade && count > static_cast<double>(g - fade))
        return static_cast<float>(1.0 - (count - static_cast<double>(g - fade)) / static_cast<double>(fade));
    return 1.0f;
}

// Example: fade 32, segment 1000 and position 984 give 1 - 16/32 = 0.5.
float T2LooperX::edgeGain(double position) const {
    const int64_t p = static_cast<int64_t>(position);
    const int64_t fade = fadeLength;
    const int64_t s = static_cast<int64_t>(segmentLength);
    if (p < fade) return static_cast<float>(p) / static_cast<float>(fade);
    if (p > s - fade) return 1.0f - static_cast<float>(p - (s - fade)) / static_cast<float>(fade);
    return 1.0f;
}

namespace {

// Samples from here on (at most `most`) that stay inside the segment, past the gate's fade-in,
// before its fade-out and the segment's end, with the read between the edge fades, inside the
// recording and behind the recording position: there the gate and edge gains are exactly 1.
// Positions keep a margin of one sample against rounding; 0 when no such run starts here.
int plainRun(int most, double readPos, double speed, uint32_t count, int32_t counter, double available,
             double entries, double segLength, double gateLen, double gateFadeAt, int64_t edgeFadeAt,
             double fade) {
    // A counter that could pass INT32_MAX is left to the per-sample path, since a run adds to the
    // counter without saturating.
    constexpr int kMinRun = 8;
    if (most < kMinRun || counter > INT32_MAX - most) return 0;
    const auto c = static_cast<double>(count);
    // The gate's fade-in must be over by the run's first count, c + 1.
    if (!(c + 1.0 >= fade)) return 0;
    // counts after the increment run from count + 1 to count + n
    const double countRoom = std::min({segLength - 1.0, gateLen, gateFadeAt}) - c;
    // read positions before and after each step lie in [low, high]
    const double low = std::max(fade, 0.0) + 1.0;
    // Each bound serves one limit. entries keeps k in the buffer, segLength keeps the segment
    // audible, edgeFadeAt keeps the edge gain at 1, and available keeps the read behind the
    // recording.
    const double high = std::min({entries, segLength, static_cast<double>(edgeFadeAt), available}) - 1.0;
    if (!(readPos >= low && readPos <= high)) return 0;
    double readRoom = static_cast<double>(most);
    // Example: speed 1 from 1000 with high 1999 gives 998 steps. A zero speed leaves `most`, and
    // NaN returns 0.
    if (speed > 0.0)
        readRoom = (high - readPos) / speed - 1.0;
    else if (speed < 0.0)
        readRoom = (readPos - low) / -speed - 1.0;
    else if (!(speed == 0.0))
        return 0;
    // Example: count 100 with the gate fade at 3968 (room 3868), a read room of 998 and 256
    // samples left give a run of 256.
    const double room = std::min({countRoom, readRoom, static_cast<double>(most)});
    if (!(room >= kMinRun)) return 0;
    return static_cast<int>(room);
}

} // namespace

void T2LooperX::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    if (!leftRecord.data || !rightRecord.data) {
        std::fill(left, left + samples, 0.0f);
        std::fill(right, right + samples, 0.0f);
        return;
    }
    QxDenormals denormals;
    const float* recL = leftRecord.data;
    const float* recR = rightRecord.data;
    const uint32_t last = recordLength;
    const double entries = static_cast<double>(last) + 1.0;

    const uint32_t w0 = writePosition;
    uint32_t recordedHere = 0;
    // Recording must come first because the output overwrites the same arrays. Example: last 100,
    // position 90 and 64 samples copy 11 into slots 90..100; recording then stops at 101.
    if (recording) {
        const uint32_t n = static_cast<uint32_t>(samples);
        const uint32_t m = writePosition <= last ? std::min(n, last + 1 - writePosition) : 0u;
        std::copy_n(left, m, leftRecord.data + writePosition);
        std::copy_n(right, m, rightRecord.data + writePosition);
        writePosition += m;
        recordedHere = m;
        if (writePosition > last) {
            recording = false;
            writePosition = last + 1;
        }
    }

    const float volume = values[6];
    const float volumeK = volumeCoefficient;
    // Wobble changes the speed every sample, so it always takes the per-sample path.
    const bool wobbling = pitchMode == 2;
    const double wobbleDepth = 2.0 * values[2] - 1.0;
    const int64_t fade = fadeLength;
    const auto fadeD = static_cast<double>(fade);
    const auto fadeF = static_cast<float>(fade);

    // The block's state lives in locals (the output stores could alias the float members); a
    // segment start goes through the members.
    double readPos = readPosition;
    double spd = speed;
    uint32_t count = segmentCount;
    int32_t counter = runTimeCounter;
    bool silent = segmentSilent;
    float volumeNow = smoothedVolume;
    double segLength = 0.0, gateLen = 0.0, gateFadeAt = 0.0;
    bool gateFades = false;
    int64_t edgeFadeAt = 0;
    float gainL = 0.0f, gainR = 0.0f;
    auto loadSegment = [&] {
        segLength = segmentLength;
        gateLen = gateLength;
        const auto gateInt = static_cast<int64_t>(gateLength);
        gateFades = gateInt >= fade;
        gateFadeAt = static_cast<double>(gateInt - fade);
        edgeFadeAt = static_cast<int64_t>(segmentLength) - fade;
        gainL = gainLeft;
        gainR = gainRight;
    };
    loadSegment();

    // Playback never overtakes the recording: while this piece records, sample i may read up to
    // the slot it was just written to. Once the recording is complete nothing limits the read,
    // wherever in a piece it completed.
    const auto recordedUntil = static_cast<int>(recordedHere);
    auto availableAt = [&](int i) {
        return i < recordedUntil ? static_cast<double>(w0) + i : std::numeric_limits<double>::infinity();
    };
    for (int i = 0; i < samples; ++i) {
        double available = availableAt(i);
        if (!silent && !wobbling) {
            // Most samples lie inside a segment, away from its fades, ends and the recording
            // position: a run of them needs none of the checks below.
            const int run = plainRun(samples - i, readPos, spd, count, counter, available, entries, segLength,
                                     gateLen, gateFades ? gateFadeAt : segLength, edgeFadeAt, fadeD);
            if (run > 0) {
                for (const int end = i + run; i < end; ++i) {
                    const double p = readPos;
                    const auto k = static_cast<uint32_t>(p);
                    const uint32_t k2 = k + 1 >= last ? 0u : k + 1;
                    const float w = static_cast<float>(p - static_cast<double>(k));
                    const float outL = w == 0.0f ? recL[k] : recL[k] + (recL[k2] - recL[k]) * w;
                    const float outR = w == 0.0f ? recR[k] : recR[k] + (recR[k2] - recR[k]) * w;
                    readPos += spd;
                    volumeNow = (volumeNow - volume) * volumeK + volume;
                    const float g = std::clamp(volumeNow, 0.0f, 1.0f);
                    left[i] = outL * gainL * g;
                    right[i] = outR * gainR * g;
                }
                // plainRun has checked that the counter cannot overflow and that the segment does
                // not end inside the run.
                count += static_cast<uint32_t>(run);
                counter += run;
                // i is already past the run. That sample goes through the full checks with its own
                // recording limit.
                if (i >= samples) break;
                available = availableAt(i);
            }
        }
        float outL = 0.0f, outR = 0.0f;
        if (!silent) {
            // playback never overtakes the recording
            if (readPos >= available && available > 0.0) readPos = available;
            // Past the end of the recording (long segments, swing, a large "Size +/-") the read
            // wraps round the buffer, as the interpolation partner does, instead of leaving it.
            double p = readPos >= 0.0 ? readPos : 0.0;
            // Example: 176401 slots and position 180000.5 read at 3599.5.
            if (p >= entries) p = std::fmod(p, entries);
            const uint32_t k = std::min(static_cast<uint32_t>(p), last);
            const uint32_t k2 = k + 1 >= last ? 0u : k + 1;
            const float w = static_cast<float>(p - static_cast<double>(k));
            // on a whole slot the partner does not count: at the recording position it is a slot
            // this piece has not reached yet
            outL = w == 0.0f ? recL[k] : recL[k] + (recL[k2] - recL[k]) * w;
            outR = w == 0.0f ? recR[k] : recR[k] + (recR[k2] - recR[k]) * w;
        }

        // startSegment takes the counter from before this sample to tell whether the zone has run
        // out.
        const int32_t counterBefore = counter;
        if (counter < INT32_MAX) ++counter;
        ++count;
        // The locals go back to the members for startSegment, and the new segment's values are
        // read back. This sample's audio still comes from the old segment.
        if (static_cast<double>(count) >= segLength) {
            readPosition = readPos;
            speed = spd;
            runTimeCounter = counter;
            startSegment(counterBefore);
            readPos = readPosition;
            spd = speed;
            count = segmentCount;
            counter = runTimeCounter;
            silent = segmentSilent;
            loadSegment();
        }

        if (wobbling) {
            // One sine cycle per segment: depth 0.5 gives 1.5 a quarter of the way in and 0.5
            // three quarters in. copysign keeps reversed segments reversed.
            const double wobble = wobbleDepth * std::sin(2.0 * std::numbers::pi * count / segLength) + 1.0;
            spd = std::copysign(wobble, spd);
        }

        readPos += spd;
        // Leaving the segment's span keeps the rest of it silent until startSegment. For example,
        // at speed 2 a forward segment is silent for its second half.
        if (readPos >= segLength || readPos < 0.0) silent = true;
        if (silent) {
            left[i] = right[i] = 0.0f;
            continue;
        }

        volumeNow = (volumeNow - volume) * volumeK + volume;
        // gate over the segment, fading in and out
        const auto c = static_cast<double>(count);
        float gate = 1.0f;
        if (c > gateLen)
            gate = 0.0f;
        else if (c < fadeD)
            gate = static_cast<float>(c / fadeD);
        else if (gateFades && c > gateFadeAt)
            gate = static_cast<float>(1.0 - (c - gateFadeAt) / fadeD);
        // fades at the segment's edges
        const auto p = static_cast<int64_t>(readPos);
        float edge = 1.0f;
        if (p < fade)
            edge = static_cast<float>(p) / fadeF;
        else if (p > edgeFadeAt)
            edge = 1.0f - static_cast<float>(p - edgeFadeAt) / fadeF;
        const float g = std::clamp(volumeNow * gate * edge, 0.0f, 1.0f);
        left[i] = outL * gainL * g;
        right[i] = outR * gainR * g;
    }
    readPosition = readPos;
    speed = spd;
    segmentCount = count;
    runTimeCounter = counter;
    segmentSilent = silent;
    smoothedVolume = volumeNow;

    // The declicker runs over the finished block, fading across a restart that prepare marked with
    // declick.start.
    declick.process(left, right, samples);
}

// Indices 1 and 2 show -100..100, with 0.5 shown as 0. The mode char is read unsigned, so a
// negative char gives "." instead of a mode.
void T2LooperX::getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) {
    if (!text) return;
    if (index == 1 || index == 2) {
        std::snprintf(text, kQxValueTextSize, "%8.2f", static_cast<double>(value * 200.0f - 100.0f));
    } else if (index == 0) {
        const int m = static_cast<unsigned char>(mode);
        if (m <= 2)
            getTextForSyncMode(static_cast<unsigned>(m), value, sysinfo, text, kQxValueTextSize);
        else
            std::snprintf(text, kQxValueTextSize, ".");
    } else {
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value * 100.0f));
    }
}

// Only Size is stepped, with one step per list row. Milliseconds and other modes give 0.
float T2LooperX::getNumSteps(unsigned int index, int mode) const {
    if (index != 0) return 0.0f;
    if (mode == 0) return t2LooperASyncList64().countF;
    if (mode == 1) return t2LooperASyncListTP64().countF;
    return 0.0f;
}
