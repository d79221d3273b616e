/*
 * Runs one plug-in instance's process calls through guarded buffers and checks what each call did.
 * The constructor builds two input and two output stores with kGuard pattern samples on each side,
 * and setInPlace points the instance at them; the destructor unhooks the instance before the
 * stores go. Each process call refills the patterns, snapshots the input, clears FTZ and DAZ, and
 * calls host.processBlock. It then checks the float control state, thread violations, dropped
 * MIDI, every output sample, the unchanged input and the untouched guards. Every failed check goes
 * through fail, which counts it and keeps messages until takeFailures.
 */
#include "QxHostValidator.h"

#include "QxHostRealtimeGuard.h"
#include "QxHostThreadCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#define QX_VALIDATOR_SSE 1
#endif
#include <cfenv>

namespace {

// Bits are copied rather than cast, and samples are compared by bits, because the fill patterns
// are NaNs and a NaN never compares equal by value.
float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The control half of the floating-point state: rounding, FTZ, DAZ and exception masks, without
// the sticky exception flags that arithmetic may raise.
struct FloatControl {
    uint32_t mxcsr = 0;
    uint16_t x87 = 0;
    int rounding = 0;
    bool operator==(const FloatControl&) const = default;

    static FloatControl now() {
        FloatControl c;
#if defined(QX_VALIDATOR_SSE)
        // The low six MXCSR bits are the sticky exception flags; masking them leaves only control
        // bits, so exceptions raised during the call do not count as a change.
        c.mxcsr = _mm_getcsr() & ~0x3Fu;
#endif
#if defined(__x86_64__) || defined(__i386__)
        // fnstcw stores the x87 control word, which holds that unit's own rounding and precision
        // control.
        __asm__ __volatile__("fnstcw %0" : "=m"(c.x87));
#endif
        c.rounding = std::fegetround();
        return c;
    }
};

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x40;

std::string describe(const FloatControl& c) {
    char text[96];
    std::snprintf(text, sizeof text, "mxcsr %#x x87 %#x rounding %d", c.mxcsr, unsigned(c.x87), c.rounding);
    return text;
}

} // namespace

QxHostValidator::QxHostValidator(QxHost& owner, QxHostInstance& target, int32_t maxFrames,
                                 QxHostValidationOptions options)
    : host(owner), instance(target), opts(options), capacity(std::max(maxFrames, 1)),
      channelCount(target.channels()) {
    // Each store is the block plus a guard on each side; with maxFrames 256 that is 384 floats and
    // the block starts at index 64.
    const size_t total = size_t(capacity) + 2 * kGuard;
    // Two stores are always built, whatever the channel count; process checks only the first
    // min(channels, 2).
    for (int c = 0; c < 2; ++c) {
        inputStore[c].assign(total, fromBits(kInputGuard));
        outputStore[c].assign(total, fromBits(kPattern));
        inputCopy[c].assign(size_t(capacity), 0.0f);
        // The guard value fills the whole input store first; only the usable range is zeroed, so a
        // block processed before any input write reads silence.
        std::fill_n(inputAt(c), capacity, 0.0f);
    }
    setInPlace(false);
}

QxHostValidator::~QxHostValidator() {
    // The instance is detached first, so it holds no pointers into stores that are freed with the
    // validator.
    instance.useBuffers(nullptr, nullptr, 0);
}

void QxHostValidator::setInPlace(bool on) {
    inPlace = on;
    for (int c = 0; c < 2; ++c) {
        inPointers[c] = inputAt(c);
        // In place, both pointer arrays point into the input store, so the plug-in reads and
        // writes the same samples.
        outPointers[c] = on ? inputAt(c) : outputAt(c);
    }
    instance.useBuffers(inPointers, outPointers, capacity);
}

const float* QxHostValidator::output(int channel) const {
    // In place, the plug-in wrote into the input store, so the output is read from there.
    const auto& store = inPlace ? inputStore[size_t(channel)] : outputStore[size_t(channel)];
    return store.data() + kGuard;
}

void QxHostValidator::fail(const std::string& what) {
    ++failuresSeen;
    // Only the first 64 messages are kept per take; failuresSeen keeps counting past that.
    if (failureLog.size() < 64) failureLog.push_back("block " + std::to_string(blockCount) + ": " + what);
}

std::vector<std::string> QxHostValidator::takeFailures() {
    std::vector<std::string> out;
    out.swap(failureLog);
    failuresSeen = 0;
    peakSeen = 0;
    return out;
}

void QxHostValidator::checkGuards(const std::vector<float>& store, int32_t frames, uint32_t pattern,
                                  bool wholeTail, const char* what, int channel) {
    // Head guard, then everything past n: the unused part of the buffer and the tail guard.
    for (int32_t i = 0; i < kGuard; ++i)
        if (bitsOf(store[size_t(i)]) != pattern) {
            fail(std::string(what) + " " + std::to_string(channel) + ": written before the buffer at " +
                 std::to_string(i - kGuard));
            // One message per region: the first bad sample is reported and the rest are skipped.
            break;
        }
    // The tail check starts right after the n frames, so the unused [n, capacity) range is checked
    // along with the tail guard. With capacity 256 and 100 frames it covers indices 164 to 383.
    // Indices are reported relative to the buffer start, so -1 is the sample just before it.
    const size_t from = wholeTail ? size_t(kGuard + frames) : size_t(kGuard + capacity);
    for (size_t i = from; i < store.size(); ++i)
        if (bitsOf(store[i]) != pattern) {
            fail(std::string(what) + " " + std::to_string(channel) + ": written past the block at " +
                 std::to_string(int64_t(i) - kGuard) + " (n " + std::to_string(frames) + ")");
            break;
        }
}

bool QxHostValidator::process(int32_t frames, const AAX_CMidiPacket* midi, uint32_t midiCount) {
    const int64_t failuresBefore = failuresSeen;
    frames = std::clamp(frames, 0, capacity);
    const int used = std::min(channelCount, 2);

    // Before: the pattern in every output sample and guard, the input remembered.
    for (int c = 0; c < 2; ++c) {
        // The whole output store is refilled every block, so a sample written in an earlier block
        // cannot hide a missing write now.
        std::fill(outputStore[c].begin(), outputStore[c].end(), fromBits(kPattern));
        float* in = inputAt(c);
        // Input samples past n get the input guard value, so checkGuards on the input also catches
        // reads that were written back past n.
        std::fill(in + frames, in + capacity, fromBits(kInputGuard));
        std::memcpy(inputCopy[c].data(), in, size_t(frames) * sizeof(float));
    }
    const int violationsBefore = QxHostThreadCheck::violationCount();

    // The host runs with FTZ and DAZ off; the plug-in sets its own and must give ours back.
    FloatControl before{};
#if defined(QX_VALIDATOR_SSE)
    // The bits are cleared before the baseline is read, so "before" always has FTZ and DAZ off and
    // the plug-in must restore exactly that.
    _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
#endif
    before = FloatControl::now();

    // processBlock takes an array of instance pointers; this passes an array of one.
    QxHostInstance* self = &instance;
    const uint64_t droppedBefore = instance.midiPacketsDropped();
    instance.setBlock(frames, midi, midiCount);
    // The real-time guard brackets only the processBlock call, not the validator's own allocations
    // and checks.
    if (opts.realtime) QxHostRealtimeGuard::enter();
    host.processBlock(&self, 1, frames);
    if (opts.realtime) QxHostRealtimeGuard::leave();
    // The drop counter is cumulative on the instance, so only this block's increase is counted and
    // reported.
    if (const uint64_t dropped = instance.midiPacketsDropped() - droppedBefore; dropped > 0) {
        midiDropped += int64_t(dropped);
        fail("the plug-in had no room for " + std::to_string(dropped) + " of " + std::to_string(midiCount) +
             " MIDI packets");
    }

    const FloatControl after = FloatControl::now();
    if (opts.checkFloatEnvironment && !(after == before))
        fail("floating-point control changed: " + describe(before) + " -> " + describe(after));
    if (QxHostThreadCheck::violationCount() != violationsBefore)
        fail("a host call came on the wrong thread during the block");

    for (int c = 0; c < used; ++c) {
        const float* out = output(c);
        for (int32_t i = 0; i < frames; ++i) {
            const float x = out[i];
            const uint32_t bits = bitsOf(x);
            const std::string where = "output " + std::to_string(c) + " sample " + std::to_string(i);
            // Out of place, an output sample holding the input guard bits was copied from the
            // unused part of the input.
            if (opts.checkUnwritten && (bits == kPattern || (!inPlace && bits == kInputGuard))) {
                fail(where + " was not written");
                // Each check breaks out of the loop, so at most one failure is reported per
                // channel per block.
                break;
            }
            if (!std::isfinite(x)) {
                fail(where + " is not finite");
                break;
            }
            if (opts.checkSubnormals && std::fpclassify(x) == FP_SUBNORMAL) {
                fail(where + " is subnormal");
                break;
            }
            if (std::fabs(x) > opts.runawayLimit) {
                fail(where + " ran away (" + std::to_string(x) + ")");
                break;
            }
            // The peak takes only samples that passed every check, up to the first failing sample
            // in that channel.
            peakSeen = std::max(peakSeen, std::fabs(x));
        }
        if (!inPlace) {
            const float* in = inputAt(c);
            if (std::memcmp(in, inputCopy[c].data(), size_t(frames) * sizeof(float)) != 0)
                fail("input " + std::to_string(c) + " was changed by an out-of-place call");
            checkGuards(outputStore[c], frames, kPattern, true, "output", c);
        }
        // The input guards are checked in both modes; in place they are also the output's guards.
        checkGuards(inputStore[c], frames, kInputGuard, true, "input", c);
    }
    ++blockCount;
    // True only when this block added no failure, whatever failures earlier blocks left in the
    // log.
    return failuresSeen == failuresBefore;
}

// Keeps an open-touch depth per parameter id over the instance's log. A release that takes a depth
// below zero fails at once; for example, touch A, release A, release A fails on the second
// release. At the end, any nonzero depth fails, and the std::map order means the first offending
// id in sort order is named.
bool QxHostValidator::editsBalanced(const QxHostInstance& instance, std::string& why) {
    std::map<std::string, int> open;
    for (const QxHostTouch& t : instance.touches()) {
        int& depth = open[t.id];
        if (t.touched) {
            ++depth;
        } else if (--depth < 0) {
            why = "parameter " + t.id + " released without a touch";
            return false;
        }
    }
    for (const auto& [id, depth] : open)
        if (depth != 0) {
            why = "parameter " + id + " touched and never released";
            return false;
        }
    return true;
}
