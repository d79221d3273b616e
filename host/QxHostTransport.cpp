#include "QxHostTransport.h"

#include <cmath>

namespace {

// Whole frames from a position to a later one `frames` (fractional) away: the first frame at or
// after it, where a distance within a thousandth of a frame counts as on the frame.
int64_t framesUntil(double frames) {
    const double nearest = std::round(frames);
    return int64_t(std::fabs(frames - nearest) < 1e-3 ? nearest : std::ceil(frames));
}

} // namespace

void QxHostTransport::setMeter(int32_t numerator, int32_t denominator) {
    meterNumerator.store(numerator > 0 ? numerator : 4);
    meterDenominator.store(denominator > 0 ? denominator : 4);
}

void QxHostTransport::setLoop(bool on, double startBeat, double endBeat) {
    const bool valid = on && std::isfinite(startBeat) && std::isfinite(endBeat) && endBeat > startBeat;
    loopStart.store(valid ? startBeat : 0);
    loopEnd.store(valid ? endBeat : 0);
    looping.store(valid);
}

void QxHostTransport::locate(double beat) {
    pendingLocate.store(std::isfinite(beat) ? beat : 0);
    locatePending.store(true);
    // With no audio thread running the position moves at once, so that queries see it.
    position.store(pendingLocate.load());
}

void QxHostTransport::beginBlock() {
    if (!locatePending.exchange(false)) return;
    anchorBeat = pendingLocate.load();
    anchorFrames = 0;
    position.store(anchorBeat);
}

int64_t QxHostTransport::loopEndFrame() const {
    const double end = loopEnd.load();
    if (!looping.load() || anchorBeat >= end) return -1;
    return framesUntil((end - anchorBeat) * anchorSamplesPerBeat);
}

void QxHostTransport::followTempo() {
    const double spb = samplesPerBeat();
    if (spb == anchorSamplesPerBeat) return;
    // a new tempo or rate counts on from where the old one got to
    if (anchorSamplesPerBeat > 0) anchorBeat += double(anchorFrames) / anchorSamplesPerBeat;
    anchorFrames = 0;
    anchorSamplesPerBeat = spb;
}

int32_t QxHostTransport::framesBeforeWrap(int32_t frames) {
    beginBlock();
    if (!playing.load() || frames <= 0) return frames;
    followTempo();
    const int64_t end = loopEndFrame();
    if (end < 0) return frames;
    const int64_t left = end - anchorFrames;
    return left > 0 && left < frames ? int32_t(left) : frames;
}

void QxHostTransport::advance(int32_t frames) {
    if (!playing.load() || frames <= 0) return;
    followTempo();
    const int64_t end = loopEndFrame();
    const bool beforeEnd = end >= 0 && anchorFrames < end;
    anchorFrames += frames;
    if (beforeEnd && anchorFrames >= end) {
        // The sample at the loop end plays at the loop start; frames that went past it (a block
        // that was not cut there) count on from the start.
        const int64_t past = anchorFrames - end;
        anchorBeat = loopStart.load();
        const int64_t length = loopEndFrame();
        anchorFrames = length > 0 ? past % length : 0;
    }
    position.store(anchorBeat + double(anchorFrames) / anchorSamplesPerBeat);
}

void QxHostTransport::getMeter(int32_t& numerator, int32_t& denominator) const {
    numerator = meterNumerator.load();
    denominator = meterDenominator.load();
}

int64_t QxHostTransport::getTickPosition() const {
    return int64_t(std::llround(position.load() * double(kTicksPerQuarter)));
}

bool QxHostTransport::getLoop(double& startBeat, double& endBeat) const {
    startBeat = loopStart.load();
    endBeat = loopEnd.load();
    return looping.load();
}
