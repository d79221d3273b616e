#pragma once
#include <cstdint>
#include <limits>

#include "QxSystemInfo.h"

class QxUniClient;
class QxUniClientEditor;

// The host tempos the effects follow, from the lowest up to below the highest; at any other the
// tempo-synced times (delays, loops, LFO rates) keep the tempo they had.
constexpr double kT2LowestEffectTempo = 45.0;
constexpr double kT2HighestEffectTempo = 500.0;
constexpr bool t2EffectsFollowTempo(double tempo) {
    return tempo >= kT2LowestEffectTempo && tempo < kT2HighestEffectTempo;
}

// The product's system information: the framework record plus the sequencer's step clock.
class T2SystemInfo : public QxSystemInfo {
public:
    T2SystemInfo(int maxBlockSize, QxMemoryManager* memoryManager, QxBPMChangeManager* bpmChangeManager,
                 QxUndoManager* undoManager, QxUniClient* client = nullptr);
    ~T2SystemInfo() override = default;

    // Re-derives samplesPerStep from samplesPerBeatD and stepLength; called after every change of
    // tempo, sample rate or step rate.
    void updateStepValues();

    double stepLength = 1.0; // sequencer steps per beat
    QxUniClient* client = nullptr;
    QxUniClientEditor* editor = nullptr;
    double samplesPerStep = 0.0;
    int32_t samplesPerStepInt = 0;

    // The song position as the plug-in object plays it: songPosAnchor beats plus songPosFrames
    // frames of songPosSamplesPerBeat samples a beat (0: the position stands at the anchor). The
    // rate is the host's own, whatever tempo the effects keep. One chain lasts while the position
    // plays on, and the engine counts step boundaries from its anchor, so the sample a step begins
    // on does not depend on where blocks start. A NaN anchor: no chain, the engine counts from
    // ppqPos at samplesPerStep.
    double songPosAnchor = std::numeric_limits<double>::quiet_NaN();
    int64_t songPosFrames = 0;
    double songPosSamplesPerBeat = 0.0;
};
