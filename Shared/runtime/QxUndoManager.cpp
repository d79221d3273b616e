/*
 * Keeps undo points in a vector, oldest first, with position counting the entries that can be
 * undone: those below it are undo steps and those from it on are redo steps. Each createUndo
 * overload builds one kind of entry and hands it to createUndo(QxUndoEntry*), which takes
 * ownership, cuts the redo steps and trims the list. doUndo and doRedo run restore with busy set,
 * so any push made while state is loading is dropped. restore takes the redo snapshot before it
 * loads an undo snapshot.
 */
#include "QxUndoManager.h"

#include "QxChunk.h"

#include <algorithm>
#include <new>

std::unique_ptr<unsigned char[]> QxCompressedData::unCompress() const {
    if (uncompressedSize == 0 || bytes.empty()) return nullptr;
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[uncompressedSize]);
    if (!out) return nullptr;
    unsigned int produced = uncompress_MemoryArray(bytes.data(), static_cast<unsigned int>(bytes.size()),
                                                   out.get(), uncompressedSize);
    // A stream that inflates short or long gives null, so a truncated snapshot never reaches a
    // chunk.
    if (produced != uncompressedSize) return nullptr;
    return out;
}

QxUndoEntry::QxUndoEntry() : undoChunk(std::make_unique<QxChunk>()) {}
QxUndoEntry::~QxUndoEntry() = default;

QxUndoManager::QxUndoManager() = default;
QxUndoManager::~QxUndoManager() = default;

namespace {

// Gives chunk the inflated words of a snapshot. A snapshot of no words stays an empty chunk;
// one that does not inflate to its recorded size leaves the chunk untouched and gives false.
bool inflateInto(const QxCompressedData& data, QxChunk& chunk) {
    if (data.uncompressedSize == 0) return true;
    std::unique_ptr<unsigned char[]> bytes = data.unCompress();
    if (!bytes) return false;
    // Bytes round up to whole words, and the buffer starts zeroed: 10 bytes make 3 words, and the
    // last two bytes of the third word stay 0.
    uint32_t wordCount = (data.uncompressedSize + 3) / 4;
    uint32_t* words = new (std::nothrow) uint32_t[wordCount]();
    if (!words) return false;
    std::copy_n(bytes.get(), data.uncompressedSize, reinterpret_cast<unsigned char*>(words));
    chunk.adoptBuffer(words, wordCount);
    chunk.setCounting(false);
    chunk.setCursor(0);
    return true;
}

} // namespace

bool QxUndoManager::isTracked(long index) const {
    return std::find(trackedParameters.begin(), trackedParameters.end(), index) != trackedParameters.end();
}

void QxUndoManager::updateIndicators() {
    undoIndicator = position > 0 ? 1.0f : 0.0f;
    redoIndicator = position < entries.size() ? 1.0f : 0.0f;
}

bool QxUndoManager::takeWholeState(QxChunk& chunk, QxCompressedData* data) {
    if (!pluginBase) return false;
    if (!data) {
        pluginBase->saveUndoState(chunk);
        return true;
    }
    QxChunk state;
    pluginBase->saveUndoState(state);
    // Only the words the state really wrote into the buffer are kept.
    uint32_t wordCount = std::min(state.getCursor(), state.getCapacity());
    static const uint32_t noWords = 0;
    // A state that allocated no buffer still hands compression a valid address for its zero bytes.
    const void* source = state.getBuffer() ? static_cast<const void*>(state.getBuffer()) : &noWords;
    // sizeEstimate is the previous snapshot's uncompressed size, so the reserve follows the state
    // as it grows.
    data->bytes.reserve(sizeEstimate);
    if (!compress_memory(source, wordCount * 4ul, data->bytes)) {
        data->bytes.clear();
        data->uncompressedSize = 0;
        return false;
    }
    data->uncompressedSize = wordCount * 4u;
    sizeEstimate = data->uncompressedSize;
    return true;
}

void QxUndoManager::createUndo(QxUndoEntry* entry) {
    if (!entry) return;
    // An entry pushed twice would be owned twice.
    for (const auto& held : entries)
        if (held.get() == entry) return;
    // Ownership starts here, so an entry refused while busy is deleted on return. A duplicate
    // rejected above is left to the list that already holds it.
    std::unique_ptr<QxUndoEntry> owned(entry);
    if (busy) return;
    // A new edit ends every redo path.
    while (entries.size() > position) entries.pop_back();
    // With maxEntries 100, a push onto 99 entries makes 100 and the oldest goes, leaving 99. A
    // limit of 0 or 1 empties the list, the new entry included.
    entries.push_back(std::move(owned));
    // The limit keeps one slot free: a full list drops its oldest entry.
    while (!entries.empty() && entries.size() >= maxEntries) entries.erase(entries.begin());
    position = entries.size();
    updateIndicators();
}

void QxUndoManager::createUndo() {
    if (noFullSnapshot || busy || !pluginBase) return;
    auto entry = std::make_unique<QxUndoEntry>();
    entry->compressed = compress;
    // On a failed snapshot the entry is still owned here, so it is deleted on return.
    if (!takeWholeState(*entry->undoChunk, compress ? &entry->undoData : nullptr)) return;
    createUndo(entry.release());
}

void QxUndoManager::createUndo(long index) {
    if (busy || !pluginBase) return;
    if (!isTracked(index)) {
        createUndo();
        return;
    }
    auto entry = std::make_unique<QxUndoEntry>();
    entry->parameterIndex = static_cast<int32_t>(index);
    entry->undoValue = pluginBase->getUndoParameter(entry->parameterIndex);
    createUndo(entry.release());
}

void QxUndoManager::createUndo(int index, float* value) {
    // The value is restored through the host parameter, so both are needed.
    if (busy || !value || !pluginBase) return;
    auto entry = std::make_unique<QxUndoEntry>();
    entry->parameterIndex = index;
    entry->valuePointer = value;
    entry->undoValue = *value;
    createUndo(entry.release());
}

void QxUndoManager::createUndo(QxChunkableClass* object) {
    if (busy || !object) return;
    auto entry = std::make_unique<QxUndoEntry>();
    entry->object = object;
    // An object that writes other than it counted leaves no usable snapshot.
    if (!saveClass(object, *entry->undoChunk)) return;
    createUndo(entry.release());
}

void QxUndoManager::createRedo(QxUndoEntry* entry) {
    if (!entry) return;
    if (entry->isObjectEntry()) {
        // Object and whole-state redo snapshots are taken once; later undos of the same entry keep
        // the first one.
        if (!entry->redoChunk) {
            entry->redoChunk = std::make_unique<QxChunk>();
            saveClass(entry->object, *entry->redoChunk);
        }
    } else if (entry->isPointerEntry()) {
        // Pointer and parameter redo values are read again on every undo.
        entry->redoValue = *entry->valuePointer;
    } else if (entry->isParameterEntry()) {
        if (pluginBase) entry->redoValue = pluginBase->getUndoParameter(entry->parameterIndex);
    } else if (!entry->redoChunk) {
        entry->redoChunk = std::make_unique<QxChunk>();
        takeWholeState(*entry->redoChunk, entry->compressed ? &entry->redoData : nullptr);
    }
}

bool QxUndoManager::restore(QxUndoEntry* entry, bool undo) {
    if (entry->isObjectEntry()) {
        // The redo snapshot is taken before the undo state loads, so it holds the state being
        // left.
        if (undo) createRedo(entry);
        QxChunk* source = undo ? entry->undoChunk.get() : entry->redoChunk.get();
        return source && loadClass(entry->object, *source);
    }
    if (!pluginBase) return false;
    if (entry->isPointerEntry() || entry->isParameterEntry()) {
        if (undo) createRedo(entry);
        // Pointer entries are restored through the parameter index too; the pointer itself is only
        // read.
        pluginBase->setUndoParameter(entry->parameterIndex, undo ? entry->undoValue : entry->redoValue);
        return true;
    }
    // Whole state: check that the snapshot is usable before anything changes.
    QxChunk inflated;
    if (entry->compressed && !inflateInto(undo ? entry->undoData : entry->redoData, inflated)) return false;
    if (undo) createRedo(entry);
    QxChunk* source =
        entry->compressed ? &inflated : (undo ? entry->undoChunk.get() : entry->redoChunk.get());
    if (!source) return false;
    source->setCursor(0);
    pluginBase->beforeUndoStateLoad();
    pluginBase->loadUndoState(*source);
    pluginBase->refreshAfterUndoStateLoad(0);
    pluginBase->afterUndoStateLoad();
    return true;
}

bool QxUndoManager::doUndo() {
    if (busy || position == 0) return false;
    // busy stays set through restore, so createUndo calls made from the client's callbacks during
    // the load are dropped.
    busy = true;
    bool done = restore(entries[position - 1].get(), true);
    if (done) --position;
    busy = false;
    if (done) updateIndicators();
    return done;
}

bool QxUndoManager::doRedo() {
    if (busy || position >= entries.size()) return false;
    busy = true;
    bool done = restore(entries[position].get(), false);
    if (done) ++position;
    busy = false;
    if (done) updateIndicators();
    return done;
}

void QxUndoManager::deleteLastUndoPoint() {
    if (entries.empty()) return;
    // The newest entry goes even when it is a redo step: 5 entries at position 3 leave 4 entries
    // at position 4.
    entries.pop_back();
    position = entries.size();
    updateIndicators();
}

void QxUndoManager::removeObjectEntries(const QxChunkableClass* object) {
    if (!object) return;
    // Walking backwards keeps the unvisited indices valid after an erase, and position drops once
    // for each erased entry below it. Entries A, B, C, D at position 3, with B and D removed,
    // leave A, C at position 2.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->object != object) continue;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < position) --position;
    }
    updateIndicators();
}
