/*
 * RAII test fixtures. ServicesTempDir creates a uniquely named folder under the system temp path
 * with mkdtemp, writes files and folders beneath it, and deletes the whole tree on destruction.
 * ServicesPrefsRoot owns one such folder, sets QX_PREFS_DIR to its prefs subpath for its lifetime,
 * and afterwards restores the earlier value or unsets it.
 */
#pragma once
// A private temporary folder for one test, removed afterwards, and a preference root inside it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class ServicesTempDir {
public:
    ServicesTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-services-XXXXXX").string();
        // If mkdtemp fails, root stays empty and the destructor removes nothing.
        if (char* made = mkdtemp(pattern.data())) root = made;
    }
    ~ServicesTempDir() {
        std::error_code ec;
        // The error_code overload keeps a removal failure from throwing out of a destructor.
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    // Copies are deleted so that two objects never delete the same folder.
    ServicesTempDir(const ServicesTempDir&) = delete;
    ServicesTempDir& operator=(const ServicesTempDir&) = delete;

    std::string path(const std::string& rel = "") const { return rel.empty() ? root : root + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const {
        // Parent folders are created first so a nested relative path can be written in one call.
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << bytes;
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

private:
    std::string root;
};

// Points the preference root at a fresh folder for the test's lifetime.
class ServicesPrefsRoot {
public:
    // The old value is read before setenv overwrites it; an earlier value that was empty is later
    // unset, not restored.
    ServicesPrefsRoot() : previous(std::getenv("QX_PREFS_DIR") ? std::getenv("QX_PREFS_DIR") : "") {
        setenv("QX_PREFS_DIR", dir.path("prefs").c_str(), 1);
    }
    ~ServicesPrefsRoot() {
        if (previous.empty())
            unsetenv("QX_PREFS_DIR");
        else
            setenv("QX_PREFS_DIR", previous.c_str(), 1);
    }
    std::string path() const { return dir.path("prefs"); }

private:
    // dir is declared first, so it exists before the constructor body asks for its path and
    // outlives the destructor body that restores the variable.
    ServicesTempDir dir;
    std::string previous;
};
