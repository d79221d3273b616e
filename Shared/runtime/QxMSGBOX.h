#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Modal message boxes headed by the application name; the system's one way of telling the user
// about failures. Each call blocks its thread until answered. Pass outside text as an argument
// ("%s"), never as the format.

// Notice with "OK".
void MBREAKT(const char* text);
// "OK"/"Cancel": true for OK; false when the text cannot be shown.
bool MBREAKABORT(const char* text);
// "Yes"/"No": true for Yes; false when the text cannot be shown.
bool MBREAKTYESNO(const char* text);

// The names a message holds, as byte ranges of it: a name in quotes (opened by a quote that begins
// a word and closed by the next same quote that ends one; the quotes lie outside the range), a path
// in quotes (opened by a quote before '/' and closed by the last same quote that ends a word before
// the next such opening, or the end) and a bare path (a word that begins with '/', or with a quote
// that opens no name, up to white space). Each line is read on its own: no name runs past the end
// of its line. A message too long to show gives up the middle of these before anything else.
std::vector<std::pair<size_t, size_t>> qxMessageNames(const std::string& text);
// The text with each of its names of more than `keep` (at least 1) characters cut to `keep`: a
// third of them from its start, an ellipsis, the rest from its end (a path's file name).
std::string qxShortenNames(const std::string& text, const std::vector<std::pair<size_t, size_t>>& names,
                           size_t keep);

// Formatted notice; dropped while another one from here is open. A text longer than 8,191 bytes
// has its names shortened to fit, and only then its end cut.
void QxMSGBOX(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool QxMSGBOXOKAY(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool QxMSGBOXYESNO(const char* format, ...) __attribute__((format(printf, 1, 2)));
