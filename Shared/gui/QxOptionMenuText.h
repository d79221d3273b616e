#pragma once
// Text helpers of the option menu's source files.
#include <cstddef>
#include <cstdio>
#include <string>

namespace qxoptionmenu {

// Size of the path buffers the menu keeps and of those its callers pass in.
constexpr size_t kPathSize = 1024;

inline std::string withoutExtension(const std::string& text) {
    const size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

// Copies into a caller's buffer of at least kPathSize characters.
inline void copyOut(char* out, const std::string& text) {
    std::snprintf(out, kPathSize, "%s", text.c_str());
}

} // namespace qxoptionmenu
