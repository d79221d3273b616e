/*
 * Keeps per-domain preferences as an XML property-list dictionary on disk, using libplist, and
 * converts its nodes to and from PrefValue. Every read opens the file afresh and falls back to an
 * empty dictionary when it is missing, oversized, not a regular file or not a dictionary. A write
 * builds the node, creates the folders, takes an exclusive flock on a ".lock" file beside the
 * preferences, re-reads the dictionary, changes one key and hands the XML to SysSafeFile. Taking
 * the lock before the read keeps concurrent writers from dropping each other's keys.
 */
#include "SysPreferences.h"

#include "SysPaths.h"
#include "SysSafeFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxsys {

namespace {

// 64 << 20 is 67,108,864 bytes; a larger file reads as an empty dictionary, which bounds the
// buffer allocated below.
constexpr size_t kMaxFileSize = 64u << 20;

// Frees a libplist tree when its owner goes out of scope, so the early returns leak nothing.
struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Closes the descriptor on scope exit; copying is deleted so it is never closed twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool isSafeKey(std::string_view key) {
    // Keys never form a path, but must survive the XML round trip unchanged.
    if (key.empty() || key.size() > 1024) return false;
    // Bytes from 0x80 upward pass, so UTF-8 keys are allowed; only control bytes and DEL are
    // refused.
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Creates each prefix that ends before a '/', then the whole path, like mkdir -p with mode 0700;
// for "/a/b" it tries "/a", then "/a/b".
bool makeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also returned when a non-folder holds the name, so the final stat decides.
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The dictionary of a file: an empty one when the file is missing, not a dictionary, or not
// owned by the owner when one is given.
PlistPtr readDictionary(const std::string& file, std::optional<uid_t> owner = std::nullopt) {
    // A fifo in the file's place must not hold the reader up; no regular file minds the flag.
    Fd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A file that cannot be opened gives an empty dictionary, so the first write starts from
    // nothing.
    if (f.fd < 0) return PlistPtr(plist_new_dict());
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<size_t>(st.st_size) > kMaxFileSize || (owner && st.st_uid != *owner))
        return PlistPtr(plist_new_dict());
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // Retries on EINTR and stops at end of file or on error; if the file shrank after fstat, the
    // shorter content is kept and parsed as is.
    while (got < bytes.size()) {
        ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    plist_t root = nullptr;
    if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // A failed parse or a root of any other type is replaced by an empty dictionary, so callers
    // always get a dict.
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        if (root) plist_free(root);
        return PlistPtr(plist_new_dict());
    }
    return PlistPtr(root);
}

bool writeDictionary(const std::string& file, plist_t dict) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    if (!xml) return false;
    // whole or not at all, and a new preference file only for its owner
    std::string error;
    // Empty options and mode 0600 for a newly created file.
    const bool ok = SysSafeFile::writeBytes(file, xml, length, error, {}, 0600);
    plist_to_xml_free(xml);
    return ok;
}

// Unsigned plist integers are cast to int64_t, the inverse of toNode's cast: -1 is stored as
// 2^64-1 and reads back as -1. Booleans land in integer as 0 or 1. Other node kinds become
// Type::other rather than nullopt, so a caller can still tell that the key exists.
std::optional<PrefValue> toValue(plist_t node) {
    if (!node) return std::nullopt;
    PrefValue v;
    uint64_t len = 0;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        const char* p = plist_get_string_ptr(node, &len);
        v.type = PrefValue::Type::text;
        if (p) v.text.assign(p, static_cast<size_t>(len));
        break;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        v.type = PrefValue::Type::integer;
        v.integer = static_cast<int64_t>(u);
        break;
    }
    case PLIST_REAL:
        v.type = PrefValue::Type::real;
        plist_get_real_val(node, &v.real);
        break;
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        v.type = PrefValue::Type::boolean;
        v.integer = b ? 1 : 0;
        break;
    }
    case PLIST_DATA: {
        const char* p = plist_get_data_ptr(node, &len);
        v.type = PrefValue::Type::data;
        if (p && len)
            v.data.assign(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + len);
        break;
    }
    default:
        v.type = PrefValue::Type::other;
        break;
    }
    return v;
}

// Text goes through c_str, so an embedded NUL would cut it short; prefsSetAppValue refuses such
// text. Type::other gives nullptr, which the writer treats as failure.
plist_t toNode(const PrefValue& v) {
    switch (v.type) {
    case PrefValue::Type::text:
        return plist_new_string(v.text.c_str());
    case PrefValue::Type::integer:
        return plist_new_uint(static_cast<uint64_t>(v.integer));
    case PrefValue::Type::real:
        return plist_new_real(v.real);
    case PrefValue::Type::boolean:
        return plist_new_bool(v.integer != 0);
    case PrefValue::Type::data:
        return plist_new_data(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    default:
        return nullptr;
    }
}

} // namespace

PrefValue PrefValue::makeText(std::string t) {
    PrefValue v;
    v.type = Type::text;
    v.text = std::move(t);
    return v;
}

PrefValue PrefValue::makeData(const uint8_t* bytes, size_t length) {
    PrefValue v;
    v.type = Type::data;
    if (bytes && length) v.data.assign(bytes, bytes + length);
    return v;
}

std::optional<PrefValue> prefsCopyAppValue(std::string_view key, std::string_view domain) {
    if (!isSafeKey(key)) return std::nullopt;
    std::optional<std::string> file = preferencesFile(domain);
    if (!file) return std::nullopt;
    PlistPtr dict = readDictionary(*file);
    std::string k(key);
    return toValue(plist_dict_get_item(dict.get(), k.c_str()));
}

std::optional<PrefValue> prefsCopyValueFromFile(std::string_view key, const std::string& file,
                                                std::optional<uid_t> owner) {
    // An embedded NUL would cut the path handed to open, so such a path is refused.
    if (!isSafeKey(key) || file.empty() || file.find('\0') != std::string::npos) return std::nullopt;
    PlistPtr dict = readDictionary(file, owner);
    std::string k(key);
    return toValue(plist_dict_get_item(dict.get(), k.c_str()));
}

// A real truncates toward zero (2.9 gives 2). Text must be a whole decimal integer: "+42" gives
// 42, while "", "+", "42a" and out-of-range numbers give nullopt.
std::optional<int64_t> prefsGetAppIntegerValue(std::string_view key, std::string_view domain) {
    std::optional<PrefValue> v = prefsCopyAppValue(key, domain);
    if (!v) return std::nullopt;
    switch (v->type) {
    case PrefValue::Type::integer:
    case PrefValue::Type::boolean:
        return v->integer;
    case PrefValue::Type::real:
        return static_cast<int64_t>(v->real);
    case PrefValue::Type::text: {
        const std::string& t = v->text;
        int64_t out = 0;
        const char* first = t.data();
        const char* last = t.data() + t.size();
        // std::from_chars does not accept a leading '+', so one is skipped here.
        if (first != last && *first == '+') ++first;
        auto [ptr, ec] = std::from_chars(first, last, out);
        if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
        return out;
    }
    default:
        return std::nullopt;
    }
}

bool prefsSetAppValue(std::string_view key, const std::optional<PrefValue>& value, std::string_view domain) {
    if (!isSafeKey(key)) return false;
    std::optional<std::string> file = preferencesFile(domain);
    if (!file) return false;
    plist_t node = nullptr;
    if (value) {
        if (value->type == PrefValue::Type::text && value->text.find('\0') != std::string::npos) return false;
        node = toNode(*value);
        if (!node) return false;
    }
    std::string folder = file->substr(0, file->rfind('/'));
    if (!makeFolders(folder)) {
        if (node) plist_free(node);
        return false;
    }
    // The lock file serialises read-modify-write cycles of every instance and process; it is
    // opened under the rules the preferences themselves are written by.
    std::string error;
    // The lock lives in its own file, because the preference file is replaced by a rename and a
    // lock held on it would be left on the old file.
    Fd lock(SysSafeFile::openBeside(*file + ".lock", 0600, error));
    if (lock.fd < 0) {
        if (node) plist_free(node);
        return false;
    }
    // The node is still owned here and must be freed on each early return.
    while (::flock(lock.fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            if (node) plist_free(node);
            return false;
        }
    // Read only under the lock, so the dictionary includes every write that finished before this
    // one.
    PlistPtr dict = readDictionary(*file);
    std::string k(key);
    // The dictionary takes ownership of the node, so it is not freed afterwards; removing a key
    // that is absent is skipped.
    if (node)
        plist_dict_set_item(dict.get(), k.c_str(), node);
    else if (plist_dict_get_item(dict.get(), k.c_str()))
        plist_dict_remove_item(dict.get(), k.c_str());
    bool ok = writeDictionary(*file, dict.get());
    ::flock(lock.fd, LOCK_UN);
    return ok;
}

// Nothing is buffered; this only reports whether the domain maps to a file.
bool prefsAppSynchronize(std::string_view domain) {
    return preferencesFile(domain).has_value();
}

} // namespace qxsys
