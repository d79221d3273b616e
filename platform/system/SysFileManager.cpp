#include "SysFileManager.h"

#include "SysPaths.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxsys {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::optional<std::string> realFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

// The homes a removal must never reach, as written and with their links resolved.
std::vector<std::string> protectedHomes() {
    std::vector<std::string> homes;
    auto add = [&](const std::string& home) {
        std::optional<std::string> plain = normalizedAbsolutePath(home);
        if (!plain) return;
        homes.push_back(*plain);
        if (std::optional<std::string> real = realFolder(*plain)) homes.push_back(*real);
    };
    add(homeFolder());
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) add(pw->pw_dir);
    return homes;
}

// "/" and every folder above (or equal to) one of the homes.
bool isProtected(const std::string& path, const std::vector<std::string>& homes) {
    if (path == "/") return true;
    for (const std::string& home : homes)
        if (home == path || (home.size() > path.size() && home.compare(0, path.size(), path) == 0 &&
                             home[path.size()] == '/'))
            return true;
    return false;
}

} // namespace

bool fileExistsAtPath(const char* path) {
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0;
}

std::optional<std::vector<std::string>> contentsOfDirectorySkippingHidden(const char* path) {
    if (!path || !*path) return std::nullopt;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path));
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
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

std::optional<std::string> normalizedAbsolutePath(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string out;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        std::string_view part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

std::optional<std::string> removablePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<std::string> plain = normalizedAbsolutePath(path);
    if (!plain) return std::nullopt;
    const std::vector<std::string> homes = protectedHomes();
    if (isProtected(*plain, homes)) return std::nullopt;
    // The last component is removed as it is (a link goes, not what it points to); the folders
    // above it are where the removal really lands.
    if (std::optional<std::string> folder = realFolder(stringByDeletingLastPathComponent(*plain))) {
        std::string landing =
            (*folder == "/" ? std::string() : *folder) + "/" + plain->substr(plain->rfind('/') + 1);
        if (isProtected(landing, homes)) return std::nullopt;
    }
    return plain;
}

} // namespace qxsys
