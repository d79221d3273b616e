#pragma once
// The one place where the product's macOS locations map to Linux ones.
//   preferences domain "com.quorvix.NAME" -> <prefs root>/com.quorvix.NAME.plist, where the root is
//     $QX_PREFS_DIR, else $XDG_CONFIG_HOME/quorvix, else ~/.config/quorvix
//   the user's Documents folder          -> $XDG_DOCUMENTS_DIR, else ~/Documents
//   "/Applications/Quorvix"              -> <install prefix>/share/quorvix
//   the plug-in folders                  -> <install prefix>/lib/aax (AAX), lib/vst, lib/vst3, lib/au
//   "/Library/Application Support/Quorvix" -> <install prefix>/lib/quorvix
// The install prefix is $QX_INSTALL_PREFIX, else the one the programs were built for (/usr/local
// unless configured otherwise). Folders come without a trailing '/'.
#include <optional>
#include <string>
#include <string_view>

namespace qxsys {

// $HOME, or the password database's home; "" when neither is usable.
std::string homeFolder();
std::string preferencesRoot();
// True for a name that can be one path component: non-empty, at most 200 bytes, no '/', no NUL,
// not "." or "..", no control characters.
bool isSafeComponent(std::string_view name);
// The plist file of a domain; nullopt when the domain cannot name a file.
std::optional<std::string> preferencesFile(std::string_view domain);
std::string documentsFolder();
std::string installPrefix();
// The install prefix fixed when the programs were built; no environment changes it.
std::string builtInstallPrefix();
std::string applicationFolder();
std::string pluginFolder();
// The plug-in folder of one format: "aax", "vst", "vst3" or "au"; "" for any other name.
std::string pluginFolder(std::string_view format);
// The maker's shared support folder (not the application folder: both hold a folder per product).
std::string supportFolder();
// Maps a macOS location ("/Applications/Quorvix/...", "~/Documents/...",
// "/Library/Application Support/Avid/Audio/Plug-Ins/...", "/Library/Audio/Plug-Ins/{Components,VST,
// VST3}/...", "/Library/Application Support/Quorvix/...") to its Linux place; others unchanged.
std::string mapLocation(std::string_view macPath);

// The places the mapping starts from, for a mapping that must not follow this process's
// environment (current(): as the environment sets them).
struct Locations {
    std::string prefix;
    std::string documents;
    static Locations current();
};
std::string mapLocation(std::string_view macPath, const Locations& from);

} // namespace qxsys
