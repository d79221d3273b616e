#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QxSyncList.h"
#include "QxSystemInfo.h"

// Size of the text buffers that callers hand to the value-text operations; every writer in the
// framework bounds its output to this (names fit into 32 bytes, see kQxParameterNameSize).
constexpr size_t kQxValueTextSize = 64;
constexpr size_t kQxParameterNameSize = 32;
constexpr size_t kQxEffectNameSize = 36;

// Base of every effect. The engine and the editor reach an effect only through the forty virtual
// operations below, kept in this order.
// prepare() restarts playback at a zone start (parameters stay); sample-rate changes arrive through
// onSRATEChange(), tempo changes through onBPMChange(), for effects registered with the
// QxBPMChangeManager. Subclasses overriding one overload of getParameterName or
// getParameterValueString should add `using QxEffect::...;` to keep the others visible.
class QxEffect {
public:
    QxEffect(int id, int numParameters, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    QxEffect(const QxEffect&) = delete;
    QxEffect& operator=(const QxEffect&) = delete;

    // slots 0, 1; main thread
    virtual ~QxEffect();
    // slot 2; any thread; a plain effect is its own member
    virtual QxEffect* getFX(int index);
    // slot 3; main thread; truncates to 35 characters
    virtual void setName(const char* text);
    // slot 4; thread that changed the tempo; may allocate
    virtual void onBPMChange();
    // slot 5; thread that changed the sample rate; may allocate
    virtual void onSRATEChange();
    // slot 6; thread that changed the block size; may allocate
    virtual void onBlockSizeChange();
    // slot 7; audio thread; one sample pair in place
    virtual void process(float* left, float* right);
    // slot 8; audio thread; no allocation; dry and wet mixed in place
    virtual void blockprocess(float* left, float* right, int samples);
    // slot 9; audio thread; no allocation; replaces the block by the wet signal
    virtual void blockprocessWet(float* left, float* right, int samples);
    // slot 10; audio thread; no allocation; an index >= numParameters is ignored
    virtual void setParameter(unsigned int index, float value);
    // slot 11; audio thread; no allocation
    virtual void setAttribute(int index, int value);
    // slot 12; any thread
    virtual int getAttribute(int index) const;
    // slot 13; main thread; may allocate; appends to the list
    virtual void getAttributeOptions(int index, std::vector<std::string>& options);
    // slot 14; any thread; -1 when no value of the parameter silences the effect
    virtual float getSilenceValue(int index) const;
    // slots 15 to 18; kept for the slot order only
    virtual int reservedSlot15();
    virtual void reservedSlot16();
    virtual int reservedSlot17();
    virtual int reservedSlot18();
    // slot 19; main thread; text holds kQxParameterNameSize bytes
    virtual void getParameterName(unsigned int index, char* text);
    // slot 20; main thread
    virtual const char* getParameterName(unsigned int index);
    // slot 21; audio thread or suspended audio; no allocation
    virtual void reset();
    // slot 22; audio thread; no allocation; control-rate tick every 32 samples
    virtual void clock();
    // slot 23; audio thread; no allocation; restarts playback, leaves parameters alone
    virtual bool prepare();
    // slot 24; audio thread; no allocation; zone start with its run time in samples
    virtual bool prepareWithTotalRunTime(double runTime, bool flag);
    // slot 25; audio thread; no allocation
    virtual void unprepare();
    // slot 26; any thread
    virtual bool needsClock() const;
    // slot 27; audio thread; no allocation
    virtual void setNote(unsigned int note, unsigned int velocity);
    // slot 28; audio thread; no allocation
    virtual void setGate(unsigned int gate);
    // slot 29; audio thread or main thread; equal-power gains
    virtual void setdrywet(float value);
    // slot 30; any thread; 0 for an index >= numParameters
    virtual float getDefaultValue(int index) const;
    // slots 31, 32; kept for the slot order only
    virtual bool reservedSlot31();
    virtual void reservedSlot32();
    // slot 33; main thread
    virtual void setMemReset(QxMemoryManager* manager);
    // slot 34; main thread; text holds kQxValueTextSize bytes
    virtual void getParameterValueString(unsigned int index, float value, char* text);
    // slot 35; main thread; text holds kQxValueTextSize bytes
    virtual void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text);
    // slot 36; main thread
    virtual bool getBipolarDisplay(unsigned int index);
    // slot 37; audio thread; re-applies every parameter under the new mode
    virtual void setSyncMode(QxSyncFilter mode);
    // slot 38; main thread; may allocate; appends one entry per selectable step
    virtual void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const;
    // slot 39; main thread; 0 for a continuous parameter
    virtual float getNumSteps(unsigned int index, int mode) const;

    // main thread; the current value's text (kQxValueTextSize bytes), "unused" beyond the count
    void getParameterValueString(unsigned int index, char* text);
    // Re-applies the current values (not the defaults) through setParameter.
    void resetParameter();
    // Applies every value and one clock tick without smoothing. Flips shared system values for its
    // duration: no other effect of the instance may run meanwhile.
    void bruteForceReset();
    // main thread; true when fillParamMenu yields at least one entry
    bool paramCanHaveMenu(unsigned int index);

    // main thread; bounded copy into the parameter's name buffer
    void setParameterName(unsigned int index, const char* text);

    std::unique_ptr<float[]> values;
    float dryGain = 0.70710677f;
    float wetGain = 0.70710677f;
    float drywet = 0.5f;
    int32_t errorFlag = 0; // subclasses report failed allocations here
    char name[kQxEffectNameSize];
    std::unique_ptr<char[][kQxParameterNameSize]> parameterNames;
    std::unique_ptr<float[]> defaults;
    int32_t id;
    int32_t numParameters;
    QxSystemInfo& sysinfo;
    QxMemoryManager* memoryManager;
    QxSyncFilter syncMode = 0;
    QxPowerSyncList* syncLists;
};
