#pragma once
// Text, path, tag and sorting helpers, and the small owning text holder QxString.
// In-place path helpers work on buffers of kQxPathSize characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kQxPathSize = 1024;
constexpr size_t kQxCaseBufferSize = 512;
constexpr size_t kQxFileNameMax = 103;
constexpr size_t kQxExtensionMax = 15;

class QxString {
public:
    QxString() = default;
    explicit QxString(int size);
    explicit QxString(char* text) : buffer(text), owns(1) {}
    QxString(char* text, bool ownsText) : buffer(text), owns(ownsText ? 1u : 0u) {}
    virtual ~QxString();
    QxString(const QxString&) = delete;
    QxString& operator=(const QxString&) = delete;

    // Frees the previous buffer when owned.
    void assign(char* text, bool ownsText);
    char* get() const { return buffer; }
    bool ownsBuffer() const { return owns != 0; }

private:
    char* buffer = nullptr;
    uint32_t owns = 1;
};

// Case. The lower-case results live in shared static buffers of kQxCaseBufferSize characters
// (cut to fit), valid until the next call using the same buffer; main thread only.
void qx_ToUpper(char* text);
std::string qx_ToUpper(const std::string& text);
const char* qx_toupper(const char* text);
const char* qx_toupper2(const char* text);
const char* qx_tolower(const char* text);
bool Qxisalnum(unsigned char c);
bool alphanum_isdigit(char c);
void capitalize(std::string& text);
std::string removeVocals(const char* text);

// Comparison and search.
bool compareBegin(const char* text, const char* prefix);
bool containsStr(const char* text, const char* part);
bool compareextension(const char* name, const char* ext);
bool hasExtension(const char* name, const char* ext);

// Paths, in place on buffers of kQxPathSize characters.
bool catseperatorifnotthere(char* path);
bool killseperatorifhere(char* path);
bool catextensionifnotthere(char* name, const char* ext);
void stripAndRepairExtension(char* name, const std::string& ext);
int oneDirUp(char* path);
void getpathfromfilepath(char* path);
void getfilename(char* path);
void getextension(char* path);
std::string getFileExtension(const std::string& path);
std::string getFileNameWithExtension(const std::string& path);
std::string getFileNameWithoutExtension(const std::string& path);
std::string getFolderName(const std::string& path);

// Copying and small numbers.
bool QxStrCpy(char* dst, const char* src, size_t n);
void limitedStrCpy(char* dst, const char* src, unsigned n);
int getRandomNumber(int min, int max);
int nextPow2(int n);

// Lines and escapes. Each has a bounded form taking the destination's size (the result is cut
// to fit and terminated); the two-argument forms assume a destination of kQxPathSize * 2.
constexpr size_t kQxEscapeBufferSize = kQxPathSize * 2;
void insertChar13(const char* src, char* dst, size_t dstSize = kQxEscapeBufferSize);
void eraseChar13(const char* src, char* dst, size_t dstSize = kQxEscapeBufferSize);
void changeChar10ToBreak(const char* src, char* dst, size_t dstSize = kQxEscapeBufferSize);
void changeChar34Add92(const char* src, char* dst, size_t dstSize = kQxEscapeBufferSize);
void changeCharToJava(const char* src, char* dst, size_t dstSize = kQxEscapeBufferSize);
int getnumLineBreaks(const char* text);
// Line n (from 0; lines end at a newline or a backslash-n) into dst; false and dst empty when the
// text has no such line.
bool getLine(unsigned n, char* dst, const char* text, size_t dstSize = kQxPathSize);
void exchangebracketcontent(char* text, int n, size_t textSize = kQxPathSize);

// Tags.
int findTag(std::string tag, const std::string& source);
std::string getTagContent(std::string tag, const std::string& source);

// Replacing and splitting.
bool replaceAll(std::string& s, const std::string& from, const std::string& to, size_t start = 0);
bool stringexchange(std::string& s, std::string from, std::string to);
std::vector<std::string> Qx_split(const char* text, char separator);

// Cuts s until its width in the draw context fits; any context with getStringWidth(const char*).
template <class DrawContext>
std::string shortenString(DrawContext* context, const std::string& s, int maxWidth) {
    std::string out = s.substr(0, kQxPathSize);
    if (!context) return out;
    bool removed = false;
    while (!out.empty() && context->getStringWidth(out.c_str()) > maxWidth) {
        out.pop_back();
        removed = true;
    }
    if (removed && out.size() >= 5) out.replace(out.size() - 2, 2, "..");
    return out;
}

// Data as text, for generating number tables. Types: 0 float, 1 int, 2 float as int, 3 byte
// (two dimensions: 0 float, 1 int).
bool writeData(std::string& out, const void* array, int type, int count);
bool writeData(std::string& out, const void* const* rows, int type, int numRows, int numColumns, bool braces);

// Natural sort orders: strict weak orders answering whether a sorts before b.
bool Qx_basenameCompareUp(const std::string& a, const std::string& b);
bool Qx_FolderCompareUpString(const std::string& a, const std::string& b);
bool Qx_FolderCompare_MidiUserLastString(const std::string& a, const std::string& b);

void sortCaseInsensitive(char** texts, size_t n);
void sortCaseInsensitive(std::vector<std::string>& texts);
void sortCaseInsensitiveFoldersString(std::vector<std::string>& texts);
void sortCaseInsensitiveFolders_MidiUserLastString(std::vector<std::string>& texts);
