/*
 * Builds the preset files for the bank tests from 32-bit words: a five-word header, a body of four
 * fields plus zero padding, an optional description record of length-prefixed texts, and a
 * compressed form made with zlib's compress2. plainPreset, describedPreset and compressedPreset
 * assemble these parts, and each ends with withSize, which sets word 0 to the total word count.
 * writeWords writes the words in host byte order and creates missing folders first. makeTempRoot
 * gives each test process its own empty folder, named with the process id.
 */
#pragma once
// Preset files for the bank tests, laid out word by word here and compressed with zlib itself,
// independently of the code under test.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bank_test {

namespace fs = std::filesystem;

// The product word the managers in these tests are built with; presets written with any other
// value count as foreign.
constexpr int kProduct = 554534;

inline uint32_t floatBits(float f) {
    uint32_t bits;
    // memcpy copies the float's bit pattern into a word without breaking aliasing rules.
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline fs::path makeTempRoot(const std::string& name) {
    // The process id in the name keeps test processes that run at the same time apart.
    const fs::path root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

inline void writeWords(const fs::path& path, const std::vector<uint32_t>& words) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Each word takes 4 bytes in host byte order; trunc replaces any earlier file, which lets a
    // test rewrite a preset before rescanning.
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

inline std::vector<uint32_t> header(uint32_t magic) {
    // Word 0 is a placeholder that withSize overwrites; word 1 is version 24, followed by two
    // float words and the magic.
    return {0, 24, floatBits(120), floatBits(44100), magic};
}

inline std::vector<uint32_t> body(int version, int reserved, int product, int extra) {
    // The body starts with 5, then the version, reserved and product words, then the number of
    // zero words given by extra.
    std::vector<uint32_t> words = {5, uint32_t(version), uint32_t(reserved), uint32_t(product)};
    words.resize(words.size() + static_cast<size_t>(extra), 0);
    return words;
}

inline void addText(std::vector<uint32_t>& words, const std::string& text) {
    words.push_back(static_cast<uint32_t>(text.size()));
    // A text takes one length word plus (size + 3) / 4 padded words: "abc" takes 1, "Someone"
    // takes 2, and "" takes none.
    std::vector<uint32_t> data((text.size() + 3) / 4, 0);
    if (!text.empty()) std::memcpy(data.data(), text.data(), text.size());
    words.insert(words.end(), data.begin(), data.end());
}

// Version 11003: author, four tags, rating, folder (12 words).
inline std::vector<uint32_t> descriptionRecord() {
    std::vector<uint32_t> words = {11003};
    addText(words, "Someone");
    addText(words, "Bass");
    addText(words, "");
    addText(words, "");
    addText(words, "");
    words.push_back(4);
    addText(words, "Pads");
    return words;
}

inline std::vector<uint32_t> withSize(std::vector<uint32_t> words, uint32_t size) {
    // Takes the words by value and returns the changed copy, so a test can set a size word that
    // disagrees with the real length, such as 9 or 400.
    words[0] = size;
    return words;
}

inline std::vector<uint32_t> plainPreset(int version, int reserved, int product, int extra = 6) {
    // With the default extra of 6 the result is 5 + 4 + 6 = 15 words; extra 20 gives 29.
    std::vector<uint32_t> words = header(26101977);
    const std::vector<uint32_t> b = body(version, reserved, product, extra);
    words.insert(words.end(), b.begin(), b.end());
    return withSize(words, static_cast<uint32_t>(words.size()));
}

inline std::vector<uint32_t> describedPreset(int version, int reserved, int product) {
    // Header, the 12-word record, then the 10-word body: 27 words in all.
    std::vector<uint32_t> words = header(26101978);
    const std::vector<uint32_t> record = descriptionRecord();
    const std::vector<uint32_t> b = body(version, reserved, product, 6);
    words.insert(words.end(), record.begin(), record.end());
    words.insert(words.end(), b.begin(), b.end());
    return withSize(words, static_cast<uint32_t>(words.size()));
}

// Header, word 5 the plain byte count, then the zlib stream from compress2 at level 9.
inline std::vector<uint32_t> compressedPreset(int version, int reserved, int product, bool described) {
    std::vector<uint32_t> plain;
    if (described) plain = descriptionRecord();
    const std::vector<uint32_t> b = body(version, reserved, product, 6);
    plain.insert(plain.end(), b.begin(), b.end());
    // compressBound gives room for the worst case, and compress2 lowers packedSize to the stream's
    // real length.
    uLongf packedSize = compressBound(plain.size() * 4);
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size() * 4, 9);
    std::vector<uint32_t> words = header(described ? 26453981 : 26453980);
    // Word 5 holds the byte count before compression: 10 body words give 40 bytes, or 88 with the
    // 12-word record.
    words.push_back(static_cast<uint32_t>(plain.size() * 4));
    // 7 + packedSize / 4 words always leave at least packedSize bytes from word 6 on, so the
    // memcpy fits. The spare bytes stay zero.
    words.resize(7 + packedSize / 4, 0);
    std::memcpy(&words[6], packed.data(), packedSize);
    return withSize(words, static_cast<uint32_t>(words.size()));
}

} // namespace bank_test
