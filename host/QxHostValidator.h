#pragma once
// The host's validation mode: every process call through it is checked the way a strict plug-in
// validator checks from the host's side.
//  - The outputs are pre-filled with a NaN pattern; no sample of [0, n) may still carry it.
//  - No NaN, Inf or subnormal in the output, and no sample beyond the runaway limit.
//  - Out-of-place calls leave the inputs untouched; in-place calls get the input buffers as
//    outputs.
//  - Guard samples before the buffers, past n and past the prepared maximum stay untouched.
//  - The floating-point control state (rounding, FTZ, DAZ) is the same after the call; the call
//    starts with FTZ and DAZ off.
//  - Main-thread host callbacks are not made from the audio thread (the host's thread check).
//  - Every MIDI packet of the block was taken: packets the plug-in reports it had no room for
//    are counted and fail the block.
//  - Optionally, no allocation, lock, wait, file call or thread creation inside the call
//    (QxHostRealtimeGuard; its target must be linked in).
// The validator owns guarded channel buffers and points the instance at them; the instance gets its
// own buffers back when the validator goes.
#include "QxHost.h"

#include <cstdint>
#include <string>
#include <vector>

struct QxHostValidationOptions {
    float runawayLimit = 32.0f;
    bool checkSubnormals = true;
    bool checkFloatEnvironment = true;
    // Arms the real-time guard around the call; needs qx::host_rtguard linked in.
    bool realtime = false;
    // Off only for calls that may leave output unwritten by design.
    bool checkUnwritten = true;
};

class QxHostValidator {
public:
    static constexpr int32_t kGuard = 64;
    // The bits the outputs and guards are filled with: a quiet NaN no arithmetic produces.
    static constexpr uint32_t kPattern = 0x7fc0dea1u;
    static constexpr uint32_t kInputGuard = 0x7fc0bee5u;

    // main thread; buffers for blocks of at most maxFrames samples
    QxHostValidator(QxHost& host, QxHostInstance& instance, int32_t maxFrames,
                    QxHostValidationOptions options = {});
    ~QxHostValidator();
    QxHostValidator(const QxHostValidator&) = delete;
    QxHostValidator& operator=(const QxHostValidator&) = delete;

    // main thread, between blocks: the outputs are the input buffers from now on
    void setInPlace(bool on);
    bool isInPlace() const { return inPlace; }
    QxHostValidationOptions& options() { return opts; }
    int32_t maxFrames() const { return capacity; }
    int channels() const { return channelCount; }

    // The input of the next block: write [0, n) before process.
    float* input(int channel) { return inputAt(channel); }
    // The output of the last block ([0, n)); in place, the input buffer.
    const float* output(int channel) const;

    // audio thread. One checked block through host.processBlock; the transport moves on. False
    // when a check failed (see failures()). n may be 0; n above maxFrames is clamped.
    bool process(int32_t frames, const AAX_CMidiPacket* midi = nullptr, uint32_t midiCount = 0);

    // Failures so far ("block 12: output 0 sample 3 is NaN"), at most 64 kept; cleared by take.
    const std::vector<std::string>& failures() const { return failureLog; }
    int64_t failureCount() const { return failuresSeen; }
    std::vector<std::string> takeFailures();
    int64_t blocks() const { return blockCount; }
    // MIDI packets the plug-in could not take, over all blocks.
    int64_t midiPacketsDropped() const { return midiDropped; }
    // Peak of the output over all blocks since the last take of failures.
    float peak() const { return peakSeen; }

    // main thread: every touch released and no release without a touch, in the instance's log
    static bool editsBalanced(const QxHostInstance& instance, std::string& why);

private:
    float* inputAt(int channel) { return inputStore[size_t(channel)].data() + kGuard; }
    float* outputAt(int channel) { return outputStore[size_t(channel)].data() + kGuard; }
    void fail(const std::string& what);
    void checkGuards(const std::vector<float>& store, int32_t frames, uint32_t pattern, bool wholeHead,
                     const char* what, int channel);

    QxHost& host;
    QxHostInstance& instance;
    QxHostValidationOptions opts;
    int32_t capacity;
    int channelCount;
    bool inPlace = false;
    std::vector<float> inputStore[2];
    std::vector<float> outputStore[2];
    std::vector<float> inputCopy[2];
    float* inPointers[2] = {};
    float* outPointers[2] = {};
    std::vector<std::string> failureLog;
    int64_t failuresSeen = 0;
    int64_t blockCount = 0;
    int64_t midiDropped = 0;
    float peakSeen = 0;
};
