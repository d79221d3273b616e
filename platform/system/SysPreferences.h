#pragma once
// Per-application preference store: one XML property list per domain (see SysPaths.h).
// Reads always re-read the file; writes update it under a file lock through a temporary file
// renamed into place, so separate instances and processes never lose each other's updates.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qxsys {

struct PrefValue {
    enum class Type { text, integer, real, boolean, data, other };
    Type type = Type::other;
    std::string text;
    int64_t integer = 0;
    double real = 0;
    std::vector<uint8_t> data;

    static PrefValue makeText(std::string t);
    static PrefValue makeData(const uint8_t* bytes, size_t length);
};

// nullopt when the domain, key or value is missing (or the file is unreadable).
std::optional<PrefValue> prefsCopyAppValue(std::string_view key, std::string_view domain);
// A value from the preference file at the path, read on behalf of a user who may not be this
// process: only a regular file owned by `owner` (when given) is read, and nothing waits on a fifo.
std::optional<PrefValue> prefsCopyValueFromFile(std::string_view key, const std::string& file,
                                                std::optional<uid_t> owner);
// The value as an integer: a stored number, or a text holding only a decimal integer.
std::optional<int64_t> prefsGetAppIntegerValue(std::string_view key, std::string_view domain);
// nullopt value removes the key. False when the domain or key is unusable or the write failed.
bool prefsSetAppValue(std::string_view key, const std::optional<PrefValue>& value, std::string_view domain);
// Writes go to disk at once; kept for the shape of the callers.
bool prefsAppSynchronize(std::string_view domain);

} // namespace qxsys
