#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class QxChunk;
class QxChunkableClass;

// What the snapshot undo manager needs of the plug-in it serves. The plug-in base implements it by
// forwarding to its own operations: the parameter pair to the host interface's getParameter and
// setParameter, saveUndoState to save(chunk, 0, nullptr), loadUndoState to
// loadWithFadeInOut(chunk, 0), the hooks to backupSnapIso, Qx_notify(0) and restoreSnapIso.
// The whole-state operations default to nothing, so a plug-in without snapshots still gets
// parameter and object entries.
class QxUndoClient {
public:
    virtual ~QxUndoClient() = default;
    // editor thread
    virtual float getUndoParameter(int index) = 0;
    // editor thread; called while an undo or redo runs, so pushes from here are ignored
    virtual void setUndoParameter(int index, float value) = 0;
    // editor thread; writes the whole state into the chunk, header included
    virtual void saveUndoState(QxChunk&) {}
    // editor thread; reads the whole state from the chunk; nonzero on success
    virtual int loadUndoState(QxChunk&) { return 0; }
    // editor thread; around a whole-state load: before, refresh (called with 0), after
    virtual void beforeUndoStateLoad() {}
    virtual void refreshAfterUndoStateLoad(int) {}
    virtual void afterUndoStateLoad() {}
};

// A zlib snapshot with the size it inflates to.
struct QxCompressedData {
    uint32_t uncompressedSize = 0;
    std::vector<unsigned char> bytes;

    // A new buffer with the inflated bytes, or null when there is nothing or the stream does not
    // inflate to exactly uncompressedSize bytes.
    std::unique_ptr<unsigned char[]> unCompress() const;
};

// One undo point: the whole state (a chunk, or compressed data), one object that saves itself,
// one host parameter, or one float reached through a pointer.
struct QxUndoEntry {
    QxUndoEntry();
    ~QxUndoEntry();
    QxUndoEntry(const QxUndoEntry&) = delete;
    QxUndoEntry& operator=(const QxUndoEntry&) = delete;

    bool isObjectEntry() const { return object != nullptr; }
    bool isPointerEntry() const { return valuePointer != nullptr; }
    bool isParameterEntry() const { return !object && !valuePointer && parameterIndex >= 0; }
    bool isWholeStateEntry() const { return !object && !valuePointer && parameterIndex < 0; }

    std::unique_ptr<QxChunk> undoChunk; // empty and counting when not used
    std::unique_ptr<QxChunk> redoChunk; // made on the first undo of an object or whole-state entry
    // Not owned: the object must outlive the entry (see QxUndoManager::removeObjectEntries).
    QxChunkableClass* object = nullptr;
    QxCompressedData undoData;
    QxCompressedData redoData;
    int32_t parameterIndex = -1;
    float* valuePointer = nullptr; // not owned
    float undoValue = 0.0f;
    float redoValue = 0.0f;
    // Whole-state snapshots of this entry live in undoData/redoData rather than the chunks.
    bool compressed = false;
};

// Memento undo: snapshots taken before an edit, restored on undo; the first undo of an entry takes
// the matching redo snapshot. Editor thread only; the busy flag only stops pushes made from inside
// an undo or redo.
class QxUndoManager {
public:
    QxUndoManager();
    virtual ~QxUndoManager();
    QxUndoManager(const QxUndoManager&) = delete;
    QxUndoManager& operator=(const QxUndoManager&) = delete;

    void setPluginBase(QxUndoClient* client) { pluginBase = client; }
    // The plug-in this manager serves (null until set); dialogs of edited objects are built on it.
    QxUndoClient* getPluginBase() const { return pluginBase; }

    // Whole-state undo point; nothing when noFullSnapshot is set.
    void createUndo();
    // Single-parameter undo point for a tracked parameter, else a whole-state undo point.
    void createUndo(long index);
    // Undo point for a float the caller owns; it is restored through the host parameter index.
    void createUndo(int index, float* value);
    // Undo point for an object that saves itself. The object must outlive the entry.
    void createUndo(QxChunkableClass* object);
    // Pushes a prepared entry and takes ownership of it (deleted when not pushed).
    void createUndo(QxUndoEntry* entry);
    // Takes the redo snapshot of an entry.
    void createRedo(QxUndoEntry* entry);

    void deleteLastUndoPoint();
    // Drops every entry of an object that is about to die; owners call it from their destructor.
    void removeObjectEntries(const QxChunkableClass* object);

    // True when a step was undone or redone. A whole-state snapshot that cannot be restored
    // changes nothing, the position included.
    bool doUndo();
    bool doRedo();

    size_t getNumEntries() const { return entries.size(); }
    uint64_t getPosition() const { return position; }
    const QxUndoEntry* getEntry(size_t index) const {
        return index < entries.size() ? entries[index].get() : nullptr;
    }

    std::vector<int32_t> trackedParameters; // filled by the owner
    uint32_t sizeEstimate = 4096;
    uint32_t maxEntries = 100;
    float undoIndicator = 0.0f;
    float redoIndicator = 0.0f;
    bool compress = false;
    bool noFullSnapshot = false;

private:
    bool isTracked(long index) const;
    // Indicators follow the position: 1.0 while a step in that direction is available.
    void updateIndicators();
    // Writes the whole state into chunk, or compressed into data; false without a plug-in base or
    // when compression fails.
    bool takeWholeState(QxChunk& chunk, QxCompressedData* data);
    // Restores one entry in either direction (taking the redo snapshot on undo); false when
    // nothing was restored.
    bool restore(QxUndoEntry* entry, bool undo);

    std::vector<std::unique_ptr<QxUndoEntry>> entries; // oldest first
    uint64_t position = 0;
    QxUndoClient* pluginBase = nullptr;
    bool busy = false;
};
