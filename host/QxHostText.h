#pragma once
// Text from outside input made fit for a one-line message on a terminal.
#include <cstddef>
#include <string>
#include <string_view>

// A word the host could not read, as a message quotes it: bytes outside printable ASCII and the
// backslash escaped (\n, \t, \r, \\, \xNN), cut after `limit` characters with "..." appended.
std::string qxHostQuoted(std::string_view text, size_t limit = 40);

// A whole message: control characters escaped as above, everything else (UTF-8 in file names
// too) kept, nothing cut.
std::string qxHostOneLine(std::string_view text);
