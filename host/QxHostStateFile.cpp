#include "QxHostStateFile.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
constexpr uint32_t kMagicPlain = 26101977;
constexpr uint32_t kMagicPlainDescribed = 26101978;
constexpr uint32_t kMagicCompressed = 26453980;
constexpr uint32_t kMagicCompressedDescribed = 26453981;
constexpr uint32_t kHeaderWords = 5;

uint32_t wordAt(const uint8_t* bytes, size_t index) {
    uint32_t w;
    std::memcpy(&w, bytes + index * 4, 4);
    return w;
}

} // namespace

bool QxHostStateFile::readBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open '" + path + "'";
        return false;
    }
    std::vector<uint8_t> result;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        result.insert(result.end(), buffer, buffer + in.gcount());
        if (result.size() > kMaxFileBytes) {
            error = "'" + path + "' is too large for a state";
            return false;
        }
    }
    bytes = std::move(result);
    return true;
}

bool QxHostStateFile::writeBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                 std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (out) out.close();
    if (!out) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool QxHostStateFile::inspect(const uint8_t* bytes, size_t size, QxHostStateInfo& info, std::string& error) {
    QxHostStateInfo result;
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
        error = "not a Tessaly2 state (unknown magic " + std::to_string(result.magic) + ")";
        return false;
    }
    if (result.sizeWords < kHeaderWords + 1 || result.sizeWords > size / 4) {
        error = "the state says it holds " + std::to_string(result.sizeWords) + " words but the data has " +
                std::to_string(size / 4);
        return false;
    }
    if (result.presetVersion > kMaxPresetVersion) {
        error = "the state was written by a newer version (" + std::to_string(result.presetVersion) + ")";
        return false;
    }
    result.compressed = result.magic == kMagicCompressed || result.magic == kMagicCompressedDescribed;

    // The body from word 5 on, inflated when needed.
    std::vector<uint8_t> body;
    if (result.compressed) {
        if (result.sizeWords < kHeaderWords + 2) {
            error = "the compressed state holds no data";
            return false;
        }
        result.plainBytes = wordAt(bytes, kHeaderWords);
        const size_t streamBytes = size_t(result.sizeWords - kHeaderWords - 1) * 4;
        if (result.plainBytes < 16 || result.plainBytes > kMaxFileBytes) {
            error = "the compressed state gives an impossible size";
            return false;
        }
        body.resize(result.plainBytes);
        uLongf produced = result.plainBytes;
        const int z = uncompress(body.data(), &produced, bytes + (kHeaderWords + 1) * 4, uLong(streamBytes));
        // The stream may be followed by padding inside the counted words, so Z_DATA_ERROR after a
        // full body is not expected; anything but a complete body is a broken state.
        if (z != Z_OK || produced != result.plainBytes) {
            error = "the compressed state does not inflate (zlib error " + std::to_string(z) + ")";
            return false;
        }
    } else {
        body.assign(bytes + kHeaderWords * 4, bytes + size_t(result.sizeWords) * 4);
        result.plainBytes = uint32_t(body.size());
    }
    if (body.size() < 16) {
        error = "the state body is too short";
        return false;
    }
    std::memcpy(&result.bodyVersion, body.data() + 4, 4);
    std::memcpy(&result.productId, body.data() + 12, 4);
    if (result.productId != kProductId) {
        error = "the state belongs to another product (id " + std::to_string(result.productId) + ")";
        return false;
    }
    if (result.bodyVersion < kMinBodyVersion) {
        error = "the state's body version " + std::to_string(result.bodyVersion) + " is too old";
        return false;
    }
    info = result;
    return true;
}
