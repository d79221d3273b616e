#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QxChordAnalyse.h"

class QxEffect;
class QxUndoManager;

// Interface of objects that take part in the framework's deferred and dimensional initialisation.
class QxInitInterface {
public:
    virtual ~QxInitInterface() = default;
    virtual void doFullInit() {}
    virtual void doDimensionalInit() {}
    virtual void doDimensionalCopy(unsigned long, unsigned long) {}
    virtual void doDimensionalPaste(unsigned long, unsigned long) {}
    virtual void doDimensionalRandomize() {}
    virtual void doDimensionalLeftShift(unsigned long, unsigned long) {}
    virtual void doDimensionalRightShift(unsigned long, unsigned long) {}
    virtual void doDimensionalMutate() {}
    virtual void doDimensionalMorphReset() {}
    virtual void setInitLayer(unsigned long layer) { initLayer = layer; }
    virtual QxInitInterface* createClone() = 0;

    uint64_t initLayer = 0;
    // Clipboard ids of the plain and the dimensional clipboard; -1 keeps the object out of it.
    int64_t copyType = -1;
    int64_t dimensionalCopyType = -1;
    // The step range a clipboard stamps into a clone (half-open; equal ends mean everything).
    uint64_t clipStart = 0;
    uint64_t clipEnd = 0;
    // Set for objects outside the init-module list (every clone), so their destructors leave it.
    bool notRegistered = false;
};

// Buffers that an effect reset clears. Owns the records, never the buffers.
class QxMemoryManager {
public:
    struct QxMemoryEntry {
        void* pointer;
        uint64_t bytes;
        float fill;
    };

    // main thread; may allocate
    void addResetMemory(void* pointer, uint64_t bytes);
    // main thread; removes the first record of this buffer, if any
    void removeResetMemory(void* pointer);
    // Fill-0 records are zeroed bytewise, others get their fill value in every float.
    // Called from the suspend pass; no allocation.
    void resetAllMemory();

    size_t getNumEntries() const { return entries.size(); }
    const std::vector<QxMemoryEntry>& getEntries() const { return entries; }

    std::vector<QxMemoryEntry> entries;
};

// Effects told about tempo, sample-rate and block-size changes, in insertion order.
class QxBPMChangeManager {
public:
    // main thread; duplicates allowed (a client added twice is told twice)
    void addClient(QxEffect* effect);
    // main thread; removes the first occurrence only
    void removeClient(QxEffect* effect);
    bool isInside(QxEffect* effect) const;

    // thread that changed the value; no allocation
    void informClientsBPM();
    void informClientsSRate();
    void informClientsBlockSize();

    std::vector<QxEffect*> clients;
};

// Number of QxSystemInfo records built since load; never decremented.
extern uint32_t instanceCount;

constexpr int kQxNumNoteFrequencies = 194;  // MIDI notes -36 .. 157
constexpr int kQxNumTransposeFactors = 257; // semitones -128 .. 128
constexpr int kQxNumScratchBuffers = 5;
constexpr float kQxMinSampleRate = 11050.0f;
constexpr float kQxMaxSampleRate = 196000.0f;

// Per-instance runtime record: host values, derived rate constants, pitch tables, scratch buffers
// and the instance's managers. Written by the plug-in object only; everything else reads it.
class QxSystemInfo {
public:
    // Index 0 of each pair is the value, index 1 the difference to the next entry.
    using QxValuePair = float[2];

    QxSystemInfo(int maxBlockSize, QxMemoryManager* memoryManager, QxBPMChangeManager* bpmChangeManager,
                 QxUndoManager* undoManager);
    virtual ~QxSystemInfo();
    QxSystemInfo(const QxSystemInfo&) = delete;
    QxSystemInfo& operator=(const QxSystemInfo&) = delete;

    virtual void unusedHook() {}

    // main thread; no duplicate check
    void addInitModule(QxInitInterface* module);
    // main thread; removes the first occurrence, nothing when absent
    void removeInitModule(QxInitInterface* module);

    // Takes the rate and recomputes every rate-dependent value when 11050 <= rate <= 196000;
    // otherwise keeps the previous rate and values and returns false.
    bool setSampleRate(float rate);
    // Takes the tempo and recomputes the tempo-dependent values (no range check: callers filter).
    void setBPM(double newBpm);
    // The samples of one beat at `tempo` and this sample rate: the one rule samplesPerBeatD follows.
    double samplesPerBeatAt(double tempo) const {
        return static_cast<double>(sampleRate) / (tempo * 0.016666666666666666);
    }
    // Sets rateDivisor, rateDivisorInt and smoothingFactor; derived values follow on the next
    // rate or tempo update.
    void setRateDivisor(float divisor);

    // The derivation rules, applied in place.
    void calcRateValues();
    void calcTempoValues();

    // True when the constructor got every buffer it asked for.
    bool isValid() const { return allocationsOk; }

    uint32_t creationTime;
    double bpm;
    float samplesPerBeat;
    double samplesPerBeatD;
    float rateDivisor;
    int32_t rateDivisorInt;
    float smoothingFactor;
    float sampleRate;
    int32_t sampleRateInt;
    int32_t blockSize;
    float maxBlockSize;
    float ppqPosF;
    double ppqPos;
    float samplesPerDivisorBeat;
    double samplesPerDivisorBeatD;
    int32_t reservedInt0;
    float reservedFloat0[4];
    float transportValue;
    float pitchBendValue;
    float rateRatio;
    float blockPerRate;
    float invSampleRate[4];
    float divisorPerSample;
    float samplesPerMsPerDivisor;
    float samplesPerMs;
    float samplesPerRadian;
    float blockPerRate2;
    float reservedFloat1[3];
    int32_t reservedInt1;
    float* plainBuffer;
    QxValuePair noteFrequencies[kQxNumNoteFrequencies];
    QxValuePair transposeFactors[kQxNumTransposeFactors];
    float controllerValues[128];
    float* scratchBuffers[kQxNumScratchBuffers];
    int32_t reservedInt2;
    QxMemoryManager* memoryManager;
    QxBPMChangeManager* bpmChangeManager;
    QxUndoManager* undoManager;
    ChordAnalyse chordAnalyse;
    int64_t reservedLong0;
    int32_t reservedInt3;
    uint32_t instanceNumber;
    int32_t reservedInt4;
    float pitchResults[2];
    float randomRangeMin;
    float randomRangeMax;
    float sliceGrid;
    std::vector<QxInitInterface*> initModules;
    uint8_t reservedByte0;
    uint8_t sampleLoadFlag;

private:
    bool allocationsOk;
};
