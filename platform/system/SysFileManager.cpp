/*
 * Checks whether a path exists and lists a folder without its hidden entries, using POSIX calls.
 * It also reduces path text to its parent folder or to a normalized absolute form; these two work
 * on the string alone and never touch the file system.
 */
#include "SysFileManager.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace qxsys {

namespace {

// Lets unique_ptr close the DIR handle on every return path, including early ones.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

bool fileExistsAtPath(const char* path) {
    struct stat st {};
    // A null or empty path answers false before stat is called.
    return path && *path && ::stat(path, &st) == 0;
}

std::optional<std::vector<std::string>> contentsOfDirectorySkippingHidden(const char* path) {
    if (!path || !*path) return std::nullopt;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path));
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    // readdir also returns "." and "..", and the leading-dot test skips them along with the hidden
    // names.
    while (const dirent* entry = ::readdir(dir.get()))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    return names;
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    path = path.substr(0, slash);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::optional<std::string> normalizedAbsolutePath(std::string_view path, ParentComponent parent) {
    // Traced for "/a/../b" with climb: "" is skipped, "a" gives "/a", ".." erases from the last
    // '/' to leave "", and "b" gives "/b".
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string out;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        std::string_view part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parent == ParentComponent::refuse) return std::nullopt;
            // A non-empty out always begins with '/', so rfind finds one. A ".." at the root
            // leaves out empty.
            if (!out.empty()) out.erase(out.rfind('/'));
            continue;
        }
        out += '/';
        out += part;
    }
    // Nothing left means the root, as for "/", "//." or "/.." with climb.
    return out.empty() ? std::string("/") : out;
}

} // namespace qxsys
