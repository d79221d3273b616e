/*
 * Keeps the command stack. addCommand deletes every command at or above position before pushing.
 * undo and redo move position by one and call needReInit on the command they ran. undoIfIgnorable
 * undoes the top command when it reports no change.
 */
#include "UndoManager.h"

UndoManager::~UndoManager() {
    // newest first, so a command may still rely on the ones recorded before it
    while (!commands.empty()) {
        delete commands.back();
        commands.pop_back();
    }
}

void UndoManager::addCommand(QxCommandBase* command) {
    if (!command) return;
    while (commands.size() > position) {
        delete commands.back();
        commands.pop_back();
    }
    commands.push_back(command);
    position = static_cast<uint32_t>(commands.size());
}

bool UndoManager::undo(QxUniClient* client) {
    // A position past the end counts as nothing to undo.
    if (position == 0 || position > commands.size()) return false;
    QxCommandBase* c = commands[position - 1];
    c->undo(client);
    c->needReInit();
    --position;
    return true;
}

bool UndoManager::redo(QxUniClient* client) {
    if (position >= commands.size()) return false;
    QxCommandBase* c = commands[position];
    c->redo(client);
    c->needReInit();
    ++position;
    return true;
}

bool UndoManager::undoIfIgnorable(QxUniClient* client) {
    QxCommandBase* c = top();
    if (!c || !c->canBeIgnored()) return false;
    return undo(client);
}
