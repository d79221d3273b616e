/*
 * Reads a state or preset file whole (at most 64 MiB), writes one through SysSafeFile, and checks
 * the fixed header of a state before it goes to the plug-in. inspect reads five 32-bit words in
 * the machine's byte order, accepts only the four known magic words and refuses a preset version
 * above kMaxPresetVersion; the body past the header is never looked at.
 */
#include "QxHostStateFile.h"

#include "QxHostInputFile.h"

#include <cstring>

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
constexpr uint32_t kMagicPlain = 26101977;
constexpr uint32_t kMagicPlainDescribed = 26101978;
constexpr uint32_t kMagicCompressed = 26453980;
constexpr uint32_t kMagicCompressedDescribed = 26453981;
constexpr uint32_t kHeaderWords = 5;

// The 32-bit word at word index `index` (byte offset index * 4); memcpy keeps the read free of any
// alignment demand.
uint32_t wordAt(const uint8_t* bytes, size_t index) {
    uint32_t w;
    std::memcpy(&w, bytes + index * 4, 4);
    return w;
}

} // namespace

bool QxHostStateFile::readBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::string whole;
    if (!qxHostReadInput(path, "state or preset file", kMaxFileBytes, whole, error)) return false;
    bytes.assign(whole.begin(), whole.end());
    return true;
}

bool QxHostStateFile::writeBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                 std::string& error, const std::vector<qxsys::SysSafeFile::Input>& reads) {
    return qxsys::SysSafeFile::writeBytes(path, bytes.data(), bytes.size(), error, reads);
}

bool QxHostStateFile::inspect(const uint8_t* bytes, size_t size, QxHostStateInfo& info, std::string& error) {
    // Filled locally and copied to `info` only on success, so a refused header leaves `info` as it
    // was.
    QxHostStateInfo result;
    // Five words need 20 bytes: a 19-byte buffer, or a null pointer of any size, fails here.
    if (!bytes || size < kHeaderWords * 4) {
        error = "too short for a state (" + std::to_string(size) + " bytes)";
        return false;
    }
    result.sizeWords = wordAt(bytes, 0);
    result.presetVersion = wordAt(bytes, 1);
    std::memcpy(&result.tempo, bytes + 8, 4);
    std::memcpy(&result.sampleRate, bytes + 12, 4);
    result.magic = wordAt(bytes, 4);
    if (result.magic != kMagicPlain && result.magic != kMagicPlainDescribed &&
        result.magic != kMagicCompressed && result.magic != kMagicCompressedDescribed) {
        error = "not a state or preset (its magic word is " + std::to_string(result.magic) + ")";
        return false;
    }
    if (result.presetVersion > kMaxPresetVersion) {
        error = "made by a newer version (preset version " + std::to_string(result.presetVersion) +
                ", this one reads up to " + std::to_string(kMaxPresetVersion) + ")";
        return false;
    }
    result.compressed = result.magic == kMagicCompressed || result.magic == kMagicCompressedDescribed;
    info = result;
    return true;
}
