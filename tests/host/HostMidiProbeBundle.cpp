// A bundle that only tells the host what it received: one mono component whose output is silent
// except where a MIDI packet landed. There the sample reads (earlier value) * 100 + the packet's
// first data byte, so a test sees the block, the offset and the order of every packet.
#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"
#include "HostProbeBundle.h"

#include <cstdint>

namespace {

enum Field : AAX_CFieldIndex { kIn = 0, kOut = 1, kLength = 2, kMidi = 3 };

void probeProcess(void* const begin[], const void* end) {
    for (void* const* ctx = begin; ctx != end; ++ctx) {
        void* const* fields = static_cast<void* const*>(*ctx);
        float* out = static_cast<float**>(fields[kOut])[0];
        const int32_t frames = *static_cast<int32_t*>(fields[kLength]);
        for (int32_t i = 0; i < frames; ++i) out[i] = 0;
        AAX_CMidiStream* stream = static_cast<AAX_IMIDINode*>(fields[kMidi])->GetNodeBuffer();
        for (uint32_t p = 0; stream && p < stream->mBufferSize; ++p) {
            const AAX_CMidiPacket& packet = stream->mBuffer[p];
            if (packet.mTimestamp < uint32_t(frames))
                out[packet.mTimestamp] = out[packet.mTimestamp] * 100 + packet.mData[1];
        }
    }
}

AAX_IEffectParameters* createParameters() {
    return new AAX_CEffectParameters();
}

} // namespace

extern "C" __attribute__((visibility("default"))) AAX_Result
AAX_GetEffectDescriptions(AAX_ICollection* collection, AAX_IHostServices*) {
    return describeHostProbe(collection, "MIDI probe", &probeProcess, &createParameters, true);
}
