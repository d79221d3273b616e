#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QxCommandBase.h"

class QxUniClient;

// The plug-in object's command stack: commands below `position` are done, those at or above it
// were undone and can be redone. Owns its commands; no limit of count or memory. Editor thread only.
class UndoManager {
public:
    explicit UndoManager(size_t reserve = 100) { commands.reserve(reserve); }
    // deletes the commands newest first
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Drops the redo tail, then takes ownership of the command; a null command is ignored.
    void addCommand(QxCommandBase* command);
    // True when a step was taken.
    bool undo(QxUniClient* client);
    bool redo(QxUniClient* client);
    // End of a control gesture: when the top command changed nothing it is undone at once (it stays
    // in the array until the next push drops it with the redo tail). True when it was undone.
    bool undoIfIgnorable(QxUniClient* client);
    // The command undo would reach, or null.
    QxCommandBase* top() const { return position > 0 ? commands[position - 1] : nullptr; }
    size_t size() const { return commands.size(); }

    uint32_t position = 0;
    std::vector<QxCommandBase*> commands;
};
