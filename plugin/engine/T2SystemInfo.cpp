/*
 * Builds the product's system record and derives the step clock from it: samples per beat over
 * steps per beat, e.g. 22050 / 4 = 5512.5, also kept truncated as 5512.
 */
#include "T2SystemInfo.h"

T2SystemInfo::T2SystemInfo(int maxBlockSize, QxMemoryManager* memoryManager,
                           QxBPMChangeManager* bpmChangeManager, QxUndoManager* undoManager,
                           QxUniClient* owner)
    : QxSystemInfo(maxBlockSize, memoryManager, bpmChangeManager, undoManager), client(owner) {
    updateStepValues();
}

void T2SystemInfo::updateStepValues() {
    samplesPerStep = samplesPerBeatD / stepLength;
    samplesPerStepInt = static_cast<int32_t>(samplesPerStep);
}
