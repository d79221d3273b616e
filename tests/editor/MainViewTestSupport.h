#pragma once
// Skin files for the main view suites: plain-colour PNGs written with zlib into a private resource
// folder, and a frame skin table that holds them.
#include "vstgui.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A w x h PNG of one RGBA colour.
inline void writePng(const std::string& path, int w, int h, VSTGUI::CColor c) {
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < w; ++x) raw += {char(c.red), char(c.green), char(c.blue), char(c.alpha)};
    }
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(size);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = std::string(type) + data;
        png += be(uint32_t(data.size())) + body +
               be(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    chunk("IHDR", be(uint32_t(w)) + be(uint32_t(h)) + std::string{8, 6, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
}

const VSTGUI::CColor kWhite{255, 255, 255, 255};
const VSTGUI::CColor kActive{250, 250, 0, 255};
const VSTGUI::CColor kActiveHover{250, 0, 250, 255};
const VSTGUI::CColor kHover{0, 250, 250, 255};

struct SkinFile {
    std::string name;
    int w, h;
    VSTGUI::CColor colour;
};

// The zone view's images, 16 x 40 each: lane and off images white (they are tinted), the others in
// colours of their own.
inline std::vector<SkinFile> zoneSkins() {
    std::vector<SkinFile> files;
    for (const char* part : {"left", "mid", "right"}) {
        const std::string p = std::string("dragger_") + part;
        files.push_back({p + ".png", 16, 40, kWhite});
        files.push_back({p + "_off.png", 16, 40, VSTGUI::CColor{255, 255, 255, 128}});
        files.push_back({p + "_active.png", 16, 40, kActive});
        files.push_back({p + "_active_hover.png", 16, 40, kActiveHover});
        files.push_back({p + "_hover.png", 16, 40, kHover});
    }
    return files;
}

// A private resource folder with the given files; the frame table `bitmaps` holds them loaded.
struct SkinFolder {
    explicit SkinFolder(const std::vector<SkinFile>& files) {
        static int serial = 0;
        root = std::filesystem::temp_directory_path() /
               ("qx-main-skin-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(root);
        for (const auto& f : files) writePng((root / f.name).string(), f.w, f.h, f.colour);
        VSTGUI::setResourceRoot(root.string());
        for (size_t i = 0; i < files.size() && i < 135; ++i)
            bitmaps[i] = new VSTGUI::CBitmap(VSTGUI::CResourceDescription(files[i].name.c_str()));
    }
    ~SkinFolder() {
        for (auto* b : bitmaps)
            if (b) b->forget();
        VSTGUI::setResourceRoot(std::string());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    VSTGUI::CBitmap* bitmaps[135] = {};
};
