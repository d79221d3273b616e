#pragma once
// A virtual X server of the test process's own: Xvfb started on a free display number (it names
// the number itself, -displayfd), DISPLAY pointed at it, stopped when the process ends. Tests that
// need X ask for it and skip only when Xvfb is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class XvfbTestServer {
public:
    // The display name (":N"), empty when Xvfb is not there. Started on the first call.
    static const std::string& display() {
        static XvfbTestServer server;
        return server.name;
    }
    static bool installed() {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= dirs.size()) {
            const size_t end = dirs.find(':', start);
            const std::string dir =
                dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return false;
    }

private:
    XvfbTestServer() {
        if (!installed()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1600x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        name = ":" + number;
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~XvfbTestServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string name;
};

// Skips the test when there is no Xvfb; fails it when Xvfb is there but did not start.
#define QX_REQUIRE_XVFB()                                                                                    \
    do {                                                                                                     \
        if (!XvfbTestServer::installed()) GTEST_SKIP() << "Xvfb is not installed";                           \
        ASSERT_FALSE(XvfbTestServer::display().empty()) << "Xvfb did not start";                             \
    } while (0)
