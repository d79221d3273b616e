#pragma once
// The native process procedure: per context of a batch, MIDI packets to VST2 events, block growth,
// then the plug-in object's processReplacing.
#include "AAX.h"
#include "AAX_IController.h"

#include <cstddef>
#include <cstdint>

class QxAAXWrapperParameters;

// The algorithm context as the host fills it; field i at offset i * sizeof(void*).
struct QxAAXWrapper_Alg_Context {
    int32_t* bypassPort;                    // 0: bypass data port (not read)
    float** inputs;                         // 1
    float** outputs;                        // 2
    int32_t* bufferLength;                  // 3
    AAX_IMIDINode* midiNode;                // 4
    void* unused;                           // 5: not described to the host
    QxAAXWrapperParameters** wrapperPacket; // 6: the "effc" payload; null until delivered
};

enum QxAAXWrapperField : AAX_CFieldIndex {
    kQxAAXField_Bypass = 0,
    kQxAAXField_AudioIn = 1,
    kQxAAXField_AudioOut = 2,
    kQxAAXField_BufferLength = 3,
    kQxAAXField_MidiNode = 4,
    kQxAAXField_Unused = 5,
    kQxAAXField_WrapperPacket = 6,
};

static_assert(offsetof(QxAAXWrapper_Alg_Context, bypassPort) == kQxAAXField_Bypass * sizeof(void*));
static_assert(offsetof(QxAAXWrapper_Alg_Context, inputs) == kQxAAXField_AudioIn * sizeof(void*));
static_assert(offsetof(QxAAXWrapper_Alg_Context, outputs) == kQxAAXField_AudioOut * sizeof(void*));
static_assert(offsetof(QxAAXWrapper_Alg_Context, bufferLength) == kQxAAXField_BufferLength * sizeof(void*));
static_assert(offsetof(QxAAXWrapper_Alg_Context, midiNode) == kQxAAXField_MidiNode * sizeof(void*));
static_assert(offsetof(QxAAXWrapper_Alg_Context, wrapperPacket) == kQxAAXField_WrapperPacket * sizeof(void*));
static_assert(sizeof(QxAAXWrapper_Alg_Context) == 7 * sizeof(void*));

// audio thread; a context without its packet yet gets silence and the batch goes on
void QxAAXWrapper_ProcessContexts(void* const inInstancesBegin[], const void* inInstancesEnd, int inChannels,
                                  int outChannels);

// audio thread; no lock, no allocation (a longer block than ever lets the plug-in grow its buffers)
template <int kInputs, int kOutputs>
void QxAAXWrapper_ProcessFunction(void* const inInstancesBegin[], const void* inInstancesEnd) {
    static_assert(kInputs >= 1 && kInputs <= 2 && kOutputs >= 1 && kOutputs <= 2, "mono or stereo");
    QxAAXWrapper_ProcessContexts(inInstancesBegin, inInstancesEnd, kInputs, kOutputs);
}
