/*
 * Renders audio offline through one plug-in instance, block by block, with the transport,
 * automation and MIDI timed in beats. render checks the settings with validate and fits, sets up
 * the transport, creates and prepares an instance, restores state, applies the fixed settings, and
 * then places automation and MIDI at block numbers before any audio runs. The main thread drives
 * the blocks in runs that end at automation points. Between runs it applies the parameter changes
 * that are due and pumps the instance; within a run it hands QxHostAudioThread a callback that
 * feeds input and MIDI to each block, processes it and copies the result into output. chase moves
 * the latest program and controller changes before the start beat to the start, so a render that
 * begins mid-song hears them.
 */
#include "QxHostRenderer.h"

#include "QxHostAudioFile.h"
#include "QxHostAudioThread.h"
#include "QxHostStateFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace {

// Upper bound on the block size that validate accepts.
constexpr int32_t kMaxBlock = 65536;
// The song positions a render starts or loops at: far beyond any song, and small enough that every
// position in samples and ticks the host and the plug-in count stays a whole number.
constexpr double kMaxBeat = 1e8;

// An automation point resolved to a parameter id and the block before which it is applied. A point
// past the end gets the block count and never applies.
struct PlannedAutomation {
    int64_t block;
    std::string id;
    double value;
};

} // namespace

// Checks only the numbers in the settings; parameter names are resolved later against the
// instance. A channels value of 0 means the input's channel count.
bool QxHostRenderer::validate(const QxHostRenderSettings& s, std::string& error) {
    if (s.blockSize < 1 || s.blockSize > kMaxBlock) {
        error = "block size must be 1 to " + std::to_string(kMaxBlock);
        return false;
    }
    if (!std::isfinite(s.tempo) || s.tempo < 20 || s.tempo > 999) {
        error = "tempo must be 20 to 999 BPM";
        return false;
    }
    if (!std::isfinite(s.startBeat) || s.startBeat < 0 || s.startBeat > kMaxBeat) {
        error = "the start position must be a beat from 0 to 100000000";
        return false;
    }
    if (s.loop && !(std::isfinite(s.loopStart) && std::isfinite(s.loopEnd) && s.loopStart >= 0 &&
                    s.loopEnd > s.loopStart)) {
        error = "a loop needs 0 <= start < end (in beats)";
        return false;
    }
    if (s.loop && s.loopEnd > kMaxBeat) {
        error = "a loop must end by beat 100000000";
        return false;
    }
    if (s.channels != 0 && s.channels != 1 && s.channels != 2) {
        error = "the component is mono or stereo";
        return false;
    }
    if (!std::isfinite(s.tailSeconds) || s.tailSeconds < 0 || s.tailSeconds > 600) {
        error = "the tail must be 0 to 600 seconds";
        return false;
    }
    // Settings and automation share one type, so both lists are checked the same way, the beat of
    // fixed settings included.
    for (const auto* list : {&s.settings, &s.automation}) {
        for (const auto& p : *list) {
            if (!std::isfinite(p.value) || p.value < 0 || p.value > 1) {
                error = "value of parameter '" + p.key + "' must be 0 to 1";
                return false;
            }
            if (!std::isfinite(p.beat) || p.beat < 0) {
                error = "automation of '" + p.key + "' needs a beat of 0 or more";
                return false;
            }
        }
    }
    for (size_t i = 0; i < s.midi.size(); ++i) {
        // A beat that is no number cannot be ordered or placed.
        if (!std::isfinite(s.midi[i].beat)) {
            error = "MIDI event " + std::to_string(i + 1) + " has no beat";
            return false;
        }
    }
    return true;
}

bool QxHostRenderer::fits(const QxHostAudio& input, const QxHostRenderSettings& s, std::string& error) {
    // Example: 10 s of stereo at 48000 Hz plus 2 s of tail is 576000 frames, or 1152000 samples,
    // compared against kMaxSamples.
    const int channels = s.channels ? s.channels : input.channels;
    // in floating point, where a rate of a billion and a long tail cannot overflow
    const double frames = double(input.frames()) + std::round(s.tailSeconds * double(input.sampleRate));
    if (channels >= 1 && frames * channels > double(QxHostAudioFile::kMaxSamples)) {
        error = "the render would hold " + std::to_string(int64_t(frames)) + " frames (the input and " +
                std::to_string(int64_t(std::round(s.tailSeconds))) + " s of tail at " +
                std::to_string(input.sampleRate) + " Hz), more than the host renders at once (" +
                std::to_string(QxHostAudioFile::kMaxSamples / channels) + ")";
        return false;
    }
    return true;
}

bool QxHostRenderer::apply(QxHostInstance& instance, const std::vector<QxHostParameterSetting>& settings,
                           std::string& error) {
    for (const auto& s : settings) {
        std::string id;
        // Names are resolved by the instance. An unknown key fails, but the settings before it in
        // the list stay applied.
        if (!instance.findParameter(s.key, id)) {
            error = "unknown parameter '" + s.key + "' (see 'tessaly2-host describe')";
            return false;
        }
        if (!std::isfinite(s.value) || s.value < 0 || s.value > 1) {
            error = "value of parameter '" + s.key + "' must be 0 to 1";
            return false;
        }
        const AAX_Result result = instance.setParameter(id, s.value);
        if (result != AAX_SUCCESS) {
            error = "the plug-in refused parameter '" + s.key + "' (result " + std::to_string(result) + ")";
            return false;
        }
    }
    return true;
}

// Expects midi sorted by beat. It drops every event before startBeat except the latest program
// change per channel and the latest value per channel and controller number, and moves those to
// startBeat. Example: controller 7 on channel 2 is remembered at index 16 + 2 * 128 + 7 = 279.
// Notes and other messages before the start are not replayed.
std::vector<QxHostMidiEvent> QxHostRenderer::chase(const std::vector<QxHostMidiEvent>& midi,
                                                   double startBeat) {
    // The last chased event of each kind: program per channel (16), controller per channel (16 x 128).
    std::vector<int64_t> last(16 + 16 * 128, -1);
    std::vector<QxHostMidiEvent> out;
    size_t i = 0;
    // Stops at the first event at or past startBeat; the rest are copied unchanged from index i.
    for (; i < midi.size() && midi[i].beat < startBeat; ++i) {
        const uint8_t status = midi[i].data[0];
        const int channel = status & 0x0F;
        if ((status & 0xF0) == 0xC0 && midi[i].length >= 2)
            last[size_t(channel)] = int64_t(i);
        else if ((status & 0xF0) == 0xB0 && midi[i].length >= 3 && midi[i].data[1] < 128)
            last[size_t(16 + channel * 128 + midi[i].data[1])] = int64_t(i);
    }
    // in the order they came, each at the start
    std::vector<int64_t> kept;
    for (int64_t k : last)
        if (k >= 0) kept.push_back(k);
    // Sorting the indices puts the chased events back in the order they had in midi.
    std::sort(kept.begin(), kept.end());
    for (int64_t k : kept) {
        QxHostMidiEvent e = midi[size_t(k)];
        e.beat = startBeat;
        out.push_back(e);
    }
    out.insert(out.end(), midi.begin() + std::ptrdiff_t(i), midi.end());
    return out;
}

bool QxHostRenderer::render(QxHost& host, const QxHostAudio& input, const QxHostRenderSettings& s,
                            QxHostAudio& output, std::string& error, const Progress& progress,
                            std::vector<std::string>* warnings) {
    if (!validate(s, error)) return false;
    if (input.channels < 1 || input.sampleRate < 1) {
        error = "the input holds no audio";
        return false;
    }
    if (!fits(input, s, error)) return false;
    const int channels = s.channels ? s.channels : input.channels;
    // Only the first one or two input channels are read, so an input with more than two channels
    // needs an explicit mono or stereo choice.
    if (channels > 2) {
        error = "the input has " + std::to_string(input.channels) + " channels; choose --mono or --stereo";
        return false;
    }
    // The state is inspected before an instance exists, so malformed state fails without creating
    // one.
    if (!s.state.empty()) {
        QxHostStateInfo info;
        if (!QxHostStateFile::inspect(s.state.data(), s.state.size(), info, error)) {
            error = "bad state: " + error;
            return false;
        }
    }

    QxHostTransport& transport = host.transport();
    // The transport is stopped while it is set up and placed at the start beat, and it plays only
    // during the block loop.
    transport.setPlaying(false);
    transport.setSampleRate(input.sampleRate);
    transport.setTempo(s.tempo);
    transport.setLoop(s.loop, s.loopStart, s.loopEnd);
    transport.locate(s.startBeat);

    auto instance = host.createInstance(channels, error);
    if (!instance) return false;
    instance->setRenderingOffline(true);
    instance->prepare(s.blockSize);
    if (!s.state.empty() && !instance->setState(s.state, error)) return false;
    if (!apply(*instance, s.settings, error)) return false;

    // Resolve and place the automation before any audio runs, so a bad name fails early.
    const double samplesPerBeat = input.sampleRate * 60.0 / s.tempo;
    const int64_t inputFrames = input.frames();
    const int64_t total = inputFrames + int64_t(std::llround(s.tailSeconds * input.sampleRate));
    // Rounded up: 100000 frames in blocks of 512 make 196 blocks, and the last holds 160 frames.
    const int64_t blocks = (total + s.blockSize - 1) / s.blockSize;
    std::vector<PlannedAutomation> plan;
    for (const auto& a : s.automation) {
        std::string id;
        if (!instance->findParameter(a.key, id)) {
            error = "unknown parameter '" + a.key + "' (see 'tessaly2-host describe')";
            return false;
        }
        // clamped in floating point: a beat far past the end (1e18) never acts, not at beat 0
        const double at = std::max(0.0, (a.beat - s.startBeat) * samplesPerBeat);
        // A change lands before the first block that starts at or after its sample: beat 1.5 from
        // start 0 is sample 36000, and 36000 / 512 = 70.3 rounds up to block 71. The tiny
        // subtraction keeps a sample on a block boundary from moving one block later through
        // floating-point noise.
        const double block = std::ceil(at / s.blockSize - 1e-9);
        plan.push_back({block < double(blocks) ? int64_t(block) : blocks, id, a.value});
    }
    // Stable, so points for the same block apply in list order and the last one wins.
    std::stable_sort(plan.begin(), plan.end(),
                     [](const auto& x, const auto& y) { return x.block < y.block; });

    // MIDI as packets, in block order, with their offsets inside the block. The walk below hands
    // each block a run of consecutive packets, so a caller's list in any order is put in beat
    // order first; events on the same beat keep the order they were given in.
    std::vector<QxHostMidiEvent> midi = s.midi;
    std::stable_sort(midi.begin(), midi.end(), [](const auto& x, const auto& y) { return x.beat < y.beat; });
    midi = chase(midi, s.startBeat);
    std::vector<AAX_CMidiPacket> packets;
    std::vector<int64_t> packetBlock;
    int64_t afterEnd = 0;
    for (const auto& e : midi) {
        // Chased events and any others before the start land at sample 0. Events at or past the
        // last frame are counted and dropped. Example: sample 36000 with blocks of 512 goes to
        // block 70 at offset 160.
        const double at = std::max(0.0, std::round((e.beat - s.startBeat) * samplesPerBeat));
        if (at >= double(total)) {
            ++afterEnd;
            continue;
        }
        const int64_t sample = int64_t(at);
        AAX_CMidiPacket p;
        p.mTimestamp = uint32_t(sample % s.blockSize);
        p.mLength = e.length;
        std::copy(e.data, e.data + 3, p.mData);
        packets.push_back(p);
        // packetBlock runs parallel to packets and never decreases because midi is in beat order;
        // the walk below relies on that.
        packetBlock.push_back(sample / s.blockSize);
    }

    output = QxHostAudio{};
    output.sampleRate = input.sampleRate;
    output.channels = channels;
    try {
        // fits has bounded total * channels, and an allocation failure is reported instead of
        // thrown.
        output.samples.assign(size_t(total) * size_t(channels), 0.f);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a render of " + std::to_string(total) + " frames";
        return false;
    }

    // A block cut at the loop end hands each piece its own packets, retimed into it (room made
    // here: the audio thread does not allocate).
    std::vector<AAX_CMidiPacket> piecePackets(packets.size());

    QxHostAudioThread audio;
    QxHostInstance* self = instance.get();
    // Written by the block callback after each block and read by the progress callback, hence
    // atomic.
    std::atomic<int64_t> blocksDone{0};
    size_t nextPacket = 0;
    size_t nextAutomation = 0;
    transport.setPlaying(true);
    int64_t block = 0;
    while (block < blocks) {
        // Main thread, between runs: the automation due now, then its echo.
        while (nextAutomation < plan.size() && plan[nextAutomation].block <= block) {
            self->setParameter(plan[nextAutomation].id, plan[nextAutomation].value);
            ++nextAutomation;
        }
        self->pump();
        // A run ends at the next planned block or at the last block. A point placed at block
        // number blocks ends the run at the last block and is never applied.
        const int64_t runEnd =
            nextAutomation < plan.size() ? std::min(blocks, plan[nextAutomation].block) : blocks;
        const int64_t runStart = block;
        audio.run(
            [&] {
                for (int64_t b = runStart; b < runEnd; ++b) {
                    const int64_t blockFirst = b * s.blockSize;
                    const int32_t blockFrames = int32_t(std::min<int64_t>(s.blockSize, total - blockFirst));
                    // Block b's packets are the consecutive ones whose packetBlock equals b.
                    // nextPacket carries over from one run to the next.
                    const size_t firstPacket = nextPacket;
                    while (nextPacket < packets.size() && packetBlock[nextPacket] == b) ++nextPacket;
                    // As a host does, the block is cut where the loop wraps: the piece after the
                    // cut starts at the loop start.
                    for (int32_t done = 0; done < blockFrames;) {
                        // Each pass processes the frames that framesBeforeWrap allows out of what
                        // is left of the block, and done advances by that amount.
                        const int32_t frames = transport.framesBeforeWrap(blockFrames - done);
                        const int64_t first = blockFirst + done;
                        for (int32_t i = 0; i < frames; ++i) {
                            const int64_t frame = first + i;
                            float l = 0, r = 0;
                            // Frames past the end of the input (the tail) feed silence, and a mono
                            // input fills both sides.
                            if (frame < inputFrames) {
                                const float* in = &input.samples[size_t(frame) * size_t(input.channels)];
                                l = in[0];
                                r = input.channels > 1 ? in[1] : in[0];
                            }
                            if (channels == 1) {
                                // A stereo input is averaged into a mono instance.
                                self->input(0)[i] = input.channels > 1 ? 0.5f * (l + r) : l;
                            } else {
                                self->input(0)[i] = l;
                                self->input(1)[i] = r;
                            }
                        }
                        uint32_t count = 0;
                        for (size_t p = firstPacket; p < nextPacket; ++p) {
                            const uint32_t at = packets[p].mTimestamp;
                            // Only packets whose offset falls inside this piece are passed on,
                            // retimed to its start: offset 300 in a piece that starts at 200
                            // becomes 100.
                            if (at < uint32_t(done) || at >= uint32_t(done + frames)) continue;
                            piecePackets[count] = packets[p];
                            piecePackets[count++].mTimestamp = at - uint32_t(done);
                        }
                        self->setBlock(frames, piecePackets.data(), count);
                        // One instance per call; processBlock takes an array of instance pointers,
                        // here of length 1.
                        host.processBlock(&self, 1, frames);
                        float* out = &output.samples[size_t(first) * size_t(channels)];
                        for (int32_t i = 0; i < frames; ++i)
                            for (int c = 0; c < channels; ++c)
                                out[size_t(i) * size_t(channels) + size_t(c)] = self->output(c)[i];
                        done += frames;
                    }
                    blocksDone.store(b + 1);
                }
            },
            [&] {
                // Reported in frames and capped at total, since the last block may be short.
                if (progress) progress(std::min(blocksDone.load() * s.blockSize, total), total);
            });
        block = runEnd;
    }
    // Stopped and pumped once more before the final progress report and the removal.
    transport.setPlaying(false);
    self->pump();
    if (progress) progress(total, total);
    // Read before remove, while the instance still exists.
    const uint64_t dropped = self->midiPacketsDropped();
    instance->remove();
    if (warnings) {
        // Warnings are only collected when the caller passes a list; the render succeeds either
        // way.
        if (afterEnd > 0)
            warnings->push_back(std::to_string(afterEnd) + " MIDI event" +
                                (afterEnd == 1 ? " lies" : "s lie") + " after the end of the render and " +
                                (afterEnd == 1 ? "was" : "were") + " not played (--tail renders longer)");
        if (dropped > 0)
            warnings->push_back("the plug-in had no room for " + std::to_string(dropped) +
                                " MIDI event(s) of blocks that carried too many, or held while a program "
                                "change loaded; they were not played");
    }
    return true;
}
