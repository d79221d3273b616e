/*
 * Implements the authorisation calls on Linux by giving each reference a road: direct when the
 * process already runs as root, sudo or pkexec once the user has been asked, or the installed test
 * seam. AuthorizationCreate allocates and counts a reference, and AuthorizationCopyRights picks
 * its road the first time a right must be extended. The execute and remove calls then put that
 * road's launcher before the tool's argument vector. Started tools stay on the reference as
 * process ids so AuthorizationFree can reap them before deleting it. The seam is one global
 * guarded by a mutex; ScriptedAuthorization installs itself there while alive and restores the
 * previous seam when destroyed.
 */
#include "SysAuthorization.h"

#include "SysFileManager.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qxsys {

namespace {

constexpr const char* kSudo = "/usr/bin/sudo";
constexpr const char* kPkexec = "/usr/bin/pkexec";

// How a reference got its rights. none means not yet granted, and every later call branches on it
// to spawn directly, add a sudo or pkexec prefix, or hand the work to the seam.
enum class Road { none, direct, sudo, pkexec, seam };

// References created and not yet freed; atomic so the count stays exact when references are
// created or freed from several threads at once.
std::atomic<int> liveCount{0};
std::mutex seamMutex;
AuthorizationSeam installedSeam;

// Returns a copy taken under the lock, so the seam's functions run without seamMutex held; a seam
// function that called setAuthorizationSeam would otherwise deadlock on the non-recursive mutex.
AuthorizationSeam currentSeam() {
    std::lock_guard<std::mutex> lock(seamMutex);
    return installedSeam;
}

bool isExecutable(const char* path) {
    return ::access(path, X_OK) == 0;
}

// Refuses an empty vector or a relative tool path, because posix_spawn does not search PATH. The
// pointers borrow argv's strings, so argv must outlive the call. The child inherits this process's
// environment and open descriptors.
bool spawnTool(const std::vector<std::string>& argv, pid_t* pid) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return ::posix_spawn(pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
}

// Retries waitpid when a signal interrupts it. Any other failure, or a child ended by a signal,
// gives -1, the same value runToolAndWait uses for a tool that never started.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks the system for administrator rights; the road the tools will take afterwards.
Road requestFromSystem(AuthorizationFlags flags) {
    // Already root: tools run directly without asking anyone.
    if (::geteuid() == 0) return Road::direct;
    // Without permission to interact no prompt may appear, so no road is found.
    if (!(flags & kAuthorizationFlagInteractionAllowed)) return Road::none;
    // sudo asks on the terminal; without one only the desktop agent of pkexec can ask.
    if (isExecutable(kSudo) && ::isatty(STDIN_FILENO) && runToolAndWait({kSudo, "-v"}) == 0)
        return Road::sudo;
    // The trial run of /bin/true exits 0 only once pkexec has the user's consent; that success
    // selects pkexec for later tools.
    if (isExecutable(kPkexec) && runToolAndWait({kPkexec, "/bin/true"}) == 0) return Road::pkexec;
    return Road::none;
}

} // namespace

// The object behind AuthorizationRef: the road chosen once rights are granted, and the process ids
// of tools started through it, which AuthorizationFree waits for.
struct AuthorizationOpaqueRef {
    Road road = Road::none;
    std::vector<pid_t> started;
};

int runToolAndWait(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    if (!spawnTool(argv, &pid)) return -1;
    return waitFor(pid);
}

int liveAuthorizationCount() {
    return liveCount.load();
}

// Swaps under the lock and hands back the old seam so the installer can put it back, as
// ScriptedAuthorization's destructor does.
AuthorizationSeam setAuthorizationSeam(AuthorizationSeam seam) {
    std::lock_guard<std::mutex> lock(seamMutex);
    AuthorizationSeam old = std::move(installedSeam);
    installedSeam = std::move(seam);
    return old;
}

// The reference is allocated and counted before any right is requested. Even when that request
// fails, *authorization is set and the caller must free it.
OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization) {
    if (!authorization) return errAuthorizationInvalidPointer;
    *authorization = new AuthorizationOpaqueRef;
    liveCount.fetch_add(1);
    if (rights && rights->count > 0)
        return AuthorizationCopyRights(*authorization, rights, environment, flags, nullptr);
    return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment*, AuthorizationFlags flags,
                                 AuthorizationRights** authorizedRights) {
    if (!authorization) return errAuthorizationInvalidRef;
    // A non-null authorizedRights is refused because granted rights are never returned. An empty
    // set of rights succeeds with no prompt.
    if (!rights || (rights->count > 0 && !rights->items) || authorizedRights)
        return errAuthorizationInvalidPointer;
    for (uint32_t i = 0; i < rights->count; ++i) {
        const AuthorizationItem& item = rights->items[i];
        // Only the execute right is known. Any other name denies the whole request, even after
        // earlier items were granted.
        if (!item.name || std::strcmp(item.name, kAuthorizationRightExecute) != 0)
            return errAuthorizationDenied;
        // A road is chosen at most once per reference, by the first item that needs one; later
        // items count as already held.
        if (authorization->road != Road::none) continue;
        // A right not yet held may only be gained with kAuthorizationFlagExtendRights.
        if (!(flags & kAuthorizationFlagExtendRights)) return errAuthorizationDenied;
        AuthorizationSeam seam = currentSeam();
        // An installed seam answers instead of the system, and its refusal is reported as
        // cancelled, not denied.
        if (seam.requestRight) {
            if (!seam.requestRight(item.name, flags)) return errAuthorizationCanceled;
            authorization->road = Road::seam;
        } else {
            authorization->road = requestFromSystem(flags);
            if (authorization->road == Road::none) return errAuthorizationCanceled;
        }
    }
    return errAuthorizationSuccess;
}

// Blocks until every tool started through this reference exits, so a long-running tool delays the
// free. The count drops only after the reference is deleted.
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags) {
    if (!authorization) return errAuthorizationInvalidRef;
    for (pid_t pid : authorization->started) waitFor(pid);
    delete authorization;
    liveCount.fetch_sub(1);
    return errAuthorizationSuccess;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags, char* const* arguments,
                                            FILE** communicationsPipe) {
    if (!authorization) return errAuthorizationInvalidRef;
    // The tool path must be absolute, as spawnTool requires. Since no pipe is offered, a non-null
    // communicationsPipe is refused.
    if (!pathToTool || pathToTool[0] != '/' || communicationsPipe) return errAuthorizationInvalidPointer;
    if (authorization->road == Road::none) return errAuthorizationDenied;
    std::vector<std::string> argv{pathToTool};
    // Arguments are read up to their null terminator; a null array adds none.
    for (char* const* a = arguments; a && *a; ++a) argv.emplace_back(*a);

    // Seam starts are not recorded on the reference, so AuthorizationFree has nothing to wait for
    // on that road.
    if (authorization->road == Road::seam) {
        AuthorizationSeam seam = currentSeam();
        return seam.start && seam.start(argv) ? errAuthorizationSuccess : errAuthorizationToolExecuteFailure;
    }
    // sudo gets -n so it fails instead of prompting, relying on the credentials cached by the
    // earlier "sudo -v". The "--" keeps the tool path from being read as a sudo option. The direct
    // road adds no prefix.
    if (authorization->road == Road::sudo)
        argv.insert(argv.begin(), {kSudo, "-n", "--"});
    else if (authorization->road == Road::pkexec)
        argv.insert(argv.begin(), kPkexec);
    pid_t pid = 0;
    if (!spawnTool(argv, &pid)) return errAuthorizationToolExecuteFailure;
    // The pid is kept for AuthorizationFree to reap; nothing here waits for the tool.
    authorization->started.push_back(pid);
    return errAuthorizationSuccess;
}

// Without rights, or on the seam road, the removal is resolved with this process's environment, so
// those roots are returned; every other road uses the roots the privileged side decides.
RemovalRoots AuthorizationRemovalRoots(AuthorizationRef authorization) {
    if (!authorization || authorization->road == Road::none || authorization->road == Road::seam)
        return RemovalRoots::current();
    return RemovalRoots::decided();
}

OSStatus AuthorizationRemoveWithPrivileges(AuthorizationRef authorization, const char* request,
                                           RemovalResolver resolver, RemovalStatus* status) {
    if (!authorization) return errAuthorizationInvalidRef;
    if (!request || !resolver || !status) return errAuthorizationInvalidPointer;
    if (authorization->road == Road::none) return errAuthorizationDenied;
    // A seam that answers nothing could not start, which becomes a tool execute failure; otherwise
    // its status is copied out.
    if (authorization->road == Road::seam) {
        AuthorizationSeam seam = currentSeam();
        std::optional<RemovalStatus> result = seam.remove ? seam.remove(request, resolver) : std::nullopt;
        if (!result) return errAuthorizationToolExecuteFailure;
        *status = *result;
        return errAuthorizationSuccess;
    }
    // Already root: the remover runs in this process with the decided roots, as the helper would.
    if (authorization->road == Road::direct) {
        *status = removeRequested(request, RemovalRoots::decided(), resolver);
        return errAuthorizationSuccess;
    }
    // Without the rights here, this program runs again under them as the helper, asked only for
    // the entry: the road may clear the environment, and the helper trusts none of it anyway.
    if (!isRequestName(request)) {
        *status = RemovalStatus::refused;
        return errAuthorizationSuccess;
    }
    char self[PATH_MAX];
    // readlink does not terminate its result, so one byte is kept free for the terminator. An
    // empty or failed read leaves no executable to start again.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return errAuthorizationToolExecuteFailure;
    self[length] = '\0';
    // The helper's vector is built from this executable and the request, and the road's launcher
    // is then put in front of it.
    std::vector<std::string> argv = removalToolArguments(self, request);
    if (authorization->road == Road::sudo)
        argv.insert(argv.begin(), {kSudo, "-n", "--"});
    else
        argv.insert(argv.begin(), kPkexec);
    // The helper's exit status carries its RemovalStatus. A value beyond the enum is reported as
    // failed, and -1 (not started, or not exited normally) as a tool failure.
    const int exitStatus = runToolAndWait(argv);
    if (exitStatus < 0) return errAuthorizationToolExecuteFailure;
    *status =
        exitStatus < kRemovalStatusCount ? static_cast<RemovalStatus>(exitStatus) : RemovalStatus::failed;
    return errAuthorizationSuccess;
}

// An empty root stays empty, which makes starts and removals record-only. A non-empty root is
// normalised and falls back to "/" when it cannot be, and insideRoot accepts nothing under "/".
// The lambdas capture this, so the seam refers to this object until the destructor restores the
// previous one.
ScriptedAuthorization::ScriptedAuthorization(std::string rootFolder) {
    if (!rootFolder.empty()) root = normalizedAbsolutePath(rootFolder).value_or("/");
    previous = setAuthorizationSeam(
        {[this](const std::string& right, AuthorizationFlags) { return answer(right); },
         [this](const std::vector<std::string>& argv) { return start(argv); },
         [this](const std::string& request, RemovalResolver resolver) { return remove(request, resolver); }});
}

ScriptedAuthorization::~ScriptedAuthorization() {
    setAuthorizationSeam(std::move(previous));
}

void ScriptedAuthorization::pushAnswer(bool grant) {
    std::lock_guard<std::mutex> lock(mutex);
    answers.push_back(grant);
}

void ScriptedAuthorization::failStartsNaming(std::string path) {
    std::lock_guard<std::mutex> lock(mutex);
    failing.push_back(std::move(path));
}

std::vector<ScriptedAuthorization::Start> ScriptedAuthorization::starts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::vector<ScriptedAuthorization::Removal> ScriptedAuthorization::removals() const {
    std::lock_guard<std::mutex> lock(mutex);
    return removed;
}

std::vector<std::string> ScriptedAuthorization::requestedRights() const {
    std::lock_guard<std::mutex> lock(mutex);
    return rights;
}

bool ScriptedAuthorization::answer(const std::string& right) {
    std::lock_guard<std::mutex> lock(mutex);
    rights.push_back(right);
    // Answers are used up in order, and once they run out every request is granted. Each right is
    // recorded first, whatever the answer.
    return nextAnswer < answers.size() ? answers[nextAnswer++] : true;
}

// Accepts only paths strictly below the root. With root /tmp/t, /tmp/t/a passes (8 > 7, prefix
// matches, slash at index 6). /tmp/t itself fails the size check, and /tmp/tx/a fails the slash
// check.
bool ScriptedAuthorization::insideRoot(const std::string& path) const {
    std::optional<std::string> plain = normalizedAbsolutePath(path);
    return plain && root != "/" && plain->size() > root.size() + 1 &&
           plain->compare(0, root.size(), root) == 0 && (*plain)[root.size()] == '/';
}

bool ScriptedAuthorization::start(const std::vector<std::string>& argv) {
    bool fails = false;
    // Every argument after the tool is matched against the failing paths. Only non-empty arguments
    // not starting with '-' face the root check; those starting with '-' count as options.
    bool runnable = !root.empty();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 1; i < argv.size(); ++i) {
            for (const std::string& f : failing) fails = fails || argv[i] == f;
            if (!argv[i].empty() && argv[i][0] != '-') runnable = runnable && insideRoot(argv[i]);
        }
    }
    bool started = !fails;
    // With a root, the tool runs only when every operand lay inside it. It counts as started only
    // when it spawned and exited normally, and it is waited for here, unlike on the system roads.
    if (started && !root.empty()) started = runnable && runToolAndWait(argv) >= 0;
    // The result is recorded under the lock after the tool ran outside it, so readers are not
    // blocked while the tool runs.
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back({argv, started});
    return started;
}

std::optional<RemovalStatus> ScriptedAuthorization::remove(const std::string& request,
                                                           RemovalResolver resolver) {
    const RemovalRoots roots = RemovalRoots::current();
    Removal removal{request, {}, RemovalMode::tree, RemovalStatus::refused};
    std::variant<RemovalTarget, RemovalStatus> found = RemovalStatus::refused;
    // Without a resolver, or for a request isRequestName rejects, the removal is recorded as
    // refused with no path.
    if (resolver && isRequestName(request)) found = resolver(request, roots);
    if (const RemovalStatus* status = std::get_if<RemovalStatus>(&found)) {
        removal.status = *status;
    } else {
        const RemovalTarget& target = std::get<RemovalTarget>(found);
        removal.path = target.path;
        removal.mode = target.mode;
        bool runnable = !root.empty();
        bool fails = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const std::string& f : failing) fails = fails || target.path == f;
            runnable = runnable && insideRoot(target.path);
        }
        // Cleared so that a failing path, or one outside a non-empty root, is recorded and
        // returned as not started. An empty root reports removed without touching anything.
        removal.status.reset();
        if (!fails && root.empty())
            removal.status = RemovalStatus::removed;
        else if (!fails && runnable)
            removal.status = removeEntry(target.path, roots, target.mode);
    }
    std::lock_guard<std::mutex> lock(mutex);
    removed.push_back(removal);
    return removal.status;
}

} // namespace qxsys
