#pragma once
// What the host gives an instance: its controller (sample rate, packet delivery), the transport,
// the automation delegate, MIDI nodes and view containers. The host owns all of them.
#include "AAX.h"

class AAX_ITransport {
public:
    virtual ~AAX_ITransport() = default;
    // audio or main thread; each may fail, leaving its outputs unwritten
    virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
    virtual AAX_Result GetCurrentTickPosition(AAX_CTransportCounter* ticks) const = 0;
    virtual AAX_Result GetTicksPerQuarter(uint32_t* ticks) const = 0;
    virtual AAX_Result GetCurrentLoopPosition(bool* looping, AAX_CTransportCounter* loopStartTick,
                                              AAX_CTransportCounter* loopEndTick) const = 0;
};

// Ticks per quarter note of the host's transport positions.
inline constexpr double kAAX_TicksPerQuarter = 960000.0;

// The host's side of parameter automation. A set request is answered later, on the main thread, by
// the host calling UpdateParameterNormalizedValue with the value it settled on.
class AAX_IAutomationDelegate {
public:
    virtual ~AAX_IAutomationDelegate() = default;
    // main thread
    virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) = 0;
    virtual AAX_Result PostTouchRequest(AAX_CParamID id) = 0;
    virtual AAX_Result PostReleaseRequest(AAX_CParamID id) = 0;
};

class AAX_IController {
public:
    virtual ~AAX_IController() = default;
    // any thread; fails when the host has no rate yet
    virtual AAX_Result GetSampleRate(AAX_CSampleRate* rate) const = 0;
    // main thread; copies `size` bytes to the data port `field` of every context of this instance
    virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) = 0;
    // may be null
    virtual AAX_ITransport* GetTransport() = 0;
    virtual AAX_IAutomationDelegate* GetAutomationDelegate() = 0;
    // audio or main thread; true while the host renders faster than real time (a bounce): a
    // process call may then take the time it needs. A host that does not say plays in real time.
    virtual AAX_Result GetRenderingOffline(bool* offline) const {
        if (offline) *offline = false;
        return AAX_ERROR_UNIMPLEMENTED;
    }
};

// A MIDI node in an algorithm context.
class AAX_IMIDINode {
public:
    virtual ~AAX_IMIDINode() = default;
    // audio thread; the packets of the current block, or null when there is no stream
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    // audio thread; the plug-in could not take `count` packets of the current block (more than
    // it has room for), so that the host can report what was lost
    virtual void ReportDroppedPackets(uint32_t count) { (void)count; }
};

// The window (or surface) the host lends a plug-in's view.
class AAX_IViewContainer {
public:
    virtual ~AAX_IViewContainer() = default;
    // main thread
    virtual AAX_EViewContainer_Type GetType() = 0;
    virtual void* GetPtr() = 0;
    // 0 when the host accepted the size
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
};
