#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioEffectX.h"
#include "QxUndoManager.h"

class QxChunk;
class QxEditorBase;
class QxPresetDescription;
class QxSystemInfo;

// Notifications a plug-in may act on.
enum Qx_Notify_Event : int32_t {
    kQxNotifyRefresh = 0,
};

// Host vendors the framework tells apart by the host's vendor string.
enum QxHostVendor : int32_t {
    kQxHostUnknown = 0,
    kQxHostQuorvix = 1,
    kQxHostNativeInstruments = 2,
    kQxHostFxpansion = 4,
    kQxHostAtomix = 5,
    kQxHostSteinberg = 6,
    kQxHostPresonus = 7,
    kQxHostAbleton = 8,
    kQxHostAvid = 9,
};

// A private host-callback opcode: asks a wrapping adapter to re-read the parameter names.
constexpr VstInt32 kQxOpcodeUpdateParameterNames = 1234567;

// The framework's base of plug-in objects: host-vendor detection, default install and content
// paths in the preferences, the host's bypass switch, and the preset, snapshot and notification
// hooks products may implement. It also serves the snapshot undo manager by forwarding to them.
class QxPluginBase : public AudioEffectX, public QxUndoClient {
public:
    // main thread; asks the host for its vendor string (the callback runs during construction)
    QxPluginBase(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams, bool wrapperFlag);
    ~QxPluginBase() override = default;

    // Framework hooks; the base behaviour is what products without them get.
    // main thread
    virtual std::string getCurrentPresetName() { return "implement"; }
    virtual void backupSnapIso() {}
    virtual void restoreSnapIso() {}
    virtual void rescanBankManager() {}
    virtual void load(QxChunk&, int, bool, bool, bool, bool) {}
    virtual int loadWithFadeInOut(QxChunk&, int) { return 0; }
    virtual void save(QxChunk&, int, QxPresetDescription*) {}
    virtual int getCurrentFolderAndPath(int&, int&) { return 0; }
    virtual void getMidiPrograms(std::vector<std::string>&) {}
    virtual void getMetaDependencies(int, std::vector<int>&) {}
    // main thread; asks a wrapping adapter to re-read the parameter names
    virtual void updateParameterNames();
    // main thread; writes the default install and content paths under the domain of `name`
    virtual void prepareRegistry(const char* name, bool, bool);
    // any thread
    virtual int Qx_notify(Qx_Notify_Event) { return 0; }
    // any thread
    virtual QxSystemInfo* getSysInfo() { return nullptr; }

    // any thread; read by the audio thread at its next block
    bool setBypass(bool bypass) override;
    // main thread; the host rebuilds its parameter list
    void updateDisplay() override;

    // audio thread; sends only while the MIDI-output switch is 0; true when the host took them
    bool Qx_sendVstEventsToHost(VstEvents* events);
    void initMidiOutDeviceList() {}
    void recallMidiOutDev(QxChunk&) {}

    // main thread; sets hostVendor from the host's vendor string
    void evaluateVendor();
    // The vendor id for a vendor string (any letter case); kQxHostUnknown for null or no match.
    static int32_t vendorIdFor(const char* vendor);

    bool isBypassRequested() const { return bypassRequest.load(); }

    // QxUndoClient: the snapshot undo manager reaches the hooks above through these.
    float getUndoParameter(int index) override { return getParameter(index); }
    void setUndoParameter(int index, float value) override { setParameter(index, value); }
    void saveUndoState(QxChunk& chunk) override { save(chunk, 0, nullptr); }
    int loadUndoState(QxChunk& chunk) override { return loadWithFadeInOut(chunk, 0); }
    void beforeUndoStateLoad() override { backupSnapIso(); }
    void refreshAfterUndoStateLoad(int) override { Qx_notify(kQxNotifyRefresh); }
    void afterUndoStateLoad() override { restoreSnapIso(); }

    QxEditorBase* qxEditor = nullptr; // the product's editor besides the interface's editor pointer
    float midiOutSwitch = 0.0f;
    float* overlaySwitch = nullptr; // stays null in this product
    bool wrapperFlag;
    std::atomic<bool> bypassRequest{false};
    int32_t hostVendor = kQxHostUnknown;
};
