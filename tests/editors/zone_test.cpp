/*
 * Tests a zone handler that keeps key ranges sorted by their start and lets an editor thread and
 * an audio reader share that list. Removing a zone marked in use only hides it until a later
 * clean-up. Changes wait briefly for the audio lock and fall back to deferral with an alert when
 * it stays held. The handler also reads and writes a word record, copies and pastes between
 * handlers, fills itself with random layouts and registers each instance. A float subclass maps
 * keys to zone numbers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxChunkRead.h"
#include "QxLIB.h"
#include "QxZone.h"
#include "SysAlerts.h"

using qxtest::WordChunk;
using qxtest::writeWords;

namespace {

// Stores the (lo, hi) pair each time a zone reports a change, so a test can check how many
// notifications arrived and in what order.
struct Recorder : QxZoneListener {
    void zoneChanged(QxZone* zone) override { seen.push_back({zone->lo, zone->hi}); }
    std::vector<std::pair<int, int>> seen;
};

// Reads the raw zones list, so zones waiting for removal are included in the result.
std::vector<std::pair<int, int>> keysOf(QxZoneHandler& h) {
    std::vector<std::pair<int, int>> keys;
    for (QxZone* z : h.zones) keys.push_back({z->lo, z->hi});
    return keys;
}

// Sets the keys before adding, so the handler can place the zone by its start. A refused add fails
// the current test, but the zone is still returned.
QxZone* addKeys(QxZoneHandler& h, int lo, int hi) {
    QxZone* z = h.createZone(0);
    z->setHiLoKey(lo, hi);
    EXPECT_TRUE(h.addZone(z));
    return z;
}

// The fixture supplies the shared system information `info`.
class ZoneTest : public ::testing::Test, protected qxtest::SysInfoFixture {};

// Two setters with a added twice give a four notifications. setHiLoKey sends one notification for
// both keys, not one per key.
TEST_F(ZoneTest, ListenersHearEverySetterInOrderAndLeaveFromAnyPosition) {
    QxZone zone;
    Recorder a, b, c;
    zone.addZoneListener(&a);
    zone.addZoneListener(&b);
    zone.addZoneListener(&c);
    zone.addZoneListener(&a);
    zone.setHiLoKey(3, 9);
    zone.setLo(4);
    EXPECT_EQ(a.seen.size(), 4u) << "a listener added twice is told twice";
    EXPECT_EQ(b.seen, (std::vector<std::pair<int, int>>{{3, 9}, {4, 9}}));
    zone.removeZoneListener(&b);
    EXPECT_FALSE(zone.hasZoneListener(&b));
    zone.removeZoneListener(&a);
    EXPECT_TRUE(zone.hasZoneListener(&a)) << "only the first occurrence goes";
    zone.removeZoneListener(&c);
    EXPECT_EQ(zone.listeners, (std::vector<QxZoneListener*>{&a}));
}

// The second zone starting at 10 lands after the first one even though its hi is smaller.
// keyToZone returns the first listed match, and keys 7 to 9 fall in the gap before 10.
TEST_F(ZoneTest, ZonesStaySortedWithEqualStartsInArrivalOrder) {
    QxZoneHandler h(&info, 0, true);
    QxZone* first10 = addKeys(h, 10, 12);
    QxZone* five = addKeys(h, 5, 6);
    QxZone* second10 = addKeys(h, 10, 11);
    EXPECT_EQ(h.zones, (std::vector<QxZone*>{five, first10, second10}));
    EXPECT_EQ(h.keyToZone(11), first10);
    EXPECT_EQ(h.keyToZone(7), nullptr);
    EXPECT_EQ(h.IndexToZone(2), second10);
    EXPECT_EQ(h.zoneToIndex(second10), 2);
    EXPECT_FALSE(h.addZone(first10)) << "a zone is listed once";
}

// Removing an in-use zone keeps it counted by getNumZones but hides it from key and index lookups.
// tryCleanUp returns true whenever something is pending, even if it could delete nothing yet.
TEST_F(ZoneTest, ZoneInUseIsMarkedAndCleanedUpLater) {
    QxZoneHandler h(&info, 0, true);
    QxZone* a = addKeys(h, 0, 3);
    QxZone* b = addKeys(h, 4, 8);
    b->inUse = true;
    h.remZone(b);
    EXPECT_EQ(h.getNumZones(), 2u);
    EXPECT_EQ(h.keyToZone(5), nullptr);
    EXPECT_EQ(h.IndexToZone(1), nullptr);
    EXPECT_EQ(h.zoneToIndex(b), 1) << "counts the non-removed zones before it";
    EXPECT_TRUE(h.tryCleanUp()) << "stops at a zone still in use";
    EXPECT_EQ(h.getNumZones(), 2u);
    b->inUse = false;
    EXPECT_TRUE(h.tryCleanUp());
    EXPECT_EQ(h.getNumZones(), 1u);
    EXPECT_TRUE(h.pendingRemoval.empty());
    EXPECT_FALSE(h.tryCleanUp()) << "nothing pending";
    // A zone that is not in use is deleted at once, with no pending step.
    h.remZone(a);
    EXPECT_EQ(h.getNumZones(), 0u);
}

// Regression: a zone deferred once and then removed directly stayed in the removal list after it
// was deleted, and the next clean-up read freed memory.
TEST_F(ZoneTest, DirectRemovalAfterDeferralForgetsThePendingEntry) {
    QxZoneHandler h(&info, 0, true);
    QxZone* z = addKeys(h, 0, 3);
    z->inUse = true;
    h.remZone(z);
    z->inUse = false;
    // With inUse now false, this call deletes z. The pending entry from the first call must go
    // with it, or tryCleanUp would touch the deleted zone.
    h.remZone(z);
    EXPECT_TRUE(h.pendingRemoval.empty());
    EXPECT_FALSE(h.tryCleanUp());
}

// clearZones(true) defers every zone. clearZones(false) deletes the zones not in use and leaves
// the held one pending.
TEST_F(ZoneTest, ClearZonesDeferredOrNow) {
    QxZoneHandler h(&info, 0, true);
    addKeys(h, 0, 3);
    QxZone* held = addKeys(h, 4, 5);
    h.clearZones(true);
    EXPECT_EQ(h.getNumZones(), 2u);
    EXPECT_EQ(h.pendingRemoval.size(), 2u);
    EXPECT_EQ(h.keyToZone(0), nullptr);
    held->inUse = true;
    h.clearZones(false);
    EXPECT_EQ(h.zones, (std::vector<QxZone*>{held}));
    EXPECT_EQ(h.pendingRemoval, (std::vector<QxZone*>{held}));
}

// getPossibleRange fails when the start key lies inside a zone. Otherwise hi is the key just
// before the next zone's start, or 127 if no zone follows. From 20, the next zone starts at 30,
// giving 29.
TEST_F(ZoneTest, PossibleRange) {
    QxZoneHandler h(&info, 0, true);
    int hi = 0;
    EXPECT_TRUE(h.getPossibleRange(50, hi));
    EXPECT_EQ(hi, 127);
    addKeys(h, 0, 5);
    addKeys(h, 30, 40);
    EXPECT_FALSE(h.getPossibleRange(3, hi));
    EXPECT_TRUE(h.getPossibleRange(20, hi));
    EXPECT_EQ(hi, 29);
    EXPECT_TRUE(h.getPossibleRange(41, hi));
    EXPECT_EQ(hi, 127);
}

// Limits 2 and 100 move lo up to 2 and cut hi to 99, so the upper limit is exclusive: {0,10}
// becomes {2,10} and {20,127} becomes {20,99}.
TEST_F(ZoneTest, ConsolidateKeepsZonesInsideTheLimits) {
    QxZoneHandler h(&info, 0, true);
    addKeys(h, 0, 10);
    addKeys(h, 20, 127);
    h.consolidate(2, 100);
    EXPECT_EQ(keysOf(h), (std::vector<std::pair<int, int>>{{2, 10}, {20, 99}}));
}

// maxAudioWaits caps the wait for the audio lock. When the wait runs out, the add is refused,
// `modifying` is cleared and one alert is raised.
TEST_F(ZoneTest, HeldAudioLockRefusesTheChangeWithAMessage) {
    qxsys::ScriptedAlerts alerts;
    QxZoneHandler h(&info, 0, true);
    h.maxAudioWaits = 5;
    h.setAudioLock(true);
    QxZone* z = h.createZone(0);
    EXPECT_FALSE(h.addZone(z));
    EXPECT_EQ(h.getNumZones(), 0u);
    EXPECT_FALSE(h.modifying.load());
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, "Can't delete Zone. Reduce CPU Usage and try again.");
    // The handler did not take the refused zone, so the test frees it.
    h.deleteZone(z);

    h.setAudioLock(false);
    addKeys(h, 0, 1);
    addKeys(h, 2, 3);
    addKeys(h, 4, 5);
    h.setAudioLock(true);
    // The first zone's failed handshake raises the second alert. The other two zones are deferred
    // without waiting again.
    h.clearZones(false);
    EXPECT_EQ(h.pendingRemoval.size(), 3u) << "removals wait for the audio side";
    EXPECT_EQ(alerts.count(), 2u) << "one failed handshake defers the rest without waiting again";
    EXPECT_FALSE(h.tryCleanUp()) << "no clean-up while the audio side reads";
    h.setAudioLock(false);
    EXPECT_TRUE(h.tryCleanUp());
    EXPECT_EQ(h.getNumZones(), 0u);
}

// The audio side walks the zones under its lock; the editor adds and removes zones meanwhile.
// The editor waits for the lock, and the audio side sees an empty list while the editor modifies.
TEST_F(ZoneTest, AudioReaderAndEditorShareTheListWithoutLocks) {
    // Starts with one zone covering every key. Each editor pass below adds one zone and removes
    // the last listed one, so the count is expected to end at one.
    QxZoneHandler h(&info, 0, true);
    addKeys(h, 0, 127);
    std::atomic<bool> stop{false};
    std::atomic<long> walks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            h.setAudioLock(true);
            long keys = 0;
            for (QxZone* z : h.getZones()) keys += z->hi - z->lo;
            (void)keys;
            h.setAudioLock(false);
            walks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    while (walks.load() == 0) std::this_thread::yield();
    // Runs at least 200 passes and keeps going until the audio thread has finished 50 walks, so
    // the two sides overlap many times.
    for (int i = 0; i < 200 || walks.load() < 50; ++i) {
        QxZone* z = h.createZone(0);
        z->setHiLoKey(i % 100, i % 100 + 5);
        // An occasional yield lets the audio thread take its lock in the middle of the editor's
        // work.
        if (i % 16 == 0) std::this_thread::yield();
        if (!h.addZone(z)) h.deleteZone(z);
        h.remZone(h.zones.back());
    }
    stop = true;
    audio.join();
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(h.getNumZones(), 1u);
}

// Zones are written in key order even though they were added in reverse. The record is a version
// word, a marker word and a count, then four words per zone ending with lo and hi.
TEST_F(ZoneTest, ChunkRecordRoundTrip) {
    QxZoneHandler h(&info, 0, true);
    addKeys(h, 4, 9);
    addKeys(h, 0, 2);
    const std::vector<uint32_t> words = writeWords(h);
    EXPECT_EQ(words, (std::vector<uint32_t>{1, 520860, 2, 0, 0, 0, 2, 0, 0, 4, 9}));
    QxZoneHandler back(&info, 0, true);
    Recorder heard;
    WordChunk in(words);
    EXPECT_EQ(back.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(keysOf(back), keysOf(h));

    // With the skip flag set, read consumes the whole record and leaves the zones already loaded
    // unchanged.
    WordChunk skipped(words);
    EXPECT_EQ(back.read(skipped.chunk, true), kQxReadOk);
    EXPECT_EQ(skipped.consumed(), words.size());
    EXPECT_EQ(back.getNumZones(), 2u);
}

// With keepEmpty at its default, an empty record gives no zones. With keepEmpty off, the handler
// fills in a {0,3} zone.
TEST_F(ZoneTest, EmptyRecordAndOlderLayout) {
    QxZoneHandler keep(&info, 0, true);
    WordChunk empty({1, 520860, 0});
    EXPECT_EQ(keep.read(empty.chunk, false), kQxReadOk);
    EXPECT_EQ(keep.getNumZones(), 0u);

    QxZoneHandler fill(&info, 0, true);
    fill.keepEmpty = false;
    WordChunk again({1, 520860, 0});
    EXPECT_EQ(fill.read(again.chunk, false), kQxReadOk);
    EXPECT_EQ(keysOf(fill), (std::vector<std::pair<int, int>>{{0, 3}}));

    // The version 0 layout has no marker word: a count, then the zone's words.
    QxZoneHandler old(&info, 0, true);
    WordChunk older({0, 1, 0, 0, 7, 8});
    EXPECT_EQ(old.read(older.chunk, false), kQxReadOk);
    EXPECT_EQ(keysOf(old), (std::vector<std::pair<int, int>>{{7, 8}}));
}

// Each handler starts with {100,110}, so any partially applied record would show up in the zones
// list.
TEST_F(ZoneTest, RefusedRecordsAddNothing) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int answer;
    };
    const std::vector<Case> cases = {
        {"wrong marker", {1, 520861, 1, 0, 0, 1, 2}, kQxReadForeign},
        {"newer version", {2, 520860, 0}, kQxReadNewer},
        {"second zone has a wrong type word", {1, 520860, 2, 0, 0, 1, 2, 0, 5, 3, 4}, kQxReadForeign},
        {"key beyond 127", {1, 520860, 2, 0, 0, 1, 2, 0, 0, 3, 400}, kQxReadForeign},
        {"count beyond the data", {1, 520860, 3, 0, 0, 1, 2}, kQxReadMissing},
        {"negative count", {1, 520860, 0xFFFFFFFFu}, kQxReadForeign},
        {"cut after the marker", {1, 520860}, kQxReadMissing},
        {"empty", {}, kQxReadMissing},
    };
    for (const Case& c : cases) {
        QxZoneHandler h(&info, 0, true);
        addKeys(h, 100, 110);
        WordChunk in(c.words);
        EXPECT_EQ(h.read(in.chunk, false), c.answer) << c.what;
        EXPECT_EQ(keysOf(h), (std::vector<std::pair<int, int>>{{100, 110}})) << c.what;
    }
    // A single zone read checks its own leading word and reports kReadWrongType on a mismatch.
    QxZone zone;
    WordChunk wrongType({7, 1, 2});
    EXPECT_EQ(zone.read(wrongType.chunk, false), QxZone::kReadWrongType);
}

// The pending 5–6 zone is hidden, so it is neither counted nor pasted.
TEST_F(ZoneTest, CopyPasteAndCopyFrom) {
    auto source = std::make_unique<QxZoneHandler>(&info, 0, true);
    QxZoneHandler target(&info, 0, true);
    addKeys(*source, 0, 3);
    QxZone* gone = addKeys(*source, 5, 6);
    addKeys(*source, 10, 12);
    gone->inUse = true;
    source->remZone(gone);
    addKeys(target, 60, 70);
    source->copy();
    // Pasting the copy source onto itself changes nothing.
    source->paste(); // onto itself: nothing
    EXPECT_EQ(source->getNumZones(), 3u);
    // Pasting replaces the target's {60,70} with the source's visible zones.
    target.paste();
    EXPECT_EQ(keysOf(target), (std::vector<std::pair<int, int>>{{0, 3}, {10, 12}}));
    // Destroying the source clears the copy handler, so the next paste leaves the target as it is.
    source.reset();
    EXPECT_EQ(getCopyHandler(), nullptr) << "a destroyed copy handler is forgotten";
    target.paste();
    EXPECT_EQ(target.getNumZones(), 2u);

    QxZoneHandler other(&info, 0, true);
    other.copyFrom(&target);
    EXPECT_EQ(keysOf(other), keysOf(target));
}

// randomize(0) clears all zones. Each seed must give sorted, non-overlapping zones within 0..127,
// and at least one zone across the seeds must be wider than one key.
TEST_F(ZoneTest, RandomLayouts) {
    QxZoneHandler h(&info, 0, true);
    addKeys(h, 0, 5);
    h.randomize(0);
    EXPECT_EQ(h.getNumZones(), 0u);
    bool anyWide = false;
    for (int32_t seed : {1, 99, 12345, 777777}) {
        QxLIB::setRandState(seed);
        h.randomize(128);
        int lastHi = -1;
        for (QxZone* z : h.zones) {
            EXPECT_GT(z->lo, lastHi) << "zones never overlap";
            EXPECT_LE(z->lo, z->hi);
            EXPECT_LE(z->hi, 127);
            anyWide = anyWide || z->hi > z->lo;
            lastHi = z->hi;
        }
    }
    EXPECT_TRUE(anyWide) << "runs of hits grow zones";
}

// getZoneIdxForKey returns a one-based zone number, or 0 where no zone covers the key. On
// overlapping keys, 2 and 3 map to the later zone, 2.
TEST_F(ZoneTest, FloatHandlerMapsKeysToZoneNumbers) {
    QxFloatZoneHandler h(&info, 0, true, 1, -3);
    addKeys(h, 0, 3);
    QxZone* second = addKeys(h, 2, 5);
    EXPECT_EQ(h.zoneCount, 2.0f);
    for (unsigned long key = 0; key < 2; ++key) EXPECT_EQ(h.getZoneIdxForKey(key), 1u);
    for (unsigned long key = 2; key < 6; ++key) EXPECT_EQ(h.getZoneIdxForKey(key), 2u);
    EXPECT_EQ(h.getZoneIdxForKey(6), 0u);
    EXPECT_EQ(h.getZoneIdxForKey(500), 0u);
    EXPECT_EQ(h.zoneLo[1], 2.0f);
    second->setHi(9); // the zone's own setter rebuilds the maps
    EXPECT_EQ(h.getZoneIdxForKey(9), 2u);
    EXPECT_EQ(h.getViewOffset(1), 1);
    EXPECT_EQ(h.getViewOffset(0), 0);
    EXPECT_EQ(h.getStateOffset(), 0);
    // Removing the zone rebuilds the map and zoneCount.
    h.remZone(second);
    EXPECT_EQ(h.getZoneIdxForKey(4), 0u);
    EXPECT_EQ(h.zoneCount, 1.0f);
}

// Fills all 128 keys with one-key zones; a 129th zone is refused.
TEST_F(ZoneTest, FloatHandlerHoldsAtMost128Zones) {
    QxFloatZoneHandler h(&info, 0, true);
    for (int k = 0; k < 128; ++k) addKeys(h, k, k);
    QxZone* extra = h.createZone(0);
    EXPECT_FALSE(h.addZone(extra));
    h.deleteZone(extra);
    QxZoneHandler plain(&info, 0, true);
    addKeys(plain, 3, 4);
    const std::vector<uint32_t> words = writeWords(plain);
    WordChunk in(words);
    // A plain handler's record is refused as foreign, and the full handler keeps its 128 zones.
    EXPECT_EQ(h.read(in.chunk, false), kQxReadForeign);
    EXPECT_EQ(h.getNumZones(), 128u);
}

// Only handler a, built with false, is listed in info.initModules. instanceInit(2) clears a and b,
// which share a's information and number 2. c, d and e keep their zones. Every handler joins the
// instance list, and destruction removes it from both lists.
TEST_F(ZoneTest, RegistrationAndInstanceInit) {
    info.instanceNumber = 7;
    QxSystemInfo otherInfo{64, nullptr, nullptr, nullptr};
    otherInfo.instanceNumber = 8;
    {
        QxZoneHandler a(&info, 2, false);
        QxZoneHandler b(&info, 2, true);
        QxZoneHandler c(&info, 3, true);
        QxZoneHandler d(&otherInfo, 2, true);
        QxZoneHandler e(nullptr, 2, true);
        EXPECT_EQ(info.initModules, (std::vector<QxInitInterface*>{&a}));
        for (QxZoneHandler* h : {&a, &b, &c, &d, &e}) addKeys(*h, 1, 2);
        a.instanceInit(2);
        EXPECT_EQ(a.getNumZones(), 0u);
        EXPECT_EQ(b.getNumZones(), 0u);
        EXPECT_EQ(c.getNumZones(), 1u);
        EXPECT_EQ(d.getNumZones(), 1u);
        EXPECT_EQ(e.getNumZones(), 1u);
        addKeys(b, 1, 2);
        b.doFullInit();
        EXPECT_EQ(b.getNumZones(), 0u);
        EXPECT_EQ(getZoneHandlerInstanceList().size(), 5u);
    }
    EXPECT_TRUE(info.initModules.empty());
    EXPECT_TRUE(getZoneHandlerInstanceList().empty());
}

} // namespace
