/*
 * Zones hold a key range and tell their listeners after every change. Handlers own a list of zones
 * sorted by lo, and change it only between raising `modifying` and a wait (checkAudioLock) for the
 * audio side's lock to drop. remZone and clearZones either erase and delete a zone at once or,
 * when the zone is in use or the audio side holds out, mark it removed and park it in
 * pendingRemoval until tryCleanUp succeeds. Handlers serialize as version, marker, count and one
 * record per zone. Copy and paste go through a file-wide pointer to the last handler copied; the
 * float handler rebuilds per-key float maps after each change.
 */
#include "QxZone.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "QxChunkRead.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"

namespace {

// Not owned. The copied handler's destructor resets this to null, so a paste after that handler is
// gone does nothing.
QxZoneHandler* copyHandler = nullptr;
QxZoneHandlerInterface* copyZoneHandlerContainer = nullptr;

// MIDI key range; read() refuses any stored key outside it.
bool validKey(int key) {
    return key >= 0 && key <= 127;
}

// Matches by pointer identity.
template <class T> bool contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Removes only the first match, so a pointer listed twice keeps its second entry.
template <class T> void eraseFirst(std::vector<T*>& list, const T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

} // namespace

// Built on first use as a function-local static, so handlers built during static initialisation
// can still register.
std::vector<QxZoneHandler*>& getZoneHandlerInstanceList() {
    static std::vector<QxZoneHandler*> list;
    return list;
}

QxZoneHandler* getCopyHandler() {
    return copyHandler;
}

std::vector<QxZoneHandlerInterface*>* getStaticZoneHandlerContainerInstanceList() {
    static std::vector<QxZoneHandlerInterface*> list;
    return &list;
}

QxZoneHandlerInterface* getCopyZoneHandlerContainer() {
    return copyZoneHandlerContainer;
}

void setCopyZoneHandlerContainer(QxZoneHandlerInterface* container) {
    copyZoneHandlerContainer = container;
}

QxCopyHelper* getStaticZoneHandlerContainerCopyHelper() {
    return &s_QxZoneHandlerDimensionalCopyHelper;
}

// ---- listeners and zones ----

void QxZoneInformer::addZoneListener(QxZoneListener* listener) {
    listeners.push_back(listener);
}

void QxZoneInformer::removeZoneListener(QxZoneListener* listener) {
    eraseFirst(listeners, listener);
}

bool QxZoneInformer::hasZoneListener(QxZoneListener* listener) {
    return contains(listeners, listener);
}

void QxZone::tellListeners() {
    // A listener may unregister itself while it is told; walk a copy.
    const std::vector<QxZoneListener*> current = listeners;
    for (QxZoneListener* listener : current)
        if (listener) listener->zoneChanged(this);
}

void QxZone::setHiLoKey(int lowKey, int highKey) {
    lo = lowKey;
    hi = highKey;
    // Both keys are stored before listeners run, so every listener sees the complete new range.
    tellListeners();
}

void QxZone::setHi(int highKey) {
    hi = highKey;
    tellListeners();
}

void QxZone::setLo(int lowKey) {
    lo = lowKey;
    tellListeners();
}

void QxZone::write(QxChunk& chunk) {
    chunk.addInt(0);
    chunk.addInt(lo);
    chunk.addInt(hi);
}

// Availability is checked before each getInt, so a short chunk answers kQxReadMissing without
// reading past its end. With skip, the three words are consumed and nothing changes.
int QxZone::read(QxChunk& chunk, bool skip) {
    if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
    if (chunk.getInt() != 0) return kReadWrongType;
    if (!qxWordsAvailable(chunk, 2)) return kQxReadMissing;
    const int storedLo = chunk.getInt();
    const int storedHi = chunk.getInt();
    if (skip) return kQxReadOk;
    // Both keys are checked before either is stored, so a refused record leaves the zone as it
    // was.
    if (!validKey(storedLo) || !validKey(storedHi)) return kQxReadForeign;
    // The range is first widened to 0..127, and each key is then set through the virtual setters.
    // As a result, listeners are told twice, and a QxFloatZone rebuilds its handler's maps each
    // time.
    lo = 0;
    hi = 127;
    setLo(storedLo);
    setHi(storedHi);
    return kQxReadOk;
}

void QxFloatZone::setHiLoKey(int lowKey, int highKey) {
    // The base setter tells listeners first; only then does the owner rebuild its maps.
    QxZone::setHiLoKey(lowKey, highKey);
    if (owner) owner->update();
}

void QxFloatZone::setHi(int highKey) {
    QxZone::setHi(highKey);
    if (owner) owner->update();
}

void QxFloatZone::setLo(int lowKey) {
    QxZone::setLo(lowKey);
    if (owner) owner->update();
}

// ---- handler ----

QxZoneHandler::QxZoneHandler(QxSystemInfo* info, unsigned long layer, bool unregistered) {
    sysInfo = info;
    initLayer = layer;
    copyType = -1;
    dimensionalCopyType = -1;
    clipStart = 0;
    clipEnd = 0;
    notRegistered = unregistered;
    // Joins the global list before registering with sysInfo, so instanceInit on any handler can
    // find it.
    getZoneHandlerInstanceList().push_back(this);
    if (sysInfo && !notRegistered) sysInfo->addInitModule(this);
}

QxZoneHandler::~QxZoneHandler() {
    eraseFirst(getZoneHandlerInstanceList(), this);
    if (copyHandler == this) copyHandler = nullptr;
    // The zones this file puts in pendingRemoval are also in zones and are deleted here, so the
    // removal list is only cleared, not deleted a second time.
    for (QxZone* zone : zones) delete zone;
    zones.clear();
    pendingRemoval.clear();
    if (sysInfo && !notRegistered) sysInfo->removeInitModule(static_cast<QxInitInterface*>(this));
}

bool QxZoneHandler::checkAudioLock() {
    // Returns true at once when the audio side is idle. Otherwise it polls every 1 ms, up to
    // maxAudioWaits times (about a second with the default), and shows a message box if the lock
    // is still held.
    if (!audioLock.load()) return true;
    for (int i = 0; i < maxAudioWaits; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!audioLock.load()) return true;
    }
    QxMSGBOX("Can't delete Zone. Reduce CPU Usage and try again.");
    return false;
}

bool QxZoneHandler::addZone(QxZone* zone) {
    // Refuses null, a full handler, or a zone already listed; in each case the zone stays the
    // caller's.
    if (!zone || zones.size() >= maxZones() || contains(zones, zone)) return false;
    // The insertion point is the first zone with a greater lo, so an equal lo goes after existing
    // ones. For example, with lo values 0, 10 and 20, a new zone with lo 10 goes in at index 2.
    auto at = std::find_if(zones.begin(), zones.end(), [&](const QxZone* z) { return z->lo > zone->lo; });
    const auto index = at - zones.begin();
    // While modifying is true, getZones hands out shadowZones. Raising the flag before the wait
    // means an audio reader that arrives during the wait gets that list instead of the one being
    // changed.
    modifying.store(true);
    const bool ok = checkAudioLock();
    if (ok) zones.insert(zones.begin() + index, zone);
    modifying.store(false);
    return ok;
}

void QxZoneHandler::insertIntoRemove(QxZone* zone) {
    if (!contains(pendingRemoval, zone)) pendingRemoval.push_back(zone);
}

void QxZoneHandler::forget(QxZone* zone) {
    // A zone deferred earlier may still be listed for removal; it must not stay there once deleted.
    eraseFirst(pendingRemoval, zone);
    deleteZone(zone);
}

// Erases under the handshake but deletes only after `modifying` is lowered. When the wait fails,
// nothing is erased and the zone stays listed.
bool QxZoneHandler::eraseAndForget(QxZone* zone) {
    modifying.store(true);
    const bool ok = checkAudioLock();
    if (ok) eraseFirst(zones, zone);
    modifying.store(false);
    if (ok) forget(zone);
    return ok;
}

void QxZoneHandler::deleteZone(QxZone* zone) {
    delete zone;
}

void QxZoneHandler::remZone(QxZone* zone) {
    if (!zone || !contains(zones, zone)) return;
    // Marked first, so lookups and drawing skip the zone even while it waits for deletion. A zone
    // that is held and a busy audio side both lead to the same deferral.
    zone->removed.store(true);
    if (zone->inUse.load()) {
        insertIntoRemove(zone);
        return;
    }
    if (!eraseAndForget(zone)) insertIntoRemove(zone);
}

void QxZoneHandler::clearZones(bool deferred) {
    const std::vector<QxZone*> all = zones;
    // Deferred mode only marks every zone and parks it for tryCleanUp; the list is left untouched.
    if (deferred) {
        for (QxZone* zone : all) {
            zone->removed.store(true);
            insertIntoRemove(zone);
        }
        return;
    }
    // Once the audio side has held out for a whole handshake, the rest are deferred at once
    // rather than waiting a second per zone.
    bool audioHeld = false;
    for (QxZone* zone : all) {
        zone->removed.store(true);
        if (zone->inUse.load() || audioHeld) {
            insertIntoRemove(zone);
            continue;
        }
        if (!eraseAndForget(zone)) {
            audioHeld = true;
            insertIntoRemove(zone);
        }
    }
}

bool QxZoneHandler::tryCleanUp() {
    // Answers false without work when the audio side holds its lock, a change is in progress, or
    // nothing waits. True means removal was attempted, not that the list is now empty.
    if (audioLock.load() || modifying.load() || pendingRemoval.empty()) return false;
    size_t i = 0;
    while (i < pendingRemoval.size()) {
        QxZone* zone = pendingRemoval[i];
        // A zone still held stops the whole walk; the remaining entries wait for the next call.
        if (zone->inUse.load()) return true;
        if (!contains(zones, zone)) {
            pendingRemoval.erase(pendingRemoval.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A successful erase restarts from index 0, because forget has already shrunk
        // pendingRemoval. A failed one moves on, so the loop ends.
        if (eraseAndForget(zone))
            i = 0;
        else
            ++i;
    }
    return true;
}

// Clamps each zone into lowest..limit-1 through the setters. A zone lying wholly beyond the limit
// ends with hi below lo; for example, with limit 100 the zone 120..127 becomes lo 120, hi 99.
void QxZoneHandler::consolidate(int lowest, int limit) {
    for (QxZone* zone : zones) {
        if (zone->lo < lowest) zone->setLo(lowest);
        if (zone->hi >= limit) zone->setHi(limit - 1);
    }
}

QxZone* QxZoneHandler::createZone(int) {
    return new QxZone();
}

// Takes the first non-removed match in list order, which is the lowest-starting zone covering the
// key. It reads through getZones, so during a change it searches shadowZones.
QxZone* QxZoneHandler::keyToZone(int key) {
    for (QxZone* zone : getZones())
        if (zone->lo <= key && key <= zone->hi && !zone->removed.load()) return zone;
    return nullptr;
}

std::vector<QxZone*>& QxZoneHandler::getZones() {
    return modifying.load() ? shadowZones : zones;
}

// Answers whether the key is uncovered. If so, hi is set to the key just before the next zone
// starting above it, or 127 when there is none. Because of the lo order, the first zone starting
// above the key ends the walk. Example: with zones 0..3 and 10..12, key 5 gives true and hi 9,
// while key 2 gives false.
bool QxZoneHandler::getPossibleRange(int key, int& hi) {
    hi = 127;
    for (const QxZone* zone : zones) {
        if (zone->lo > key) {
            hi = zone->lo - 1;
            return true;
        }
        if (zone->lo <= key && key <= zone->hi) return false;
    }
    return true;
}

// Counts only zones not marked removed, matching zoneToIndex.
QxZone* QxZoneHandler::IndexToZone(unsigned long n) {
    for (QxZone* zone : zones) {
        if (zone->removed.load()) continue;
        if (n == 0) return zone;
        --n;
    }
    return nullptr;
}

long QxZoneHandler::zoneToIndex(QxZone* zone) {
    // Gives -1 while the list is being changed or for an unlisted zone. Removed zones ahead of the
    // target are not counted.
    if (modifying.load() || !zone) return -1;
    long index = 0;
    for (QxZone* z : zones) {
        if (z == zone) return index;
        if (!z->removed.load()) ++index;
    }
    return -1;
}

void QxZoneHandler::instanceInit(unsigned long layer) {
    if (!sysInfo) return;
    // Walks a copy of the list because clearZones may run listener code. Every handler on the same
    // layer with the same instanceNumber is cleared, this one included.
    const std::vector<QxZoneHandler*> handlers = getZoneHandlerInstanceList();
    for (QxZoneHandler* handler : handlers) {
        if (handler->initLayer == layer && handler->sysInfo &&
            handler->sysInfo->instanceNumber == sysInfo->instanceNumber)
            handler->clearZones(false);
    }
}

void QxZoneHandler::copy() {
    // Keeps a reference only; paste reads the copied handler's zones as they are at paste time.
    copyHandler = this;
}

void QxZoneHandler::addCopiesOf(const QxZoneHandler& other) {
    const std::vector<QxZone*> source = other.zones;
    for (QxZone* zone : source) {
        if (zone->removed.load()) continue;
        // Each copy is made by this handler's createZone with the source zone's type. A copy that
        // addZone refuses is deleted here.
        QxZone* copy = createZone(zone->getType());
        copy->setHiLoKey(zone->lo, zone->hi);
        if (!addZone(copy)) deleteZone(copy);
    }
}

void QxZoneHandler::paste() {
    copyFrom(copyHandler);
}

void QxZoneHandler::copyFrom(QxZoneHandler* other) {
    // Null and self are ignored, so pasting onto the copied handler does not clear it.
    if (!other || other == this) return;
    clearZones(false);
    addCopiesOf(*other);
}

void QxZoneHandler::randomize(unsigned long keys) {
    clearZones(false);
    float r = QxLIB::getRandValue(0);
    // With zero keys the handler is only cleared.
    if (keys == 0) return;
    keys = std::min(keys, 128ul); // zones cover MIDI keys only
    // Example: with r 0.5 and 128 keys, base is about 0.0082. Every fourth key halves the chance.
    // After a miss, the chance stays at base until the first hit and then shrinks by 0.75 each
    // step. After a new zone, it jumps to base*6+0.7 for the first zone and base*3+0.4 after that.
    float base = r * 2.1f / static_cast<float>(keys);
    float chance = base;
    long last = -1;
    for (unsigned long i = 0; i < keys; ++i) {
        const float factor = i % 4 == 0 ? 0.5f : 1.0f;
        r = QxLIB::getRandValue(0);
        if (r < factor * chance) {
            if (last >= 0 && static_cast<long>(i) == last + 1) {
                // A hit next to the previous one grows that zone.
                if (QxZone* zone = keyToZone(static_cast<int>(last))) zone->setHi(static_cast<int>(i));
                chance *= 0.9f;
            } else {
                QxZone* zone = createZone(0);
                zone->setHiLoKey(static_cast<int>(i), static_cast<int>(i));
                if (!addZone(zone)) deleteZone(zone);
                chance = last == -1 ? base * 6.0f + 0.7f : base * 3.0f + 0.4f;
                base *= 0.93f;
            }
            last = static_cast<long>(i);
        } else {
            chance = last == -1 ? base : chance * 0.75f;
        }
    }
}

void QxZoneHandler::write(QxChunk& chunk) {
    chunk.addInt(kVersion);
    chunk.addInt(kMarker);
    // The count is the whole list, including zones marked removed, and every listed zone is
    // written.
    chunk.addInt(static_cast<int>(getNumZones()));
    for (QxZone* zone : zones) {
        chunk.addInt(zone->getType());
        zone->write(chunk);
    }
}

int QxZoneHandler::read(QxChunk& chunk, bool skip) {
    if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
    const int version = chunk.getInt();
    if (version > 0) {
        // Older records (version 0 or less) carry no marker: the count follows directly.
        if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
        if (chunk.getInt() != kMarker) return kQxReadForeign;
        if (version > kVersion) return kQxReadNewer;
    }
    if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
    const int count = chunk.getInt();
    if (count < 0) return kQxReadForeign;
    // Each zone is its type word and three words of its own.
    if (!qxWordsAvailable(chunk, static_cast<uint64_t>(count), 4)) return kQxReadMissing;
    // The capacity check is skipped when only skipping, since nothing will be added.
    if (!skip && zones.size() + static_cast<uint64_t>(count) > maxZones()) return kQxReadForeign;

    // Every zone is read before any is added, so a bad zone leaves the handler as it was.
    std::vector<QxZone*> staged;
    staged.reserve(static_cast<size_t>(count));
    int answer = kQxReadOk;
    for (int i = 0; i < count; ++i) {
        // The type word chooses the zone class; the zone then reads its own three words.
        QxZone* zone = createZone(chunk.getInt());
        if (zone->read(chunk, false) != kQxReadOk) {
            deleteZone(zone);
            answer = kQxReadForeign;
            break;
        }
        staged.push_back(zone);
    }
    if (answer != kQxReadOk || skip) {
        for (QxZone* zone : staged) deleteZone(zone);
        return answer;
    }
    for (QxZone* zone : staged)
        if (!addZone(zone)) deleteZone(zone);
    // With keepEmpty off, an empty record yields one default zone covering keys 0..3.
    if (!keepEmpty && count == 0) {
        QxZone* zone = createZone(0);
        zone->setHiLoKey(0, 3);
        if (!addZone(zone)) deleteZone(zone);
    }
    return kQxReadOk;
}

// ---- float handler ----

QxFloatZoneHandler::QxFloatZoneHandler(QxSystemInfo* info, unsigned long layer, bool unregistered, int view,
                                       int state)
    : QxZoneHandler(info, layer, unregistered), viewOffset(view), stateOffset(state) {
    // Fills the maps for the empty list right away.
    update();
}

bool QxFloatZoneHandler::addZone(QxZone* zone) {
    const bool ok = QxZoneHandler::addZone(zone);
    // The maps are rebuilt even when the add was refused.
    update();
    return ok;
}

void QxFloatZoneHandler::remZone(QxZone* zone) {
    QxZoneHandler::remZone(zone);
    update();
}

void QxFloatZoneHandler::clearZones(bool deferred) {
    QxZoneHandler::clearZones(deferred);
    update();
}

QxZone* QxFloatZoneHandler::createZone(int) {
    return new QxFloatZone(this);
}

unsigned long QxFloatZoneHandler::getZoneIdxForKey(unsigned long key) {
    // Keys 128 and above answer 0, meaning no zone.
    return key < 128 ? static_cast<unsigned long>(keyMap[key]) : 0ul;
}

void QxFloatZoneHandler::update() {
    // Stale zoneLo and zoneHi entries beyond the current count are not cleared.
    std::fill(std::begin(keyMap), std::end(keyMap), 0.0f);
    const size_t count = std::min<size_t>(zones.size(), kMaxZones);
    for (size_t n = 0; n < count; ++n) {
        const QxZone* zone = zones[n];
        zoneLo[n] = static_cast<float>(zone->lo);
        zoneHi[n] = static_cast<float>(zone->hi);
        if (zone->hi < zone->lo) continue;
        const int first = std::max(zone->lo, 0);
        const int last = std::min(zone->hi, 127);
        // Stores the 1-based list position. Example: with zones 0..3 then 2..5, keys 0 and 1 map
        // to 1 and keys 2..5 map to 2. A zone with hi below lo gets its bounds stored but no keys.
        for (int k = first; k <= last; ++k) keyMap[k] = static_cast<float>(n + 1);
    }
    zoneCount = static_cast<float>(zones.size());
}
