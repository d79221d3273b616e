// Parameters object: construction, effect initialisation and teardown.
#include "QxAAXWrapperParameters.h"

#include "QxAAXInstanceTable.h"
#include "QxAAXWrapperCustomView.h"
#include "QxAAXWrapperProcess.h"
#include "QxLIB.h"

#include <new>
#include <thread>

// Tests may replace this before an instance is built; the constructor calls whatever it holds, so
// a replacement has to be in place before Create runs.
QxAAXWrapperParameters::PluginFactory QxAAXWrapperParameters::s_createPlugin = &createEffectInstance;

AAX_IEffectParameters* QxAAXWrapperParameters::Create() {
    // Nothing may escape into the host.
    try {
        // The constructor catches a failed plug-in allocation itself, so other failures during
        // construction, such as allocating the event block, end up here and the host gets null.
        return new QxAAXWrapperParameters();
    } catch (...) {
        return nullptr;
    }
}

QxAAXWrapperParameters::QxAAXWrapperParameters() {
    midiIn = std::make_unique<QxAAXEventBlock>();
    midiInEvents = std::make_unique<VstMidiEvent[]>(size_t(QxAAXEventBlock::kCapacity));
    // Each slot's pointer is linked to its record once, here, so the audio thread only fills in
    // fields and never allocates.
    for (int32_t i = 0; i < QxAAXEventBlock::kCapacity; ++i) {
        VstMidiEvent& e = midiInEvents[size_t(i)];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = VstInt32(sizeof(VstMidiEvent));
        e.flags = 1; // real-time
        midiIn->events[i] = reinterpret_cast<VstEvent*>(&e);
    }

    QxAppData appData{"2.000.000", 24, "Tessaly2"};
    QxLIB::init(appData, 1, true);

    // The plug-in calls back while it is being built; it is not in the table yet, so each of those
    // requests is answered with 0.
    try {
        plugin = s_createPlugin(&QxAAXWrapperParameters::UniClientCallback);
    } catch (const std::bad_alloc&) {
        plugin = nullptr;
    }
    // Without a plug-in the effect stays null, so process calls output silence and EffectInit
    // returns AAX_ERROR_NULL_OBJECT.
    if (!plugin) return;
    effect.store(plugin->getAeffect());
    // Only after this can the callback match the plug-in's requests to this instance.
    QxAAXInstanceTable::shared().add(this, effect.load());

    // The plug-in gets a 1024-frame block size before resume; processContext raises both when a
    // longer block arrives.
    maxBlockSize.store(1024);
    plugin->setBlockSize(1024);
    plugin->resume();
}

QxAAXWrapperParameters::~QxAAXWrapperParameters() {
    if (customView) customView->forgetParameters(this);
    destroyPlugin();
}

void QxAAXWrapperParameters::destroyPlugin() {
    // The order matters. Once the instance is out of the table and the effect is null, new process
    // calls go silent, so the wait below can only see the counter fall. Running this twice, from
    // Uninitialize and then the destructor, does no harm because plugin is null by then.
    QxAAXInstanceTable::shared().remove(this);
    effect.store(nullptr);
    // A process call already inside this instance finishes before the object goes.
    while (processing.load() != 0) std::this_thread::yield();
    if (plugin) {
        plugin->close();
        delete plugin;
        plugin = nullptr;
    }
}

AAX_Result QxAAXWrapperParameters::EffectInit() {
    if (!plugin) return AAX_ERROR_NULL_OBJECT;

    mPacketDispatcher.RegisterPacket(kQxAAXWrapperPacketID, kQxAAXField_WrapperPacket, this,
                                     &QxAAXWrapperParameters::SetWrapperPointer);
    updateParameters();

    AAX_CSampleRate rate = 0;
    // A missing controller or a failed query falls back to 44100 Hz, and a missing or failing
    // transport falls back to 120 BPM below.
    if (!Controller() || Controller()->GetSampleRate(&rate) != AAX_SUCCESS) rate = 44100.0f;
    timeInfo.sampleRate = double(rate);

    double tempo = 0;
    AAX_ITransport* transport = Transport();
    if (!transport || transport->GetCurrentTempo(&tempo) != AAX_SUCCESS) tempo = 120.0;
    timeInfo.tempo = tempo;
    timeInfo.barStartPos = 0;

    inDispatch.store(true);
    if (AEffect* e = effect.load()) e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, float(rate));
    inDispatch.store(false);
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::Uninitialize() {
    destroyPlugin();
    QxLIB::deinit();
    return AAX_SUCCESS;
}

AAX_Result QxAAXWrapperParameters::SetWrapperPointer(AAX_CPacket& packet) {
    packet.SetSize(8);
    *packet.GetPtr<QxAAXWrapperParameters*>() = this;
    return AAX_SUCCESS;
}
