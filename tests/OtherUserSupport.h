#pragma once
// Running the build's programs as another user (nobody, when the tests run as root). The build
// tree may lie under folders that user cannot enter (a clone in a mode-700 folder, root's home), so
// what it runs is copied first into a folder of the test's own that every user may enter.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Switches this process to `user`, with the group of the same number as its only one.
inline bool becomeUser(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(user)) == 0 && ::setuid(user) == 0;
}

// Copies of files and folders that `user` may read and run, removed with the object.
class CopiesForUser {
public:
    explicit CopiesForUser(uid_t user) : user(user) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-copies-XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || ::chmod(pattern.c_str(), 0755) != 0)
            problem = "no folder for the copies in " + pattern + ": " + std::strerror(errno);
        else
            folder = pattern;
    }
    ~CopiesForUser() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    CopiesForUser(const CopiesForUser&) = delete;
    CopiesForUser& operator=(const CopiesForUser&) = delete;

    // `path` (a file, or a folder with all it holds) copied under its own name, readable by every
    // user and runnable where it was; "" when it could not be made (why() says why).
    std::string add(const std::string& path) {
        namespace fs = std::filesystem;
        if (folder.empty()) return {};
        const std::string copy = folder + "/" + fs::path(path).filename().string();
        std::error_code ec;
        fs::copy(path, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec) openToAll(copy, ec);
        if (!ec && fs::is_directory(copy))
            for (fs::recursive_directory_iterator it(copy, ec), end; !ec && it != end; it.increment(ec))
                openToAll(it->path().string(), ec);
        if (!ec) return copy;
        problem = "cannot copy " + path + " to " + copy + ": " + ec.message();
        return {};
    }
    // Why the copies are not all there ("" when they are).
    const std::string& why() const { return problem; }

    // Why `user` cannot start `program` ("could not run P as user U: Permission denied"); "" when
    // it can. Asked in a child process as that user.
    std::string whyCannotRun(const std::string& program) const {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() != user && !becomeUser(user)) std::_Exit(errno ? errno : EPERM);
            std::_Exit(::access(program.c_str(), X_OK) == 0 ? 0 : errno);
        }
        int status = 0;
        const int error = child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
                              ? ECHILD
                              : WEXITSTATUS(status);
        if (error == 0) return {};
        return "could not run " + program + " as user " + std::to_string(user) + ": " + std::strerror(error);
    }

private:
    // Read for everyone; folders and programs entered and run by everyone.
    static void openToAll(const std::string& path, std::error_code& ec) {
        namespace fs = std::filesystem;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || fs::is_symlink(status)) return;
        fs::perms add = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        if (fs::is_directory(status) || (status.permissions() & fs::perms::owner_exec) != fs::perms::none)
            add |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        fs::permissions(path, add, fs::perm_options::add, ec);
    }

    uid_t user;
    std::string folder;
    std::string problem;
};
