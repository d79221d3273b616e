#pragma once
// Preference values kept per application under the domain "com.quorvix.<name>". Every read
// re-reads the store and every write is stored at once, so instances see each other's changes.
#include <cstdint>
#include <string>
#include <vector>

class QxRegistry {
public:
    static constexpr unsigned kTextSize = 512;

    explicit QxRegistry(const char* appName, const char* second = nullptr);
    ~QxRegistry();
    QxRegistry(const QxRegistry&) = delete;
    QxRegistry& operator=(const QxRegistry&) = delete;

    // text: a buffer of kTextSize characters; untouched unless the key exists and fits
    bool getkeyvalue(const char* key, char* text);
    bool setkeyvalue(const char* key, const char* text);
    // value untouched when missing or not a number
    bool getkeyvalue(const char* key, int* value);
    bool setkeyvalue(const char* key, int value);
    // *data is allocated with new[] (caller frees) when the size is not 0
    bool getkeyvalue(const char* key, unsigned char** data, unsigned int* length);
    bool setkeyvalue(const char* key, const unsigned char* data, unsigned int length);

    const std::string& getDomain() const { return domain; }

private:
    std::string domain;
};

// Recent-file lists: keys prefix0, prefix1, ... newest first, in the application's domain.
bool getQxRecentList(const char* prefix, std::vector<std::string>* list, int32_t count);
bool setRecentEntry(const char* prefix, const char* path, int32_t count);
std::string regkeyToPath(const char* key);
