#pragma once
// A temporary root standing in for the whole machine: the install prefix, the home folder and the
// preference root all lie inside it, and removals run for real there (and only there).
#include "OtherUserSupport.h"
#include "ScopedEnv.h"
#include "runtime/services_temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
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

// The user whom the test's folders keep out: nobody, when the tests run as root (as root every
// folder opens).
inline uid_t anotherUser() {
    return ::geteuid() == 0 ? 65534 : ::geteuid();
}

// Runs `body` in a child process as anotherUser(). Its exit: 0 when `body` held, 1 when not, 2
// when the user could not be changed or the body could not set up; -1 when there was no child.
inline int exitAsAnotherUser(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() != anotherUser() && !becomeUser(anotherUser())) std::_Exit(2);
        std::_Exit(body() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs the body in a child process of its own mount namespace, so that its mounts vanish with it;
// false when this system does not let the test make mounts.
inline bool inMountNamespace(const std::function<bool()>& body, bool* ran) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Without the right to mount here, a user namespace of its own may give it.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool written =
                fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return written;
        };
        const bool own =
            ::unshare(CLONE_NEWNS) == 0 || (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                                            put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                                            put("/proc/self/setgroups", "deny") &&
                                            put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"));
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) std::_Exit(2);
        std::_Exit(body() && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    *ran = WEXITSTATUS(status) != 2;
    return WEXITSTATUS(status) != 1;
}
