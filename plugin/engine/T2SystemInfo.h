#pragma once
#include <cstdint>

#include "QxSystemInfo.h"

class QxUniClient;
class QxUniClientEditor;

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
};
