#pragma once
// A temporary root standing in for the whole machine: the install prefix, the home folder and the
// preference root all lie inside it, and removals run for real there (and only there).
#include "runtime/services_temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* v = std::getenv(name)) old = v, had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    std::string old;
    bool had = false;
};

inline bool pathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}
