#pragma once
// Administrator rights and tools started under them, in the shape of the platform's
// authorisation services. On Linux a right is granted at once to root; otherwise the user is
// asked through "sudo -v" (on a terminal) or pkexec, and tools then start through the same road.
// Tools get an argument vector only: no shell ever sees a path. Removals start no tool at all: they
// go through the one remover of SysRemoval.h, in this process when it holds the rights, else in
// this same program started again as the privileged helper.
#include "SysRemoval.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qxsys {

using OSStatus = int32_t;
using AuthorizationFlags = uint32_t;

enum : OSStatus {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidRef = -1,
    errAuthorizationInvalidPointer = -2,
    errAuthorizationDenied = -3,
    errAuthorizationCanceled = -4,
    errAuthorizationToolExecuteFailure = -5,
    errAuthorizationInternal = -6,
};

enum : AuthorizationFlags {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1,
    kAuthorizationFlagExtendRights = 2,
    kAuthorizationFlagPartialRights = 4,
    kAuthorizationFlagDestroyRights = 8,
    kAuthorizationFlagPreAuthorize = 16,
};

// The one right known here: running tools as the administrator.
inline constexpr const char* kAuthorizationRightExecute = "system.privilege.admin";

struct AuthorizationItem {
    const char* name = nullptr;
    size_t valueLength = 0;
    void* value = nullptr;
    uint32_t flags = 0;
};

struct AuthorizationRights {
    uint32_t count = 0;
    AuthorizationItem* items = nullptr;
};
using AuthorizationEnvironment = AuthorizationRights;

struct AuthorizationOpaqueRef;
using AuthorizationRef = AuthorizationOpaqueRef*;

// Rights given here are requested as with AuthorizationCopyRights.
OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization);
// Every requested right must be granted; without kAuthorizationFlagExtendRights only rights
// already held count. Returned rights are not offered: authorizedRights must be null.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* environment, AuthorizationFlags flags,
                                 AuthorizationRights** authorizedRights);
// Waits for the tools this reference started (so none is left behind unreaped), then frees it.
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);
// Starts the tool (an absolute path) with the null-terminated arguments under the rights and
// returns once it has started. No communication pipe is offered: communicationsPipe must be null.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe);

// Removes one of the program's own entries under the rights and waits for it; *status tells what
// came of it. Only the entry's name travels: the side that holds the rights finds its place with
// the resolver from roots it decides itself (RemovalRoots::forThisProcess()). The helper road
// starts this program again with kRemovalToolFlag: its main must hand its arguments, with the
// same resolver, to runRemovalTool.
OSStatus AuthorizationRemoveWithPrivileges(AuthorizationRef authorization, const char* request,
                                           RemovalResolver resolver, RemovalStatus* status);

// The roots the removals under this reference are resolved with, so that the asking side looks
// where they will happen: this process's environment on the test seam's road (and without
// rights); on every other road the roots the privileged side decides (RemovalRoots::decided(),
// as it will find them for this process's user).
RemovalRoots AuthorizationRemovalRoots(AuthorizationRef authorization);

// References created and not yet freed (for tests).
int liveAuthorizationCount();

// Test seam: while installed, rights requests and tool starts go here instead of to the system.
// A start receives the whole argument vector, the tool first, and answers whether it started; a
// removal answers what came of it, or nothing when it could not start.
struct AuthorizationSeam {
    std::function<bool(const std::string& right, AuthorizationFlags flags)> requestRight;
    std::function<bool(const std::vector<std::string>& argv)> start;
    std::function<std::optional<RemovalStatus>(const std::string& request, RemovalResolver resolver)> remove;
};
// Installs a seam (both functions empty: the system again); returns the previous one.
AuthorizationSeam setAuthorizationSeam(AuthorizationSeam seam);

// Runs a tool with an argument vector (no shell) and waits; its exit status, or -1 when it could
// not start or did not exit normally.
int runToolAndWait(const std::vector<std::string>& argv);

// Scripted rights and recorded starts and removals for tests; installs itself while alive.
// Without a root every start is only recorded and reported as started, every removal as done.
// With a root the tool is run for real and waited for, but only when every argument that is not an
// option names a place strictly inside the root; any other start is refused, recorded and reported
// as not started. A removal is resolved as the helper would, but with this process's environment
// (RemovalRoots::current()), so that tests place everything in their root even when run as root;
// one inside the root runs for real through removeEntry; others are refused the same way.
class ScriptedAuthorization {
public:
    explicit ScriptedAuthorization(std::string root = {});
    ~ScriptedAuthorization();
    ScriptedAuthorization(const ScriptedAuthorization&) = delete;
    ScriptedAuthorization& operator=(const ScriptedAuthorization&) = delete;

    // Answers to rights requests, in order; a request with no answer left is granted.
    void pushAnswer(bool grant);
    // Starts whose arguments include this path, and removals of it, report failure and do nothing.
    void failStartsNaming(std::string path);

    struct Start {
        std::vector<std::string> argv;
        bool started = false;
    };
    std::vector<Start> starts() const;
    struct Removal {
        std::string request;
        std::string path; // "" when the request names no place
        RemovalMode mode = RemovalMode::tree;
        std::optional<RemovalStatus> status; // nothing: not started
    };
    std::vector<Removal> removals() const;
    std::vector<std::string> requestedRights() const;

private:
    bool answer(const std::string& right);
    bool start(const std::vector<std::string>& argv);
    std::optional<RemovalStatus> remove(const std::string& request, RemovalResolver resolver);
    bool insideRoot(const std::string& path) const;

    mutable std::mutex mutex;
    std::string root;
    std::vector<bool> answers;
    size_t nextAnswer = 0;
    std::vector<std::string> failing;
    std::vector<Start> recorded;
    std::vector<Removal> removed;
    std::vector<std::string> rights;
    AuthorizationSeam previous;
};

} // namespace qxsys
