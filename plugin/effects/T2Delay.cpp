/*
 * Stereo tempo-synced delay. blockprocessWet copies each block into a stage buffer (non-numbers
 * become 0) and filters it there. runStretch then works per sample: it reads each delay line
 * through two taps blended by window weights, limits the read-out, writes input plus feedback back
 * according to the routing, and adds the wet signal onto the block. Each time a stage of
 * kStageSize samples completes, selfclock acts as the control tick: it fades read-outs out and
 * back in around length changes, retargets the ramps, switches filters behind a fade and sets the
 * taps' drift. Line length follows the tempo (eight beats, set in onBPMChange), and the write
 * position, stage position, tap offsets and smoothed pan and wet carry over between calls.
 */
#include "T2Delay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "QxDenormals.h"

namespace {

// Parameter slots in the order the constructor names them. setParameter stores feedback and cutoff
// at 0.98 of the limited value.
constexpr int kParamDelayLeft = 0;
constexpr int kParamDelayRight = 1;
constexpr int kParamFeedback = 2;
constexpr int kParamPitch = 3;
constexpr int kParamPan = 4;
constexpr int kParamCutoff = 5;
constexpr int kParamResonance = 6;
constexpr int kParamWet = 7;

// Attribute slots. Indices 2 and 3 fall to the default cases, so they are ignored when set and
// read back as 0.
constexpr int kAttrSyncLeft = 0;
constexpr int kAttrSyncRight = 1;
constexpr int kAttrRouting = 4;
constexpr int kAttrFilter = 5;

// Mode 3 has no list in syncListOf and is mapped linearly from the parameter. Any mode above 3
// gives 0 samples.
constexpr unsigned int kSyncMilliseconds = 3;
// Shortest idle timeout, in samples; doubled, like the delay lengths.
constexpr float kMinTailSamples = 22000.0f;

// Names are listed in attribute value order: sync modes 0 to 2 are the lists of syncListOf and 3
// is milliseconds.
const char* const kSyncModeNames[] = {"Sync Plain", "Sync All", "Sync 16", "Milliseconds"};
const char* const kRoutingNames[] = {"Input", "Feedback", "Cross", "Ping Pong"};
const char* const kFilterNames[] = {"Lowpass", "Highpass", "Comb"};

float limitControl(float v) {
    // Written as !(v >= 0) so that NaN also maps to 0.
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// True when a one-pole glide no longer moves: every further step gives back the same value.
bool atRest(float value, float target, float coefficient) {
    // This also holds when value already equals target, because the difference is 0.
    return (value - target) * coefficient + target == value;
}

// Copies n samples; a non-number would stay in the lines for good (nothing clears them), so it
// enters as silence.
void keepFinite(const float* __restrict in, float* __restrict out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = std::isfinite(in[i]) ? in[i] : 0.0f;
}

bool isWhole(double v) {
    // The 2^52 bound keeps the int64 cast in range. NaN and larger magnitudes count as not whole.
    return std::fabs(v) < 0x1p52 && static_cast<double>(static_cast<int64_t>(v)) == v;
}

unsigned int truncUnsigned(double v) {
    // Truncates toward zero. NaN and values up to 0 give 0, and anything from 4294967295 up stays
    // at that value.
    if (!(v > 0.0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(v);
}

// Walks from the row of the value towards the list's start until a row is long enough for the
// tap window; returns the row.
uint32_t syncRowFor(const QxSyncList& list, const QxSystemInfo& info, float value, unsigned int threshold,
                    unsigned int* samples) {
    const uint32_t start = list.getIndex(value);
    // Row length times samples per beat, truncated and saturated by truncUnsigned.
    auto samplesOf = [&](uint32_t row) { return truncUnsigned(list.getLength(row) * info.samplesPerBeatD); };
    // Row 0 is returned even when it is shorter than the threshold. A walk from any higher row
    // stops at row 1, so it never reaches row 0.
    if (start == 0) {
        *samples = samplesOf(0);
        return 0;
    }
    for (uint32_t row = start; row >= 1; --row) {
        const unsigned int s = samplesOf(row);
        if (s >= threshold) {
            *samples = s;
            return row;
        }
    }
    *samples = samplesOf(1);
    return 1;
}

T2Delay::SyncLists* buildSyncLists() {
    // Owned from here on by the unique_ptr in delaySyncLists.
    auto* lists = new T2Delay::SyncLists;
    const QxSyncTypes plain[] = {QxSync1_1,  QxSync1_2,  QxSync1_4,  QxSync1_8,
                                 QxSync1_16, QxSync1_32, QxSync1_64, QxSync1_128};
    // Straight divisions from the whole note down to 1/128, each stored as its sync value times 4.
    lists->s_SyncList64.create(8);
    for (uint32_t i = 0; i < 8; ++i)
        lists->s_SyncList64.setEntry(i, getSyncValue(plain[i]) * 4.0, getSyncName(plain[i]));

    // dotted, straight and triplet of each division from the half to the 1/64 note
    const QxSyncTypes all[] = {QxSync1_2P,  QxSync1_2,  QxSync1_2T,  QxSync1_4P,  QxSync1_4,  QxSync1_4T,
                               QxSync1_8P,  QxSync1_8,  QxSync1_8T,  QxSync1_16P, QxSync1_16, QxSync1_16T,
                               QxSync1_32P, QxSync1_32, QxSync1_32T, QxSync1_64P, QxSync1_64, QxSync1_64T};
    lists->s_SyncListTP64.create(18);
    for (uint32_t i = 0; i < 18; ++i)
        lists->s_SyncListTP64.setEntry(i, getSyncValue(all[i]) * 4.0, getSyncName(all[i]));

    lists->s_Sync16.create(16);
    for (uint32_t k = 1; k <= 16; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%u/16", k);
        // Row k - 1 holds k sixteenths: k times the 1/16 value times 4, labelled "k/16".
        lists->s_Sync16.setEntry(k - 1, k * 4.0 * getSyncValue(QxSync1_16), text);
    }
    return lists;
}

// Built before any instance exists, so that no audio thread ever builds them.
struct QxStaticInitializerT2DelaySYNCLISTCREATION {
    // Calling delaySyncLists here creates its function-local static while this file's statics are
    // initialised.
    QxStaticInitializerT2DelaySYNCLISTCREATION() { T2Delay::delaySyncLists(); }
} s_syncListCreation;

} // namespace

// T2DelayLimiter ---------------------------------------------------------------------------

void T2DelayLimiter::setSampleRate(int32_t sampleRateInt) {
    // One coefficient serves both attack and release; 0.005 * rate is 5 ms in samples. Example: at
    // 48000 Hz the divisor is 240.001 and the coefficient about 0.981. The +0.001 keeps the
    // divisor nonzero at rate 0.
    const double c = std::pow(2.0, -6.643856 / (0.005 * sampleRateInt + 0.001));
    attack = c;
    release = c;
}

// T2Delay ----------------------------------------------------------------------------------

const T2Delay::SyncLists& T2Delay::delaySyncLists() {
    // Kept until exit; the lists own their rows.
    static const std::unique_ptr<SyncLists> lists(buildSyncLists());
    return *lists;
}

const QxSyncList* T2Delay::syncListOf(unsigned int mode) {
    const SyncLists& lists = delaySyncLists();
    // Modes 0 to 2 pick a list. Milliseconds and every other mode give null, which callers take as
    // unsynced.
    switch (mode) {
    case 0:
        return &lists.s_SyncList64;
    case 1:
        return &lists.s_SyncListTP64;
    case 2:
        return &lists.s_Sync16;
    default:
        return nullptr;
    }
}

T2Delay::T2Delay(long effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(static_cast<int>(effectId), kNumParameters, info, lists), window(32), fadeInRamp(info),
      gateRamp(info), filterFadeRamp(info), leftGainRamp(info), rightGainRamp(info), feedbackRamp(info),
      inputFilter(info) {
    setName("Delay");
    setParameterName(kParamDelayLeft, "Delay Left");
    setParameterName(kParamDelayRight, "Delay Right");
    setParameterName(kParamFeedback, "Feedback");
    setParameterName(kParamPitch, "Pitch");
    setParameterName(kParamPan, "Pan");
    setParameterName(kParamCutoff, "Cutoff");
    setParameterName(kParamResonance, "Resonance");
    setParameterName(kParamWet, "Wet");
    // reset and onSRATEChange run before any parameter is set, so the lines are sized and the
    // window is set up when setParameter and clock run.
    reset();
    onSRATEChange();
    // "Wet" keeps the base default and stays 0 until the engine sets it.
    const float initial[kNumParameters - 1] = {0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.75f, 0.15f};
    // Defaults also go through setParameter, so feedback and cutoff start stored at 0.98 times
    // their default.
    for (int i = 0; i < kNumParameters - 1; ++i) {
        defaults[i] = initial[i];
        setParameter(static_cast<unsigned>(i), initial[i]);
    }
    window.setWindowType(kQxTriangleWindow);
    // Registered for tempo changes; the destructor removes the registration.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
    // Starts with the gate closed and idle set, so blockprocessWet returns at once until setGate
    // or endFeed clears idle or opens the gate.
    gateRamp.setTarget(0.0);
    idle = true;
    clock();
}

T2Delay::~T2Delay() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Delay::onSRATEChange() {
    const float sr = sysinfo.sampleRate;
    // One-pole glide coefficient shared by wet and pan: at 48000 Hz it is about 0.9742 per sample.
    wetCoefficient = std::exp(-1256.637f / sr);
    panCoefficient = wetCoefficient;
    // A routing change crosses over in sr / 200 samples, for example 240 at 48000 Hz.
    writeBlendStep = 200.0f / sr;
    inputFilter.onSRATEChange();
    // The tap window scales with the rate ratio and is at least one sample on each side.
    halfWindow = static_cast<int32_t>(static_cast<float>(kBaseHalfWindow) * sysinfo.rateRatio);
    if (halfWindow < 1) halfWindow = 1;
    windowLength = 2 * halfWindow;
    // -1 never equals filterMode, so the next tick takes the switch path: it fades the filter out,
    // then prepares it again.
    activeFilterMode = -1;
    window.setSize(windowLength);
    // The taps return home: A at the middle of the window, B at its start, with no drift.
    tapOffsetA = halfWindow;
    tapOffsetB = 0.0;
    driftRate = 0.0;
    // The limiter's 5 ms follow the rate.
    leftLimiter.setSampleRate(sysinfo.sampleRateInt);
    rightLimiter.setSampleRate(sysinfo.sampleRateInt);
    // The lines are resized for the tempo at the new rate.
    onBPMChange();
}

void T2Delay::onBPMChange() {
    // Eight beats; reads wrap with a true modulo, so lengths still sized for a slower tempo stay
    // inside the shorter line until the next control update picks new ones.
    const double beats8 = static_cast<double>(sysinfo.samplesPerBeat) * 8.0;
    // Example: 24000 samples per beat give wanted = 192000, and each line holds one cell more.
    const uint32_t wanted = std::max(1u, truncUnsigned(beats8));
    // A failed growth keeps the old lines; the length then stays inside what both still hold.
    const bool grown = leftLine.resize(wanted + 1) & rightLine.resize(wanted + 1);
    if (grown) {
        lineLength = wanted;
    } else {
        errorFlag = 1;
        const uint64_t room = std::min(leftLine.size, rightLine.size);
        // Example: if the lines still hold 1000 cells and lineLength was 5000, the new length is
        // 999. With 1 cell or fewer the length becomes 1.
        lineLength = static_cast<uint32_t>(room > 1 ? std::min<uint64_t>(room - 1, lineLength) : 1);
    }
    // Keeps the write index inside the possibly shorter line.
    if (writePosition >= lineLength) writePosition = 0;
}

void T2Delay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(numParameters)) return;
    value = limitControl(value);
    // Out-of-range indices were dropped above. Example: feedback 1.0 is stored as 0.98.
    values[index] = (index == kParamFeedback || index == kParamCutoff) ? value * 0.98f : value;
}

void T2Delay::setAttribute(int index, int value) {
    switch (index) {
    case kAttrSyncLeft:
        syncModeLeft = static_cast<uint32_t>(value);
        break;
    case kAttrSyncRight:
        syncModeRight = static_cast<uint32_t>(value);
        break;
    case kAttrRouting:
        // Only a real change restarts the write crossfade from the last written samples. Setting
        // the same routing again leaves a crossfade that is running.
        if (static_cast<uint32_t>(value) != routing) writeBlend = 0.0f;
        routing = static_cast<uint32_t>(value);
        break;
    case kAttrFilter:
        // Out-of-range values clamp to the first or last option before filtermodmap picks the
        // internal mode.
        filterMode = filtermodmap[std::clamp(value, 0, kNumFilterModes - 1)];
        break;
    default:
        break;
    }
}

int T2Delay::getAttribute(int index) const {
    switch (index) {
    case kAttrSyncLeft:
        return static_cast<int>(syncModeLeft);
    case kAttrSyncRight:
        return static_cast<int>(syncModeRight);
    case kAttrRouting:
        return static_cast<int>(routing);
    case kAttrFilter:
        return filterMode;
    default:
        return 0;
    }
}

void T2Delay::getAttributeOptions(int index, std::vector<std::string>& options) {
    switch (index) {
    case kAttrSyncLeft:
    case kAttrSyncRight:
        // Appends to the vector; entries already in it are kept.
        options.insert(options.end(), std::begin(kSyncModeNames), std::end(kSyncModeNames));
        break;
    case kAttrRouting:
        options.insert(options.end(), std::begin(kRoutingNames), std::end(kRoutingNames));
        break;
    case kAttrFilter:
        options.insert(options.end(), std::begin(kFilterNames), std::end(kFilterNames));
        break;
    default:
        break;
    }
}

// The run time and the flag are not used.
bool T2Delay::prepareWithTotalRunTime(double, bool) {
    return prepare();
}

bool T2Delay::prepare() {
    // While idle, lengths are taken at once and gains, feedback and filter fade jump to their
    // ends. Only the fade-in starts again from 0, so the first block rises smoothly.
    if (idle) {
        leftLength =
            static_cast<float>(getSamplesForSyncMode(syncModeLeft, sysinfo, values[kParamDelayLeft]) +
                               static_cast<unsigned>(halfWindow));
        rightLength =
            static_cast<float>(getSamplesForSyncMode(syncModeRight, sysinfo, values[kParamDelayRight]) +
                               static_cast<unsigned>(halfWindow));
        leftGainRamp.jumpTo(1.0);
        rightGainRamp.jumpTo(1.0);
        filterFadeRamp.jumpTo(1.0);
        feedbackRamp.jumpTo(values[kParamFeedback]);
        tapOffsetA = halfWindow;
        tapOffsetB = 0.0;
        driftRate = 0.0;
        // Modes outside QxDirectFilter's range leave the staged input unfiltered in treatStage.
        if (filterMode >= 0 && filterMode < QxDirectFilter::kNumModes)
            inputFilter.prepare(filterMode, values[kParamCutoff], values[kParamResonance]);
        activeFilterMode = filterMode;
        fadeInRamp.jumpTo(0.0);
    } else {
        // While running, the stage is restarted and a control tick runs at once; the next block
        // refills the stage from its first sample.
        stagePosition = 0;
        selfclock();
    }
    return true;
}

void T2Delay::setGate(unsigned int g) {
    if (g != 0) {
        gate = true;
        gateRamp.target = 1.0;
        return;
    }
    // Only the closing edge of an open gate restarts the silence count and clears idle, so the
    // tail keeps being processed after the gate closes.
    if (gate) {
        silenceCount = 0;
        idle = false;
    }
    gateRamp.target = 0.0;
    gate = false;
}

// Same hand-over to the tail as a closing gate, but the gate ramp's target is left alone.
void T2Delay::endFeed() {
    silenceCount = 0;
    idle = false;
    gate = false;
}

unsigned int T2Delay::getSamplesForSyncMode(unsigned int mode, const QxSystemInfo& info, float value) const {
    value = limitControl(value);
    const unsigned int m = static_cast<unsigned>(halfWindow);
    if (const QxSyncList* list = syncListOf(mode)) {
        unsigned int samples = 0;
        // The delay must exceed the half window by 4 samples so the tap window fits inside it.
        syncRowFor(*list, info, value, m + 4, &samples);
        return samples;
    }
    if (mode == kSyncMilliseconds) {
        // Example: 24000 samples per beat and m = 64 give 24068 samples at value 0 and 128 at
        // value 1. Callers add the half window on top.
        const double span = static_cast<double>(info.samplesPerBeat) + 4.0 - m;
        return truncUnsigned((1.0 - value) * span + 2.0 * m);
    }
    return 0;
}

const char* T2Delay::getTextForSyncModeDelay(unsigned int mode, float value, const QxSystemInfo& info,
                                             int minimum) {
    // One buffer per thread: the returned text holds until the next call on the same thread.
    thread_local char text[32];
    value = limitControl(value);
    if (const QxSyncList* list = syncListOf(mode)) {
        unsigned int samples = 0;
        const unsigned int threshold = static_cast<unsigned>(std::max(0, minimum)) + 4;
        return list->getName(syncRowFor(*list, info, value, threshold, &samples));
    }
    if (mode != kSyncMilliseconds) return ".";
    // Maps value 0 to samplesPerBeat + 8 samples and value 1 to minimum + 4.
    const double samples = std::trunc(
        (1.0 - value) * (4.0 - minimum + static_cast<double>(info.samplesPerBeat)) + (minimum + 4.0));
    // Truncated to whole milliseconds, so "%2.2f" always ends in .00. Example: 24008 samples at
    // 48000 Hz show as "500 ms".
    const double ms = truncUnsigned(samples * 1000.0 / info.sampleRate);
    if (ms < 100.0)
        std::snprintf(text, sizeof text, "%2.2f ms", ms);
    else if (ms < 1000.0)
        std::snprintf(text, sizeof text, "%2.0f ms", ms);
    else
        std::snprintf(text, sizeof text, "%2.2f s", ms * 0.001);
    return text;
}

void T2Delay::getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) {
    if (!text) return;
    switch (index) {
    case kParamDelayLeft:
    case kParamDelayRight:
        std::snprintf(text, kQxValueTextSize, "%s",
                      getTextForSyncModeDelay(static_cast<unsigned char>(mode), value, sysinfo, halfWindow));
        break;
    case kParamFeedback:
    case kParamPan:
    case kParamCutoff:
    case kParamResonance:
    case kParamWet:
        std::snprintf(text, kQxValueTextSize, "%3.2f", static_cast<double>(value) * 100.0);
        break;
    case kParamPitch:
        // The ends snap to ±100 %. Example: 0.75 shows "50.0 %".
        if (value < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (value > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", static_cast<double>(value) * 200.0 - 100.0);
        break;
    default:
        break;
    }
}

bool T2Delay::getBipolarDisplay(unsigned int index) {
    return index == kParamPitch || index == kParamPan;
}

float T2Delay::getNumSteps(unsigned int index, int mode) const {
    if (index != kParamDelayLeft && index != kParamDelayRight) return 0.0f;
    // Synced modes have one step per list row, so mode 1 gives 18. Milliseconds, other modes and
    // negative modes give 0, meaning continuous.
    const QxSyncList* list = mode >= 0 ? syncListOf(static_cast<unsigned>(mode)) : nullptr;
    return list ? static_cast<float>(list->count) : 0.0f;
}

void T2Delay::updateLength(float& length, QxRamp& gain, unsigned int mode, float value) {
    const float wanted =
        static_cast<float>(getSamplesForSyncMode(mode, sysinfo, value) + static_cast<unsigned>(halfWindow));
    if (wanted == length) {
        // A change taken back before it was applied: bring the read-out back instead of leaving it
        // faded out for good.
        if (gain.target != 1.0) gain.setTarget(1.0);
        return;
    }
    // A length never jumps while audible. The read-out first fades to 0, the new length is taken
    // on the first tick at or below 0.001, and then it fades back in.
    if (gain.value() <= 0.001) {
        length = wanted;
        gain.setTarget(1.0);
    } else {
        gain.setTarget(0.0);
    }
}

void T2Delay::selfclock() {
    updateLength(leftLength, leftGainRamp, syncModeLeft, values[kParamDelayLeft]);
    updateLength(rightLength, rightGainRamp, syncModeRight, values[kParamDelayRight]);

    const float longest = std::max({kMinTailSamples, leftLength, rightLength});
    // Twice the longest length, never below 44000 samples. The 2e9 cap keeps the cast inside
    // int32.
    const int32_t timeout = static_cast<int32_t>(std::min(2.0f * longest, 2.0e9f));
    if (timeout != idleTimeout) {
        // A changed timeout restarts the silence count.
        idleTimeout = timeout;
        silenceCount = 0;
    }

    feedbackRamp.setTarget(values[kParamFeedback]);
    fadeInRamp.setTarget(1.0);

    if (activeFilterMode != filterMode) {
        // A filter switch happens only while its output is faded out completely. Otherwise this
        // tick starts the fade-out, and a later tick switches and fades back in.
        if (filterFadeRamp.value() == 0.0) {
            activeFilterMode = filterMode;
            if (activeFilterMode >= 0 && activeFilterMode < QxDirectFilter::kNumModes)
                inputFilter.prepare(activeFilterMode, values[kParamCutoff], values[kParamResonance]);
            filterFadeRamp.target = 1.0;
        } else {
            filterFadeRamp.target = 0.0;
        }
    }
    if (activeFilterMode >= 0 && activeFilterMode < QxDirectFilter::kNumModes)
        inputFilter.setupBlock(activeFilterMode, values[kParamCutoff], values[kParamResonance], 0.03125f);
    // setup runs every tick, including when the target is unchanged.
    filterFadeRamp.setup();
    gateRamp.setTarget(gate ? 1.0 : 0.0);

    // At rest the taps drift back to their home positions, at a speed taken once per period.
    driftRate = std::fabs(tapOffsetA - halfWindow) > 0.99 ? (halfWindow - tapOffsetA) / windowLength : 0.0;
}

double T2Delay::pitchRate() const {
    const double p = values[kParamPitch];
    double rate;
    // The lower half gives 4 (p - 0.5)^3, from -0.5 at p = 0 up to 0. The upper half gives (2p -
    // 1)^3, up to 1 at p = 1. Example: p = 0.75 gives 0.125.
    if (p <= 0.5) {
        const double d = p - 0.5;
        rate = 4.0 * d * d * d;
    } else {
        const double d = 2.0 * p - 1.0;
        rate = d * d * d;
    }
    // Only a pitch knob at exactly 0.5 lets the drift move the taps.
    return rate == 0.0 ? driftRate : rate;
}

T2Delay::TapMotion T2Delay::tapMotion() const {
    // Both lines share the taps' window weights; taps at rest keep theirs for the whole stretch.
    const double w = windowLength;
    TapMotion taps;
    taps.rate = pitchRate();
    // Taps count as resting only with no motion and both offsets already inside the window.
    taps.resting =
        taps.rate == 0.0 && tapOffsetA >= 0.0 && tapOffsetA < w && tapOffsetB >= 0.0 && tapOffsetB < w;
    taps.weightA = windowWeight(tapOffsetA);
    taps.weightB = windowWeight(tapOffsetB);
    return taps;
}

double T2Delay::wrapLine(double p) const {
    const double length = lineLength;
    // One add or subtract covers offsets within one line length of the range; only farther ones
    // reach fmod.
    if (p < 0.0) p += length;
    if (p >= length) p -= length;
    if (p >= 0.0 && p < length) return p;
    // Lengths from a slower tempo can reach further back than one line.
    p = std::fmod(p, length);
    if (p < 0.0) p += length;
    // Catches the case where adding the length after fmod rounds up to exactly the length.
    return p < length ? p : 0.0;
}

double T2Delay::wrapWindow(double offset) const {
    const double w = windowLength;
    if (offset < 0.0) offset += w;
    if (offset >= w) offset -= w;
    if (offset >= 0.0 && offset < w) return offset;
    offset = std::fmod(offset, w);
    if (offset < 0.0) offset += w;
    return offset < w ? offset : 0.0;
}

float T2Delay::windowWeight(double offset) const {
    // Maps an offset to the window table. Offset 0 reads the first point and half the window reads
    // the middle point.
    const double pos = offset * (kQxWindowPoints - 1) / windowLength;
    const int idx = std::clamp(static_cast<int>(pos), 0, kQxWindowPoints - 1);
    const float frac = static_cast<float>(pos - idx);
    const float* table = window.table;
    return table[idx] + (table[idx + 1] - table[idx]) * frac;
}

float T2Delay::readLine(const QxArray<float>& line, uint32_t write, float length, float weightA,
                        float weightB) const {
    // Each tap reads length samples behind the write index, shifted forward by its offset in the
    // window.
    const double base = static_cast<double>(write) - length;
    auto tap = [&](double offset) {
        const double p = wrapLine(base + offset);
        // The min guards against p rounding to lineLength; next wraps to cell 0 so interpolation
        // crosses the line end.
        const uint32_t i = std::min(static_cast<uint32_t>(p), lineLength - 1);
        const uint32_t next = i + 1 < lineLength ? i + 1 : 0;
        const float frac = static_cast<float>(p - i);
        return line[i] + (line[next] - line[i]) * frac;
    };
    return tap(tapOffsetB) * weightB + tap(tapOffsetA) * weightA;
}

void T2Delay::fillStage(const float* left, const float* right, uint32_t from, uint32_t count) {
    keepFinite(left, leftStage + from, count);
    keepFinite(right, rightStage + from, count);
}

void T2Delay::treatStage(uint32_t from, uint32_t count) {
    if (count == 0) return;
    if (activeFilterMode >= 0 && activeFilterMode < QxDirectFilter::kNumModes)
        inputFilter.processStereo(leftStage + from, rightStage + from, static_cast<int32_t>(count));
    // The per-sample fade is skipped only when the filter fade is fully open and not moving.
    if (filterFadeRamp.value() == 1.0 && filterFadeRamp.increment == 0.0) return;
    for (uint32_t k = from; k < from + count; ++k) {
        const float g = static_cast<float>(filterFadeRamp.step());
        leftStage[k] *= g;
        rightStage[k] *= g;
    }
}

void T2Delay::blockprocessWet(float* left, float* right, int samples) {
    // Asleep with the gate closed, the block passes unchanged and no state advances.
    if (!gate && idle) return;
    if (samples <= 0 || !left || !right || !leftLine.data || !rightLine.data) return;
    const QxDenormals denormals;
    const uint32_t n = static_cast<uint32_t>(samples);

    // The first stretch fills the rest of the stage that is already begun.
    const uint32_t first = std::min<uint32_t>(kStageSize - stagePosition, n);
    fillStage(left, right, stagePosition, first);
    treatStage(stagePosition, first);

    // The stretches between control ticks; a tick comes after the sample that completes a stage,
    // and so does the silence test of the samples since the last one.
    for (uint32_t i = 0; i < n;) {
        const uint32_t count = std::min<uint32_t>(n - i, kStageSize - stagePosition);
        // Tap motion is taken once per stretch, so weights of resting taps stay fixed until the
        // next tick.
        runStretch(left + i, right + i, count, tapMotion(), quietSumLeft, quietSumRight);
        quietSamples += static_cast<int32_t>(count);
        i += count;
        if (stagePosition == kStageSize) {
            stagePosition = 0;
            selfclock();
            // Asleep from this sample on: the rest passes unchanged, as the next call would.
            if (endQuietWindow(kStageSize) && !gate) return;
            // After a tick the stage restarts at 0 and is filled with up to one stage of the
            // samples that follow.
            const uint32_t next = std::min<uint32_t>(kStageSize, n - i);
            fillStage(left + i, right + i, 0, next);
            treatStage(0, next);
        }
    }
}

void T2Delay::runStretch(float* left, float* right, uint32_t count, const TapMotion& taps, double& sumLeft,
                         double& sumRight) {
    // State is worked on in locals and written back once after the loop.
    double sumL = sumLeft, sumR = sumRight;
    // Within a stretch nothing is set up anew: ramps and glides at rest stay where they are, so their
    // values are taken once.
    const bool rampsAtRest = !feedbackRamp.isRamping() && !leftGainRamp.isRamping() &&
                             !rightGainRamp.isRamping() && !fadeInRamp.isRamping() && !gateRamp.isRamping();
    const float panTarget = values[kParamPan];
    const float wetTarget = values[kParamWet];
    const bool panAtRest = atRest(smoothedPan, panTarget, panCoefficient);
    const bool wetAtRest = atRest(smoothedWet, wetTarget, wetCoefficient);

    // Taps at rest on whole samples read whole cells (at fraction 0), one cell further each sample.
    const bool wholeTaps = taps.resting && isWhole(tapOffsetA) && isWhole(tapOffsetB) &&
                           isWhole(leftLength) && isWhole(rightLength);
    const uint32_t size = lineLength;
    auto wholeCell = [&](double offset, float length) {
        // Example: write 10, offset 64, length 200 and size 1000 give p = -126, which wraps to
        // cell 874.
        int64_t p = int64_t{writePosition} + static_cast<int64_t>(offset) - static_cast<int64_t>(length);
        p %= size;
        return static_cast<uint32_t>(p < 0 ? p + size : p);
    };
    uint32_t cellAL = 0, cellBL = 0, cellAR = 0, cellBR = 0;
    if (wholeTaps) {
        cellAL = wholeCell(tapOffsetA, leftLength);
        cellBL = wholeCell(tapOffsetB, leftLength);
        cellAR = wholeCell(tapOffsetA, rightLength);
        cellBR = wholeCell(tapOffsetB, rightLength);
    }
    const float* lineL = leftLine.data;
    const float* lineR = rightLine.data;
    // A fraction of 0 keeps the interpolating form of readLine while reading whole cells.
    constexpr float frac = 0.0f;
    auto wholeTap = [&](const float* line, uint32_t& cell) {
        const uint32_t i = cell;
        const uint32_t next = i + 1 < size ? i + 1 : 0;
        cell = next;
        return line[i] + (line[next] - line[i]) * frac;
    };
    // While no cell is the line's last, each tap reads the cell after it: `straight` such samples
    // follow, read through pointers at offset `along`.
    uint32_t straight = 0, along = 0;
    const float *pointAL = lineL, *pointBL = lineL, *pointAR = lineR, *pointBR = lineR;

    float feedback = static_cast<float>(feedbackRamp.value());
    float gainL = static_cast<float>(leftGainRamp.value());
    float gainR = static_cast<float>(rightGainRamp.value());
    float fadeIn = static_cast<float>(fadeInRamp.value());
    float g = static_cast<float>(gateRamp.value()) * fadeIn;
    float pan = smoothedPan;
    float panL = pan > 0.5f ? 2.0f - 2.0f * pan : 1.0f;
    float panR = pan < 0.5f ? 2.0f * pan : 1.0f;
    float wet = smoothedWet;
    T2DelayLimiter limiterL = leftLimiter, limiterR = rightLimiter;
    float blend = writeBlend, holdL = heldLeft, holdR = heldRight;
    const float blendStep = writeBlendStep;
    const uint32_t route = routing;
    uint32_t write = writePosition;
    float weightA = taps.weightA, weightB = taps.weightB;

    for (uint32_t k = 0; k < count; ++k) {
        float tapL, tapR;
        if (wholeTaps && straight > 0) {
            const uint32_t j = along++;
            --straight;
            tapL = (pointBL[j] + (pointBL[j + 1] - pointBL[j]) * frac) * weightB +
                   (pointAL[j] + (pointAL[j + 1] - pointAL[j]) * frac) * weightA;
            tapR = (pointBR[j] + (pointBR[j + 1] - pointBR[j]) * frac) * weightB +
                   (pointAR[j] + (pointAR[j + 1] - pointAR[j]) * frac) * weightA;
        } else if (wholeTaps) {
            cellAL += along;
            cellBL += along;
            cellAR += along;
            cellBR += along;
            tapL = wholeTap(lineL, cellBL) * weightB + wholeTap(lineL, cellAL) * weightA;
            tapR = wholeTap(lineR, cellBR) * weightB + wholeTap(lineR, cellAR) * weightA;
            // Example: size 1000 with the highest cell at 990 allows 9 pointer reads; then this
            // branch runs again and wraps as needed.
            straight = size - 1 - std::max({cellAL, cellBL, cellAR, cellBR});
            along = 0;
            pointAL = lineL + cellAL;
            pointBL = lineL + cellBL;
            pointAR = lineR + cellAR;
            pointBR = lineR + cellBR;
        } else {
            // Moving taps get new window weights every sample.
            if (!taps.resting) {
                weightA = windowWeight(tapOffsetA);
                weightB = windowWeight(tapOffsetB);
            }
            tapL = readLine(leftLine, write, leftLength, weightA, weightB);
            tapR = readLine(rightLine, write, rightLength, weightA, weightB);
        }
        // Both read-outs are limited before they feed back or reach the output.
        tapL = limiterL.process(tapL);
        tapR = limiterR.process(tapR);

        if (!rampsAtRest) {
            feedback = static_cast<float>(feedbackRamp.step());
            gainL = static_cast<float>(leftGainRamp.step());
            gainR = static_cast<float>(rightGainRamp.step());
            fadeIn = static_cast<float>(fadeInRamp.step());
            g = static_cast<float>(gateRamp.step()) * fadeIn;
        }
        // The input comes from the filtered stage and is scaled by the gate and the fade-in.
        const float inL = leftStage[stagePosition] * g;
        const float inR = rightStage[stagePosition] * g;

        if (!panAtRest) {
            pan = (pan - panTarget) * panCoefficient + panTarget;
            panL = pan > 0.5f ? 2.0f - 2.0f * pan : 1.0f;
            panR = pan < 0.5f ? 2.0f * pan : 1.0f;
        }

        // Feedback also carries the read-out gain, so it fades out along with a length change.
        const float fbL = gainL * feedback * tapL;
        const float fbR = feedback * tapR * gainR;

        float writeL, writeR;
        bool writes = true;
        // Examples: routing 2 at pan 0.5 has panL = panR = 1, so each line receives the other
        // side's feedback plus its own input. Routing 3 at pan 1 writes the input average plus
        // right feedback to the left line and only left feedback to the right line.
        switch (route) {
        case 0:
            writeL = panL * inL + fbL;
            writeR = panR * inR + fbR;
            break;
        case 1:
            writeL = panL * fbL + inL;
            writeR = panR * fbR + inR;
            break;
        case 2:
            writeL = panL * fbR + inL + (1.0f - panL) * fbL;
            writeR = panR * fbL + inR + (1.0f - panR) * fbR;
            break;
        case 3:
            writeL = (inL + fbL) * (1.0f - pan) + ((inR + inL) * 0.5f + fbR) * pan;
            writeR = (fbR + inR) * (1.0f - pan) + pan * fbL;
            break;
        default:
            // With any routing above 3 nothing is written and the lines keep their old content.
            writes = false;
            writeL = writeR = 0.0f;
            break;
        }
        if (writes) {
            // During a routing crossfade, writes move from the held samples to the new routing's
            // values. Once it is done, each write becomes the new held pair.
            if (blend < 1.0f) {
                writeL = holdL + (writeL - holdL) * blend;
                writeR = holdR + (writeR - holdR) * blend;
                blend += blendStep;
            } else {
                holdL = writeL;
                holdR = writeR;
            }
            leftLine[write] = writeL;
            rightLine[write] = writeR;
        }
        ++stagePosition;

        if (!wetAtRest) wet = (wet - wetTarget) * wetCoefficient + wetTarget;
        // The wet signal is added onto the block, so the block keeps its dry content.
        const float addL = wet * fadeIn * gainL * tapL;
        const float addR = wet * fadeIn * gainR * tapR;
        left[k] += addL;
        right[k] += addR;
        // The absolute values of everything added feed the quiet sums used for the idle test.
        sumL += std::fabs(addL);
        sumR += std::fabs(addR);

        if (++write >= size) write = 0;
        // Moving taps advance by the pitch or drift rate and wrap within the window.
        if (!taps.resting) {
            tapOffsetA = wrapWindow(tapOffsetA + taps.rate);
            tapOffsetB = wrapWindow(tapOffsetB + taps.rate);
        }
    }

    sumLeft = sumL;
    sumRight = sumR;
    smoothedPan = pan;
    smoothedWet = wet;
    leftLimiter = limiterL;
    rightLimiter = limiterR;
    writeBlend = blend;
    heldLeft = holdL;
    heldRight = holdR;
    writePosition = write;
}
