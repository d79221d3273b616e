/*
 * Implements the plug-in base classes: the plain entry points stored in the effect record, the
 * opcode dispatch, and the helpers that call the host. Each call a host makes on the record goes
 * through a free function here. That function recovers the object with AudioEffect::fromRecord and
 * forwards to a virtual member, so products override members only. AudioEffectX::dispatcher
 * answers the 2.x opcodes and hands every other opcode to AudioEffect::dispatcher, where unknown
 * opcodes answer 0. Host queries all go through callHost, which answers 0 while no callback is
 * set.
 */
#include "AudioEffectX.h"

#include <cstring>

namespace {

// fromRecord gives null for a null record; then this entry and the others below do nothing and
// answer 0 or false.
VstIntPtr dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // The owner deletes the object after effClose; it may sit in aligned memory of its own.
    AudioEffect* effect = AudioEffect::fromRecord(e);
    return effect ? effect->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void setParameterEntry(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* effect = AudioEffect::fromRecord(e)) effect->setParameter(index, value);
}

float getParameterEntry(AEffect* e, VstInt32 index) {
    AudioEffect* effect = AudioEffect::fromRecord(e);
    return effect ? effect->getParameter(index) : 0.0f;
}

void processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    if (AudioEffect* effect = AudioEffect::fromRecord(e)) effect->processReplacing(inputs, outputs, frames);
}

void processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
    if (AudioEffect* effect = AudioEffect::fromRecord(e))
        effect->processDoubleReplacing(inputs, outputs, frames);
}

// The seven stored extension entries.
void hostUndoClass(AEffect* e) {
    if (AudioEffect* x = AudioEffect::fromRecord(e)) x->hostUndo();
}
void hostRedoClass(AEffect* e) {
    if (AudioEffect* x = AudioEffect::fromRecord(e)) x->hostRedo();
}
void openClassAbout(AEffect* e) {
    if (AudioEffect* x = AudioEffect::fromRecord(e)) x->openAbout();
}
void openClassHelp(AEffect* e) {
    if (AudioEffect* x = AudioEffect::fromRecord(e)) x->openHelp();
}
void checkForUpdatesClass(AEffect* e) {
    if (AudioEffect* x = AudioEffect::fromRecord(e)) x->checkForUpdates();
}
// A missing object maps to false and 0, the same as the members' defaults in AudioEffect.
bool grabsAllKeysClass(AEffect* e) {
    AudioEffect* x = AudioEffect::fromRecord(e);
    return x && x->grabsAllKeys();
}
int getVisibleKeyMaskBitClass(AEffect* e, int bit) {
    AudioEffect* x = AudioEffect::fromRecord(e);
    return x ? x->getVisibleKeyMaskBit(bit) : 0;
}

// Copies at most size - 1 characters and always ends with a terminator at size - 1, since strncpy
// writes none when the source fills the count. For example, size 64 and a 70-character source give
// 63 characters and a zero at index 63. size must be at least 1.
void copyText(char* dst, const char* src, size_t size) {
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : numPrograms(numPrograms), numParams(numParams), audioMaster(audioMaster) {
    // fillRecord runs in the base constructor, so the record already points at this object before
    // any derived constructor calls setUniqueID or the other setters.
    fillRecord();
}

AudioEffect::~AudioEffect() {
    // The object owns the editor. It closes an open editor before deleting it, so a product must
    // not delete the editor it passed to setEditor.
    if (editor) {
        if (editor->isOpen()) editor->close();
        delete editor;
        editor = nullptr;
    }
}

void AudioEffect::fillRecord() {
    // Resets every field to the AEffect defaults, magic and version included, before the entry
    // points are stored.
    cEffect = AEffect{};
    cEffect.dispatcher = dispatchEffect;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.object = this;
    // All eleven slots are cleared and then the first seven are filled, so slots 7 to 10 stay
    // null. An entry's index is all that tells it apart, so these assignments must keep their
    // positions.
    for (auto& entry : extensionEntries) entry = nullptr;
    extensionEntries[0] = reinterpret_cast<void*>(&hostUndoClass);
    extensionEntries[1] = reinterpret_cast<void*>(&hostRedoClass);
    extensionEntries[2] = reinterpret_cast<void*>(&openClassAbout);
    extensionEntries[3] = reinterpret_cast<void*>(&openClassHelp);
    extensionEntries[4] = reinterpret_cast<void*>(&checkForUpdatesClass);
    extensionEntries[5] = reinterpret_cast<void*>(&grabsAllKeysClass);
    extensionEntries[6] = reinterpret_cast<void*>(&getVisibleKeyMaskBitClass);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) const {
    // Without a callback every helper gets 0 and reads it as the host giving no answer. The record
    // goes as the effect argument; the const_cast is needed only because this method is const.
    if (!audioMaster) return 0;
    return audioMaster(const_cast<AEffect*>(&cEffect), opcode, index, value, ptr, opt);
}

void AudioEffect::canProcessReplacing(bool state) {
    if (state)
        cEffect.flags |= effFlagsCanReplacing;
    else
        cEffect.flags &= ~effFlagsCanReplacing;
}

void AudioEffect::programsAreChunks(bool state) {
    if (state)
        cEffect.flags |= effFlagsProgramChunks;
    else
        cEffect.flags &= ~effFlagsProgramChunks;
}

// Keeps effFlagsHasEditor in step with the pointer and takes ownership of the new editor; it does
// not delete an editor already set.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    if (editor)
        cEffect.flags |= effFlagsHasEditor;
    else
        cEffect.flags &= ~effFlagsHasEditor;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The object takes the value before the host hears of it, with the parameter in index and the
    // value in opt.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

VstInt32 AudioEffect::getMasterVersion() {
    VstInt32 version = VstInt32(callHost(audioMasterVersion));
    // A host that answers 0 is taken to be version 1.
    return version ? version : 1;
}

float AudioEffect::updateSampleRate() {
    VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // The host answers an integer rate. An answer of 48000 becomes 48000.0f, while 0 or less keeps
    // the current value, 44100.0f at first.
    if (rate > 0) sampleRate = float(rate);
    return sampleRate;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // Program numbers at or above numPrograms are ignored, and the answer is still 0.
        if (value < numPrograms) setProgram(VstInt32(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        // The rate arrives as a float in opt, not in value.
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(VstInt32(value));
        return 0;
    case effMainsChanged:
        // Nonzero value resumes processing, and zero suspends it.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        // ptr is the parent window handed to the editor; the answer is 1 only when the editor
        // opened.
        return editor ? (editor->open(ptr) ? 1 : 0) : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effGetChunk:
        // Answers the size that getChunk returns, or 0 without an address to write it to.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // value carries the chunk size in bytes.
        return setChunk(ptr, VstInt32(value), index != 0);
    default:
        return 0;
    }
}

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        // Only parameters that exist can be automated, whatever the product answers.
        return index >= 0 && index < numParams && canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        // `ptr && ...` gives a bool, so the answer is 1 or 0. getProgramNameIndexed gets value as
        // its first argument and index as its second.
        return ptr && getProgramNameIndexed(VstInt32(value), index, static_cast<char*>(ptr));
    case effGetParameterProperties:
        return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr));
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return ptr && getEffectName(static_cast<char*>(ptr));
    case effGetVendorString:
        return ptr && getVendorString(static_cast<char*>(ptr));
    case effGetProductString:
        return ptr && getProductString(static_cast<char*>(ptr));
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return ptr ? canDo(static_cast<const char*>(ptr)) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor) return 0;
        // value is cut to a byte for the virtual key, and the float opt is converted to the
        // modifier byte.
        VstKeyCode key;
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        key.modifier = static_cast<unsigned char>(opt);
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        // Opcodes not handled here fall to the 2.0 set, which also answers 0 for unknown ones.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The host's integer answer is the pointer. It is null when the host has no time information
    // or no callback is set.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    // Only an answer of exactly 1 counts as accepted.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::getHostVendorString(char* text) {
    // text is cleared first so it is empty even if the host writes nothing. The buffer has one
    // byte more than the copy length, so a host that fills all kVstMaxVendorStrLen bytes still
    // leaves a zero behind them.
    text[0] = 0;
    char buffer[kVstMaxVendorStrLen + 1] = {};
    bool answered = callHost(audioMasterGetVendorString, 0, 0, buffer) != 0;
    copyText(text, buffer, kVstMaxVendorStrLen);
    return answered;
}

bool AudioEffectX::getHostProductString(char* text) {
    text[0] = 0;
    char buffer[kVstMaxProductStrLen + 1] = {};
    bool answered = callHost(audioMasterGetProductString, 0, 0, buffer) != 0;
    copyText(text, buffer, kVstMaxProductStrLen);
    return answered;
}

VstInt32 AudioEffectX::canHostDo(const char* text) {
    // Any nonzero answer becomes 1.
    return callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)) != 0 ? 1 : 0;
}

// Width goes in index and height in value, matching audioMasterSizeWindow.
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::ioChanged() {
    return callHost(audioMasterIOChanged) != 0;
}

void AudioEffectX::wantEvents(VstInt32 filter) {
    // The filter travels in value; it defaults to 1.
    callHost(audioMasterWantMidi, 0, filter);
}

void AudioEffectX::updateDisplay() {
    callHost(audioMasterUpdateDisplay);
}
