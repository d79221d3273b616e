#pragma once
// What the uninstaller used of the Foundation file manager and path strings. Removals are not
// here: they go through removeEntry (SysRemoval.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxsys {

// True when a file or folder exists at the path; a link counts by what it points to.
bool fileExistsAtPath(const char* path);

// The names in a folder, skipping hidden ones (names starting with '.'); nullopt when the folder
// cannot be listed (missing, not a folder, no permission).
std::optional<std::vector<std::string>> contentsOfDirectorySkippingHidden(const char* path);

// The path without its last component, with trailing '/' dropped first:
// "/a/b/c" -> "/a/b", "/a/b/" -> "/a", "/a" -> "/", "/" -> "/", "name" -> "".
std::string stringByDeletingLastPathComponent(std::string_view path);

// What a ".." component does to the text: refused, or taken back a step as the kernel would
// without symbolic links ("/a/b/../c" -> "/a/c", "/.." -> "/").
enum class ParentComponent { refuse, climb };

// The path with repeated '/', "." components and trailing '/' dropped ("/a//./b/" -> "/a/b");
// nullopt for an empty or relative path, or one with a ".." component when those are refused.
std::optional<std::string> normalizedAbsolutePath(std::string_view path,
                                                  ParentComponent parent = ParentComponent::refuse);

} // namespace qxsys
