#pragma once
// A host callback that records every call and answers as the AAX adapter does: version 2, the
// time information (never null unless a test asks for none), vendor "Avid" (or what a test sets),
// product "Pro Tools", canDo for the three texts the adapter knows, 0 for everything else.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "AEffect.h"

class RecordingHost {
public:
    struct Call {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };

    RecordingHost() {
        active() = this;
        time.tempo = 120.0;
        time.sampleRate = 44100.0;
        time.flags = kVstTempoValid | kVstPpqPosValid;
    }
    ~RecordingHost() {
        if (active() == this) active() = nullptr;
    }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    static audioMasterCallback callback() { return &RecordingHost::dispatch; }

    // Transport as the adapter fills it from the host.
    void setTransport(bool playing, double ppqPos, double tempo = 120.0) {
        time.ppqPos = ppqPos;
        time.tempo = tempo;
        if (playing)
            time.flags |= kVstTransportPlaying;
        else
            time.flags &= ~kVstTransportPlaying;
    }

    std::vector<Call> callsWith(VstInt32 opcode) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.opcode == opcode) out.push_back(c);
        return out;
    }
    void clearCalls() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

    std::string vendor = "Avid";
    bool answerVendor = true;
    bool answerTime = true;
    VstTimeInfo time;
    // What audioMasterGetCurrentProcessLevel answers (the adapter: offline during a bounce).
    VstInt32 processLevel = kVstProcessLevelUnknown;

private:
    static RecordingHost*& active() {
        static RecordingHost* host = nullptr;
        return host;
    }

    static VstIntPtr dispatch(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) {
        RecordingHost* host = active();
        if (!host) return 0;
        if (opcode != audioMasterGetTime) {
            std::lock_guard<std::mutex> lock(host->mutex);
            host->calls.push_back({opcode, index, value, opt});
        }
        if (opcode > audioMasterEndEdit) return 0;
        switch (opcode) {
        case audioMasterVersion:
            return 2;
        case audioMasterGetTime:
            return host->answerTime ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
        case audioMasterSizeWindow:
            return 1;
        case audioMasterGetCurrentProcessLevel:
            return host->processLevel;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(host->time.sampleRate);
        case audioMasterGetVendorString:
            if (!host->answerVendor || !ptr) return 0;
            std::strncpy(static_cast<char*>(ptr), host->vendor.c_str(), 64);
            return 1;
        case audioMasterGetProductString:
            if (ptr) std::strncpy(static_cast<char*>(ptr), "Pro Tools", 64);
            return 1;
        case audioMasterCanDo: {
            const char* text = static_cast<const char*>(ptr);
            if (!text) return 0;
            for (const char* known : {"sendVstMidiEvent", "receiveVstMidiEvent", "sizeWindow"})
                if (std::strcmp(text, known) == 0) return 1;
            return 0;
        }
        default:
            return 0;
        }
    }

    mutable std::mutex mutex;
    std::vector<Call> calls;
};

// Points HOME, the preference root and the documents folder at a fresh temporary folder, so a
// test run never touches the real home, whether or not CTest set the environment.
class PluginTestHome {
public:
    PluginTestHome() {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/qx-plugin-home-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "/tmp/qx-plugin-home";
        fs::create_directories(root + "/prefs");
        fs::create_directories(root + "/Documents");
        setenv("HOME", root.c_str(), 1);
        setenv("QX_PREFS_DIR", (root + "/prefs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
        setenv("QX_INSTALL_PREFIX", (root + "/install").c_str(), 1);
    }
    ~PluginTestHome() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    PluginTestHome(const PluginTestHome&) = delete;
    PluginTestHome& operator=(const PluginTestHome&) = delete;

    std::string root;
};
