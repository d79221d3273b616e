#include <algorithm>
#include <cmath>
#include <cstring>
#include <sched.h>

#include "QxDenormals.h"
#include "QxUniClient.h"

namespace {

// The host's time information as this object asks for it: playing, position in beats, tempo,
// bar start and cycle positions.
constexpr VstInt32 kTimeFilter = 0x1E02;
// The song position follows any host tempo in this range (the effects keep to a narrower one);
// beyond it a step would last less than a sample at the lowest rate.
constexpr double kMinPositionTempo = 1.0;
constexpr double kMaxPositionTempo = 20000.0;

// Clears the audio-busy byte however the block ends.
struct BusyScope {
    std::atomic<uint8_t>& busy;
    ~BusyScope() { busy.exchange(0); }
};

void copyOrZero(float* dst, const float* src, VstInt32 n) {
    if (src)
        std::memmove(dst, src, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(dst, dst + n, 0.0f);
}

float absolutePeak(const float* x, int32_t n) {
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        m0 = std::max(m0, std::fabs(x[i]));
        m1 = std::max(m1, std::fabs(x[i + 1]));
        m2 = std::max(m2, std::fabs(x[i + 2]));
        m3 = std::max(m3, std::fabs(x[i + 3]));
    }
    for (; i < n; ++i) m0 = std::max(m0, std::fabs(x[i]));
    return std::max(std::max(m0, m1), std::max(m2, m3));
}

} // namespace

// The object whose block this thread is processing: parameter changes made inside the block (MIDI
// controllers) act at once, all others wait for the next block.
thread_local const QxUniClient* QxUniClient::blockOwner = nullptr;

bool QxUniClient::isInsideBlock() const {
    return blockOwner == this;
}

void QxUniClient::passThrough(float** inputs, float** outputs, VstInt32 n) {
    for (int c = 0; c < 2; ++c) {
        if (!outputs[c]) continue;
        const float* in = inputs ? inputs[c] : nullptr;
        if (in != outputs[c]) copyOrZero(outputs[c], in, n);
    }
}

void QxUniClient::skipBlock(float** inputs, float** outputs, VstInt32 n) {
    passThrough(inputs, outputs, n);
    // The block's time passes for the queued events too: what fell due plays, in order, at the
    // start of the next processed block, and the next block's events sort in after it.
    midiQueue.consume(n);
}

void QxUniClient::playDueEvents() {
    QxUserEvent event;
    for (;;) {
        if (programChangeAwaited && programFadeLeft == 0) awaitProgramChange();
        // While a program change fades out or loads, the events after it wait (their time passing
        // as usual) and play in order once it has committed; program changes at the head only
        // name the program the load ends on, so a burst ends on its last one.
        // Offline the block loads its changes itself, so only its own samples decide.
        const bool held = programChangeAwaited || (!offlineBlock && programChangePending.load() != 0);
        if (held && !midiQueue.isDue(kQxEventProgramChange)) return;
        if (!midiQueue.takeDue(event)) return;
        processEvent(&event);
    }
}

int32_t QxUniClient::nextEventLength() const {
    // a due event still queued waits for a load, not for a piece boundary
    const int32_t next = midiQueue.nextPieceLength();
    const int32_t length = next > 0 ? next : QxMidiQueue::kNoEventLength;
    // the load comes on the sample where the fade to dry ends
    return programChangeAwaited ? std::min(length, std::max(programFadeLeft, 1)) : length;
}

void QxUniClient::beginOfflineProgramChange() {
    if (programChangeAwaited) return; // the fade under way ends on the newest program
    // Rendering offline, the old preset fades to dry on the audio from the change's sample on,
    // as the load does in real time; then the block stops and loads, and the new preset fades in
    // from there. Every piece of it counts in samples, so a render is the same at every block
    // size and in every run.
    programChangeAwaited = true;
    programFadeLeft = static_cast<int32_t>(globalMixer.rampLength);
    globalMixer.setBypass(1.0f);
}

void QxUniClient::awaitProgramChange() {
    programChangeAwaited = false;
    programFadeLeft = 0;
    // The block keeps its busy byte: only the loader holding the pending flag goes in meanwhile
    // (requestEdit). A worker still loading changes made in real time, which are older, ends
    // first; then the block loads on its own thread, where nothing else can be waiting for it.
    loadAwaited.store(1);
    while (programChangePending.exchange(1) != 0) sched_yield();
    {
        // the load acts as a worker's would: its host values wait for the next block
        const BlockOwnerScope notInBlock(nullptr);
        const QxUniClient* const worker = programWorker;
        programWorker = this;
        loadProgramChange(programAwaitedNumber);
        programWorker = worker;
    }
    programAwaitedNumber = -1;
    loadAwaited.store(0);
    programChangePending.exchange(0);
    // a refusal is told by a worker, so that no block waits for the answer
    if (programNewsWaiting() && programChangePending.exchange(1) == 0 &&
        !programThread.startThread(ChangeProgramThread, this))
        programChangePending.exchange(0);
    // a refused load left the old preset: it fades back in as a new one would
    globalMixer.setBypass(0.0f);
}

double QxUniClient::positionSamplesPerBeat(double tempo) const {
    if (tempo == sysInfo.bpm || !(tempo >= kMinPositionTempo && tempo <= kMaxPositionTempo))
        return sysInfo.samplesPerBeatD;
    return sysInfo.samplesPerBeatAt(tempo);
}

double QxUniClient::clockPosition() const {
    const double samplesPerBeat = sysInfo.songPosSamplesPerBeat;
    if (!(samplesPerBeat > 0.0)) return sysInfo.songPosAnchor;
    return sysInfo.songPosAnchor + static_cast<double>(sysInfo.songPosFrames) * (1.0 / samplesPerBeat);
}

void QxUniClient::anchorClock(double samplesPerBeat) {
    sysInfo.songPosAnchor = sysInfo.ppqPos;
    sysInfo.songPosFrames = 0;
    sysInfo.songPosSamplesPerBeat = samplesPerBeat;
}

void QxUniClient::followHostPosition(double samplesPerBeat, bool mayContinue) {
    // A host that plays on from where the last block ended goes on with the same chain, so the
    // steps count from one anchor; a jump, a new tempo or a stop starts a new one. Its position
    // carries the rounding of the host's own count: a hundredth of a sample is the same place.
    const double expected = clockPosition();
    const double tolerance = std::max(0.01 / samplesPerBeat, std::fabs(sysInfo.ppqPos) * 1.0e-15);
    if (mayContinue && sysInfo.transportValue > 0.0f && sysInfo.songPosSamplesPerBeat == samplesPerBeat &&
        std::fabs(sysInfo.ppqPos - expected) <= tolerance) {
        sysInfo.ppqPos = expected;
        sysInfo.ppqPosF = static_cast<float>(expected);
        return;
    }
    anchorClock(samplesPerBeat);
}

void QxUniClient::followOwnClock() {
    // Started or stopped (a note, a controller, the parameter) on the sample it happens: the
    // transport, the rate and the chain follow at once.
    const bool running = startStop.load();
    sysInfo.transportValue = running ? 1.0f : 0.0f;
    const double samplesPerBeat = running ? sysInfo.samplesPerBeatD : 0.0;
    // the own clock counts frames from where it was last set or its tempo changed
    if (samplesPerBeat != sysInfo.songPosSamplesPerBeat || sysInfo.ppqPos != clockPosition())
        anchorClock(samplesPerBeat);
}

void QxUniClient::followEvents() {
    if (hostSync == 0.0f) {
        followOwnClock();
    } else if (sysInfo.ppqPos != clockPosition()) {
        // an event moved the position: count on from there
        anchorClock(sysInfo.songPosSamplesPerBeat);
    }
}

void QxUniClient::processReplacing(float** inputs, float** outputs, VstInt32 n) {
    if (n <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
    const QxDenormals denormalGuard;

    // Busy first, then the request: an edit that slips in between sees the block as busy.
    audioBusy.exchange(1);
    const BusyScope busyScope{audioBusy};
    // A rate the system information does not take (the description names those it does) would
    // play every time and step at 44100 Hz: the input passes unprocessed instead.
    if (editRequest.load() != 0 || !inputs || !inputs[0] || getSampleRate() != sysInfo.sampleRate) {
        skipBlock(inputs, outputs, n);
        return;
    }
    const BlockOwnerScope ownerScope(this);
    offlineBlock = getCurrentProcessLevel() == kVstProcessLevelOffline;
    // Host changes since the last block, before anything reads them; a learn a save kept out of
    // its list goes in.
    drainPendingParameters();
    settleLearn();

    if (n > blockSize) setBlockSize(n);
    // A buffer that could not grow leaves the block unprocessed rather than overrun.
    if (workL.capacity < static_cast<uint64_t>(n) || workR.capacity < static_cast<uint64_t>(n) ||
        dryCapacity < n) {
        skipBlock(inputs, outputs, n);
        return;
    }

    float* const inL = inputs[0];
    float* const inR = inputs[1];
    // One buffer as both outputs: the mixer and the fade read a channel after writing the other,
    // so the left channel is worked apart and the buffer holds the right one, as in stereo.
    float* const outL = outputs[0] == outputs[1] ? spareL.get() : outputs[0];
    float* const outR = outputs[1];

    // Bypass preparation.
    if (isBypassRequested() != bypassed && !bypassFading) {
        bypassFadePos = 0.0f;
        bypassFading = true;
    }
    if (bypassed || bypassFading) {
        copyOrZero(dryL.get(), inL, n);
        copyOrZero(dryR.get(), inR, n);
    }

    // From here on the outputs hold the dry signal; samples that are not processed keep it.
    if (outL != inL) copyOrZero(outL, inL, n);
    if (outR != inR) copyOrZero(outR, inR, n);

    // Host time.
    VstInt32 offset = 0;
    if (const VstTimeInfo* time = getTimeInfo(kTimeFilter)) {
        const double tempo = time->tempo;
        if (tempo != sysInfo.bpm && t2EffectsFollowTempo(tempo)) {
            sysInfo.setBPM(tempo);
            sysInfo.updateStepValues();
            bpmChangeManager.informClientsBPM();
        }
        // a position that is no number restarts from the song start
        sysInfo.ppqPos = std::isfinite(time->ppqPos) ? time->ppqPos : 0.0;
        // The position moves at the host's own tempo, also one the effects do not follow.
        const double samplesPerBeat = positionSamplesPerBeat(tempo);
        const bool playing = (time->flags & kVstTransportPlaying) != 0;

        if (playing && sysInfo.ppqPos < 0.0 && hostSync != 0.0f) {
            const double endPos = sysInfo.ppqPos + n * (1.0 / samplesPerBeat);
            if (endPos < 0.0) { // count-in: the whole block lies before the song start
                midiQueue.consume(n);
                return;
            }
            const double before = std::trunc(n - endPos * samplesPerBeat);
            offset = static_cast<VstInt32>(std::clamp(before, 0.0, static_cast<double>(n)));
            sysInfo.ppqPos = 0.0;
        }
        if (hostSync != 0.0f && playing != (sysInfo.transportValue > 0.0f)) {
            if (playing)
                engine.lastStep = -1;
            else
                engine.doFadeOut();
        }
        sysInfo.transportValue = playing ? 1.0f : 0.0f;
        if (sysInfo.ppqPos < 0.0) sysInfo.ppqPos = 0.0;
        sysInfo.ppqPosF = static_cast<float>(sysInfo.ppqPos);
        if (hostSync != 0.0f) followHostPosition(samplesPerBeat, offset == 0);
    } else if (hostSync != 0.0f) {
        // no time information: the position stands where it is
        anchorClock(0.0);
    }

    // Manual transport: the own clock runs at the current tempo while started, whatever the host
    // says, and stands still while stopped.
    if (hostSync == 0.0f) {
        sysInfo.ppqPos = ownSongPos;
        sysInfo.ppqPosF = static_cast<float>(ownSongPos);
        followOwnClock();
    }

    // Events due now (those in the samples before the song start too), then the pieces between
    // events.
    midiQueue.consume(offset);
    playDueEvents();
    followEvents();
    int32_t nextLength = nextEventLength();

    float* pieceL = outL + offset;
    float* pieceR = outR + offset;
    int32_t remaining = n - offset;
    while (remaining > 0) {
        const int32_t piece = std::min(remaining, std::max<int32_t>(nextLength, 1));
        std::memcpy(workL.data, pieceL, sizeof(float) * static_cast<size_t>(piece));
        std::memcpy(workR.data, pieceR, sizeof(float) * static_cast<size_t>(piece));
        engine.PreProcessReplacing(workL.data, workR.data, piece);
        globalMixer.doMix(pieceL, pieceR, workL.data, workR.data, static_cast<unsigned>(piece));
        peakL.store(absolutePeak(pieceL, piece), std::memory_order_relaxed);
        peakR.store(absolutePeak(pieceR, piece), std::memory_order_relaxed);
        // the anchor plus the frames since: sums of rounded piece lengths would move the steps
        // with the block size
        sysInfo.songPosFrames += piece;
        sysInfo.ppqPos = clockPosition();

        midiQueue.consume(piece);
        if (programChangeAwaited) programFadeLeft = std::max(programFadeLeft - piece, 0);
        playDueEvents();
        followEvents();
        nextLength = nextEventLength();

        pieceL += piece;
        pieceR += piece;
        remaining -= piece;
    }
    ownSongPos = sysInfo.ppqPos;

    applyBypass(outL, outR, n);
}

void QxUniClient::applyBypass(float* outL, float* outR, VstInt32 n) {
    if (!bypassed && !bypassFading) return;
    const float* dl = dryL.get();
    const float* dr = dryR.get();
    if (bypassed && !bypassFading) {
        std::memcpy(outL, dl, sizeof(float) * static_cast<size_t>(n));
        std::memcpy(outR, dr, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    if (!bypassed) {
        // into bypass: from the processed signal towards the dry copy
        for (VstInt32 i = 0; i < n; ++i) {
            outL[i] += (dl[i] - outL[i]) * bypassFadePos;
            outR[i] += (dr[i] - outR[i]) * bypassFadePos;
            bypassFadePos += bypassFadeStep;
            if (bypassFadePos >= 1.0f) {
                bypassed = true;
                bypassFading = false;
                std::memcpy(outL + i, dl + i, sizeof(float) * static_cast<size_t>(n - i));
                std::memcpy(outR + i, dr + i, sizeof(float) * static_cast<size_t>(n - i));
                return;
            }
        }
        return;
    }
    // out of bypass: from the dry copy back to the processed signal
    for (VstInt32 i = 0; i < n; ++i) {
        outL[i] = dl[i] + (outL[i] - dl[i]) * bypassFadePos;
        outR[i] = dr[i] + (outR[i] - dr[i]) * bypassFadePos;
        bypassFadePos += bypassFadeStep;
        if (bypassFadePos >= 1.0f) {
            bypassed = false;
            bypassFading = false;
            bypassFadePos = 1.0f;
            return;
        }
    }
}
