#pragma once
// One word for sh, whatever bytes it holds: in single quotes, where only a single quote itself needs
// care (it closes the quote, comes escaped, and a new quote opens: '\'').
#include <string>
#include <string_view>

inline std::string shellQuoted(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
