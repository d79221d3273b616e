#include "QxHostText.h"

#include <cstdio>

namespace {

// A whole message keeps every byte but the control characters; a quoted word escapes the
// backslash and everything outside printable ASCII too, so that it reads back unambiguously.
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

std::string escaped(std::string_view text, size_t limit, bool wholeMessage) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == limit) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (standsAsItIs(c, wholeMessage))
            out += char(c);
        else
            escape(c, out);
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
