/*
 * Implements the plug-in base. It recognises the host vendor from the vendor string at
 * construction and hands the host's bypass request to the audio thread through an atomic. It
 * forwards display updates, parameter-name updates and outgoing MIDI events to the host. It also
 * writes default install and content paths into the product's preferences.
 */
#include "QxPluginBase.h"

#include <string>

#include "QxRegistry.h"
#include "SysPaths.h"

namespace {

// A lowercase substring to look for in the host's vendor string, with the vendor id it stands for.
struct VendorEntry {
    const char* text;
    int32_t id;
};

// Searched in this order; the first text found wins.
constexpr VendorEntry kVendors[] = {
    {"quorvix", kQxHostQuorvix},
    {"native instruments", kQxHostNativeInstruments},
    {"native-instruments", kQxHostNativeInstruments},
    {"fxpansion", kQxHostFxpansion},
    {"atomix", kQxHostAtomix},
    {"steinberg", kQxHostSteinberg},
    {"presonus", kQxHostPresonus},
    {"ableton", kQxHostAbleton},
    {"avid", kQxHostAvid},
};

std::string withSeparator(std::string path) {
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

} // namespace

QxPluginBase::QxPluginBase(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams,
                           bool wrapper)
    : AudioEffectX(audioMaster, numPrograms, numParams), wrapperFlag(wrapper) {
    evaluateVendor();
}

int32_t QxPluginBase::vendorIdFor(const char* vendor) {
    if (!vendor) return kQxHostUnknown;
    // a local copy, so concurrent constructions never share a buffer
    char lower[kVstMaxVendorStrLen + 1] = {};
    // Copies at most kVstMaxVendorStrLen characters; the buffer is one longer, so the copy always
    // ends in a terminator.
    for (int i = 0; i < kVstMaxVendorStrLen && vendor[i]; ++i) {
        const char c = vendor[i];
        // Lowers ASCII letters only; other bytes are copied as they are.
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string text(lower);
    for (const VendorEntry& entry : kVendors)
        if (text.find(entry.text) != std::string::npos) return entry.id;
    return kQxHostUnknown;
}

void QxPluginBase::evaluateVendor() {
    // The vendor stays unknown if the host leaves the buffer empty.
    hostVendor = kQxHostUnknown;
    char vendor[kVstMaxVendorStrLen + 1] = {};
    getHostVendorString(vendor);
    // Terminates the string even when the host filled every byte.
    vendor[kVstMaxVendorStrLen] = 0;
    hostVendor = vendorIdFor(vendor);
}

bool QxPluginBase::setBypass(bool bypass) {
    // Stored for isBypassRequested; it always reports the request as taken.
    bypassRequest.store(bypass);
    return true;
}

void QxPluginBase::updateDisplay() {
    AudioEffectX::updateDisplay();
}

void QxPluginBase::updateParameterNames() {
    // Sent only when wrapping and with a host callback present.
    if (wrapperFlag && audioMaster) callHost(kQxOpcodeUpdateParameterNames);
}

bool QxPluginBase::Qx_sendVstEventsToHost(VstEvents* events) {
    // A nonzero MIDI-output switch blocks sending and reports false.
    if (midiOutSwitch != 0.0f || !events) return false;
    return sendVstEventsToHost(events);
}

void QxPluginBase::prepareRegistry(const char* name, bool, bool) {
    if (!name || !*name) return;
    QxRegistry registry(name);
    const std::string product(name);
    registry.setkeyvalue("installpath",
                         withSeparator(qxsys::mapLocation("/Applications/Quorvix/" + product)).c_str());
    // Without a home there is no personal folder: the content path stays unset rather than
    // pointing at the file-system root.
    const std::string documents = qxsys::documentsFolder();
    if (!documents.empty())
        registry.setkeyvalue("contentpath", withSeparator(documents + "/Quorvix/" + product).c_str());
    // Clears the flag that makes QxUniClient::prepareRegistry rewrite these paths; it still
    // rewrites them when the content path is missing or is not a folder.
    registry.setkeyvalue("updatePathes", 0);
}
