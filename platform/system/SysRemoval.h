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
#include <sys/types.h>
#include <variant>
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
    refused,         // not a request for one of the program's own entries
};
constexpr int kRemovalStatusCount = static_cast<int>(RemovalStatus::refused) + 1;

// The reason in a note's words ("the home folder is /"); "" for removed.
const char* removalReason(RemovalStatus status);

// The places removals may reach, and where the user's own files lie.
struct RemovalRoots {
    std::string home;         // $HOME, or the password database's home
    std::string passwordHome; // the password database's home of the user who asked (under sudo
                              // or pkexec too): protected, never a root
    std::string prefix;       // the install prefix
    std::string preferences;  // the preference root (SysPaths.h)
    std::string documents;    // the user's Documents folder
    // Set when the roots are decided for a user this process does not run as: only preference
    // files that user owns are read.
    std::optional<uid_t> askingUser;

    // As the environment writes them, made absolute: what the asking program sees.
    static RemovalRoots current();
    // Decided without the environment: the asking user's home from the password database (the
    // preferences and Documents at their default places in it) and the built-in install prefix.
    // Without an asking user that can be told for sure, no home at all.
    static RemovalRoots decided();
    // decided() in a privileged process, where the environment belongs to whoever started it;
    // current() otherwise, as such a process removes nothing its user could not.
    static RemovalRoots forThisProcess();
};

// True when this process may do more than its real user: root, set-id, or any capability.
bool isPrivilegedProcess();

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

// What a removal under the rights takes: the program names one of its own entries, and the side
// that holds the rights finds where it lies from roots it decides itself.
struct RemovalTarget {
    std::string path;
    RemovalMode mode = RemovalMode::tree;
};
// The program's own entries: the place a request's name stands for under the roots, or why
// there is none (refused for a name that is none of them; removed when nothing is there to take).
using RemovalResolver = std::variant<RemovalTarget, RemovalStatus> (*)(std::string_view request,
                                                                       const RemovalRoots& roots);

// Resolves the request and removes what it names with removeEntry.
RemovalStatus removeRequested(std::string_view request, const RemovalRoots& roots, RemovalResolver resolver);

// The privileged helper's side: a program that removes under rights hands its arguments here first.
// Answers -1 when they are no removal request (no kRemovalToolFlag first), else the exit status to
// end with. A request is exactly: program, kRemovalToolFlag, the name of one entry; it is
// resolved with RemovalRoots::forThisProcess(). Anything else is refused whole.
int runRemovalTool(int argc, const char* const* argv, RemovalResolver resolver);
inline constexpr const char* kRemovalToolFlag = "--privileged-removal";
// The arguments of one request to the program at `self`, in the form runRemovalTool takes.
std::vector<std::string> removalToolArguments(const std::string& self, std::string_view request);
// A name that can travel as a request: 1 to 32 of a-z, 0-9 and '-'.
bool isRequestName(std::string_view request);

} // namespace qxsys
