/*
 * Maps musical note lengths to sample counts and display names for tempo-synced parameters. Two
 * parallel tables give each sync row a length in bars and a name. Knob values from 0 to 1 are
 * turned into rows of three sub-ranges (complete, straight quarter to 32nd, and the same with
 * triplets). Other helpers measure samples to the next grid boundary from the host position and
 * tempo in QxSystemInfo. QxSyncList holds an owned array of length-in-beats and name entries
 * picked by knob value, and QxPowerSyncList splits one full list into straight,
 * straight-plus-triplet and straight-plus-dotted sublists. DefSyncListCreator builds every default
 * list once, on the first call to defList().
 */
#include "QxSyncList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "QxSystemInfo.h"

// The triplet lengths are truncated decimals and "OFF" is a quarter bar; stored lists and the
// power-list family test (exact comparison) depend on these exact numbers.
const double QxSyncValues[QxSyncNumTypes] = {
    0.25,        1.0,        0.5,           0.25,       0.125,      0.0625,        0.03125,
    0.015625,    0.0078125,  0.666666,      0.33333333, 0.16666666, 0.08333333333, 0.04166666666,
    0.020833333, 0.01041666, 0.00520833333, 1.5,        0.75,       0.375,         0.1875,
    0.09375,     0.046875,   0.0234375,     0.01171875,
};

// Display names in the same row order as QxSyncValues, so one row index selects both a length and
// its label.
const char* const QxSyncStrings[QxSyncNumTypes] = {
    "OFF",  "1/1",  "1/2",  "1/4",   "1/8",   "1/16",  "1/32",   "1/64",   "1/128",
    "1/1T", "1/2T", "1/4T", "1/8T",  "1/16T", "1/32T", "1/64T",  "1/128T", "1/1P",
    "1/2P", "1/4P", "1/8P", "1/16P", "1/32P", "1/64P", "1/128P",
};

namespace {

// Casts from ints or enums can carry any value, so each table lookup goes through this clamp to
// stay inside the arrays.
int clampRow(int row) {
    return std::clamp(row, 0, static_cast<int>(QxSyncNumTypes) - 1);
}

// NaN and values outside 0..1 would select rows outside the tables.
float clampControl(float v) {
    // The negated comparison is also true for NaN, so NaN maps to 0 along with negative values.
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Converting a double outside the int64 range is undefined behaviour, so NaN gives 0 and large
// values are held to plus or minus 9.2e18, just inside the range.
int64_t truncToInt64(double v) {
    if (!(v == v)) return 0;
    constexpr double kLimit = 9.2e18;
    if (v >= kLimit) return static_cast<int64_t>(kLimit);
    if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

// The table holds bars; times 4 gives beats, e.g. the 1/8 row, 0.125 bar, becomes 0.5 beat.
double beatsOfRow(int row) {
    return 4.0 * QxSyncValues[clampRow(row)];
}

// The division is in beats and q is the position counted in divisions, so f is the part already
// passed. Example: ppq 1.1 with division 0.5 gives q 2.2 and f 0.2, leaving 0.5 - 0.1 = 0.4 beat
// to the eighth at 1.5. A position exactly on a boundary returns 0, not a whole division.
int64_t samplesToNext(const QxSystemInfo& info, double ppq, double division) {
    const double q = ppq / division;
    const double f = q - std::trunc(q);
    if (f == 0.0) return 0;
    return truncToInt64((division - f * division) * info.samplesPerBeatD);
}

} // namespace

// Table access -----------------------------------------------------------------------------

double getSyncValue(QxSyncTypes t) {
    return QxSyncValues[clampRow(t)];
}

const char* getSyncName(QxSyncTypes t) {
    return QxSyncStrings[clampRow(t)];
}

const double* getSyncValues() {
    return QxSyncValues;
}

double getSamplesForSync(QxSyncTypes t, QxSystemInfo& info) {
    // Bar samples are computed in float, then scaled by the row's bar fraction, e.g. 22050 samples
    // per beat gives 88200 times 0.25 = 22050 for 1/4.
    const float barSamples = info.samplesPerBeat * 4.0f;
    return static_cast<double>(barSamples) * QxSyncValues[clampRow(t)];
}

QxSyncTypes getCompleteWithOff(float v) {
    // Scaling by 24.75 and truncating spreads 0..1 over rows 0..24; v = 1 gives 24.75 and so row
    // 24.
    return static_cast<QxSyncTypes>(static_cast<int>(clampControl(v) * 24.75f));
}

double getGenericCompleteWithOff(QxSyncTypes t) {
    return static_cast<double>(static_cast<float>(t) * 0.04f);
}

SyncStraight4to32 getSyncStraight4to32(float v) {
    // Scaling by 3.96 maps 0..1 onto values 0..3, with v = 1 truncating to 3.
    return static_cast<SyncStraight4to32>(static_cast<int>(clampControl(v) * 3.96f));
}

double getGenericSyncStraight4to32(SyncStraight4to32 s) {
    return static_cast<double>(s) * 0.25;
}

double getSamplesForSync(SyncStraight4to32 s, QxSystemInfo& info) {
    // Straight rows 1/1 to 1/8 are multiplied by beat samples, not bar samples, so value 0 gives
    // one beat (a quarter) and value 3 gives 0.125 beat (a 32nd).
    const int row = std::clamp(static_cast<int>(s), 0, 3) + 1;
    return static_cast<double>(info.samplesPerBeat) * QxSyncValues[row];
}

QxSyncTypes getGlobalSync(SyncStraight4to32 s) {
    // Adding 3 moves values 0..3 onto the global rows 1/4, 1/8, 1/16 and 1/32.
    return static_cast<QxSyncTypes>(std::clamp(static_cast<int>(s), 0, 3) + 3);
}

Sync4to32withTriplets getSync4to32withTriplets(float v) {
    // Scaling by 7.92 maps 0..1 onto values 0..7, which alternate straight and triplet.
    return static_cast<Sync4to32withTriplets>(static_cast<int>(clampControl(v) * 7.92f));
}

double getGenericSync4to32withTriplets(Sync4to32withTriplets s) {
    return static_cast<double>(s) * 0.125;
}

double getSamplesForSync(Sync4to32withTriplets s, QxSystemInfo& info) {
    const int i = static_cast<int>(s);
    if (i < 0 || i > 7) return 0.0;
    // Even values use the shifted straight rows as above: 0 is a quarter, 2 an eighth, 4 a 16th, 6
    // a 32nd.
    if (i % 2 == 0) return static_cast<double>(info.samplesPerBeat) * QxSyncValues[i / 2 + 1];
    const float barSamples = info.samplesPerBeat * 4.0f;
    // Odd values take bar-based triplet rows from 1/4T upward: 1 is 1/4T, 3 is 1/8T, 5 is 1/16T
    // and 7 is 1/32T.
    return static_cast<double>(barSamples) * QxSyncValues[QxSync1_4T + i / 2];
}

QxSyncTypes getGlobalSync(Sync4to32withTriplets s) {
    const int i = static_cast<int>(s);
    if (i < 0 || i > 7) return QxSyncOFF;
    // Even values give rows 3 to 6, the straight 1/4 to 1/32, matching the sample counts above.
    if (i % 2 == 0) return static_cast<QxSyncTypes>(i / 2 + 3);
    return static_cast<QxSyncTypes>(QxSync1_4T + i / 2);
}

double getGenericSyncValue(SyncModi m, int s) {
    switch (m) {
    case SyncModiStraight4to32:
        return s * 0.25;
    case SyncModi4to32withTriplets:
        return s * 0.125;
    case SyncModiComplete:
        // Same float step of 0.04 as getGenericCompleteWithOff; any other mode falls through to 0.
        return static_cast<double>(static_cast<float>(s) * 0.04f);
    }
    return 0.0;
}

double getGenericSamplesForSync(QxSystemInfo& info, SyncModi m, int s) {
    switch (m) {
    case SyncModiStraight4to32:
        return getSamplesForSync(static_cast<SyncStraight4to32>(s), info);
    case SyncModi4to32withTriplets:
        return getSamplesForSync(static_cast<Sync4to32withTriplets>(s), info);
    case SyncModiComplete:
        // No sample count is defined for the complete mode here, so it returns 0 like an unknown
        // mode.
        break;
    }
    return 0.0;
}

const char* getSyncName(SyncModi, int s) {
    // s is clamped to a row of the full name table whatever the mode.
    return QxSyncStrings[clampRow(s)];
}

// Boundary distances -----------------------------------------------------------------------

double getSyncToNext(QxSyncTypes t, QxSystemInfo& info) {
    const double beats = beatsOfRow(t);
    const double p = info.ppqPosF;
    const double q = p / beats;
    // q is the position counted in row lengths; the rest of the current length is converted to
    // samples and truncated. Example: the 1/4 row (one beat) at ppq 2.25 gives 0.75 beat. Unlike
    // samplesToNext, a position exactly on a boundary returns a full length.
    return std::trunc(static_cast<double>(info.samplesPerBeat) * beats * (1.0 - (q - std::trunc(q))));
}

double syncToNext(QxSyncTypes t, QxSystemInfo& info) {
    const double p = info.ppqPosF;
    const double whole = std::trunc(p);
    const int64_t beat = truncToInt64(whole);
    const int64_t beatInBar = beat % 4; // truncating remainder, as the sequencer counts
    const double f = p - whole;
    const double spb = info.samplesPerBeat;
    double samples;
    // Only 1/8, 1/2 and 1/1 have their own rule; every other type, and 1/8 past the half beat,
    // waits for the next whole beat.
    if (t == QxSync1_8 && f < 0.5) {
        samples = (0.5 - f) * spb;
    } else if (t == QxSync1_2 && beat % 2 == 0) {
        // On an even beat one extra beat reaches the next even beat, e.g. ppq 2.3 gives 0.7 + 1 =
        // 1.7 beats, landing on 4.0.
        samples = (1.0 - f) * spb + spb;
    } else if (t == QxSync1_1) {
        // Counts to the next multiple of four beats, e.g. ppq 5.5 gives beat 5, beat in bar 1, and
        // 0.5 + 2 = 2.5 beats, landing on 8.0.
        samples = (1.0 - f) * spb + static_cast<double>(3 - beatInBar) * spb;
    } else {
        samples = (1.0 - f) * spb;
    }
    return std::trunc(samples);
}

int64_t getSamplesToNext32(const QxSystemInfo& info, double ppq) {
    // Divisions are in beats: 0.125 is a 32nd and each function below doubles it, up to 4.0, a
    // whole bar.
    return samplesToNext(info, ppq, 0.125);
}
int64_t getSamplesToNext16(const QxSystemInfo& info, double ppq) {
    return samplesToNext(info, ppq, 0.25);
}
int64_t getSamplesToNext8(const QxSystemInfo& info, double ppq) {
    return samplesToNext(info, ppq, 0.5);
}
int64_t getSamplesToNext4(const QxSystemInfo& info, double ppq) {
    return samplesToNext(info, ppq, 1.0);
}
int64_t getSamplesToNext2(const QxSystemInfo& info, double ppq) {
    return samplesToNext(info, ppq, 2.0);
}
int64_t getSamplesToNext1(const QxSystemInfo& info, double ppq) {
    return samplesToNext(info, ppq, 4.0);
}

// Lists ------------------------------------------------------------------------------------

QxSyncList::QxSyncList(std::initializer_list<QxSyncListEntry> rows) {
    assign(rows);
}

void QxSyncList::assign(std::initializer_list<QxSyncListEntry> rows) {
    // create drops any earlier entries and sizes the list exactly, and rows are then written in
    // their given order.
    create(static_cast<uint32_t>(rows.size()));
    uint32_t i = 0;
    for (const QxSyncListEntry& row : rows) setEntry(i++, row.length, row.name);
}

QxSyncList::~QxSyncList() {
    delete[] entries;
}

void QxSyncList::create(uint32_t n) {
    delete[] entries;
    // A failed nothrow allocation leaves entries null and count 0, so each getter then treats the
    // list as empty; new entries are value-initialised.
    entries = n > 0 ? new (std::nothrow) QxSyncListEntry[n]() : nullptr;
    count = entries != nullptr ? n : 0;
    countF = static_cast<float>(count);
    // An empty list gets 0 rather than an infinite reciprocal that would poison products.
    invCount = count > 0 ? 1.0f / countF : 0.0f;
}

void QxSyncList::setEntry(uint32_t i, double length, const char* name) {
    // Writes past the end are ignored; the name is cut to fit its field, and a null name is stored
    // as empty text.
    if (i >= count) return;
    entries[i].length = length;
    std::snprintf(entries[i].name, sizeof(entries[i].name), "%s", name != nullptr ? name : "");
}

uint32_t QxSyncList::getIndex(float v) const {
    if (count == 0) return 0;
    // Rounds to the nearest of count rows, so the two end rows get half-width ranges. Example: 8
    // entries and v 0.43 give 7 times 0.43 + 0.5 = 3.51, which is row 3.
    const int64_t row = static_cast<int64_t>(static_cast<float>(count - 1) * clampControl(v) + 0.5f);
    return static_cast<uint32_t>(std::clamp<int64_t>(row, 0, count - 1));
}

double QxSyncList::getLength(uint32_t i) const {
    if (count == 0) return 0.0;
    // Indices past the end read the last entry instead of going out of bounds.
    return entries[std::min(i, count - 1)].length;
}

const char* QxSyncList::getName(uint32_t i) const {
    if (count == 0) return "";
    return entries[std::min(i, count - 1)].name;
}

QxPowerSyncList::~QxPowerSyncList() {
    // Only the three sublists are owned; fullList is borrowed and left alone.
    delete straightList;
    delete straightTripletList;
    delete straightDottedList;
}

namespace {

enum class Family { Straight, Triplet, Dotted, None };

Family familyOf(double beats) {
    const double bars = beats * 0.25;
    for (int row = QxSyncOFF; row <= QxSync1_128; ++row)
        if (bars == QxSyncValues[row]) return Family::Straight;
    for (int row = QxSync1_1T; row <= QxSync1_128T; ++row)
        if (bars == QxSyncValues[row]) return Family::Triplet;
    for (int row = QxSync1_1P; row <= QxSync1_128P; ++row)
        if (bars == QxSyncValues[row]) return Family::Dotted;
    return Family::None;
}

} // namespace

// One counting pass, then a filling pass, so each sublist is created once at its final size and
// keeps the full list's order.
void QxPowerSyncList::createByFullSyncList(QxSyncList* full) {
    fullList = full;
    delete straightList;
    delete straightTripletList;
    delete straightDottedList;
    straightList = straightTripletList = straightDottedList = nullptr;

    uint32_t straight = 0, triplet = 0, dotted = 0;
    // A null full list leaves all three sublists empty.
    const uint32_t n = full != nullptr ? full->count : 0;
    for (uint32_t i = 0; i < n; ++i) {
        switch (familyOf(full->entries[i].length)) {
        case Family::Straight:
            ++straight;
            break;
        case Family::Triplet:
            ++triplet;
            break;
        case Family::Dotted:
            ++dotted;
            break;
        case Family::None:
            break;
        }
    }
    straightList = new QxSyncList(straight);
    straightTripletList = new QxSyncList(straight + triplet);
    straightDottedList = new QxSyncList(straight + dotted);

    uint32_t s = 0, st = 0, sd = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const QxSyncListEntry& e = full->entries[i];
        switch (familyOf(e.length)) {
        case Family::Straight:
            straightList->setEntry(s++, e.length, e.name);
            straightTripletList->setEntry(st++, e.length, e.name);
            straightDottedList->setEntry(sd++, e.length, e.name);
            break;
        case Family::Triplet:
            straightTripletList->setEntry(st++, e.length, e.name);
            break;
        case Family::Dotted:
            straightDottedList->setEntry(sd++, e.length, e.name);
            break;
        case Family::None:
            break;
        }
    }
}

QxSyncList* QxPowerSyncList::getList(QxSyncFilter mode) const {
    switch (mode) {
    // Modes 1 to 3 select the sublists; any other value, including 0, selects the full list.
    case 1:
        return straightList;
    case 2:
        return straightTripletList;
    case 3:
        return straightDottedList;
    default:
        return fullList;
    }
}

// Default lists ----------------------------------------------------------------------------

namespace {

// Fills a list from table rows; each length is the row's length in beats.
template <typename Rows> void fillFromRows(QxSyncList& list, uint32_t first, const Rows& rows) {
    uint32_t i = first;
    for (int row : rows) list.setEntry(i++, beatsOfRow(row), QxSyncStrings[clampRow(row)]);
}

// A function template cannot deduce its type from a braced list of rows, so this overload lets
// callers pass one.
void fillFromRows(QxSyncList& list, uint32_t first, std::initializer_list<int> rows) {
    fillFromRows<std::initializer_list<int>>(list, first, rows);
}

constexpr int kHalfTo128Straight[] = {QxSync1_2,  QxSync1_4,  QxSync1_8,  QxSync1_16,
                                      QxSync1_32, QxSync1_64, QxSync1_128};

void fillHalfTo128WithTriplet(QxSyncList& list, uint32_t first) {
    uint32_t i = first;
    // Each straight row from 1/2 to 1/128 is paired with its triplet eight rows later, giving 14
    // entries.
    for (int row = QxSync1_2; row <= QxSync1_128; ++row) fillFromRows(list, i, {row, row + 8}), i += 2;
}

void fillHalfTo128WithTP(QxSyncList& list, uint32_t first) {
    uint32_t i = first;
    // Each triple is dotted (16 rows on), straight, then triplet, giving 21 entries.
    for (int row = QxSync1_2; row <= QxSync1_128; ++row)
        fillFromRows(list, i, {row + 16, row, row + 8}), i += 3;
}

} // namespace

DefSyncListCreator::DefSyncListCreator() {
    // Each create count below matches the number of entries then written; extra writes would be
    // dropped and missing ones left zeroed.
    list1.assign({{0.0, "Off"},
                  {16.0, "4 bars"},
                  {12.0, "3 bars"},
                  {8.0, "2 bars"},
                  {6.0, "1.5 bars"},
                  {4.0, "bar"},
                  {3.0, "3//4 bar"},
                  {2.0, "1//2 bar"},
                  {1.5, "3//8"},
                  {1.0, "1/4"},
                  {0.75, "3//16"},
                  {0.5, "1//8"},
                  {0.375, "3//32"},
                  {0.25, "1//16"},
                  {0.1875, "3//64"},
                  {0.125, "1//32"}});
    // Entries whose length equals no table row, such as Off, 2, 3 and 4 bars, appear in no
    // sublist.
    power1.createByFullSyncList(&list1);

    list2.create(16);
    list2.setEntry(0, 4.0, "bar");
    fillFromRows(list2, 1, {QxSync1_1T});
    for (int row = QxSync1_2, i = 2; row <= QxSync1_128; ++row, i += 2)
        fillFromRows(list2, static_cast<uint32_t>(i), {row, row + 8});
    power2.createByFullSyncList(&list2);

    list3.create(10);
    for (int row = QxSync1_2, i = 0; row <= QxSync1_32; ++row, i += 2)
        fillFromRows(list3, static_cast<uint32_t>(i), {row, row + 8});
    power3.createByFullSyncList(&list3);

    smallHalfTo128Straight.create(7);
    fillFromRows(smallHalfTo128Straight, 0, kHalfTo128Straight);

    smallHalfTo128StraightWithTriplet.create(14);
    fillHalfTo128WithTriplet(smallHalfTo128StraightWithTriplet, 0);

    smallHalfTo128StraightWithOff.create(8);
    smallHalfTo128StraightWithOff.setEntry(0, 0.0, "Off");
    fillFromRows(smallHalfTo128StraightWithOff, 1, kHalfTo128Straight);

    smallHalfTo128StraightWithTripletWithOff.create(15);
    smallHalfTo128StraightWithTripletWithOff.setEntry(0, 0.0, "Off");
    fillHalfTo128WithTriplet(smallHalfTo128StraightWithTripletWithOff, 1);

    small2BeatsTo128StraightWithOff.create(10);
    small2BeatsTo128StraightWithOff.setEntry(0, 0.0, "Off");
    small2BeatsTo128StraightWithOff.setEntry(1, 8.0, "2 bars");
    small2BeatsTo128StraightWithOff.setEntry(2, 4.0, "bar");
    fillFromRows(small2BeatsTo128StraightWithOff, 3, kHalfTo128Straight);

    small2BeatsTo128StraightWithTripletWithOff.create(19);
    small2BeatsTo128StraightWithTripletWithOff.setEntry(0, 0.0, "Off");
    small2BeatsTo128StraightWithTripletWithOff.setEntry(1, 8.0, "2 bars");
    small2BeatsTo128StraightWithTripletWithOff.setEntry(2, 6.0, "1.5 bars");
    small2BeatsTo128StraightWithTripletWithOff.setEntry(3, 4.0, "bar");
    small2BeatsTo128StraightWithTripletWithOff.setEntry(4, 3.0, "0.75 bar");
    fillHalfTo128WithTriplet(small2BeatsTo128StraightWithTripletWithOff, 5);

    halfTo128StraightWithTPWithOff.create(22);
    halfTo128StraightWithTPWithOff.setEntry(0, 0.0, "Off");
    fillHalfTo128WithTP(halfTo128StraightWithTPWithOff, 1);

    halfTo128StraightWithTP.create(21);
    fillHalfTo128WithTP(halfTo128StraightWithTP, 0);

    list16tel.assign({{0.25, "1//16"},
                      {0.5, "2//16"},
                      {0.75, "3//16"},
                      {1.0, "4//16"},
                      {1.5, "6//16"},
                      {2.0, "8//16"},
                      {2.5, "10//16"},
                      {3.0, "12//16"},
                      {4.0, "16//16"}});
}

DefSyncListCreator::~DefSyncListCreator() = default;

DefSyncListCreator& defList() {
    // A function-local static is built on the first call, and its initialisation is thread-safe;
    // the pointers handed out stay valid until static destruction.
    static DefSyncListCreator lists;
    return lists;
}

QxPowerSyncList* getDefaultPowerSyncList() {
    return &defList().power1;
}
QxPowerSyncList* getDefaultPowerSyncListOneBeatNoP() {
    return &defList().power2;
}
QxPowerSyncList* getDefaultPowerSyncListOneQuarterNoP() {
    return &defList().power3;
}
QxSyncList* getSyncListSmallHalfTo128Straight() {
    return &defList().smallHalfTo128Straight;
}
QxSyncList* getSyncListSmallHalfTo128StraightWithTriplet() {
    return &defList().smallHalfTo128StraightWithTriplet;
}
QxSyncList* getSyncListSmallHalfTo128StraightWithOff() {
    return &defList().smallHalfTo128StraightWithOff;
}
QxSyncList* getSyncListSmallHalfTo128StraightWithTripletWithOff() {
    return &defList().smallHalfTo128StraightWithTripletWithOff;
}
QxSyncList* getSyncListSmall2BeatsTo128StraightWithOff() {
    return &defList().small2BeatsTo128StraightWithOff;
}
QxSyncList* getSyncListSmall2BeatsTo128StraightWithTripletWithOff() {
    return &defList().small2BeatsTo128StraightWithTripletWithOff;
}
QxSyncList* getSyncListHalfTo128StraightWithTPWithOff() {
    return &defList().halfTo128StraightWithTPWithOff;
}
QxSyncList* getSyncListHalfTo128StraightWithTP() {
    return &defList().halfTo128StraightWithTP;
}
QxSyncList* getDefList16tel() {
    return &defList().list16tel;
}

// Knob sync-mode helpers -------------------------------------------------------------------

int64_t getSamplesForSyncModeDreplan(unsigned int mode, const QxSystemInfo& info, float v) {
    if (mode == 0 || mode == 1) {
        const QxSyncList* list =
            mode == 0 ? getSyncListSmallHalfTo128Straight() : getSyncListHalfTo128StraightWithTP();
        // List lengths are in beats, so they are scaled by samples per beat.
        return truncToInt64(info.samplesPerBeatD * list->getLength(list->getIndex(v)));
    }
    if (mode == 2) {
        // Free time runs from (1 - v) seconds down to a floor of 2 ms. Example: 48000 Hz and v
        // 0.75 give 12000 samples; v 1 gives 0, raised to the minimum of 96.
        const int64_t free = truncToInt64(static_cast<double>((1.0f - v) * info.sampleRate));
        const int64_t minimum = truncToInt64(static_cast<double>(0.002f * info.sampleRate));
        return std::max(free, minimum);
    }
    return 0;
}

const char* getTextForSyncModeDreplan(unsigned int mode, float v, char* text, size_t textSize) {
    if (text == nullptr || textSize == 0) return "";
    if (mode == 0 || mode == 1) {
        const QxSyncList* list =
            mode == 0 ? getSyncListSmallHalfTo128Straight() : getSyncListHalfTo128StraightWithTP();
        std::snprintf(text, textSize, "%s", list->getName(list->getIndex(v)));
    } else if (mode == 2) {
        // Shows the same free time in milliseconds with a 2 ms floor; v 0.5 shows "500 ms", and v
        // 0 reaches 1000 and is shown in seconds.
        const float t = std::max(1000.0f - 1000.0f * v, 2.0f);
        if (t < 1000.0f) {
            std::snprintf(text, textSize, "%3.0f ms", t);
        } else if (t < 10000.0f) {
            std::snprintf(text, textSize, "%2.2f s", t / 1000.0f);
        } else {
            std::snprintf(text, textSize, "%2.1f s", t / 1000.0f);
        }
    } else {
        std::snprintf(text, textSize, ".");
    }
    return text;
}

const char* getTextForSyncModeDreplan(unsigned int mode, float v) {
    // The returned text lives in a per-thread buffer and stays valid until the next call on the
    // same thread.
    thread_local char text[32];
    return getTextForSyncModeDreplan(mode, v, text, sizeof(text));
}
