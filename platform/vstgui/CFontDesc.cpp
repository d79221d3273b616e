/*
 * Defines the shared default font and merges the resource root's fontconfig rules into
 * fontconfig's process-wide configuration. The outcome is cached for the last root seen, so
 * repeated calls re-check only when the root changes.
 */
#include "CFontDesc.h"

#include "CBitmap.h"

#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <set>
#include <string>

namespace VSTGUI {

namespace {
constinit CFontDesc normalFont("Arial", 12);
} // namespace

const CFontRef kNormalFont = &normalFont;

bool loadFontMapping() {
    static bool checked = false;
    static std::string lastRoot;
    static bool lastResult = false;
    static std::set<std::string> added;
    std::string root = getResourceRoot();
    // Only the last root is cached. Switching back to an earlier root checks the file again, but
    // the added set stops a second parse, so the result is simply whether the file exists.
    if (checked && root == lastRoot) return lastResult;
    checked = true;
    lastRoot = root;
    const std::filesystem::path file = std::filesystem::path(root) / "fonts.conf";
    std::error_code error;
    lastResult = !root.empty() && std::filesystem::is_regular_file(file, error);
    // fontconfig keeps the rules for the whole process, so each file is added only once
    if (lastResult && added.insert(file.string()).second)
        lastResult = FcConfigParseAndLoad(FcConfigGetCurrent(),
                                          reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse) == FcTrue;
    return lastResult;
}

} // namespace VSTGUI
