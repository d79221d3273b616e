/*
 * Records a tempo-synced slice of the input into one-bar buffers and plays it back a set number of
 * times over the input, with each pass scaled by feedback. A rising gate on parameter 4 starts a
 * run through internalprepare, and a falling gate calls unprepare. blockprocess records until the
 * slice is full and then adds playback. Tempo changes refit the buffers and clamp the slice and
 * positions to them; a rate change also clears them.
 */
#include "QxRepeater.h"

#include <algorithm>
#include <new>

#include "QxFxFamily.h"
#include "QxFxLoopTools.h"

QxRepeater::QxRepeater(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()),
      bufferLeft(info.memoryManager, true, true), bufferRight(info.memoryManager, true, true) {
    setName("QxRepeater");
    qxFxNameParameters(*this, {"Size", "Repeats", "Feedback", "Dry", "Gate"});
    // One bar is four beats, and at least one sample.
    const auto bar = static_cast<size_t>(std::max(static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f), 1));
    if (!bufferLeft.alloc(bar) || !bufferRight.alloc(bar)) throw std::bad_alloc();
    qxFxRegisterTempoClient(*this);
    onSRATEChange();
    reset();
    qxFxSetDefaults(*this, {0.6f, 1.0f, 0.2f});
}

QxRepeater::~QxRepeater() {
    qxFxUnregisterTempoClient(*this);
}

uint32_t QxRepeater::repeatsFor(float value) {
    // Value 0 gives 1 repeat and value 1 gives 16. Value 0.5 gives trunc(8.0) = 8, so 9 repeats.
    return static_cast<uint32_t>(std::clamp(qxFxTrunc(value * 15.0f + 0.5f), 0, 15)) + 1;
}

void QxRepeater::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    if (index == 3) {
        inputGain = value;
    } else if (index == 4) {
        // Only a gate edge acts: its sign picks start or stop.
        if (const int edge = qxFxGateEdge(value, lastGate); edge > 0)
            internalprepare();
        else if (edge < 0)
            unprepare();
    }
}

bool QxRepeater::internalprepare() {
    // A gate while a run is going keeps the slice and positions and only restores full gain.
    if (!running) {
        const QxSyncList* list = qxFxSyncList(*this);
        const int64_t samples = list ? qxFxSyncSamples(sysinfo, *list, qxFxSyncIndex(*list, values[0])) : 0;
        // A slice must fit the one-bar buffers (lists with entries beyond a bar, or a bar that
        // truncates below the list's "bar").
        sliceLength = static_cast<uint32_t>(std::clamp<int64_t>(samples, 0, bufferSamples()));
        recordPosition = 0;
        recording = true;
        playPosition = 0;
        repeatsLeft = repeatsFor(values[1]);
        inputGain = values[3];
    }
    running = true;
    repeatGain = 1.0f;
    return true;
}

void QxRepeater::nullbuffer() {
    qxFxClearArrays({&bufferLeft, &bufferRight});
}

void QxRepeater::reset() {
    nullbuffer();
}

void QxRepeater::onBPMChange() {
    const auto bar = static_cast<size_t>(std::max(static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f), 1));
    if (!bufferLeft.resize(bar) || !bufferRight.resize(bar)) {
        errorFlag = 1;
        bufferLeft.size = bufferRight.size = std::min(bufferLeft.size, bufferRight.size);
    }
    // A running slice keeps its length as far as the new bar holds it.
    sliceLength = std::min(sliceLength, bufferSamples());
    // If the slice is cut from 12000 to 9000, a record position of 10000 becomes 9000 and a play
    // position of 9500 becomes 0.
    recordPosition = std::min(recordPosition, sliceLength);
    if (playPosition >= sliceLength) playPosition = 0;
}

void QxRepeater::onSRATEChange() {
    onBPMChange();
    // Clears content recorded at the old rate.
    nullbuffer();
}

void QxRepeater::blockprocess(float* left, float* right, int count) {
    if (!running || count < 1) return;
    const auto n = static_cast<uint32_t>(count);
    if (recording) {
        // Recording goes on while the helper returns true. The block is only scaled by the gain,
        // and playback waits for the next block.
        recording =
            qxFxRecordUpTo(left, right, n, bufferLeft.data, bufferRight.data, recordPosition, sliceLength);
        for (uint32_t s = 0; s < n; ++s) {
            left[s] *= inputGain;
            right[s] *= inputGain;
        }
        return;
    }
    for (uint32_t s = 0; s < n; ++s) {
        left[s] *= inputGain;
        right[s] *= inputGain;
    }
    // After the last repeat, or with an empty slice, only the input gain acts.
    if (repeatsLeft == 0 || sliceLength == 0) return;
    const float feedback = values[2];
    for (uint32_t s = 0; s < n; ++s) {
        left[s] += bufferLeft.data[playPosition] * repeatGain;
        right[s] += bufferRight.data[playPosition] * repeatGain;
        if (++playPosition >= sliceLength) {
            // Feedback 0.2 gives passes at gains 1, 0.2 and 0.04. The loop stops mid-block when
            // the count runs out.
            repeatGain *= feedback;
            playPosition = 0;
            if (--repeatsLeft == 0) break;
        }
    }
}
