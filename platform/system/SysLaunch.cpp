#include "SysLaunch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qxsys {

bool sysLaunchDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty()) return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // An intermediate child starts the program and leaves at once, so the program is adopted by
    // init and the caller never has a child of its own to reap. The intermediate child only
    // spawns and exits, which is safe after a fork in a threaded process.
    const pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        pid_t program = 0;
        const int spawned = posix_spawnp(&program, argv[0], nullptr, nullptr, argv.data(), environ);
        _exit(spawned == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> sysOpenArguments(const std::string& location) {
    // A location the opener would read as one of its options is none.
    if (location.empty() || location.front() == '-') return {};
    return {"xdg-open", location};
}

} // namespace qxsys
