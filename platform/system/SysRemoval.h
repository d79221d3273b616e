#pragma once
// The one remover of everything the uninstaller removes with administrator rights. A path is only
// text: it is resolved once to find its folder, and from then on everything happens through file
// descriptors. The folder is opened below its root without following any link, checked to lie
// inside the home folder or the install prefix (by device and inode), and the entry is removed
// relative to it; links met anywhere go as links, and a folder mounted inside the tree is not
// entered. No shell and no tool ever sees the path.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxsys {

// What came of a removal. The values travel as exit statuses of the privileged helper.
enum class RemovalStatus : int {
    removed = 0,    // removed, or nothing was there
    failed,         // something in the tree could not be removed
    kept,           // a folder left alone: it holds visible entries or is no folder
    invalid,        // not an absolute path that names an entry
    tooLong,        // longer than the system can name
    outside,        // not inside the home folder or the install prefix
    homeIsRoot,     // the home folder resolves to "/"
    prefixIsRoot,   // the install prefix resolves to "/"
    homeUnresolved, // the home folder cannot be resolved
    prefixUnresolved,
    protectedFolder, // the home folder, the install prefix, or a folder that holds one
    unreachable,     // its folder cannot be resolved
    changed,         // a folder on the way changed while it was checked
};
constexpr int kRemovalStatusCount = static_cast<int>(RemovalStatus::changed) + 1;

// The reason in a note's words ("the home folder is /"); "" for removed.
const char* removalReason(RemovalStatus status);

// The places removals may reach, as the environment writes them (current(): made absolute).
struct RemovalRoots {
    std::string home;         // $HOME, or the password database's home
    std::string passwordHome; // the password database's home of the user who asked (under sudo
                              // or pkexec too): protected, never a root
    std::string prefix;       // the install prefix

    static RemovalRoots current();
};

// A root resolved with realpath. A root that cannot be resolved, or that resolves to "/", is no
// root: nothing under it is removed (for "/": nothing at all).
struct ResolvedRoot {
    std::string path;                              // resolved; "" when unusable
    std::string fence;                             // what an unusable root keeps out; "" for nothing
    RemovalStatus status = RemovalStatus::removed; // why it is unusable
    bool usable() const { return !path.empty(); }
    bool contains(std::string_view resolved) const; // inside or equal
    bool fences(std::string_view resolved) const;
};
ResolvedRoot resolveHome(std::string_view written);
ResolvedRoot resolvePrefix(std::string_view written);

// The path with its links resolved; nullopt with errno set when it cannot be.
std::optional<std::string> resolvedPath(std::string_view path);

enum class RemovalMode {
    tree,                        // the entry and everything below it
    folderWithoutVisibleEntries, // only a folder whose entries are all hidden, with them
};

// Removes the entry the path names (its last component as it is: a link goes, not its target).
// The path's folder must lie inside the resolved home folder or install prefix and be fenced off
// by neither; the home folder, the install prefix and every folder that holds one are never removed.
RemovalStatus removeEntry(std::string_view path, const RemovalRoots& roots,
                          RemovalMode mode = RemovalMode::tree);

// The privileged helper's side: a program that removes under rights hands its arguments here first.
// Answers -1 when they are no removal request (no kRemovalToolFlag first), else the exit status to
// end with. A request is: program, kRemovalToolFlag, "tree" or "empty", home, prefix, path; the
// roots "" or absolute. Anything else is refused whole.
int runRemovalTool(int argc, const char* const* argv);
inline constexpr const char* kRemovalToolFlag = "--privileged-removal";
// The arguments of one request to the program at `self`, in the form runRemovalTool takes.
std::vector<std::string> removalToolArguments(const std::string& self, std::string_view path,
                                              const RemovalRoots& roots, RemovalMode mode);

} // namespace qxsys
