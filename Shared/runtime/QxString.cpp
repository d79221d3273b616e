/*
 * String, path and text helpers for fixed-size C buffers and std::string. The C-buffer functions
 * bound every write, either by an explicit size or by limits such as kQxPathSize and
 * kQxCaseBufferSize. The case mappers return static buffers that later calls overwrite. The line
 * helpers treat both a real line feed and the two characters backslash and n as a break. The
 * comparators give natural and folder sort orders for std::sort.
 */
#include "QxString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// QxString

QxString::QxString(int size) {
    // No buffer is allocated for a size of zero or less.
    if (size > 0) {
        buffer = new char[static_cast<size_t>(size)];
        buffer[0] = 0;
    }
}

QxString::~QxString() {
    if (owns) delete[] buffer;
}

void QxString::assign(char* text, bool ownsText) {
    // The old buffer is freed only when it is owned and is not the one being assigned, so
    // assigning a buffer to itself keeps it alive.
    if (owns && buffer != text) delete[] buffer;
    buffer = text;
    owns = ownsText ? 1u : 0u;
}

// ---------------------------------------------------------------------------------------------
// Case

namespace {

char toupperstr[kQxCaseBufferSize];
char toupperstr2[kQxCaseBufferSize];

// Copies at most kQxCaseBufferSize - 1 characters and shifts those between from and to; a null
// text yields an empty result.
const char* mapInto(char* out, const char* text, char from, char to, int shift) {
    size_t i = 0;
    if (text)
        for (; text[i] && i < kQxCaseBufferSize - 1; ++i) {
            char c = text[i];
            out[i] = (c >= from && c <= to) ? static_cast<char>(c + shift) : c;
        }
    out[i] = 0;
    return out;
}

size_t boundedLength(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

} // namespace

void qx_ToUpper(char* text) {
    if (!text) return;
    // Only ASCII a..z change here; the std::string overload uses std::toupper and the current
    // locale instead.
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 32);
}

std::string qx_ToUpper(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// qx_toupper and qx_tolower share toupperstr, so each call overwrites the text the other returned;
// qx_toupper2 has its own buffer, so two upper-cased texts can be held at once.
const char* qx_toupper(const char* text) {
    return mapInto(toupperstr, text, 'a', 'z', -32);
}

const char* qx_toupper2(const char* text) {
    return mapInto(toupperstr2, text, 'a', 'z', -32);
}

const char* qx_tolower(const char* text) {
    return mapInto(toupperstr, text, 'A', 'Z', 32);
}

bool Qxisalnum(unsigned char c) {
    // Bytes from 192 up count as letters, so accented characters in single-byte encodings pass.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

bool alphanum_isdigit(char c) {
    return c >= '0' && c <= '9';
}

void capitalize(std::string& text) {
    // Only whitespace re-arms the capital, so "1st place" becomes "1St Place": the digit leaves
    // pending set, and the next letter is raised.
    bool pending = true;
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            pending = true;
        } else if (pending && std::isalpha(u)) {
            c = static_cast<char>(std::toupper(u));
            pending = false;
        }
    }
}

std::string removeVocals(const char* text) {
    std::string out;
    if (text)
        for (; *text; ++text)
            if (!std::strchr("aeiouAEIOU", *text)) out += *text;
    out += '0';
    return out;
}

// ---------------------------------------------------------------------------------------------
// Comparison and search

bool compareBegin(const char* text, const char* prefix) {
    if (!text || !prefix) return false;
    const size_t lt = std::strlen(text), lp = std::strlen(prefix);
    // The prefix must be strictly shorter, so a text equal to the prefix does not match.
    return lp < lt && std::strncmp(text, prefix, lp) == 0;
}

bool containsStr(const char* text, const char* part) {
    if (!text || !part) return false;
    const size_t lt = std::strlen(text), lp = std::strlen(part);
    // The same strictness applies: a part equal to the whole text returns false.
    return lp < lt && std::strstr(text, part) != nullptr;
}

namespace {

// A file's extension is the same in any letter case: "Loud.QXTS" is a qxts file.
bool endsWithFolded(const char* name, size_t length, const char* ext, size_t extLength) {
    if (length < extLength) return false;
    const char* tail = name + length - extLength;
    for (size_t i = 0; i < extLength; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) !=
            std::tolower(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

} // namespace

bool compareextension(const char* name, const char* ext) {
    // An empty or null extension matches every name, and no dot is required: "fooqxts" matches
    // "qxts".
    if (!ext || !*ext) return true;
    if (!name) return false;
    return endsWithFolded(name, std::strlen(name), ext, std::strlen(ext));
}

bool hasExtension(const char* name, const char* ext) {
    if (!name) return false;
    const size_t ln = std::strlen(name);
    if (ln < 2) return false;
    if (ext) {
        const size_t le = std::strlen(ext);
        // When ext is given, it must be non-empty and must end the name, in any letter case,
        // before the dot test runs.
        if (le == 0 || !endsWithFolded(name, ln, ext, le)) return false;
    }
    for (size_t i = ln; i-- > 0;) {
        if (name[i] == '/') return false;
        // The last dot after the last '/' must sit at index 2 or later, so "a.b" and ".hidden"
        // fail and "ab.c" passes.
        if (name[i] == '.') return i >= 2;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Paths

bool catseperatorifnotthere(char* path) {
    if (!path) return false;
    const size_t n = boundedLength(path, kQxPathSize);
    // There must be room for the '/' and the terminator; an empty path, or one that already ends
    // in '/', is left as it is.
    if (n == 0 || path[n - 1] == '/' || n + 1 >= kQxPathSize) return false;
    path[n] = '/';
    path[n + 1] = 0;
    return true;
}

bool killseperatorifhere(char* path) {
    if (!path) return false;
    const size_t n = std::strlen(path);
    // Only one trailing '/' is removed.
    if (n == 0 || path[n - 1] != '/') return false;
    path[n - 1] = 0;
    return true;
}

bool catextensionifnotthere(char* name, const char* ext) {
    if (!name || !ext || !*ext) return false;
    const size_t ln = boundedLength(name, kQxPathSize), le = std::strlen(ext);
    // A name that already ends in the extension, in any case and with or without a dot, is left
    // unchanged.
    if (endsWithFolded(name, ln, ext, le)) return false;
    if (ln + 1 + le >= kQxPathSize) return false; // would not fit the buffer
    name[ln] = '.';
    std::memcpy(name + ln + 1, ext, le + 1);
    return true;
}

void stripAndRepairExtension(char* name, const std::string& ext) {
    if (!name) return;
    // name is taken to hold kQxPathSize bytes and is terminated at kQxPathSize - 1 before anything
    // else.
    size_t n = boundedLength(name, kQxPathSize - 1);
    name[n] = 0;
    const char* slash = std::strrchr(name, '/');
    char* file = slash ? const_cast<char*>(slash) + 1 : name;
    // The file part is cut at its first dot when that dot is at index 2 or later: "song.v2.qxts"
    // becomes "song", and ext "qxts" then gives "song.qxts".
    if (char* dot = std::strchr(file, '.'); dot && dot - file > 1) *dot = 0;
    std::string suffix = (!ext.empty() && ext[0] == '.') ? ext : "." + ext;
    n = std::strlen(name);
    // When the suffix does not fit, the name stays stripped and gets no suffix.
    if (n + suffix.size() >= kQxPathSize) return;
    std::memcpy(name + n, suffix.c_str(), suffix.size() + 1);
}

int oneDirUp(char* path) {
    if (!path) return 1;
    const int n = static_cast<int>(std::strlen(path));
    // The cut index is never 0, so a leading separator stays: "/a/b" becomes "/a" and returns 2,
    // while "/a" is unchanged and returns 1.
    for (int i = n - 1; i > 0; --i)
        if (path[i] == '/' || path[i] == '\\') {
            path[i] = 0;
            return i;
        }
    return 1;
}

void getpathfromfilepath(char* path) {
    if (!path) return;
    const size_t n = std::strlen(path);
    // Everything through the last separator above index 0 is kept: "dir/file" gives "dir/", while
    // "file" and "/file" both give an empty string.
    for (size_t i = n; i-- > 1;)
        if (path[i] == '/' || path[i] == '\\') {
            path[i + 1] = 0;
            return;
        }
    path[0] = 0;
}

void getfilename(char* path) {
    if (!path) return;
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') start = p + 1;
    size_t n = 0;
    while (start[n] && start[n] != '.' && n < kQxFileNameMax) ++n;
    std::memmove(path, start, n);
    path[n] = 0;
}

void getextension(char* path) {
    if (!path) return;
    const char* dot = std::strrchr(path, '.');
    // The last dot anywhere is used, even one in a folder name; with no dot, the path is
    // unchanged.
    if (!dot) return;
    const size_t n = boundedLength(dot + 1, kQxExtensionMax);
    std::memmove(path, dot + 1, n);
    path[n] = 0;
}

std::string getFileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    // The result keeps the dot: "a/b.txt" gives ".txt".
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string getFileNameWithExtension(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string getFileNameWithoutExtension(const std::string& path) {
    std::string name = getFileNameWithExtension(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string getFolderName(const std::string& path) {
    const size_t last = path.find_last_of("/\\");
    // Returns the folder holding the last component, so "/a/b/c.txt" gives "b". Without two
    // separators the whole path comes back, "a/b" included.
    if (last == std::string::npos || last == 0) return path;
    const size_t before = path.find_last_of("/\\", last - 1);
    if (before == std::string::npos) return path;
    return path.substr(before + 1, last - before - 1);
}

// ---------------------------------------------------------------------------------------------
// Copying and small numbers

bool QxStrCpy(char* dst, const char* src, size_t n) {
    if (!dst || n == 0) return false;
    if (!src) {
        dst[0] = 0;
        return false;
    }
    const size_t len = boundedLength(src, n);
    // A len that reaches n means no terminator within n bytes, so the copy keeps n - 1 characters
    // and reports false: n 4 and "abcd" give "abc".
    if (len >= n) {
        std::memcpy(dst, src, n - 1);
        dst[n - 1] = 0;
        return false;
    }
    std::memcpy(dst, src, len + 1);
    return true;
}

void limitedStrCpy(char* dst, const char* src, unsigned n) {
    if (!dst || n == 0) return;
    if (!src) {
        dst[0] = 0;
        return;
    }
    const size_t len = boundedLength(src, n);
    // Truncates the same way as QxStrCpy but does not report it.
    const size_t copy = len >= n ? n - 1 : len;
    std::memcpy(dst, src, copy);
    dst[copy] = 0;
}

int getRandomNumber(int min, int max) {
    if (max <= min) return min;
    // Unsigned arithmetic keeps max - min from overflowing, and the result lies in [min, max): min
    // -5 and max 5 give -5..4.
    const unsigned range = static_cast<unsigned>(max) - static_cast<unsigned>(min);
    return static_cast<int>(static_cast<unsigned>(min) + static_cast<unsigned>(std::rand()) % range);
}

int nextPow2(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Lines and escapes

namespace {

// Appends to a bounded destination; drops what does not fit.
struct BoundedOut {
    char* dst;
    size_t size;
    size_t n = 0;
    void put(char c) {
        // One byte is always kept for the terminator, so a size of 1 yields an empty string.
        if (n + 1 < size) dst[n++] = c;
    }
    void finish() {
        if (size) dst[n] = 0;
    }
};

template <class Fn> void transform(const char* src, char* dst, size_t dstSize, Fn fn) {
    if (!dst || dstSize == 0) return;
    BoundedOut out{dst, dstSize};
    // A null src gives an empty dst.
    if (src)
        for (; *src; ++src) fn(*src, out);
    out.finish();
}

} // namespace

void insertChar13(const char* src, char* dst, size_t dstSize) {
    transform(src, dst, dstSize, [](char c, BoundedOut& o) {
        // Each line feed becomes CR LF, and output that does not fit is dropped.
        if (c == 10) o.put(13);
        o.put(c);
    });
}

void eraseChar13(const char* src, char* dst, size_t dstSize) {
    transform(src, dst, dstSize, [](char c, BoundedOut& o) {
        if (c != 13) o.put(c);
    });
}

void changeChar10ToBreak(const char* src, char* dst, size_t dstSize) {
    transform(src, dst, dstSize, [](char c, BoundedOut& o) {
        if (c == 10) {
            o.put('\\');
            // A line feed becomes the two characters backslash and n, the form that getLine and
            // getnumLineBreaks read as a break.
            o.put('n');
        } else {
            o.put(c);
        }
    });
}

void changeChar34Add92(const char* src, char* dst, size_t dstSize) {
    transform(src, dst, dstSize, [](char c, BoundedOut& o) {
        // A double quote gets a backslash in front of it.
        if (c == '"') o.put('\\');
        o.put(c);
    });
}

void changeCharToJava(const char* src, char* dst, size_t dstSize) {
    if (!dst || dstSize == 0) return;
    // Space, parentheses, comma, minus and semicolon become '_'; the c test keeps strchr from
    // matching the terminator.
    transform(src, dst, dstSize,
              [](char c, BoundedOut& o) { o.put(std::strchr(" (),-;", c) && c ? '_' : c); });
    // Lower-casing goes through the shared case buffer, so at most its length survives.
    const char* lower = qx_tolower(dst);
    // Going through the shared buffer also overwrites the text that qx_toupper last returned.
    const size_t n = std::min(std::strlen(lower), dstSize - 1);
    std::memcpy(dst, lower, n);
    dst[n] = 0;
}

int getnumLineBreaks(const char* text) {
    // An empty or null text counts as one line, and each break of either form adds one.
    int count = 1;
    if (!text) return count;
    for (const char* p = text; *p; ++p) {
        if (*p == 10)
            ++count;
        else if (*p == '\\' && p[1] == 'n') {
            ++count;
            // The 'n' is skipped so that the pair counts once.
            ++p;
        }
    }
    return count;
}

bool getLine(unsigned n, char* dst, const char* text, size_t dstSize) {
    if (!dst || dstSize == 0) return false;
    // A missing line leaves dst empty, so a caller that draws it whatever the answer never shows
    // the text dst held before.
    dst[0] = 0;
    if (!text) return false;
    unsigned line = 0;
    const char* p = text;
    // n is zero-based, and the call returns false when the text ends before line n starts.
    while (line < n) {
        if (!*p) return false;
        if (*p == 10) {
            ++line;
            ++p;
        } else if (*p == '\\' && p[1] == 'n') {
            ++line;
            p += 2;
        } else {
            ++p;
        }
    }
    BoundedOut out{dst, dstSize};
    // Copying stops at the next break of either form or at the end, and overlong lines are cut to
    // dstSize - 1 characters.
    for (; *p && *p != 10 && !(*p == '\\' && p[1] == 'n'); ++p) out.put(*p);
    out.finish();
    return true;
}

void exchangebracketcontent(char* text, int n, size_t textSize) {
    if (!text) return;
    char* bracket = std::strchr(text, '[');
    if (!bracket) return;
    const size_t at = static_cast<size_t>(bracket - text);
    if (at >= textSize) return;
    // Everything from the first '[' on is replaced: "Osc [3] level" with n 5 becomes "Osc [5]".
    std::snprintf(bracket, textSize - at, "[%d]", n);
}

// ---------------------------------------------------------------------------------------------
// Tags

int findTag(std::string tag, const std::string& source) {
    const size_t pos = source.find("<" + tag + ">");
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

std::string getTagContent(std::string tag, const std::string& source) {
    const std::string open = "<" + tag + ">";
    const size_t pos = source.find(open);
    if (pos == std::string::npos) return {};
    const size_t start = pos + open.size();
    // The content ends at the next '<' of any tag, not only at the matching closing tag; when no
    // '<' follows, the result is empty.
    const size_t end = source.find('<', start);
    if (end == std::string::npos) return {};
    return source.substr(start, end - start);
}

// ---------------------------------------------------------------------------------------------
// Replacing and splitting

bool replaceAll(std::string& s, const std::string& from, const std::string& to, size_t start) {
    // A start past the end, or an empty from, replaces nothing and returns false.
    if (from.empty() || start > s.size()) return false;
    bool replaced = false;
    size_t pos = start;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so a replacement that contains from is not
        // replaced again: "a" to "aa" turns "aa" into "aaaa".
        pos += to.size();
        replaced = true;
    }
    return replaced;
}

bool stringexchange(std::string& s, std::string from, std::string to) {
    if (from.empty()) return false;
    size_t pos = s.find(from);
    if (pos == std::string::npos) return false;
    while (pos != std::string::npos) {
        s.replace(pos, from.size(), to);
        // The search likewise resumes after the inserted text, starting from the front of s.
        pos = s.find(from, pos + to.size());
    }
    return true;
}

std::vector<std::string> Qx_split(const char* text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    if (text)
        for (; *text; ++text) {
            if (*text == separator) {
                pieces.push_back(piece);
                piece.clear();
            } else {
                piece += *text;
            }
        }
    // The last piece is always added, so "a,,b" gives "a", "", "b"; a trailing separator gives a
    // trailing empty piece; and a null text gives one empty piece.
    pieces.push_back(piece);
    return pieces;
}

// ---------------------------------------------------------------------------------------------
// Data as text

bool writeData(std::string& out, const void* array, int type, int count) {
    out.clear();
    // Null or empty input succeeds with an empty string, and an unknown type fails on the first
    // element, leaving out empty.
    if (!array || count <= 0) return true;
    out.reserve(static_cast<size_t>(count) * 4);
    char buf[64];
    for (int i = 0; i < count; ++i) {
        const bool first = i == 0;
        switch (type) {
        case 0:
            // Floats print as " 1.000000f ,2.000000f" for {1, 2}; type 2 truncates floats to int,
            // and type 3 prints bytes as unsigned numbers.
            std::snprintf(buf, sizeof buf, first ? " %ff " : ",%ff", static_cast<const float*>(array)[i]);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, first ? "%d" : ",%d", static_cast<const int*>(array)[i]);
            break;
        case 2:
            std::snprintf(buf, sizeof buf, first ? "%d" : ",%d",
                          static_cast<int>(static_cast<const float*>(array)[i]));
            break;
        case 3:
            std::snprintf(buf, sizeof buf, first ? "%u" : ",%u",
                          static_cast<unsigned>(static_cast<const unsigned char*>(array)[i]));
            break;
        default:
            return false;
        }
        out += buf;
        // A line feed follows every 64th value.
        if (i % 64 == 63) out += '\n';
    }
    return true;
}

bool writeData(std::string& out, const void* const* rows, int type, int numRows, int numColumns,
               bool braces) {
    out.clear();
    if (!rows || numRows <= 0 || numColumns <= 0 || (type != 0 && type != 1)) return false;
    char buf[64];
    auto element = [&](int r, int c, bool first) {
        if (type == 0)
            std::snprintf(buf, sizeof buf, first ? " %ff " : " %f ", static_cast<const float*>(rows[r])[c]);
        else
            std::snprintf(buf, sizeof buf, " %d ", static_cast<const int*>(rows[r])[c]);
        return std::string(buf);
    };
    long written = 0;
    for (int r = 0; r < numRows; ++r) {
        // A null row fails and leaves in out the rows written so far.
        if (!rows[r]) return false;
        // With braces, a 2 by 2 int table gives "{{ 1 , 2 },{ 3 , 4 }};", and without them " 1 , 2
        // , 3 , 4 ".
        if (braces) out += r == 0 ? "{{" : ",{";
        for (int c = 0; c < numColumns; ++c) {
            const bool first = r == 0 && c == 0;
            if (!first && !(braces && c == 0)) out += ',';
            out += element(r, c, first);
            // The count runs across rows, so line feeds fall after every 64 elements overall.
            if (++written % 64 == 0) out += '\n';
        }
        if (braces) out += '}';
    }
    if (braces) out += "};";
    return true;
}

// ---------------------------------------------------------------------------------------------
// Natural sort orders

namespace {

int foldChar(unsigned char c) {
    // '_' folds to '0', so "a_b" sorts next to "a0b".
    if (c == '_') return '0';
    return std::tolower(c);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Three-way natural comparison over tokens: a digit run compares by value (length without
// leading zeros, then digits) and ranks just above '_' (which counts as '0') and below every
// other character above '0'; other characters compare case-insensitively. A text whose tokens
// run out first sorts first; raw bytes break the remaining ties. Every step is a strict weak
// order, so the whole is one and std::sort may use it.
int naturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = isDigit(a[i]), db = isDigit(b[j]);
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // The shorter stripped run is the smaller value, so "track2" sorts before "track10".
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            if (int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (da != db) {
            // No character other than a digit or '_' folds into '0'..'9'.
            const int other = foldChar(static_cast<unsigned char>(da ? b[j] : a[i]));
            const bool otherFirst = other <= '0';
            return (otherFirst == da) ? 1 : -1;
        }
        const int ca = foldChar(static_cast<unsigned char>(a[i]));
        const int cb = foldChar(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool restA = i < a.size(), restB = j < b.size();
    // When all tokens tie, the text with characters left sorts after; raw bytes decide the rest,
    // so "a007" sorts before "a7".
    if (restA != restB) return restA ? 1 : -1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Case-insensitive with '_' as '0'; a prefix first; raw bytes break ties.
int foldedCompare(const std::string& a, const std::string& b, bool underscoreAsZero) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ua = static_cast<unsigned char>(a[i]), ub = static_cast<unsigned char>(b[i]);
        const int ca = underscoreAsZero ? foldChar(ua) : std::tolower(ua);
        const int cb = underscoreAsZero ? foldChar(ub) : std::tolower(ub);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // A prefix sorts before the longer text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isMidiUser(const std::string& s) {
    return s == "Midi Programs" || s == "User";
}

} // namespace

bool Qx_basenameCompareUp(const std::string& a, const std::string& b) {
    return naturalCompare(a, b) < 0;
}

bool Qx_FolderCompareUpString(const std::string& a, const std::string& b) {
    const bool qa = a.find("Quorvix ") != std::string::npos;
    const bool qb = b.find("Quorvix ") != std::string::npos;
    // Names that hold the searched text sort ahead of all others, and within each group the folded
    // compare decides.
    if (qa != qb) return qa;
    return foldedCompare(a, b, true) < 0;
}

bool Qx_FolderCompare_MidiUserLastString(const std::string& a, const std::string& b) {
    const bool la = isMidiUser(a), lb = isMidiUser(b);
    // "Midi Programs" and "User" sort after every other name, and between themselves by the same
    // folded compare.
    if (la != lb) return lb;
    return foldedCompare(a, b, false) < 0;
}

void sortCaseInsensitive(char** texts, size_t n) {
    if (!texts || n < 2) return;
    // A single null entry leaves the whole array unsorted.
    for (size_t i = 0; i < n; ++i)
        if (!texts[i]) return;
    // Each comparison builds two std::string copies of the entries.
    std::sort(texts, texts + n, [](const char* a, const char* b) { return Qx_basenameCompareUp(a, b); });
}

void sortCaseInsensitive(std::vector<std::string>& texts) {
    if (texts.size() < 2) return;
    std::sort(texts.begin(), texts.end(), Qx_basenameCompareUp);
}

void sortCaseInsensitiveFoldersString(std::vector<std::string>& texts) {
    std::sort(texts.begin(), texts.end(), Qx_FolderCompareUpString);
}

void sortCaseInsensitiveFolders_MidiUserLastString(std::vector<std::string>& texts) {
    std::sort(texts.begin(), texts.end(), Qx_FolderCompare_MidiUserLastString);
}
