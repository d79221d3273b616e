#pragma once
// A user-defaults suite: the preference domain of another application, read from its plist file
// (SysPreferences.h). Every read goes to the file, so there is no cache to drop.
#include "SysPreferences.h"

#include <optional>
#include <string>
#include <string_view>

namespace qxsys {

class UserDefaultsSuite {
public:
    explicit UserDefaultsSuite(std::string suiteName) : suite(std::move(suiteName)) {}

    const std::string& suiteName() const { return suite; }
    // Any value stored for the key.
    std::optional<PrefValue> objectForKey(std::string_view key) const;
    // Text values only; a text holding a NUL byte cannot be a path or a name and reads as none.
    std::optional<std::string> stringForKey(std::string_view key) const;

private:
    std::string suite;
};

// The platform let a program flush the preference daemon's memory. Here the files are the only
// store, so this only counts the requests (for tests); it ends no process.
void reloadPreferenceDaemon();
int preferenceDaemonReloadCount();

} // namespace qxsys
