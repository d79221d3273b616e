/*
 * Maps the product's macOS locations to Linux paths built from environment variables, the password
 * database and the install prefix fixed at build time. envValue is the one reader of the
 * environment: an unset, empty or over-long variable counts as absent, so each lookup falls
 * through to its next source. Folders are worked out anew on each call, so a changed environment
 * shows in the next result. mapLocation takes its bases from a Locations value, so a caller can
 * map against fixed places rather than the environment.
 */
#include "SysPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qxsys {

namespace {

constexpr size_t kMaxPath = 4000;

// Trailing slashes are dropped but a lone "/" is kept: "/home/a//" gives "/home/a", "/" stays "/".
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    std::string s(v);
    // A value longer than kMaxPath is treated as unset, not cut short.
    if (s.size() > kMaxPath) return {};
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string homeFolder() {
    std::string home = envValue("HOME");
    if (!home.empty()) return home;
    // A home from the password database is only a fallback for an unset HOME.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        std::string s(pw->pw_dir);
        // Unlike envValue, this path keeps any trailing slash.
        if (s.size() <= kMaxPath) return s;
    }
    return {};
}

std::string preferencesRoot() {
    if (std::string dir = envValue("QX_PREFS_DIR"); !dir.empty()) return dir;
    if (std::string xdg = envValue("XDG_CONFIG_HOME"); !xdg.empty()) return xdg + "/quorvix";
    std::string home = homeFolder();
    if (home.empty()) return {};
    return home + "/.config/quorvix";
}

bool isSafeComponent(std::string_view name) {
    // The check for c < 0x20 also turns away a NUL inside the view.
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<std::string> preferencesFile(std::string_view domain) {
    if (!isSafeComponent(domain)) return std::nullopt;
    std::string root = preferencesRoot();
    if (root.empty()) return std::nullopt;
    // For example "com.quorvix.X" gives "<root>/com.quorvix.X.plist".
    return root + "/" + std::string(domain) + ".plist";
}

std::string documentsFolder() {
    if (std::string dir = envValue("XDG_DOCUMENTS_DIR"); !dir.empty()) return dir;
    std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/Documents";
}

std::string builtInstallPrefix() {
#ifdef QX_BUILT_INSTALL_PREFIX
    std::string prefix = QX_BUILT_INSTALL_PREFIX;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // An empty configured prefix falls back to "/usr/local".
    if (!prefix.empty()) return prefix;
#endif
    return "/usr/local";
}

std::string installPrefix() {
    std::string prefix = envValue("QX_INSTALL_PREFIX");
    return prefix.empty() ? builtInstallPrefix() : prefix;
}

std::string applicationFolder() {
    return installPrefix() + "/share/quorvix";
}

std::string pluginFolder() {
    return installPrefix() + "/lib/aax";
}

std::string pluginFolder(std::string_view format) {
    // The match is exact and case-sensitive, so "VST" gives "".
    for (std::string_view known : {"aax", "vst", "vst3", "au"})
        if (format == known) return installPrefix() + "/lib/" + std::string(known);
    return {};
}

std::string supportFolder() {
    return installPrefix() + "/lib/quorvix";
}

Locations Locations::current() {
    return {installPrefix(), documentsFolder()};
}

std::string mapLocation(std::string_view macPath) {
    return mapLocation(macPath, Locations::current());
}

std::string mapLocation(std::string_view macPath, const Locations& from) {
    struct Rule {
        std::string_view mac;
        // The base is a reference into `from`, which outlives the rules, so no string is copied.
        const std::string& base;
        std::string_view below;
    };
    const Rule rules[] = {
        {"/Applications/Quorvix", from.prefix, "/share/quorvix"},
        {"/Library/Application Support/Avid/Audio/Plug-Ins", from.prefix, "/lib/aax"},
        {"~/Documents", from.documents, ""},
        {"/Library/Audio/Plug-Ins/Components", from.prefix, "/lib/au"},
        {"/Library/Audio/Plug-Ins/VST", from.prefix, "/lib/vst"},
        {"/Library/Audio/Plug-Ins/VST3", from.prefix, "/lib/vst3"},
        {"/Library/Application Support/Quorvix", from.prefix, "/lib/quorvix"},
    };
    // Rules are tried in order, and the first whose prefix matches a whole path component wins.
    for (const Rule& rule : rules) {
        if (!startsWith(macPath, rule.mac)) continue;
        std::string_view rest = macPath.substr(rule.mac.size());
        // This keeps prefixes from matching part of a name: "/Library/Audio/Plug-Ins/VST3/x"
        // leaves "3/x" under the VST rule, which is skipped, so the VST3 rule maps it to
        // "<prefix>/lib/vst3/x".
        if (!rest.empty() && rest.front() != '/') continue;
        return rule.base + std::string(rule.below) + std::string(rest);
    }
    return std::string(macPath);
}

} // namespace qxsys
