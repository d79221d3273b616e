#include "QxHostTransport.h"

#include <cmath>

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
    if (locatePending.exchange(false)) position.store(pendingLocate.load());
}

void QxHostTransport::advance(int32_t frames) {
    if (!playing.load() || frames <= 0) return;
    double pos = position.load() + double(frames) / samplesPerBeat();
    if (looping.load()) {
        const double start = loopStart.load();
        const double end = loopEnd.load();
        if (pos >= end) pos = start + std::fmod(pos - start, end - start);
    }
    position.store(pos);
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
