#pragma once
// Our own VST 2.4-style plug-in base classes: `AudioEffect` keeps the effect record and answers the
// dispatcher; `AudioEffectX` adds the 2.x host queries. Between `processDoubleReplacing` and
// `setParameter` sit the framework's eleven extension operations, and the record is followed by room
// for eleven extension entry points, seven of which the constructors fill.
#include "AEffect.h"

#include <cstdint>
#include <string>
#include <vector>

class AudioEffect;

// Base of plug-in editors as the plug-in object sees them.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;
    // main thread
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* parent) {
        systemWindow = parent;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() const { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode&) { return false; }
    virtual bool onKeyUp(VstKeyCode&) { return false; }
    virtual AudioEffect* getEffect() { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

// Entry points stored behind the effect record, leading back to the object's extension operations.
using QxExtensionEntry = void*;
constexpr int kQxExtensionEntries = 11;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // any thread the host calls from; routes opcodes to the operations below
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // main thread
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }

    // audio thread
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double**, double**, VstInt32) {}

    // Framework extension, main thread.
    virtual void hostUndo() {}
    virtual void hostRedo() {}
    virtual void openAbout() {}
    virtual void openHelp() {}
    virtual void checkForUpdates() {}
    virtual bool grabsAllKeys() { return false; }
    virtual int getVisibleKeyMaskBit(int) { return 0; }
    virtual int getSubPresetNames(unsigned int, std::vector<std::string>&) { return 0; }
    virtual int setSubPreset(unsigned int, unsigned int) { return 0; }
    virtual int setCustomVariableInt(unsigned int, int) { return 0; }
    virtual int setCustomVariableFloat(unsigned int, float) { return 0; }

    // any thread (host automation and the editor)
    virtual void setParameter(VstInt32, float) {}
    virtual float getParameter(VstInt32) { return 0; }
    virtual void setParameterAutomated(VstInt32 index, float value);

    // main thread
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(VstInt32, char* label) { *label = 0; }
    virtual void getParameterDisplay(VstInt32, char* text) { *text = 0; }
    virtual void getParameterName(VstInt32, char* text) { *text = 0; }
    virtual VstInt32 getChunk(void**, bool = false) { return 0; }
    virtual VstInt32 setChunk(void*, VstInt32, bool = false) { return 0; }

    // Host-callback helpers.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual void updateDisplay() {}
    virtual VstInt32 getMasterVersion();
    virtual float updateSampleRate();

    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void canProcessReplacing(bool state = true);
    void programsAreChunks(bool state = true);
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }
    AEffect* getAeffect() { return &cEffect; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // The object behind a record built by this class.
    static AudioEffect* fromRecord(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

protected:
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0) const;

    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    AEffect cEffect;
    QxExtensionEntry extensionEntries[kQxExtensionEntries];

private:
    void fillRecord();
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // audio thread (events of the coming block)
    virtual VstInt32 processEvents(VstEvents*) { return 0; }
    // main thread
    virtual bool canParameterBeAutomated(VstInt32) { return true; }
    virtual bool getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
    virtual bool getParameterProperties(VstInt32, VstParameterProperties*) { return false; }
    virtual bool setBypass(bool) { return false; }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 canDo(const char*) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }

    // Framework queries a wrapping adapter makes of the object it holds.
    // audio thread, after processEvents; events the plug-in had no room for since the last call
    virtual uint32_t takeDroppedEvents() { return 0; }
    // any thread; true while a worker of the plug-in's own still holds the object
    virtual bool isBusy() const { return false; }
    // any thread; why the last refused state load was refused, in words for the user
    virtual std::string getLoadRefusal() const { return {}; }

    // Host-callback helpers.
    VstTimeInfo* getTimeInfo(VstInt32 filter);
    // One of VstProcessLevels; kVstProcessLevelUnknown from a host that does not say.
    VstInt32 getCurrentProcessLevel();
    bool sendVstEventsToHost(VstEvents* events);
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    VstInt32 canHostDo(const char* text);
    bool sizeWindow(VstInt32 width, VstInt32 height);
    bool ioChanged();
    void wantEvents(VstInt32 filter = 1);
    void updateDisplay() override;
};

// Defined by the plug-in: builds the object a wrapping adapter hosts. May throw std::bad_alloc.
AudioEffectX* createEffectInstance(audioMasterCallback audioMaster);
