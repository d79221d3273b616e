/*
 * Parses the body of a WAV "fmt " chunk from little-endian bytes. For an extensible header it
 * checks the extension and swaps in the plain PCM or float tag that its sub-format GUID carries.
 */
#include "QxWavFormat.h"

#include <cstring>

namespace {

uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

constexpr uint32_t kBaseBytes = 16;
// cbSize, valid bits, channel mask and the 16-byte sub-format GUID.
constexpr uint32_t kExtensionBytes = 24;
constexpr uint32_t kExtensionSize = 22;

// Every standard sub-format GUID is {tttttttt-0000-0010-8000-00AA00389B71}, t the plain tag.
constexpr uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace

bool QxWavFormat::read(FILE* file, uint32_t chunkSize) {
    uint8_t body[kBaseBytes];
    if (!file || fread(body, 1, sizeof body, file) != sizeof body) return false;
    formatTag = le16(body);
    channels = le16(body + 2);
    sampleRate = le32(body + 4);
    // Bytes 8..11, the byte rate, are skipped.
    blockAlign = le16(body + 12);
    bitsPerSample = le16(body + 14);
    // A plain header stops after its 16 bytes, whatever chunkSize says.
    if (formatTag != kExtensible) return true;

    uint8_t extension[kExtensionBytes];
    if (chunkSize < kBaseBytes + kExtensionBytes ||
        fread(extension, 1, sizeof extension, file) != sizeof extension)
        return false;
    const uint32_t extensionSize = le16(extension);
    const uint32_t validBits = le16(extension + 2);
    // cbSize counts the bytes after its own two-byte field, so it may not exceed chunkSize - 18; a
    // 40-byte chunk allows exactly 22.
    if (extensionSize < kExtensionSize || extensionSize > chunkSize - kBaseBytes - 2 ||
        validBits > bitsPerSample)
        return false;
    // The GUID follows cbSize, the valid bits and the 4-byte channel mask, and its first four
    // bytes hold the tag.
    const uint8_t* guid = extension + 8;
    const uint32_t subFormat = le32(guid);
    if (std::memcmp(guid + 4, kGuidTail, sizeof kGuidTail) == 0 && (subFormat == kPCM || subFormat == kFloat))
        formatTag = subFormat;
    return true;
}
