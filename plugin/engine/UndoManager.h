#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class QxUniClient;

// An edit recorded so that it can be undone and redone on the plug-in object.
class QxCommandBase {
public:
    virtual ~QxCommandBase() = default;
    // editor thread
    virtual void undo(QxUniClient* client) = 0;
    virtual void redo(QxUniClient* client) = 0;
    // editor thread; whether a full re-initialisation would be warranted (the caller ignores it)
    virtual bool needReInit() { return false; }
    virtual const char* getName() const = 0;
    // editor thread; true when the recorded edit changed nothing
    virtual bool canBeIgnored() { return false; }
    virtual int getByteSize() { return 0; }
};

// The plug-in object's command stack: commands below `position` are done, those at or above it
// were undone and can be redone. Owns its commands. Editor thread only.
class UndoManager {
public:
    explicit UndoManager(size_t reserve = 100) { commands.reserve(reserve); }
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Drops the redo tail, then takes ownership of the command; a null command is ignored.
    void addCommand(QxCommandBase* command);
    // True when a step was taken.
    bool undo(QxUniClient* client);
    bool redo(QxUniClient* client);

    uint32_t position = 0;
    std::vector<QxCommandBase*> commands;
};
