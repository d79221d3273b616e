#pragma once
// Starting another program for the user (the desktop's opener for a folder, a file or a link).
#include <string>
#include <vector>

namespace qxsys {

// Starts the program of arguments[0], found on PATH, with the arguments as they are: no shell
// sees them. The program is not waited for and leaves no zombie behind. False when it could not
// be started.
bool sysLaunchDetached(const std::vector<std::string>& arguments);

// The arguments that open a folder, file or URL with the desktop's opener (xdg-open); none for
// an empty location or one that starts with '-'.
std::vector<std::string> sysOpenArguments(const std::string& location);

} // namespace qxsys
