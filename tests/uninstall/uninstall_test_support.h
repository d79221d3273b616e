#pragma once
// A temporary root standing in for the whole machine: the install prefix, the home folder and the
// preference root all lie inside it, and removals run for real there (and only there).
#include "ScopedEnv.h"
#include "runtime/services_temp_dir.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

inline bool pathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// Runs `body` in a child process as a user whom the test's folders keep out (nobody, when the
// tests run as root: as root every folder opens). Its exit: 0 when `body` held, 1 when not, 2 when
// the user could not be changed or the body could not set up; -1 when there was no child.
inline int exitAsAnotherUser(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(2);
        std::_Exit(body() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
