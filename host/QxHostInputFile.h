#pragma once
// The files a command is given to read (a state, a MIDI file, the plug-in bundle), all checked
// one way: an empty name is a missing file, a folder (or a link to one) is told as a folder, and a
// file that cannot be opened or read gives the system's reason.
#include <cstddef>
#include <string>

// main thread. Opens `path` for reading; `kind` names what it should be ("MIDI file"). The
// descriptor (close-on-exec), or -1 with a message.
int qxHostOpenInput(const std::string& path, const std::string& kind, std::string& error);

// main thread. The whole file, at most `limit` bytes. False with a message.
bool qxHostReadInput(const std::string& path, const std::string& kind, size_t limit, std::string& bytes,
                     std::string& error);
