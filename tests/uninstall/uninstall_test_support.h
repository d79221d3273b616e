#pragma once
// A temporary root standing in for the whole machine: the install prefix, the home folder and the
// preference root all lie inside it, and removals run for real there (and only there).
#include "ScopedEnv.h"
#include "runtime/services_temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

inline bool pathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}
