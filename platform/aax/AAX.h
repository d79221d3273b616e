#pragma once
// Our own small AAX-style host interface: the basic types, result codes, property numbers and plain
// records shared by a host and the plug-in bundle it loads. Host and bundle meet only through the
// abstract interfaces of this folder and the plain records below (no RTTI, no exceptions across).
#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;       // four-character codes
using AAX_CParamID = const char*;   // parameter identifiers are texts
using AAX_CFieldIndex = int32_t;    // index of a pointer field in an algorithm context
using AAX_CPropertyValue = int32_t; // property values
using AAX_CProcPtrID = int32_t;     // which factory a proc pointer is
using AAX_CSampleRate = float;
using AAX_CTransportCounter = int64_t; // ticks
using AAX_CSelector = uint32_t;

// Result codes: 0 is success, errors are negative; a few operations answer positive codes of their own.
enum AAX_EError : AAX_Result {
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001, // no parameter with that identifier
    AAX_ERROR_INVALID_ARGUMENT = -20002,     // a value out of range or malformed
    AAX_ERROR_NULL_ARGUMENT = -20003,        // a required pointer was null
    AAX_ERROR_NULL_OBJECT = -20004,          // an object the call needs does not exist
    AAX_ERROR_INVALID_CHUNK_ID = -20007,     // no chunk with that id
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_NOT_INITIALIZED = -20011,
    AAX_ERROR_PLUGIN_REFUSED_STATE = -20025, // the plug-in could not take a state it was given
};

// A four-character code: the first character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(char a, char b, char c, char d) {
    return (AAX_CTypeID(uint8_t(a)) << 24) | (AAX_CTypeID(uint8_t(b)) << 16) |
           (AAX_CTypeID(uint8_t(c)) << 8) | AAX_CTypeID(uint8_t(d));
}

// Property numbers used in property maps.
enum AAX_EProperty : int32_t {
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_PlugInID_AudioSuite = 14,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_Option60 = 60,   // a yes/no option every component and the effect set to 1
    AAX_eProperty_Option151 = 151, // a yes/no option the effect sets to 0
    // The sample rates a component runs at, in Hz, both ends included; a host runs it at no other.
    AAX_eProperty_SampleRateMin = 300,
    AAX_eProperty_SampleRateMax = 301,
};

// Channel layouts: the low half is the channel count.
enum AAX_EStemFormat : int32_t {
    AAX_eStemFormat_None = 0,
    AAX_eStemFormat_Mono = 1,
    AAX_eStemFormat_Stereo = 0x10002,
};

enum AAX_EPlugInCategory : uint32_t {
    AAX_ePlugInCategory_None = 0,
    AAX_ePlugInCategory_Effect = 0x2000,
};

enum AAX_EProcPtrID : AAX_CProcPtrID {
    kAAX_ProcPtrID_Create_EffectParameters = 0, // AAX_CreateEffectParametersProc
    kAAX_ProcPtrID_Create_EffectGUI = 1,        // AAX_CreateEffectGUIProc
};

enum AAX_EDataInPortType : int32_t {
    AAX_eDataInPortType_Unbuffered = 0,
    AAX_eDataInPortType_Buffered = 1, // every posted packet is delivered, in order
};

enum AAX_EMIDINodeType : int32_t {
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
};

enum AAX_EParameterType : int32_t {
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

// Who caused a parameter update.
enum AAX_EUpdateSource : int32_t {
    AAX_eUpdateSource_Unspecified = 0,
    AAX_eUpdateSource_Parameter = 1, // the host echoing a set request (automation, control surface)
    AAX_eUpdateSource_Chunk = 2,
    AAX_eUpdateSource_Delay = 3,
};

// Kinds of native view a view container may hold.
enum AAX_EViewContainer_Type : int32_t {
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_NSView = 1, // on Linux: the toolkit's native surface or window
    AAX_eViewContainer_Type_HWND = 3,
};

// Default identifier of a master-bypass parameter.
inline constexpr const char* kAAX_MasterBypassID = "MasterBypassID";

struct AAX_Point {
    float vert = 0;
    float horz = 0;
};

// One chunk of plug-in state. The record is allocated with room for `fSize` bytes of `fData`;
// `fSize` says how many of them count.
struct AAX_SPlugInChunk {
    int32_t fVersion = 0;
    AAX_CTypeID fChunkID = 0;
    uint32_t fSize = 0;
    char fData[1] = {};
};
// Bytes to allocate for a chunk record carrying `dataBytes` bytes.
constexpr uint32_t AAX_PlugInChunkRecordSize(uint32_t dataBytes) {
    return uint32_t(sizeof(AAX_SPlugInChunk)) + (dataBytes > 0 ? dataBytes - 1 : 0);
}

// MIDI: one packet of the node's stream for the current block.
struct AAX_CMidiPacket {
    uint32_t mTimestamp = 0; // sample offset in the block
    uint32_t mLength = 0;    // bytes used of mData
    unsigned char mData[4] = {0, 0, 0, 0};
    bool mIsImmediate = false;
};

// The packets of one node for the current block; valid for the duration of the process call.
struct AAX_CMidiStream {
    uint32_t mBufferSize = 0; // packet count
    AAX_CMidiPacket* mBuffer = nullptr;
};

// Native process procedure. An algorithm context is an array of pointer-sized fields; field i sits at
// byte offset i * sizeof(void*), filled by the host as the component description says. The host
// hands a batch of contexts: [inInstancesBegin, inInstancesEnd).
using AAX_CProcessProc = void (*)(void* const inInstancesBegin[], const void* inInstancesEnd);
using AAX_CInstanceInitProc = int32_t (*)(const void* inInstanceContext, int32_t inAction);
using AAX_CBackgroundProc = int32_t (*)();
