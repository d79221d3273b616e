#pragma once
// Key zones (ranges of MIDI keys 0..127) and the handlers that own them. An audio side may walk a
// handler's zones while the editor changes them: every change of the list runs between the
// handler's `modifying` flag and a wait for the audio side's `audioLock` to clear, and a zone the
// audio side holds (`inUse`) is only marked removed and deleted later by tryCleanUp.
//
// The audio side's part: set the lock (setAudioLock(true)) before it reads getZones(), which is
// empty while the editor modifies the list, and clear it afterwards; set a zone's inUse while it
// must stay alive.
#include <atomic>
#include <cstdint>
#include <vector>

#include "QxChunk.h"
#include "QxCopyHelper.h"
#include "QxSystemInfo.h"

class QxZone;
class QxZoneHandler;
class QxFloatZoneHandler;

class QxZoneListener {
public:
    virtual ~QxZoneListener() = default;
    // editor thread; after the zone's keys changed
    virtual void zoneChanged(QxZone* zone) = 0;
};

class QxZoneInformer {
public:
    virtual ~QxZoneInformer() = default;
    // The same listener may be added twice; it is then told twice.
    virtual void addZoneListener(QxZoneListener* listener);
    // Removes the first entry equal to the listener.
    virtual void removeZoneListener(QxZoneListener* listener);
    virtual bool hasZoneListener(QxZoneListener* listener);

    // Not owned, in registration order.
    std::vector<QxZoneListener*> listeners;
};

class QxZone : public QxChunkableClass, public QxZoneInformer {
public:
    // What read() answers for a record that does not start with the zone's type word 0.
    static constexpr int kReadWrongType = 4;

    QxZone() = default;
    ~QxZone() override = default;
    QxZone(const QxZone&) = delete;
    QxZone& operator=(const QxZone&) = delete;

    // Record: 0, lo, hi. Keys outside 0..127 are refused (kQxReadForeign) without a change.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    // The setters store and then tell every listener in registration order.
    virtual void setHiLoKey(int lowKey, int highKey);
    virtual void setHi(int highKey);
    virtual void setLo(int lowKey);
    virtual int getType() { return 0; }
    virtual void zoneHook() {}

    int32_t classNumber = 0;
    int32_t lo = 0;
    int32_t hi = 0;
    // Set by the audio side while the zone must not be deleted.
    std::atomic<bool> inUse{false};
    // Marked for removal: lookups skip it; it waits in the handler's removal list.
    std::atomic<bool> removed{false};

protected:
    void tellListeners();
};

// A zone that rebuilds its handler's key maps whenever its keys change.
class QxFloatZone : public QxZone {
public:
    explicit QxFloatZone(QxFloatZoneHandler* owner) : owner(owner) {}

    void setHiLoKey(int lowKey, int highKey) override;
    void setHi(int highKey) override;
    void setLo(int lowKey) override;

    QxFloatZoneHandler* owner; // not owned
};

class QxZoneHandlerInterface {
public:
    virtual ~QxZoneHandlerInterface() = default;
    virtual QxChunkableClass* getChunkInterface() = 0;
    // False when the audio side stayed busy: the zone is not added and stays the caller's.
    virtual bool addZone(QxZone* zone) = 0;
    virtual void remZone(QxZone* zone) = 0;
    virtual void clearZones(bool deferred) = 0;
    virtual void deleteZone(QxZone* zone) = 0;
    virtual int read(QxChunk& chunk, bool skip) = 0;
    virtual void write(QxChunk& chunk) = 0;
    // A new zone, owned by the caller until addZone takes it.
    virtual QxZone* createZone(int type) = 0;
    virtual const char* getTypeString(int type) = 0;
    virtual QxZone* keyToZone(int key) = 0;
    virtual std::vector<QxZone*>& getZones() = 0;
    virtual bool getPossibleRange(int key, int& hi) = 0;
    virtual bool tryCleanUp() = 0;
    virtual bool checkAudioLock() = 0;
    virtual bool isAudioLocked() = 0;
    virtual unsigned long getNumZones() = 0;
    virtual void setAudioLock(bool locked) = 0;
    virtual void keySelected(int key) = 0;
    virtual int getViewOffset(int n) = 0;
    virtual int getStateOffset() = 0;
    virtual void setStateOffset(int offset) = 0;
    virtual QxZone* IndexToZone(unsigned long n) = 0;
    virtual long zoneToIndex(QxZone* zone) = 0;
    virtual unsigned long getZoneIdxForKey(unsigned long key) = 0;
    virtual long getChangeCount() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    virtual void randomize(unsigned long keys) = 0;
    virtual void customOperation1(long, long) {}
    virtual void customOperation2(long, long) {}
    virtual void customOperation3(long, long) {}
    virtual void customOperation4(long, long) {}
    virtual void customOperation5(long, long) {}

    // Set by an owner, read and cleared by the zone view.
    bool zonesChanged = false;
    QxSystemInfo* sysInfo = nullptr; // not owned; may be null
};

class QxZoneHandler : public QxChunkableClass, public QxZoneHandlerInterface, public QxInitInterface {
public:
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kMarker = 520860; // 0x7F29C
    static constexpr int kDefaultAudioWaits = 1000;

    // editor thread; registers with sysInfo's init modules unless notRegistered.
    QxZoneHandler(QxSystemInfo* sysInfo, unsigned long layer, bool notRegistered);
    ~QxZoneHandler() override;
    QxZoneHandler(const QxZoneHandler&) = delete;
    QxZoneHandler& operator=(const QxZoneHandler&) = delete;

    QxChunkableClass* getChunkInterface() override { return this; }
    bool addZone(QxZone* zone) override;
    void remZone(QxZone* zone) override;
    void clearZones(bool deferred) override;
    void deleteZone(QxZone* zone) override;
    virtual void consolidate(int lowest, int limit);
    // Record: version 1, marker, count, then type and zone words per zone. Reading adds to the
    // zones held; a refused record adds nothing.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    QxZone* createZone(int type) override;
    const char* getTypeString(int) override { return "empty"; }
    QxZone* keyToZone(int key) override;
    std::vector<QxZone*>& getZones() override;
    bool getPossibleRange(int key, int& hi) override;
    bool tryCleanUp() override;
    bool checkAudioLock() override;
    bool isAudioLocked() override { return audioLock.load(); }
    unsigned long getNumZones() override { return static_cast<unsigned long>(zones.size()); }
    void setAudioLock(bool locked) override { audioLock.store(locked); }
    void keySelected(int) override {}
    int getViewOffset(int) override { return 0; }
    int getStateOffset() override { return 0; }
    void setStateOffset(int) override {}
    QxZone* IndexToZone(unsigned long n) override;
    long zoneToIndex(QxZone* zone) override;
    virtual void instanceInit(unsigned long layer);
    unsigned long getZoneIdxForKey(unsigned long) override { return ~0ul; }
    long getChangeCount() override { return 0; }
    void copy() override;
    void paste() override;
    void randomize(unsigned long keys) override;

    void copyFrom(QxZoneHandler* other);
    void insertIntoRemove(QxZone* zone);
    // The most zones the handler can hold.
    virtual unsigned long maxZones() const { return ~0ul; }

    // QxInitInterface
    void doFullInit() override { clearZones(false); }
    QxInitInterface* createClone() override { return nullptr; }

    bool keepEmpty = true;
    std::vector<QxZone*> zones; // owned, sorted by lo (equal lo: later additions after)
    std::vector<QxZone*> pendingRemoval;
    std::vector<QxZone*> shadowZones;
    std::atomic<bool> audioLock{false};
    std::atomic<bool> modifying{false};
    // How many 1 ms waits the handshake allows the audio side.
    int maxAudioWaits = kDefaultAudioWaits;

protected:
    // Deletes a zone that is no longer in any list of this handler.
    void forget(QxZone* zone);
    // Takes the zone out of the list under the audio handshake and deletes it; false, with the
    // zone still listed, when the audio side held out.
    bool eraseAndForget(QxZone* zone);
    // Copies the non-removed zones of another handler (the paste body).
    void addCopiesOf(const QxZoneHandler& other);
};

// A handler with 128-entry key maps of floats for code that reads zone numbers per key.
class QxFloatZoneHandler : public QxZoneHandler {
public:
    static constexpr int kMaxZones = 128;

    QxFloatZoneHandler(QxSystemInfo* sysInfo, unsigned long layer, bool notRegistered, int viewOffset = 0,
                       int stateOffset = 0);

    // Refuses a zone beyond the maps' 128 entries.
    bool addZone(QxZone* zone) override;
    void remZone(QxZone* zone) override;
    void clearZones(bool deferred) override;
    QxZone* createZone(int type) override;
    unsigned long maxZones() const override { return kMaxZones; }
    int getViewOffset(int n) override { return n == viewOffset ? 1 : 0; }
    int getStateOffset() override { return stateOffset < 0 ? 0 : stateOffset; }
    void setStateOffset(int offset) override { stateOffset = offset; }
    // The 1-based zone number at the key, 0 for none (also for keys beyond the map).
    unsigned long getZoneIdxForKey(unsigned long key) override;

    // Rebuilds the maps from the zones in list order (a later zone wins on shared keys).
    void update();

    float zoneLo[kMaxZones] = {};
    float zoneHi[kMaxZones] = {};
    float keyMap[128] = {};
    float zoneCount = 0.0f;
    int32_t viewOffset;
    int32_t stateOffset;
};

// Every live zone handler, in construction order.
std::vector<QxZoneHandler*>& getZoneHandlerInstanceList();
// The handler last given copy (a reference, not a snapshot); null when none or destroyed.
QxZoneHandler* getCopyHandler();
std::vector<QxZoneHandlerInterface*>* getStaticZoneHandlerContainerInstanceList();
QxZoneHandlerInterface* getCopyZoneHandlerContainer();
void setCopyZoneHandlerContainer(QxZoneHandlerInterface* container);
QxCopyHelper* getStaticZoneHandlerContainerCopyHelper();
