#pragma once

class QxUniClient;

// An edit recorded so that it can be undone and redone on the plug-in object. A view builds the
// command right before it edits (the constructor records the state before), pushes it on the
// plug-in object's UndoManager, and then makes the change itself.
class QxCommandBase {
public:
    virtual ~QxCommandBase() = default;
    // editor thread
    virtual void undo(QxUniClient* client) = 0;
    // editor thread
    virtual void redo(QxUniClient* client) = 0;
    // editor thread; whether a full re-initialisation would be warranted (the caller ignores it)
    virtual bool needReInit() { return false; }
    // any thread; views compare it to merge a continued edit into one step
    virtual const char* getName() const = 0;
    // editor thread; true when the recorded edit changed nothing
    virtual bool canBeIgnored() { return false; }
    // any thread; a rough size, read by nothing in the system
    virtual int getByteSize() { return 0; }
};
