#pragma once
// Text from outside input made fit for a one-line message on a terminal.
#include <cstddef>
#include <string>
#include <string_view>

// A word the host could not read, as a message quotes it: bytes outside printable ASCII and the
// backslash escaped (\n, \t, \r, \\, \xNN), cut after `limit` characters with "..." appended.
std::string qxHostQuoted(std::string_view text, size_t limit = 40);

// A whole message: control characters (C0 and C1), bytes that are no valid UTF-8 and the marks
// that reorder text (bidirectional overrides, embeddings, isolates) escaped byte by byte as above,
// everything else (UTF-8 in file names too) kept, nothing cut.
std::string qxHostOneLine(std::string_view text);

// For a program's main: memory running out anywhere (an exception nothing caught) ends the program
// with one line "PROGRAM: out of memory" and exit code 1, its temporary files removed; a thread
// that cannot start, with one line that says so.
void qxHostEndOnOutOfMemory(const char* program);
