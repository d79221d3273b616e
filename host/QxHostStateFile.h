#pragma once
// State and preset files as the host hands them to the plug-in: the plug-in's state chunk bytes,
// checked here before an instance sees them so that a bad file is refused with a clear message.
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
    uint32_t plainBytes = 0; // size of the body once inflated
    int32_t bodyVersion = 0;
    int32_t productId = 0;
};

class QxHostStateFile {
public:
    static constexpr int32_t kProductId = 554534;
    static constexpr uint32_t kMaxPresetVersion = 24;
    static constexpr int32_t kMinBodyVersion = 17;

    // main thread. Reads a whole file (at most 64 MiB). False with a message.
    static bool readBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    static bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

    // Checks header, size, magic, version, the zlib body and the product id. The plug-in would
    // accept less, but a host that reports success for a state it cannot read misleads its user.
    static bool inspect(const uint8_t* bytes, size_t size, QxHostStateInfo& info, std::string& error);
};
