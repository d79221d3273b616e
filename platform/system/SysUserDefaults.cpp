/*
 * Reads one suite's values from its preference file through prefsCopyAppValue, and filters text
 * reads. The daemon reload only bumps a process-wide atomic counter that tests read back.
 */
#include "SysUserDefaults.h"

#include <atomic>

namespace qxsys {

namespace {
std::atomic<int> reloadCount{0};
}

std::optional<PrefValue> UserDefaultsSuite::objectForKey(std::string_view key) const {
    return prefsCopyAppValue(key, suite);
}

std::optional<std::string> UserDefaultsSuite::stringForKey(std::string_view key) const {
    std::optional<PrefValue> value = objectForKey(key);
    if (!value || value->type != PrefValue::Type::text) return std::nullopt;
    // A text with an embedded NUL reads as absent rather than as its prefix.
    if (value->text.find('\0') != std::string::npos) return std::nullopt;
    return value->text;
}

void reloadPreferenceDaemon() {
    reloadCount.fetch_add(1, std::memory_order_relaxed);
}

int preferenceDaemonReloadCount() {
    return reloadCount.load(std::memory_order_relaxed);
}

} // namespace qxsys
