#pragma once
// State and preset files as the host hands them to the plug-in: the plug-in's state chunk bytes.
// The host reads only the header; whether the body is whole and readable is the plug-in's to
// judge, and it says why when it refuses (QxHostInstance::setState).
#include "SysSafeFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct QxHostStateInfo {
    uint32_t sizeWords = 0;
    uint32_t presetVersion = 0;
    float tempo = 0;
    float sampleRate = 0;
    uint32_t magic = 0;
    bool compressed = false;
};

class QxHostStateFile {
public:
    static constexpr uint32_t kMaxPresetVersion = 24;

    // main thread. Reads a whole file (at most 64 MiB). False with a message.
    static bool readBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    // main thread. Whole or not at all: a failure leaves an existing file as it was, and a file
    // of `reads` is never written over (SysSafeFile).
    static bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error,
                           const std::vector<qxsys::SysSafeFile::Input>& reads = {});

    // Reads the header. False with a message for data that is no state at all, and for a state of
    // a newer version: the plug-in would take that one as far as it understands it, but a host
    // that reports success for a state it cannot fully read misleads its user.
    static bool inspect(const uint8_t* bytes, size_t size, QxHostStateInfo& info, std::string& error);
};
