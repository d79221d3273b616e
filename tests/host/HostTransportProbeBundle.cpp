// A bundle that only tells the host where its transport stands: one mono component whose every
// output sample is the song position in beats at that sample, worked out from the position the
// transport gives at the block's start, so a test sees where the host cut its blocks and which
// position each piece began at.
#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"
#include "HostProbeBundle.h"

#include <atomic>
#include <cstdint>

namespace {

enum Field : AAX_CFieldIndex { kIn = 0, kOut = 1, kLength = 2 };

// The one instance's parameters object; the procedure reaches the transport through it.
std::atomic<AAX_CEffectParameters*> s_instance{nullptr};

class ProbeParameters : public AAX_CEffectParameters {
public:
    ~ProbeParameters() override { s_instance.store(nullptr); }

protected:
    AAX_Result EffectInit() override {
        s_instance.store(this);
        return AAX_SUCCESS;
    }
};

void probeProcess(void* const begin[], const void* end) {
    AAX_CEffectParameters* parameters = s_instance.load();
    const AAX_ITransport* transport = parameters ? parameters->Transport() : nullptr;
    AAX_CSampleRate rate = 0;
    double tempo = 0;
    AAX_CTransportCounter tick = 0;
    if (!transport || parameters->Controller()->GetSampleRate(&rate) != AAX_SUCCESS ||
        transport->GetCurrentTempo(&tempo) != AAX_SUCCESS ||
        transport->GetCurrentTickPosition(&tick) != AAX_SUCCESS)
        return;
    const double start = double(tick) / kAAX_TicksPerQuarter;
    const double beatsPerSample = tempo / (60.0 * rate);
    for (void* const* ctx = begin; ctx != end; ++ctx) {
        void* const* fields = static_cast<void* const*>(*ctx);
        float* out = static_cast<float**>(fields[kOut])[0];
        const int32_t frames = *static_cast<int32_t*>(fields[kLength]);
        for (int32_t i = 0; i < frames; ++i) out[i] = float(start + i * beatsPerSample);
    }
}

AAX_IEffectParameters* createParameters() {
    return new ProbeParameters();
}

} // namespace

extern "C" __attribute__((visibility("default"))) AAX_Result
AAX_GetEffectDescriptions(AAX_ICollection* collection, AAX_IHostServices*) {
    return describeHostProbe(collection, "transport probe", &probeProcess, &createParameters, false);
}
