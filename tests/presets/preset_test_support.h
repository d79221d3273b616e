#pragma once
// Chunk files laid out word by word, as another writer would have written them, and a private
// preset folder with its own preference domain.
#include "QxChunk.h"
#include "QxLIB.h"
#include "SysAlerts.h"
#include "runtime/services_temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace presets_test {

// Little-endian 32-bit words; texts are a length word and the bytes padded to a word with the
// given padding rule (zeros, or the text's first bytes as the stream writer does).
class Words {
public:
    Words& i(int32_t value) {
        words.push_back(static_cast<uint32_t>(value));
        return *this;
    }
    Words& u(uint32_t value) {
        words.push_back(value);
        return *this;
    }
    Words& f(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        words.push_back(bits);
        return *this;
    }
    Words& s(const std::string& text, bool padWithText = false) {
        words.push_back(static_cast<uint32_t>(text.size()));
        std::string bytes = text;
        for (size_t k = 0; bytes.size() % 4 != 0; ++k)
            bytes.push_back(padWithText && k < text.size() ? text[k] : 0);
        std::vector<uint32_t> data(bytes.size() / 4);
        if (!bytes.empty()) std::memcpy(data.data(), bytes.data(), bytes.size());
        words.insert(words.end(), data.begin(), data.end());
        return *this;
    }
    Words& append(const std::vector<uint32_t>& more) {
        words.insert(words.end(), more.begin(), more.end());
        return *this;
    }
    // A chunk header of the given magic in front; word 0 counts every word.
    std::vector<uint32_t> file(uint32_t magic, int32_t version = 24) const {
        std::vector<uint32_t> all;
        Words header;
        header.u(0).i(version).f(120.0f).f(44100.0f).u(magic);
        all = header.words;
        all.insert(all.end(), words.begin(), words.end());
        all[0] = static_cast<uint32_t>(all.size());
        return all;
    }
    std::vector<uint32_t> words;
};

inline std::string bytesOf(const std::vector<uint32_t>& words) {
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

inline std::vector<uint32_t> readWordsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

inline std::string readBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A preset folder "Presets" in a private temporary folder, named by "presetpath0" in a private
// preference domain; format notices are recorded instead of shown.
class PresetFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QxLIB::setPresetVersion(24);
        QxLIB::setApplicationName("PresetLibraryTest");
        root = dir.path("Presets");
        std::filesystem::create_directories(root);
        ASSERT_TRUE(setkeyvalue("presetpath0", root.c_str()));
    }

    std::string preset(const std::string& rel) const { return root + "/" + rel; }
    void writeFile(const std::string& rel, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(preset(rel)).parent_path());
        std::ofstream(preset(rel), std::ios::binary) << bytes;
    }
    void writeWords(const std::string& rel, const std::vector<uint32_t>& words) const {
        writeFile(rel, bytesOf(words));
    }

    ServicesPrefsRoot prefs;
    ServicesTempDir dir;
    qxsys::ScriptedAlerts alerts;
    std::string root;
};

} // namespace presets_test
