// The real-time process procedure.
#include "QxAAXWrapperProcess.h"

#include "QxAAXWrapperParameters.h"

#include <algorithm>
#include <cstring>

namespace {

void silence(float** outputs, int channels, int32_t frames) {
    if (!outputs || frames <= 0) return;
    for (int c = 0; c < channels; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, size_t(frames) * sizeof(float));
}

// Counts a process call inside an instance for the instance's teardown.
class ProcessScope {
public:
    explicit ProcessScope(std::atomic<int32_t>& counter) : counter(counter) { counter.fetch_add(1); }
    ~ProcessScope() { counter.fetch_sub(1); }
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
    std::atomic<int32_t>& counter;
};

} // namespace

thread_local const QxAAXWrapperParameters* QxAAXWrapperParameters::s_blockOwner = nullptr;

void QxAAXWrapper_ProcessContexts(void* const inInstancesBegin[], const void* inInstancesEnd, int inChannels,
                                  int outChannels) {
    for (void* const* it = inInstancesBegin; it && static_cast<const void*>(it) < inInstancesEnd; ++it) {
        auto* context = static_cast<QxAAXWrapper_Alg_Context*>(*it);
        if (!context) continue;
        QxAAXWrapperParameters* parameters = context->wrapperPacket ? *context->wrapperPacket : nullptr;
        if (!parameters) {
            // No packet yet: this instance stays silent, the others of the batch still run.
            silence(context->outputs, outChannels, context->bufferLength ? *context->bufferLength : 0);
            continue;
        }
        parameters->processContext(context, inChannels, outChannels);
    }
}

void QxAAXWrapperParameters::processContext(QxAAXWrapper_Alg_Context* context, int inChannels,
                                            int outChannels) {
    ProcessScope scope(processing);
    const int32_t frames = context->bufferLength ? *context->bufferLength : 0;
    AEffect* e = effect.load();
    if (!e) { // torn down: nothing may reach the freed plug-in object
        silence(context->outputs, outChannels, frames);
        return;
    }

    if (context->midiNode) {
        const AAX_CMidiStream* stream = context->midiNode->GetNodeBuffer();
        if (stream && stream->mBuffer && stream->mBufferSize > 0) {
            // Offsets past the block would send the plug-in outside it; they play on its last sample.
            const uint32_t lastFrame = frames > 0 ? uint32_t(frames - 1) : 0u;
            const uint32_t taken =
                std::min<uint32_t>(stream->mBufferSize, uint32_t(midiInCapacity - midiInGathered));
            for (uint32_t i = 0; i < taken; ++i) {
                const AAX_CMidiPacket& packet = stream->mBuffer[i];
                VstMidiEvent& event = midiInEvents[size_t(midiInGathered++)];
                event.deltaFrames = VstInt32(packet.mTimestamp <= lastFrame ? packet.mTimestamp : lastFrame);
                event.midiData[0] = char(packet.mData[0]);
                event.midiData[1] = char(packet.mData[1]);
                event.midiData[2] = char(packet.mData[2]);
            }
            if (taken < stream->mBufferSize)
                context->midiNode->ReportDroppedPackets(stream->mBufferSize - taken);
            const int32_t gathered = midiInGathered;
            midiIn->numEvents = gathered;
            midiInGathered = 0;
            if (gathered != 0) e->dispatcher(e, effProcessEvents, 0, 0, midiIn->asVstEvents(), 0.0f);
            // events the plug-in's own queue could not hold (while a long load holds them) are
            // dropped packets too
            if (const uint32_t held = plugin->takeDroppedEvents())
                context->midiNode->ReportDroppedPackets(held);
        }
    }

    if (frames <= 0) return;
    if (frames > maxBlockSize.load(std::memory_order_relaxed)) {
        maxBlockSize.store(frames, std::memory_order_relaxed);
        if (AudioEffect* object = AudioEffect::fromRecord(e)) {
            object->setBlockSize(frames);
            object->resume();
        }
    }

    if (!e->processReplacing || !context->inputs || !context->outputs) return;
    BlockPosition& position = blockPosition;
    position.asked = false;
    s_blockOwner = this;
    if (e->numOutputs < 3) {
        // The plug-in is stereo: the mono component hands its one channel as both (the plug-in
        // then writes the right channel into it).
        float* inputs[2] = {context->inputs[0], context->inputs[inChannels > 1 ? 1 : 0]};
        float* outputs[2] = {context->outputs[0], context->outputs[outChannels > 1 ? 1 : 0]};
        e->processReplacing(e, inputs, outputs, frames);
    } else {
        e->processReplacing(e, context->inputs, context->outputs, frames);
    }
    s_blockOwner = nullptr;
    position.expected = position.asked && position.playing;
    if (position.expected) {
        position.frames += frames;
        // whole frames times the beats a frame lasts, in extended precision: no sum of roundings
        const long double beats = static_cast<long double>(position.frames) *
                                  static_cast<long double>(position.tempo) /
                                  (60.0L * static_cast<long double>(position.sampleRate));
        position.next = static_cast<double>(static_cast<long double>(position.anchor) + beats);
    }
}
