#pragma once
// Helpers of the pixel-buffer, skin and menu suites of the GUI toolkit.
#include "vstgui.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace VSTGUI {
inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace VSTGUI

// fontconfig keeps process-wide caches that LeakSanitizer reports once any text is drawn.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace pixeltest {

// An alpha-first pixel word (bytes alpha, red, green, blue in memory).
inline uint32_t argbWord(const VSTGUI::CColor& c) {
    return c.alpha | uint32_t(c.red) << 8 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 24;
}

// A private folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-gui-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) root = made;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& rel = "") const { return rel.empty() ? root : root + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes = "x") const {
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << bytes;
    }

private:
    std::string root;
};

// Points the preference root at a fresh folder for the test's lifetime.
class PrefsRoot {
public:
    PrefsRoot() : previous(std::getenv("QX_PREFS_DIR") ? std::getenv("QX_PREFS_DIR") : "") {
        setenv("QX_PREFS_DIR", dir.path("prefs").c_str(), 1);
    }
    ~PrefsRoot() {
        if (previous.empty())
            unsetenv("QX_PREFS_DIR");
        else
            setenv("QX_PREFS_DIR", previous.c_str(), 1);
    }

private:
    TempFolder dir;
    std::string previous;
};

} // namespace pixeltest
