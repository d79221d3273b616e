/*
 * Exercises QxUndoManager against a fake plug-in that records each callback the manager makes and
 * saves its integer state in the chunk format. Tracked indices get value entries that are restored
 * through setUndoParameter. Untracked indices, or a call with no argument, take whole-state
 * snapshots, which may be zlib-compressed. Chunkable objects get entries of their own. The tests
 * cover the 99-entry limit, dropping the redo tail, the indicators, undo requests made during a
 * restore, damaged snapshots, and removing a destroyed object's entries.
 */
#include "QxChunk.h"
#include "QxUndoManager.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// A plug-in stand-in: a few host parameters plus a whole state of integers that it saves in the
// framework's chunk format. It records the calls the manager makes.
class FakePlugin : public QxUndoClient, public QxChunkableClass {
public:
    // std::map's operator[] inserts 0 for an index that was never set.
    float getUndoParameter(int index) override { return parameters[index]; }
    void setUndoParameter(int index, float value) override {
        calls.push_back("set " + std::to_string(index));
        parameters[index] = value;
        // A real plug-in reports the change to its editor, which asks for an undo point.
        if (manager) manager->createUndo(static_cast<long>(index));
    }
    void saveUndoState(QxChunk& chunk) override { saveClass(this, chunk); }
    // The call is recorded before loading, so the order test sees it. The method returns 1 only
    // when loadClass succeeds.
    int loadUndoState(QxChunk& chunk) override {
        calls.push_back("load");
        return loadClass(this, chunk) ? 1 : 0;
    }
    // Together with load, these three let the round-trip test check the order in which the manager
    // calls them.
    void beforeUndoStateLoad() override { calls.push_back("before"); }
    void refreshAfterUndoStateLoad(int what) override { calls.push_back("refresh " + std::to_string(what)); }
    void afterUndoStateLoad() override { calls.push_back("after"); }

    int read(QxChunk& chunk, bool) override {
        int count = chunk.getInt();
        // A negative or huge count is treated as damage, so a bad chunk cannot trigger a huge
        // allocation.
        if (count < 0 || count > 100000) return 0;
        std::vector<int> loaded(static_cast<size_t>(count));
        for (int& v : loaded) v = chunk.getInt();
        // state is replaced only after every word was read without overrun, so a failed load
        // leaves it untouched.
        if (chunk.hasOverrun()) return 0;
        state = loaded;
        return 1;
    }
    void write(QxChunk& chunk) override {
        // The count comes first, then the values, which is the layout read expects.
        chunk.addInt(static_cast<int>(state.size()));
        for (int v : state) chunk.addInt(v);
    }

    std::map<int, float> parameters;
    std::vector<int> state;
    std::vector<std::string> calls;
    // Set in SetUp so that setUndoParameter can call back into the manager.
    QxUndoManager* manager = nullptr;
};

// An editor object that saves itself.
struct Curve : QxChunkableClass {
    float points[3] = {0, 0, 0};
    int read(QxChunk& chunk, bool) override {
        float loaded[3];
        for (float& p : loaded) p = chunk.getFloat();
        // As in FakePlugin::read, points change only after all three floats were read.
        if (chunk.hasOverrun()) return 0;
        std::copy(loaded, loaded + 3, points);
        return 1;
    }
    void write(QxChunk& chunk) override {
        for (float p : points) chunk.addFloat(p);
    }
};

// Values step by 7 from start; for example, ramp(3, 11) is 11, 18, 25, so a misplaced word shows.
std::vector<int> ramp(int n, int start) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(start + i * 7);
    return out;
}

class UndoManager : public ::testing::Test {
protected:
    void SetUp() override {
        plugin.manager = &manager;
        manager.setPluginBase(&plugin);
        // 3 and 5 are tracked, while 9 is left untracked so that it triggers a whole-state
        // snapshot.
        manager.trackedParameters = {3, 5};
        plugin.parameters = {{3, 0.0f}, {5, 0.0f}, {9, 0.0f}};
    }
    FakePlugin plugin;
    QxUndoManager manager;
};

} // namespace

TEST_F(UndoManager, KeepsNinetyNineEntriesAndDropsTheOldest) {
    // 100 entries with values 0 to 99 exceed the limit of 99. The one holding 0 is dropped, so
    // entry 0 holds 1 and entry 98 holds 99.
    for (int i = 0; i < 100; ++i) {
        plugin.parameters[3] = float(i);
        manager.createUndo(3L);
    }
    EXPECT_EQ(manager.getNumEntries(), 99u);
    // The position equals the entry count when nothing has been undone.
    EXPECT_EQ(manager.getPosition(), 99u);
    EXPECT_EQ(manager.getEntry(0)->undoValue, 1.0f); // value 0 fell out
    EXPECT_EQ(manager.getEntry(98)->undoValue, 99.0f);
    EXPECT_EQ(manager.undoIndicator, 1.0f);

    // An entry already in the history is not added a second time.
    manager.createUndo(const_cast<QxUndoEntry*>(manager.getEntry(5))); // already held
    EXPECT_EQ(manager.getNumEntries(), 99u);

    manager.deleteLastUndoPoint();
    EXPECT_EQ(manager.getNumEntries(), 98u);
    EXPECT_EQ(manager.getPosition(), 98u);
}

TEST_F(UndoManager, ANewEditDropsTheRedoTail) {
    manager.createUndo(3L);
    manager.createUndo(5L);
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(manager.redoIndicator, 1.0f);
    // After the undo the position is 1. The new entry replaces the undone one, so the count stays
    // 2 and nothing is left to redo.
    manager.createUndo(3L);
    EXPECT_EQ(manager.getNumEntries(), 2u);
    EXPECT_EQ(manager.getPosition(), 2u);
    EXPECT_EQ(manager.redoIndicator, 0.0f);
    EXPECT_FALSE(manager.doRedo());
}

TEST_F(UndoManager, ParameterEntriesUndoAndRedoThroughTheHostParameter) {
    plugin.parameters[3] = 0.25f;
    // The entry takes the value at creation time, 0.25, as its undo value.
    manager.createUndo(3L);
    plugin.parameters[3] = 0.75f; // the edit
    ASSERT_EQ(manager.getNumEntries(), 1u);
    EXPECT_TRUE(manager.getEntry(0)->isParameterEntry());

    // The undo first reads the current 0.75 into redoValue, then restores 0.25 through
    // setUndoParameter.
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(plugin.parameters[3], 0.25f);
    EXPECT_EQ(manager.getEntry(0)->redoValue, 0.75f);
    // The plug-in's own request for an undo point during the undo was ignored.
    EXPECT_EQ(manager.getNumEntries(), 1u);
    // Position 0 leaves nothing to undo, so undoIndicator drops to 0 and a second undo fails.
    EXPECT_EQ(manager.getPosition(), 0u);
    EXPECT_EQ(manager.undoIndicator, 0.0f);
    EXPECT_FALSE(manager.doUndo());

    ASSERT_TRUE(manager.doRedo());
    EXPECT_EQ(plugin.parameters[3], 0.75f);
    EXPECT_EQ(manager.redoIndicator, 0.0f);
    EXPECT_EQ(manager.undoIndicator, 1.0f);
}

TEST_F(UndoManager, PointerEntriesReadThePointerAndRestoreThroughTheParameter) {
    float owned = 0.5f;
    // The pointer is read when the entry is made and again on undo, but the restore goes to
    // parameter 9, not to owned.
    manager.createUndo(9, &owned);
    owned = 0.9f;
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(plugin.parameters[9], 0.5f);
    EXPECT_EQ(manager.getEntry(0)->redoValue, 0.9f);
    ASSERT_TRUE(manager.doRedo());
    EXPECT_EQ(plugin.parameters[9], 0.9f);

    // A null pointer makes no entry.
    manager.createUndo(9, nullptr);
    EXPECT_EQ(manager.getNumEntries(), 1u);
}

TEST_F(UndoManager, UntrackedParameterTakesAWholeStateSnapshot) {
    plugin.state = {1, 2, 3};
    // Index 9 is not in trackedParameters, so the whole state is saved.
    manager.createUndo(9L);
    ASSERT_EQ(manager.getNumEntries(), 1u);
    EXPECT_TRUE(manager.getEntry(0)->isWholeStateEntry());

    // With noFullSnapshot set, neither an untracked index nor a call with no argument adds an
    // entry.
    manager.noFullSnapshot = true;
    manager.createUndo(9L);
    manager.createUndo();
    EXPECT_EQ(manager.getNumEntries(), 1u);
}

TEST_F(UndoManager, WholeStateRoundTripsPlainAndCompressed) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        QxUndoManager undo;
        undo.setPluginBase(&plugin);
        undo.compress = compressed;
        plugin.state = ramp(3000, 11);
        undo.createUndo();
        // The next compressed snapshot reserves what this one took.
        EXPECT_EQ(undo.sizeEstimate, compressed ? undo.getEntry(0)->undoData.uncompressedSize : 4096u);
        plugin.state = ramp(10, -4); // the edit
        plugin.calls.clear();

        ASSERT_TRUE(undo.doUndo());
        EXPECT_EQ(plugin.state, ramp(3000, 11));
        // A whole-state undo calls the plug-in in this order and passes 0 to refresh.
        EXPECT_EQ(plugin.calls, (std::vector<std::string>{"before", "load", "refresh 0", "after"}));
        ASSERT_TRUE(undo.doRedo());
        EXPECT_EQ(plugin.state, ramp(10, -4));
        ASSERT_TRUE(undo.doUndo());
        EXPECT_EQ(plugin.state, ramp(3000, 11));

        if (compressed) {
            // The stored snapshot is a zlib stream of the state's chunk words, smaller than them.
            const QxCompressedData& data = undo.getEntry(0)->undoData;
            QxChunk reference;
            ASSERT_TRUE(saveClass(&plugin, reference));
            // uncompressedSize counts the bytes of 32-bit chunk words, so it is four times the
            // cursor.
            ASSERT_EQ(data.uncompressedSize, reference.getCursor() * 4u);
            // The ramp's regular values are expected to compress to less than half their size.
            EXPECT_LT(data.bytes.size(), data.uncompressedSize / 2);
            std::vector<uint32_t> words(reference.getCursor());
            uLongf length = data.uncompressedSize;
            // Decompressing with zlib directly must yield exactly the words of a fresh save.
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(words.data()), &length, data.bytes.data(),
                                 data.bytes.size()),
                      Z_OK);
            EXPECT_EQ(length, data.uncompressedSize);
            EXPECT_TRUE(std::equal(words.begin(), words.end(), reference.getBuffer()));
        }
    }
}

TEST_F(UndoManager, CompressedSnapshotMadeByZlibRestores) {
    plugin.state = ramp(50, 3);
    QxChunk snapshot;
    ASSERT_TRUE(saveClass(&plugin, snapshot));
    // The test builds the entry itself and hands the raw pointer to the manager without deleting
    // it.
    auto entry = new QxUndoEntry;
    entry->compressed = true;
    entry->undoData.uncompressedSize = snapshot.getCursor() * 4u;
    // compressBound sizes the buffer for the worst case, and the later resize trims it to what
    // compress2 wrote.
    uLongf length = compressBound(entry->undoData.uncompressedSize);
    entry->undoData.bytes.resize(length);
    ASSERT_EQ(compress2(entry->undoData.bytes.data(), &length,
                        reinterpret_cast<const Bytef*>(snapshot.getBuffer()),
                        entry->undoData.uncompressedSize, 9),
              Z_OK);
    entry->undoData.bytes.resize(length);
    // An entry built this way must restore just like one the manager compressed itself.
    manager.createUndo(entry);

    plugin.state = {42};
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(plugin.state, ramp(50, 3));
}

TEST_F(UndoManager, CorruptedSnapshotRestoresNothingAndKeepsThePosition) {
    manager.compress = true;
    plugin.state = ramp(200, 1);
    manager.createUndo();
    plugin.state = {7, 7, 7};
    // getEntry(0) stays the same entry while damaged entries are added and removed above it.
    const QxUndoEntry* good = manager.getEntry(0);

    struct Damage {
        const char* what;
        std::vector<unsigned char> bytes;
        uint32_t size;
    };
    std::vector<unsigned char> truncated(good->undoData.bytes.begin(),
                                         good->undoData.bytes.begin() + good->undoData.bytes.size() / 2);
    std::vector<unsigned char> flipped = good->undoData.bytes;
    flipped[flipped.size() / 2] ^= 0x5A;
    // Each case either breaks the stream or disagrees with the stored size by one 4-byte word, and
    // unCompress must reject each one.
    const Damage cases[] = {
        {"truncated stream", truncated, good->undoData.uncompressedSize},
        {"flipped byte", flipped, good->undoData.uncompressedSize},
        {"recorded size too large", good->undoData.bytes, good->undoData.uncompressedSize + 4},
        {"recorded size too small", good->undoData.bytes, good->undoData.uncompressedSize - 4},
        {"no bytes", {}, good->undoData.uncompressedSize},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        auto entry = new QxUndoEntry;
        entry->compressed = true;
        entry->undoData.bytes = d.bytes;
        entry->undoData.uncompressedSize = d.size;
        EXPECT_TRUE(entry->undoData.unCompress() == nullptr);
        // The damaged entry goes on top, so the next undo tries it first.
        manager.createUndo(entry);
        uint64_t position = manager.getPosition();
        plugin.calls.clear();

        // A failed undo must leave everything as it was: the same position, undo still offered, no
        // redo snapshot, no plug-in callback and no state change.
        EXPECT_FALSE(manager.doUndo());
        EXPECT_EQ(manager.getPosition(), position);
        EXPECT_EQ(manager.undoIndicator, 1.0f);
        EXPECT_TRUE(manager.getEntry(position - 1)->redoChunk == nullptr); // no redo snapshot either
        EXPECT_TRUE(plugin.calls.empty());
        EXPECT_EQ(plugin.state, (std::vector<int>{7, 7, 7}));
        // Removes the damaged entry so the intact one is on top again for the next case.
        manager.deleteLastUndoPoint();
    }
    // The intact snapshot below still works.
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(plugin.state, ramp(200, 1));
}

TEST_F(UndoManager, ObjectEntriesSnapshotTheObjectAndCanBeDroppedWithIt) {
    Curve curve;
    curve.points[1] = 0.5f;
    // An object entry saves the curve through its own write.
    manager.createUndo(&curve);
    curve.points[1] = 0.8f;
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(curve.points[1], 0.5f);
    ASSERT_TRUE(manager.doRedo());
    EXPECT_EQ(curve.points[1], 0.8f);

    // Entries of an object that dies go with it; the position follows.
    {
        Curve dying;
        manager.createUndo(3L);
        manager.createUndo(&dying);
        manager.createUndo(5L);
        ASSERT_EQ(manager.getNumEntries(), 4u);
        // This runs before dying goes out of scope. Removing its one entry leaves 3 entries, and
        // the position moves down to 3 as well.
        manager.removeObjectEntries(&dying);
    }
    EXPECT_EQ(manager.getNumEntries(), 3u);
    EXPECT_EQ(manager.getPosition(), 3u);
    // Three undos walk back over the entries for 5 and 3 and then the curve entry, restoring 0.5.
    ASSERT_TRUE(manager.doUndo());
    ASSERT_TRUE(manager.doUndo());
    ASSERT_TRUE(manager.doUndo());
    EXPECT_EQ(curve.points[1], 0.5f);
}

TEST(UndoManagerWithoutPlugin, IgnoresStateAndParameterEntries) {
    QxUndoManager manager;
    float value = 1.0f;
    // Without setPluginBase these calls have no plug-in to read, so none of them adds an entry.
    manager.createUndo();
    manager.createUndo(3L);
    manager.createUndo(3, &value);
    EXPECT_EQ(manager.getNumEntries(), 0u);
    EXPECT_FALSE(manager.doUndo());
    EXPECT_FALSE(manager.doRedo());
}
