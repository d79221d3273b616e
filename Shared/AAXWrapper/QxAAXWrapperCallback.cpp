// The VST2 host that the plug-in object sees, and the time information it asks for.
#include "QxAAXInstanceTable.h"
#include "QxAAXWrapperCustomView.h"
#include "QxAAXWrapperParameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string idOf(VstInt32 index) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(index));
    return text;
}

// Writes `text` into a host-string buffer of `size` bytes, always terminated.
void copyHostString(void* ptr, const char* text, size_t size) {
    char* out = static_cast<char*>(ptr);
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

constexpr VstInt32 kLastHandledOpcode = audioMasterEndEdit; // 44

} // namespace

VstIntPtr QxAAXWrapperParameters::UniClientCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt) {
    if (!effect || opcode < 0 || opcode > kLastHandledOpcode) return 0;
    // The read section spans the whole request, so the instance cannot leave the table under it.
    QxAAXInstanceTable::Reader table(QxAAXInstanceTable::shared());
    QxAAXWrapperParameters* parameters = table.find(effect);
    if (!parameters) return 0;
    return parameters->hostCallback(opcode, index, value, ptr, opt);
}

VstIntPtr QxAAXWrapperParameters::hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr,
                                               float opt) {
    switch (opcode) {
    case audioMasterAutomate:
        SetParameterNormalizedValue(idOf(index).c_str(), double(opt));
        return 0;
    case audioMasterVersion:
        return 2;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(getTimeInfo());
    case audioMasterProcessEvents: {
        // Output MIDI is noted, not passed on: the host has no MIDI output node for it.
        const auto* events = static_cast<const VstEvents*>(ptr);
        if (!events) return 0;
        bool anyMidi = false;
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            if (events->events[i] && events->events[i]->type == kVstMidiType) anyMidi = true;
        return anyMidi ? 1 : 0;
    }
    case audioMasterGetCurrentProcessLevel: {
        // A bounce is offline on every thread; otherwise the block's own thread is the real-time one.
        bool offline = false;
        if (Controller() && Controller()->GetRenderingOffline(&offline) == AAX_SUCCESS && offline)
            return kVstProcessLevelOffline;
        return s_blockOwner == this ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    }
    case audioMasterSizeWindow: {
        if (!customView) return 0;
        AAX_IViewContainer* container = customView->GetViewContainer();
        if (!container) return 0;
        AAX_Point size;
        if (customView->GetViewSize(&size) != AAX_SUCCESS) return 0;
        return container->SetViewSize(size) == AAX_SUCCESS ? 1 : 0;
    }
    case audioMasterGetSampleRate: {
        // Without an answer from the controller, the rate given at initialisation.
        AAX_CSampleRate rate = 0;
        if (Controller() && Controller()->GetSampleRate(&rate) == AAX_SUCCESS && std::isfinite(rate))
            return VstIntPtr(rate);
        return VstIntPtr(timeInfo.sampleRate);
    }
    case audioMasterGetVendorString:
        if (!ptr) return 0;
        copyHostString(ptr, "Avid", kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        if (!ptr) return 0;
        copyHostString(ptr, "Pro Tools", kVstMaxProductStrLen);
        return 1;
    case audioMasterCanDo: {
        const char* what = static_cast<const char*>(ptr);
        if (!what) return 0;
        for (const char* can : {"sendVstMidiEvent", "receiveVstMidiEvent", "sizeWindow"})
            if (std::strcmp(what, can) == 0) return 1;
        return 0;
    }
    case audioMasterUpdateDisplay:
        // Rebuilt from the view timer, never inside the plug-in's own call.
        rebuildRequested.store(true);
        return 0;
    case audioMasterBeginEdit:
        TouchParameter(idOf(index).c_str());
        return 0;
    case audioMasterEndEdit:
        ReleaseParameter(idOf(index).c_str());
        return 0;
    default:
        return 0;
    }
}

VstTimeInfo* QxAAXWrapperParameters::getTimeInfo() {
    const AAX_ITransport* transport = Transport();
    if (!transport) return &timeInfo;

    double tempo = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    AAX_CTransportCounter tick = 0;
    uint32_t ticksPerQuarter = 0;
    bool playing = false;
    bool looping = false;
    AAX_CTransportCounter loopStart = 0;
    AAX_CTransportCounter loopEnd = 0;
    // A failing query leaves its starting value.
    transport->GetCurrentTempo(&tempo);
    transport->IsTransportPlaying(&playing);
    transport->GetCurrentMeter(&numerator, &denominator);
    transport->GetCurrentTickPosition(&tick);
    transport->GetTicksPerQuarter(&ticksPerQuarter);
    transport->GetCurrentLoopPosition(&looping, &loopStart, &loopEnd);

    constexpr double kQuartersPerTick = 1.0 / kAAX_TicksPerQuarter;
    timeInfo.cycleStartPos = double(loopStart) * kQuartersPerTick;
    timeInfo.cycleEndPos = double(loopEnd) * kQuartersPerTick;

    VstInt32 flags = timeInfo.flags;
    if (looping) {
        flags |= kVstCyclePosValid | kVstTransportCycleActive;
    } else {
        flags &= ~(kVstTransportPlaying | kVstTransportCycleActive | kVstCyclePosValid);
        flags |= kVstCyclePosValid;
    }
    if (playing)
        flags |= kVstTransportPlaying;
    else
        flags &= ~kVstTransportPlaying;
    timeInfo.flags = flags;

    timeInfo.tempo = tempo;
    timeInfo.timeSigNumerator = numerator;
    timeInfo.timeSigDenominator = denominator;

    // A transport that answers 0 ticks per quarter counts in the host's fixed resolution.
    const double perQuarter = ticksPerQuarter ? double(ticksPerQuarter) : kAAX_TicksPerQuarter;
    double ppq = tick >= 1 ? double(tick) / perQuarter : 0.0;
    if (s_blockOwner == this) {
        // Inside a block: playing on from where the last block ended, the position is that one
        // exactly. Ticks round it, and the chain's first position was rounded too: two ticks.
        BlockPosition& position = blockPosition;
        const bool onChain =
            playing && position.expected && std::fabs(ppq - position.next) <= 2.0 / perQuarter;
        if (onChain) ppq = position.next;
        if (!onChain || tempo != position.tempo || timeInfo.sampleRate != position.sampleRate) {
            // a new chain, from the host's position or, with a new tempo, from where the old one got
            position.anchor = ppq;
            position.frames = 0;
        }
        position.asked = true;
        position.playing = playing && timeInfo.sampleRate > 0;
        position.ppq = ppq;
        position.tempo = tempo;
        position.sampleRate = timeInfo.sampleRate;
    }
    timeInfo.ppqPos = ppq;
    return &timeInfo;
}
