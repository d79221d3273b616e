#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class QxSystemInfo;

// Sync mode of an effect: index into its sync list set (0 full, 1 straight, 2 straight plus
// triplet, 3 straight plus dotted).
using QxSyncFilter = int32_t;

// Rows of the division table: straight (0..8, row 0 "OFF"), triplet (9..16), dotted (17..24).
enum QxSyncTypes {
    QxSyncOFF = 0,
    QxSync1_1,
    QxSync1_2,
    QxSync1_4,
    QxSync1_8,
    QxSync1_16,
    QxSync1_32,
    QxSync1_64,
    QxSync1_128,
    QxSync1_1T,
    QxSync1_2T,
    QxSync1_4T,
    QxSync1_8T,
    QxSync1_16T,
    QxSync1_32T,
    QxSync1_64T,
    QxSync1_128T,
    QxSync1_1P,
    QxSync1_2P,
    QxSync1_4P,
    QxSync1_8P,
    QxSync1_16P,
    QxSync1_32P,
    QxSync1_64P,
    QxSync1_128P,
    QxSyncNumTypes
};

enum SyncStraight4to32 { SyncStraight1_4 = 0, SyncStraight1_8, SyncStraight1_16, SyncStraight1_32 };

enum Sync4to32withTriplets {
    SyncTrip1_4 = 0,
    SyncTrip1_4T,
    SyncTrip1_8,
    SyncTrip1_8T,
    SyncTrip1_16,
    SyncTrip1_16T,
    SyncTrip1_32,
    SyncTrip1_32T
};

enum SyncModi { SyncModiStraight4to32 = 0, SyncModi4to32withTriplets = 1, SyncModiComplete = 2 };

// Division table: lengths in bars (whole notes) and names.
extern const double QxSyncValues[QxSyncNumTypes];
extern const char* const QxSyncStrings[QxSyncNumTypes];

// Table access. Row indices out of range are clamped to the table.
double getSyncValue(QxSyncTypes t);
const char* getSyncName(QxSyncTypes t);
const double* getSyncValues();
double getSamplesForSync(QxSyncTypes t, QxSystemInfo& info);

// Control value (0..1) to division and back. Values outside 0..1 are clamped first.
QxSyncTypes getCompleteWithOff(float v);
double getGenericCompleteWithOff(QxSyncTypes t);
SyncStraight4to32 getSyncStraight4to32(float v);
double getGenericSyncStraight4to32(SyncStraight4to32 s);
double getSamplesForSync(SyncStraight4to32 s, QxSystemInfo& info);
QxSyncTypes getGlobalSync(SyncStraight4to32 s);
Sync4to32withTriplets getSync4to32withTriplets(float v);
double getGenericSync4to32withTriplets(Sync4to32withTriplets s);
double getSamplesForSync(Sync4to32withTriplets s, QxSystemInfo& info);
QxSyncTypes getGlobalSync(Sync4to32withTriplets s);
double getGenericSyncValue(SyncModi m, int s);
double getGenericSamplesForSync(QxSystemInfo& info, SyncModi m, int s);
const char* getSyncName(SyncModi m, int s);

// Distances in samples from the current song position to the next division boundary.
double getSyncToNext(QxSyncTypes t, QxSystemInfo& info);
double syncToNext(QxSyncTypes t, QxSystemInfo& info);
int64_t getSamplesToNext32(const QxSystemInfo& info, double ppq);
int64_t getSamplesToNext16(const QxSystemInfo& info, double ppq);
int64_t getSamplesToNext8(const QxSystemInfo& info, double ppq);
int64_t getSamplesToNext4(const QxSystemInfo& info, double ppq);
int64_t getSamplesToNext2(const QxSystemInfo& info, double ppq);
int64_t getSamplesToNext1(const QxSystemInfo& info, double ppq);

struct QxSyncListEntry {
    double length; // in beats
    char name[16]; // at most 15 characters
};

// One selectable list of divisions. Owns its entries.
class QxSyncList {
public:
    QxSyncList() = default;
    explicit QxSyncList(uint32_t n) { create(n); }
    QxSyncList(std::initializer_list<QxSyncListEntry> rows);
    ~QxSyncList();
    QxSyncList(const QxSyncList&) = delete;
    QxSyncList& operator=(const QxSyncList&) = delete;

    // Replaces the entries by n zeroed ones and sets the count values.
    void create(uint32_t n);
    // Replaces the entries by the given rows.
    void assign(std::initializer_list<QxSyncListEntry> rows);
    // Copies the name, cut to 15 characters; out-of-range indices are ignored.
    void setEntry(uint32_t i, double length, const char* name);

    // Nearest row for a control value: trunc((count - 1) * v + 0.5), clamped to the list.
    uint32_t getIndex(float v) const;
    // Row access clamped to the list; an empty list gives 0 and "".
    double getLength(uint32_t i) const;
    const char* getName(uint32_t i) const;

    QxSyncListEntry* entries = nullptr;
    uint32_t count = 0;
    float countF = 0.0f;
    float invCount = 0.0f; // 0 for an empty list
};

// A full list and its straight, straight-plus-triplet and straight-plus-dotted sub-lists.
// The full list is not owned; the derived lists are.
class QxPowerSyncList {
public:
    QxPowerSyncList() = default;
    ~QxPowerSyncList();
    QxPowerSyncList(const QxPowerSyncList&) = delete;
    QxPowerSyncList& operator=(const QxPowerSyncList&) = delete;

    void createByFullSyncList(QxSyncList* full);

    // The list of a sync mode: 0 full, 1 straight, 2 straight plus triplet, 3 straight plus dotted;
    // other modes give the full list.
    QxSyncList* getList(QxSyncFilter mode) const;

    QxSyncList* fullList = nullptr;
    QxSyncList* straightList = nullptr;
    QxSyncList* straightTripletList = nullptr;
    QxSyncList* straightDottedList = nullptr;
};

// The framework's default lists, built once before first use and kept until unload.
class DefSyncListCreator {
public:
    DefSyncListCreator();
    ~DefSyncListCreator();
    DefSyncListCreator(const DefSyncListCreator&) = delete;
    DefSyncListCreator& operator=(const DefSyncListCreator&) = delete;

    QxSyncList list1, list2, list3;
    QxPowerSyncList power1, power2, power3;
    QxSyncList smallHalfTo128Straight;
    QxSyncList smallHalfTo128StraightWithTriplet;
    QxSyncList smallHalfTo128StraightWithOff;
    QxSyncList smallHalfTo128StraightWithTripletWithOff;
    QxSyncList small2BeatsTo128StraightWithOff;
    QxSyncList small2BeatsTo128StraightWithTripletWithOff;
    QxSyncList halfTo128StraightWithTPWithOff;
    QxSyncList halfTo128StraightWithTP;
    QxSyncList list16tel;
};

// The default lists object (built on first call, thread-safe).
DefSyncListCreator& defList();

QxPowerSyncList* getDefaultPowerSyncList();
QxPowerSyncList* getDefaultPowerSyncListOneBeatNoP();
QxPowerSyncList* getDefaultPowerSyncListOneQuarterNoP();
QxSyncList* getSyncListSmallHalfTo128Straight();
QxSyncList* getSyncListSmallHalfTo128StraightWithTriplet();
QxSyncList* getSyncListSmallHalfTo128StraightWithOff();
QxSyncList* getSyncListSmallHalfTo128StraightWithTripletWithOff();
QxSyncList* getSyncListSmall2BeatsTo128StraightWithOff();
QxSyncList* getSyncListSmall2BeatsTo128StraightWithTripletWithOff();
QxSyncList* getSyncListHalfTo128StraightWithTPWithOff();
QxSyncList* getSyncListHalfTo128StraightWithTP();
QxSyncList* getDefList16tel();

// Knob with three sync modes: 0 straight list, 1 list with triplets and dotted notes, 2 free time.
int64_t getSamplesForSyncModeDreplan(unsigned int mode, const QxSystemInfo& info, float v);
// Writes the text into the caller's buffer (at least 16 bytes) and returns it.
const char* getTextForSyncModeDreplan(unsigned int mode, float v, char* text, size_t textSize);
// Same, into a per-thread buffer valid until this thread's next call.
const char* getTextForSyncModeDreplan(unsigned int mode, float v);
