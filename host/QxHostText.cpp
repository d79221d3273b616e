#include "QxHostText.h"

#include "SysSafeFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace {

// A whole message keeps printable text (UTF-8 in file names too) and escapes the rest; a quoted
// word escapes the backslash and everything outside printable ASCII too, so that it reads back
// unambiguously.
bool standsAsItIs(unsigned char c, bool wholeMessage) {
    if (c < 0x20 || c == 0x7f) return false;
    return wholeMessage || (c < 0x80 && c != '\\');
}

void escape(unsigned char c, std::string& out) {
    switch (c) {
    case '\n':
        out += "\\n";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\\':
        out += "\\\\";
        break;
    default: {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    }
}

// The length of the UTF-8 character at text[i] when it is valid and may stand on a terminal as it
// is; 0 for a byte that is escaped: invalid UTF-8 (overlong, surrogate, cut short), the C1 controls
// and the marks that reorder text around them.
size_t printableCharacter(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead >= 0xf0 && lead <= 0xf4  ? 4
                          : lead >= 0xe0                ? 3
                          : lead >= 0xc2 && lead < 0xe0 ? 2
                                                        : 0;
    if (length == 0 || i + length > text.size() || lead > 0xf4) return 0;
    char32_t code = lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool reorders = code == 0x061c || code == 0x200e || code == 0x200f ||
                          (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code <= 0x9f || reorders)
        return 0;
    return length;
}

std::string escaped(std::string_view text, size_t limit, bool wholeMessage) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i >= limit) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t character = wholeMessage && c >= 0x80 ? printableCharacter(text, i) : 0;
        if (character) {
            out.append(text.substr(i, character));
            i += character - 1;
        } else if (standsAsItIs(c, wholeMessage) && c < 0x80) {
            out += char(c);
        } else {
            escape(c, out);
        }
    }
    return out;
}

} // namespace

std::string qxHostQuoted(std::string_view text, size_t limit) {
    return escaped(text, limit, false);
}

std::string qxHostOneLine(std::string_view text) {
    return escaped(text, std::string_view::npos, true);
}

namespace {

const char* programName = "";
std::terminate_handler previousHandler = nullptr;

[[noreturn]] void endProgram() {
    bool outOfMemory = false, noThread = false;
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const std::system_error& e) {
            // A thread the program starts finds no room: the system says EAGAIN both for a limit
            // on the user's processes and for a stack it could not map.
            outOfMemory = e.code() == std::errc::not_enough_memory;
            noThread = e.code() == std::errc::resource_unavailable_try_again;
        } catch (...) {
        }
    }
    if (!outOfMemory && !noThread && previousHandler) previousHandler();
    if (!outOfMemory && !noThread) std::abort();
    // nothing allocated here: the memory may be gone
    const char* words = noThread
                            ? ": could not start a thread: Resource temporarily unavailable (the limit on "
                              "this user's processes or on this process's memory may be reached)\n"
                            : ": out of memory (the limit on this process's memory was reached)\n";
    (void)!write(STDERR_FILENO, programName, std::strlen(programName));
    (void)!write(STDERR_FILENO, words, std::strlen(words));
    qxsys::SysSafeFile::removeTemporaries();
    _exit(1);
}

} // namespace

void qxHostEndOnOutOfMemory(const char* program) {
    programName = program;
    previousHandler = std::set_terminate(endProgram);
}
