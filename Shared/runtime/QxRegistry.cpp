/*
 * Reads and writes text, integer and byte values in the application's preference domain through
 * qxsys, and keeps recent-file lists on top of them. Every read first synchronizes the domain, so
 * values written by other instances are seen, and every write synchronizes right after storing.
 * Integers are written as decimal text, and text reads also accept stored integers and booleans.
 * The recent-list functions open a fresh QxRegistry for the running application on each call and
 * address entries by keys made of a prefix and an index.
 */
#include "QxRegistry.h"

#include "QxLIB.h"
#include "SysPreferences.h"

#include <climits>
#include <cstdio>
#include <cstring>

// The second argument is accepted and ignored; only the application name shapes the domain.
QxRegistry::QxRegistry(const char* appName, const char*) {
    domain = std::string("com.quorvix.") + (appName ? appName : "");
}

QxRegistry::~QxRegistry() = default;

bool QxRegistry::getkeyvalue(const char* key, char* text) {
    if (!key || !text) return false;
    qxsys::prefsAppSynchronize(domain);
    std::optional<qxsys::PrefValue> v = qxsys::prefsCopyAppValue(key, domain);
    if (!v) return false;
    std::string s;
    switch (v->type) {
    case qxsys::PrefValue::Type::text:
        s = v->text;
        break;
    case qxsys::PrefValue::Type::integer:
    case qxsys::PrefValue::Type::boolean:
        // A number where text is read reads as its decimal text.
        s = std::to_string(v->integer);
        break;
    default:
        return false;
    }
    // At most kTextSize - 1 characters fit, leaving room for the terminator; a longer value fails
    // and leaves the buffer as it was.
    if (s.size() >= kTextSize) return false;
    std::memcpy(text, s.c_str(), s.size() + 1);
    return true;
}

bool QxRegistry::setkeyvalue(const char* key, const char* text) {
    if (!key || !text) return false;
    bool ok = qxsys::prefsSetAppValue(key, qxsys::PrefValue::makeText(text), domain);
    // Synchronizes even when the store failed, and reports failure if either step failed.
    return qxsys::prefsAppSynchronize(domain) && ok;
}

bool QxRegistry::getkeyvalue(const char* key, int* value) {
    if (!key || !value) return false;
    qxsys::prefsAppSynchronize(domain);
    std::optional<int64_t> v = qxsys::prefsGetAppIntegerValue(key, domain);
    // Stored values outside the int range count as missing, so *value is never truncated.
    if (!v || *v < INT_MIN || *v > INT_MAX) return false;
    *value = static_cast<int>(*v);
    return true;
}

bool QxRegistry::setkeyvalue(const char* key, int value) {
    if (!key) return false;
    char text[16];
    if (std::snprintf(text, sizeof text, "%d", value) <= 0) return false;
    return setkeyvalue(key, text);
}

bool QxRegistry::getkeyvalue(const char* key, unsigned char** data, unsigned int* length) {
    if (!key || !data || !length) return false;
    qxsys::prefsAppSynchronize(domain);
    std::optional<qxsys::PrefValue> v = qxsys::prefsCopyAppValue(key, domain);
    if (!v || v->type != qxsys::PrefValue::Type::data || v->data.size() > UINT_MAX) return false;
    *length = static_cast<unsigned int>(v->data.size());
    // An empty blob succeeds with *length 0 and leaves *data untouched, so nothing is allocated
    // for the caller to free.
    if (!v->data.empty()) {
        auto* bytes = new unsigned char[v->data.size()];
        std::memcpy(bytes, v->data.data(), v->data.size());
        *data = bytes;
    }
    return true;
}

bool QxRegistry::setkeyvalue(const char* key, const unsigned char* data, unsigned int length) {
    if (!key || (!data && length)) return false;
    bool ok = qxsys::prefsSetAppValue(key, qxsys::PrefValue::makeData(data, length), domain);
    return qxsys::prefsAppSynchronize(domain) && ok;
}

namespace {

std::string recentKey(const char* prefix, int32_t k) {
    char key[600];
    // Key names are the prefix followed by the decimal index: prefix "recent" and 3 give
    // "recent3".
    std::snprintf(key, sizeof key, "%s%d", prefix, k);
    return key;
}

} // namespace

bool getQxRecentList(const char* prefix, std::vector<std::string>* list, int32_t count) {
    if (!prefix || !list) return false;
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    char text[QxRegistry::kTextSize];
    // Missing keys are skipped, and the list is appended to, not cleared.
    for (int32_t k = 0; k < count; ++k)
        if (reg.getkeyvalue(recentKey(prefix, k).c_str(), text)) list->push_back(text);
    return true;
}

bool setRecentEntry(const char* prefix, const char* path, int32_t count) {
    if (!prefix || !path) return false;
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    char text[QxRegistry::kTextSize];
    int32_t found = -1;
    // Keys 0..count are searched, one more than getQxRecentList reads, and the match with the
    // highest index is kept.
    for (int32_t k = count; k >= 0; --k) {
        if (reg.getkeyvalue(recentKey(prefix, k).c_str(), text) && std::strcmp(text, path) == 0) {
            found = k;
            break;
        }
    }
    bool ok = true;
    // Each entry from last - 1 down to 0 moves one key up, top first, so nothing is overwritten
    // before it is copied; the old copy of path, or the entry at count when path is absent, is
    // dropped. Example with count 3 and A, B, C: path C gives C, A, B; path D gives D, A, B, C.
    if (found != 0 && count >= 1) {
        const int32_t last = found > 0 ? found : count;
        for (int32_t j = last; j >= 1; --j)
            if (reg.getkeyvalue(recentKey(prefix, j - 1).c_str(), text))
                ok = reg.setkeyvalue(recentKey(prefix, j).c_str(), text) && ok;
    }
    return reg.setkeyvalue(recentKey(prefix, 0).c_str(), path) && ok;
}

std::string regkeyToPath(const char* key) {
    char text[QxRegistry::kTextSize];
    if (!getkeyvalue(key, text)) return "error";
    return text;
}
