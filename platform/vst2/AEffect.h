/*
 * Declares the plain records and fixed numbers that pass between a host and the plug-in object:
 * the effect record with its function pointers, the dispatcher and host-callback opcodes, events,
 * time information, parameter properties, key codes and file-selection records. The host reaches
 * the object only through the record's function pointers and its `object` field. The object
 * reaches the host through an audioMasterCallback. Both directions carry an opcode from the enums
 * here plus index, value, ptr and opt arguments whose meaning depends on that opcode. Member
 * initializers give a value-initialized record its magic, version and zeroed fields.
 */
#pragma once
// A small VST 2.4-style plug-in interface of our own: the plain effect record a host holds, the
// dispatcher and host-callback opcodes this system uses, events, time information, parameter
// properties and file-selection records. Only what the plug-in object and its adapter rely on.
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// Packs four characters into one 32-bit value with the first in the top byte. Each goes through
// uint8_t first, so a char with its high bit set adds only its own byte; a char of -1 becomes 0xFF
// in its place rather than ones spread over the upper bytes.
constexpr VstInt32 vstFourCC(char a, char b, char c, char d) {
    return (VstInt32(uint8_t(a)) << 24) | (VstInt32(uint8_t(b)) << 16) | (VstInt32(uint8_t(c)) << 8) |
           VstInt32(uint8_t(d));
}
constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');
// AudioEffectX::getVstVersion answers this unless a product overrides it.
constexpr VstInt32 kVstVersion = 2400;

// The record a host holds; `object` leads back to the plug-in object.
struct AEffect {
    VstInt32 magic = kEffectMagic;
    AEffectDispatcherProc dispatcher = nullptr;
    AEffectProcessProc process = nullptr; // accumulating process, not used by this system
    AEffectSetParameterProc setParameter = nullptr;
    AEffectGetParameterProc getParameter = nullptr;
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    // AudioEffect::fillRecord sets 1 input and 2 outputs over these zeros; setNumInputs and
    // setNumOutputs change them afterwards.
    VstInt32 numInputs = 0;
    VstInt32 numOutputs = 0;
    // Bits of VstAEffectFlags; AudioEffect keeps effFlagsHasEditor, effFlagsCanReplacing and
    // effFlagsProgramChunks in step through setEditor, canProcessReplacing and programsAreChunks.
    VstInt32 flags = 0;
    VstIntPtr resvd1 = 0;
    VstIntPtr resvd2 = 0;
    VstInt32 initialDelay = 0;
    // fillRecord stores the AudioEffect here, and AudioEffect::fromRecord casts it straight back,
    // so nothing else may be stored in it.
    void* object = nullptr;
    void* user = nullptr;
    VstInt32 uniqueID = 0;
    VstInt32 version = 1;
    AEffectProcessProc processReplacing = nullptr;
    AEffectProcessDoubleProc processDoubleReplacing = nullptr;
};

enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host → plug-in).
enum AEffectOpcodes : VstInt32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    // The numbers skip 9 and other values; each opcode's number is set by hand, so a new opcode
    // needs its exact value rather than a place in the list.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    // ptr is an ERect** that the editor points at its own rectangle.
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    // ptr is a void** that receives the chunk address, and index becomes getChunk's bool argument
    // (nonzero is true).
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    // For both key opcodes, index carries the character, value the virtual key and opt the
    // modifier bits; AudioEffectX::dispatcher unpacks them into a VstKeyCode.
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Host-callback opcodes (plug-in → host).
enum AudioMasterOpcodes : VstInt32 {
    // Sent by setParameterAutomated with the parameter in index and the new value in opt.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    // value carries the wanted flags; the host answers with a VstTimeInfo pointer as its integer
    // result.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    // Sent by sizeWindow with the width in index and the height in value.
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// What audioMasterGetCurrentProcessLevel answers: how the host runs the process calls.
enum VstProcessLevels : VstInt32 {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,     // outside any process call (the editor, the host's main thread)
    kVstProcessLevelRealtime = 2, // the real-time audio thread
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4, // a render faster than real time: a process call may take its time
};

// Text sizes the interface promises to callers' buffers.
enum VstStringConstants : VstInt32 {
    // Buffer sizes for returned text. getHostVendorString copies at most kVstMaxVendorStrLen - 1
    // characters and then the terminator, so the caller's buffer needs kVstMaxVendorStrLen bytes.
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
};

// Events.
enum VstEventTypes : VstInt32 { kVstMidiType = 1, kVstSysExType = 6 };

// Generic event header. Read type first, and treat an event as a VstMidiEvent only for
// kVstMidiType; the 16 data bytes give both layouts one size.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type = kVstMidiType;
    VstInt32 byteSize = VstInt32(sizeof(VstMidiEvent));
    VstInt32 deltaFrames = 0; // sample offset inside the block
    VstInt32 flags = 0;
    VstInt32 noteLength = 0;
    VstInt32 noteOffset = 0;
    // Status and data bytes of one short MIDI message.
    char midiData[4] = {0, 0, 0, 0};
    char detune = 0;
    char noteOffVelocity = 0;
    char reserved1 = 0;
    char reserved2 = 0;
};
// A list can then hold either kind of event in slots of one stride without checking the type.
static_assert(sizeof(VstMidiEvent) == sizeof(VstEvent), "events share one size");

// A list of events; hosts allocate it with room for more than two pointers.
struct VstEvents {
    // events[2] is only the declared size; the list really holds numEvents pointers, so loops must
    // run to numEvents and not to the array bound.
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// Time information.
enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    // A VstTimeInfo field is meaningful only when its Valid bit is set in flags.
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
};

struct VstTimeInfo {
    double samplePos = 0;
    double sampleRate = 0;
    double nanoSeconds = 0;
    double ppqPos = 0;
    double tempo = 0;
    double barStartPos = 0;
    double cycleStartPos = 0;
    double cycleEndPos = 0;
    // The defaults give 4/4 until a host fills them.
    VstInt32 timeSigNumerator = 4;
    VstInt32 timeSigDenominator = 4;
    VstInt32 smpteOffset = 0;
    VstInt32 smpteFrameRate = 0;
    VstInt32 samplesToNextClock = 0;
    VstInt32 flags = 0;
};

// Parameter properties.
enum VstParameterFlags : VstInt32 {
    // Set in VstParameterProperties::flags to say which of its fields the answer fills.
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties {
    float stepFloat = 0;
    float smallStepFloat = 0;
    float largeStepFloat = 0;
    // The label arrays bound the text written into them, terminator included: 64, 8 and 24 bytes.
    char label[64] = {};
    VstInt32 flags = 0;
    VstInt32 minInteger = 0;
    VstInt32 maxInteger = 0;
    VstInt32 stepInteger = 0;
    VstInt32 largeStepInteger = 0;
    char shortLabel[8] = {};
    VstInt16 displayIndex = 0;
    VstInt16 category = 0;
    VstInt16 numParametersInCategory = 0;
    VstInt16 reserved = 0;
    char categoryLabel[24] = {};
    char future[16] = {};
};

// Editor rectangle.
struct ERect {
    // Int16 sides: AEffGUIEditor::draw turns left, top, right and bottom into a CRect, so no
    // coordinate can pass 32767.
    VstInt16 top = 0;
    VstInt16 left = 0;
    VstInt16 bottom = 0;
    VstInt16 right = 0;
};

// Keys handed to an editor.
struct VstKeyCode {
    // AudioEffectX::dispatcher takes it from the index argument of the key opcodes.
    VstInt32 character = 0;
    unsigned char virt = 0;     // VstVirtualKey
    unsigned char modifier = 0; // VstModifierKey bits
};

// Values count up from VKEY_BACK = 1, so inserting a name shifts every later value. 0, the default
// of VstKeyCode::virt, names none of them.
enum VstVirtualKey : unsigned char {
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
};

enum VstModifierKey : unsigned char {
    // Bit values for VstKeyCode::modifier; a key code can combine several of them.
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};

// File selection.
enum VstFileSelectCommand : VstInt32 {
    // The kind of dialog a VstFileSelect asks for, held in its command field.
    kVstFileLoad = 0,
    kVstFileSave = 1,
    kVstMultipleFilesLoad = 2,
    kVstDirectorySelect = 3,
};

// One file type a selection may offer; VstFileSelect::fileTypes points at nbFileTypes of these.
struct VstFileType {
    char name[128] = {};
    char macType[8] = {};
    char dosType[8] = {};
    char unixType[8] = {};
    char mimeType1[128] = {};
    char mimeType2[128] = {};
};

struct VstFileSelect {
    VstInt32 command = kVstFileLoad;
    VstInt32 type = 0;
    VstFileType* fileTypes = nullptr;
    VstInt32 nbFileTypes = 0;
    char title[1024] = {};
    char* initialPath = nullptr;
    // The answer's path buffer, whose size sizeReturnPath gives.
    char* returnPath = nullptr;
    VstInt32 sizeReturnPath = 0;
    char** returnMultiplePaths = nullptr;
    VstInt32 nbReturnPath = 0;
};
