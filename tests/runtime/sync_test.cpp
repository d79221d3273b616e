/*
 * Checks the tempo-sync helpers. These are the fixed table of note values and names, the small
 * mode tables that a control value picks from, and the conversions from a note value to a length
 * in samples or to the distance to the next grid boundary. They also cover the power lists split
 * into straight, triplet and dotted families, the knob text helpers and the fixed default lists.
 * Table values are in bars and list lengths are in beats. Every sample count here assumes the
 * fixture's 22050 samples per beat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "QxSyncList.h"
#include "QxSystemInfo.h"

namespace {

// 120 BPM at 44100 Hz: 22050 samples per beat.
struct SyncTest : testing::Test {
    // Built with a maximum block size of 1 and no memory, tempo or undo manager. The constructor's
    // default tempo and rate give the samples per beat.
    QxSystemInfo info{1, nullptr, nullptr, nullptr};
};

// Collects the entry names in list order, reading exactly count entries; lengths below does the
// same for entry lengths.
std::vector<std::string> names(const QxSyncList* list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list->count; ++i) out.push_back(list->entries[i].name);
    return out;
}

std::vector<double> lengths(const QxSyncList* list) {
    std::vector<double> out;
    for (uint32_t i = 0; i < list->count; ++i) out.push_back(list->entries[i].length);
    return out;
}

} // namespace

// The table is indexed by QxSyncTypes: OFF at 0, then 1/1 down to 1/128, then eight triplet rows
// and eight dotted rows, 25 rows in all. getSyncValues exposes the same numbers as an array.
TEST(SyncTable, KeepsItsStoredNumbersAndNames) {
    EXPECT_STREQ(getSyncName(QxSyncOFF), "OFF");
    EXPECT_EQ(getSyncValue(QxSyncOFF), 0.25);
    EXPECT_EQ(getSyncValue(QxSync1_1T), 0.666666); // truncated decimals, not 2/3
    EXPECT_EQ(getSyncValue(QxSync1_128T), 0.00520833333);
    EXPECT_EQ(getSyncValue(QxSync1_1P), 1.5);
    EXPECT_STREQ(getSyncName(QxSync1_128P), "1/128P");
    EXPECT_EQ(getSyncValues()[QxSync1_16], 0.0625);
    // Straight and dotted rows are exact binary fractions.
    for (int row = QxSync1_1; row <= QxSync1_128; ++row) {
        // Row n of the straight block is 2^-(n-1) bars and row n+16 is one and a half times that.
        // For 1/16 (row 5) that is 2^-4 = 0.0625 and 0.09375. Exact comparison works here only
        // because these values are exact in binary.
        EXPECT_EQ(getSyncValue(QxSyncTypes(row)), std::ldexp(1.0, -(row - 1)));
        EXPECT_EQ(getSyncValue(QxSyncTypes(row + 16)), 1.5 * std::ldexp(1.0, -(row - 1)));
    }
    EXPECT_STREQ(getSyncName(QxSyncTypes(-3)), "OFF"); // clamped
    // A type past the last row reads the last row, 1/128P, just as a negative type reads OFF.
    EXPECT_STREQ(getSyncName(QxSyncTypes(40)), "1/128P");
    // With a mode argument the index is still read as a row of the full table. 13 is the fifth
    // triplet row, 1/16T, not a row of the four-entry straight mode.
    EXPECT_STREQ(getSyncName(SyncModiStraight4to32, 13), "1/16T");
}

// Control values from 0 to 1 map onto a mode's index range. That is 25 rows with OFF, four
// straight rows from 1/4 to 1/32, or eight rows mixing straight and triplet values; 0.5 lands on
// row 12 of the 25.
TEST(SyncTable, ControlValueConversionsStayInsideTheirTables) {
    EXPECT_EQ(getCompleteWithOff(1.0f), 24);
    EXPECT_EQ(getSyncStraight4to32(1.0f), 3);
    EXPECT_EQ(getSync4to32withTriplets(1.0f), 7);
    EXPECT_EQ(getCompleteWithOff(0.0f), 0);
    EXPECT_EQ(getCompleteWithOff(0.5f), 12);
    // Negative, too large, huge and NaN inputs must still give an index inside the table, never
    // one past its end.
    for (float v : {-1.0f, 2.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_GE(getCompleteWithOff(v), 0);
        EXPECT_LE(getCompleteWithOff(v), 24);
        EXPECT_LE(int(getSyncStraight4to32(v)), 3);
        EXPECT_LE(int(getSync4to32withTriplets(v)), 7);
    }
    // The reverse direction turns an index back into a control value. For the small modes it is
    // index over entry count (2 of 4 is 0.5, 3 of 8 is 0.375). For the complete table it is index
    // times 0.04, computed in float. An unknown mode gives 0.
    EXPECT_EQ(getGenericCompleteWithOff(QxSyncTypes(5)), double(5.0f * 0.04f));
    EXPECT_EQ(getGenericSyncStraight4to32(SyncStraight1_16), 0.5);
    EXPECT_EQ(getGenericSync4to32withTriplets(SyncTrip1_8T), 0.375);
    EXPECT_EQ(getGenericSyncValue(SyncModiStraight4to32, 3), 0.75);
    EXPECT_EQ(getGenericSyncValue(SyncModi4to32withTriplets, 3), 0.375);
    EXPECT_EQ(getGenericSyncValue(SyncModiComplete, 3), double(3.0f * 0.04f));
    EXPECT_EQ(getGenericSyncValue(SyncModi(7), 3), 0.0);
}

TEST_F(SyncTest, LengthsAreBeatsTimesSamplesPerBeat) {
    // Length in samples is the table value in bars times four beats times samples per beat, so 1/1
    // is 1 * 4 * 22050 = 88200. 1/4T uses the stored 0.16666666 rather than an exact sixth.
    EXPECT_EQ(getSamplesForSync(QxSync1_1, info), 88200.0);
    EXPECT_EQ(getSamplesForSync(QxSync1_4T, info), 88200.0 * 0.16666666);

    const double quarterBeats[4] = {1.0, 0.5, 0.25, 0.125};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(getSamplesForSync(SyncStraight4to32(s), info), 22050.0 * quarterBeats[s]);
        // Straight mode index s is global row QxSync1_4 + s, so each step halves the length.
        EXPECT_EQ(getGlobalSync(SyncStraight4to32(s)), QxSync1_4 + s);
        EXPECT_EQ(getGenericSamplesForSync(info, SyncModiStraight4to32, s), 22050.0 * quarterBeats[s]);
    }
    const double tripletBars[4] = {0.16666666, 0.08333333333, 0.04166666666, 0.020833333};
    for (int s = 0; s < 8; ++s) {
        // The triplet mode interleaves: even s is straight value s/2 and odd s is triplet value
        // s/2. So s = 3 is 1/8T, 88200 * 0.08333333333 samples.
        const double expected = s % 2 == 0 ? 22050.0 * quarterBeats[s / 2] : 88200.0 * tripletBars[s / 2];
        EXPECT_EQ(getSamplesForSync(Sync4to32withTriplets(s), info), expected) << s;
        EXPECT_EQ(getGenericSamplesForSync(info, SyncModi4to32withTriplets, s), expected) << s;
        EXPECT_EQ(getGlobalSync(Sync4to32withTriplets(s)),
                  s % 2 == 0 ? QxSync1_4 + s / 2 : QxSync1_4T + s / 2);
    }
    // Indices outside the mode give zero samples or OFF. The complete mode has no generic sample
    // length and gives 0.
    EXPECT_EQ(getSamplesForSync(Sync4to32withTriplets(8), info), 0.0);
    EXPECT_EQ(getGlobalSync(Sync4to32withTriplets(-1)), QxSyncOFF);
    EXPECT_EQ(getGenericSamplesForSync(info, SyncModiComplete, 3), 0.0);
}

// Each getSamplesToNextN returns the whole samples from a PPQ position, in beats, to the next
// multiple of a 1/N note, and 0 when already on one. From 2.25 to the next beat is 0.75 * 22050 =
// 16537.5, returned as 16537, so the fraction is dropped.
TEST_F(SyncTest, DistancesToTheNextBoundary) {
    struct Case {
        int64_t (*fn)(const QxSystemInfo&, double);
        double ppq;
        int64_t expected;
    };
    const Case cases[] = {
        {getSamplesToNext4, 2.0, 0},        {getSamplesToNext4, 2.25, 16537}, // 0.75 beat
        {getSamplesToNext32, 0.0625, 1378}, // half of an eighth beat: 0.0625 * 22050
        {getSamplesToNext16, 1.125, 2756},  // 0.125 beat
        {getSamplesToNext8, 1.5, 0},        {getSamplesToNext8, 0.875, 2756}, // 0.125 beat
        {getSamplesToNext2, 3.0, 22050},    {getSamplesToNext1, 5.0, 66150},  // 3 beats
        {getSamplesToNext1, 8.0, 0},
    };
    // The position is passed in directly; the function pointer lets one loop cover every grid
    // size.
    for (const Case& c : cases) EXPECT_EQ(c.fn(info, c.ppq), c.expected) << c.ppq;

    struct BarCase {
        QxSyncTypes type;
        float ppq;
        double expected;
    };
    // syncToNext reads the position from info.ppqPosF and measures to the next boundary of the
    // type's length. 1/1 at 5.5 beats goes to beat 8: 2.5 * 22050 = 55125. 1/2 at 2.25 goes to
    // beat 4: 1.75 beats = 38587.5, kept as 38587.
    const BarCase bars[] = {
        {QxSync1_1, 5.5f, 55125.0},  // 1 - 0.5 plus 3 - 1 beats
        {QxSync1_1, 3.25f, 16537.0}, // last beat of the bar
        {QxSync1_8, 0.25f, 5512.0},  // first half of a beat
        {QxSync1_8, 0.75f, 5512.0},  // second half: to the next beat
        {QxSync1_2, 2.25f, 38587.0}, // even beat: this beat and the next
        {QxSync1_2, 3.25f, 16537.0}, // odd beat
        {QxSync1_4, 1.75f, 5512.0},
    };
    for (const BarCase& c : bars) {
        info.ppqPosF = c.ppq;
        EXPECT_EQ(syncToNext(c.type, info), c.expected) << c.type << " at " << c.ppq;
    }

    info.ppqPosF = 1.75f;
    // getSyncToNext gives the same results as syncToNext for the same stored position.
    EXPECT_EQ(getSyncToNext(QxSync1_4, info), 5512.0);
    info.ppqPosF = 5.5f;
    EXPECT_EQ(getSyncToNext(QxSync1_1, info), 55125.0);
}

// getList picks a family by number: 1 is straight, 2 is the straight entries plus triplets, 3 is
// the straight entries plus dotted ones, each in full-list order. A family with no entries of its
// own equals the straight list, as the default list's triplet family shows.
TEST(PowerSyncList, DerivedListsFollowTheFamiliesOfTheFullList) {
    struct Case {
        QxPowerSyncList* list;
        std::vector<std::string> straight, triplet, dotted;
    };
    const std::vector<std::string> list2Straight = {"bar",  "1/2",  "1/4",  "1/8",
                                                    "1/16", "1/32", "1/64", "1/128"};
    const std::vector<std::string> list3Straight = {"1/2", "1/4", "1/8", "1/16", "1/32"};
    const Case cases[] = {
        {getDefaultPowerSyncList(),
         {"bar", "1//2 bar", "1/4", "1//8", "1//16", "1//32"},
         {"bar", "1//2 bar", "1/4", "1//8", "1//16", "1//32"},
         {"1.5 bars", "bar", "3//4 bar", "1//2 bar", "3//8", "1/4", "3//16", "1//8", "3//32", "1//16",
          "3//64", "1//32"}},
        {getDefaultPowerSyncListOneBeatNoP(),
         list2Straight,
         {"bar", "1/1T", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T",
          "1/64", "1/64T", "1/128", "1/128T"},
         list2Straight},
        {getDefaultPowerSyncListOneQuarterNoP(),
         list3Straight,
         {"1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T"},
         list3Straight},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(c.list->getList(1)), c.straight);
        EXPECT_EQ(names(c.list->getList(2)), c.triplet);
        EXPECT_EQ(names(c.list->getList(3)), c.dotted);
        // Family numbers outside 1 to 3 return the full list pointer itself.
        EXPECT_EQ(c.list->getList(0), c.list->fullList);
        EXPECT_EQ(c.list->getList(9), c.list->fullList);
        const QxSyncList* straight = c.list->straightList;
        // Each derived list also stores its count as a float and the reciprocal of that count.
        EXPECT_EQ(straight->countF, float(straight->count));
        EXPECT_EQ(straight->invCount, 1.0f / float(straight->count));
    }
    EXPECT_EQ(getDefaultPowerSyncList()->fullList->count, 16u);
    EXPECT_EQ(names(getDefaultPowerSyncList()->fullList)[6], "3//4 bar");
}

TEST(PowerSyncList, EmptyFamiliesGiveEmptyListsWithoutInfiniteReciprocals) {
    QxSyncList full{{0.0, "Off"}, {16.0, "4 bars"}, {1.0, "1/4"}};
    QxPowerSyncList power;
    power.createByFullSyncList(&full);
    EXPECT_EQ(power.straightList->count, 1u);
    EXPECT_EQ(power.straightDottedList->count, 1u);

    QxSyncList odd{{0.0, "Off"}, {5.0, "5 beats"}};
    power.createByFullSyncList(&odd); // rebuilding replaces the derived lists
    EXPECT_EQ(power.straightList->count, 0u);
    // With no entries the reciprocal is 0 rather than 1/0. Lookups on the empty list give index 0,
    // an empty name and length 0 instead of reading entries.
    EXPECT_EQ(power.straightList->invCount, 0.0f);
    EXPECT_EQ(power.straightList->getIndex(0.7f), 0u);
    EXPECT_STREQ(power.straightList->getName(3), "");
    EXPECT_EQ(power.straightList->getLength(3), 0.0);
}

TEST(DefaultSyncLists, RowsNamesAndLengths) {
    const std::vector<std::string> halfTo128 = {"1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"};
    EXPECT_EQ(names(getSyncListSmallHalfTo128Straight()), halfTo128);
    // List lengths are in beats: 1/2 is two beats and each row is half the one before.
    EXPECT_EQ(lengths(getSyncListSmallHalfTo128Straight()),
              (std::vector<double>{2, 1, 0.5, 0.25, 0.125, 0.0625, 0.03125}));

    const QxSyncList* withTriplet = getSyncListSmallHalfTo128StraightWithTriplet();
    ASSERT_EQ(withTriplet->count, 14u);
    EXPECT_STREQ(withTriplet->entries[1].name, "1/2T");
    // Triplet lengths are the table's stored bar values times four, so 1/2T is 4 * 0.33333333, not
    // 4/3.
    EXPECT_EQ(withTriplet->entries[1].length, 4 * 0.33333333);
    EXPECT_STREQ(withTriplet->entries[13].name, "1/128T");

    struct Case {
        QxSyncList* list;
        uint32_t count;
        std::vector<std::string> head;
    };
    // Only the leading names are compared. The counts show that each Off variant adds exactly one
    // leading row to its list: 7 + 1 and 14 + 1.
    const Case cases[] = {
        {getSyncListSmallHalfTo128StraightWithOff(), 8, {"Off", "1/2", "1/4"}},
        {getSyncListSmallHalfTo128StraightWithTripletWithOff(), 15, {"Off", "1/2", "1/2T"}},
        {getSyncListSmall2BeatsTo128StraightWithOff(), 10, {"Off", "2 bars", "bar", "1/2"}},
        {getSyncListSmall2BeatsTo128StraightWithTripletWithOff(),
         19,
         {"Off", "2 bars", "1.5 bars", "bar", "0.75 bar", "1/2", "1/2T"}},
        {getSyncListHalfTo128StraightWithTPWithOff(), 22, {"Off", "1/2P", "1/2", "1/2T"}},
        {getSyncListHalfTo128StraightWithTP(), 21, {"1/2P", "1/2", "1/2T", "1/4P"}},
        {getDefList16tel(),
         9,
         {"1//16", "2//16", "3//16", "4//16", "6//16", "8//16", "10//16", "12//16", "16//16"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.list->count, c.count);
        std::vector<std::string> head = names(c.list);
        head.resize(c.head.size());
        EXPECT_EQ(head, c.head);
    }
    // 16tel names count sixteenths of a bar, so n//16 is n / 4 beats; 6//16 gives 1.5.
    EXPECT_EQ(lengths(getDefList16tel()), (std::vector<double>{0.25, 0.5, 0.75, 1, 1.5, 2, 2.5, 3, 4}));
    // Without Off, the P, straight and T rows of seven note values form 21 entries in groups of
    // three. Entry 18 is therefore 1/128P, 1.5 * 0.03125 = 0.046875 beats.
    const QxSyncList* tp = getSyncListHalfTo128StraightWithTP();
    EXPECT_EQ(tp->entries[0].length, 3.0);
    EXPECT_EQ(tp->entries[18].length, 0.046875);
    EXPECT_STREQ(tp->entries[20].name, "1/128T");
    EXPECT_EQ(tp->entries[20].length, 4 * 0.00520833333);
    // The one-beat list's 1/1T entry also uses the table's stored 0.666666, times four.
    EXPECT_EQ(getDefaultPowerSyncListOneBeatNoP()->fullList->entries[1].length, 4 * 0.666666);
}

TEST(SyncList, NamesAreCutAndIndicesClamped) {
    // QxSyncList(2) starts with two zeroed entries. Names keep their first 15 characters, and
    // setEntry with an index past the end changes nothing.
    QxSyncList list(2);
    list.setEntry(0, 1.0, "a name much longer than fifteen");
    list.setEntry(5, 2.0, "ignored");
    EXPECT_STREQ(list.entries[0].name, "a name much lon");
    // getIndex maps a control value onto the entries and clamps it. With two entries the switch
    // from 0 to 1 falls between 0.49 and 0.5, and values outside 0 to 1 land on the end entries.
    // getLength clamps its index the same way.
    EXPECT_EQ(list.getIndex(1.0f), 1u);
    EXPECT_EQ(list.getIndex(0.49f), 0u);
    EXPECT_EQ(list.getIndex(0.5f), 1u);
    EXPECT_EQ(list.getIndex(7.0f), 1u);
    EXPECT_EQ(list.getIndex(-7.0f), 0u);
    EXPECT_EQ(list.getLength(9), 0.0); // second entry, still zeroed
    EXPECT_EQ(list.invCount, 0.5f);
}

TEST_F(SyncTest, KnobSyncModes) {
    // Mode 2 is a time knob: 0 gives 1 s, 0.5 gives 500 ms (22050 samples) and 1 gives 2 ms, which
    // at 44.1 samples per ms is 88.2, cut to 88. Modes 0 and 1 pick from the straight list and the
    // P/straight/T list. Mode 3 gives 0.
    EXPECT_EQ(getSamplesForSyncModeDreplan(2, info, 1.0f), 88); // at least 2 ms
    EXPECT_EQ(getSamplesForSyncModeDreplan(2, info, 0.0f), 44100);
    EXPECT_EQ(getSamplesForSyncModeDreplan(2, info, 0.5f), 22050);
    EXPECT_EQ(getSamplesForSyncModeDreplan(0, info, 0.0f), 44100); // 1/2 = 2 beats
    EXPECT_EQ(getSamplesForSyncModeDreplan(0, info, 1.0f), 689);   // 1/128 = 1/32 beat
    EXPECT_EQ(getSamplesForSyncModeDreplan(1, info, 0.0f), 66150); // 1/2P = 3 beats
    EXPECT_EQ(getSamplesForSyncModeDreplan(1, info, 1.0f), 459);   // 1/128T
    EXPECT_EQ(getSamplesForSyncModeDreplan(1, info, 5.0f), 459);   // clamped
    EXPECT_EQ(getSamplesForSyncModeDreplan(3, info, 0.5f), 0);

    // The text follows the same mode: a padded time for mode 2, the chosen entry's name for modes
    // 0 and 1, and a dot for mode 3.
    EXPECT_STREQ(getTextForSyncModeDreplan(2, 0.5f), "500 ms");
    EXPECT_STREQ(getTextForSyncModeDreplan(2, 0.0f), "1.00 s");
    EXPECT_STREQ(getTextForSyncModeDreplan(2, 1.0f), "  2 ms");
    EXPECT_STREQ(getTextForSyncModeDreplan(2, -10.0f), "11.0 s");
    EXPECT_STREQ(getTextForSyncModeDreplan(0, 0.0f), "1/2");
    EXPECT_STREQ(getTextForSyncModeDreplan(1, 0.5f), "1/16");
    EXPECT_STREQ(getTextForSyncModeDreplan(3, 0.0f), ".");
    char small[4];
    // Given a buffer, the text is cut to fit it with its terminator, so four bytes hold "500".
    EXPECT_STREQ(getTextForSyncModeDreplan(2, 0.5f, small, sizeof(small)), "500");
}

// Without a buffer the text lives in storage per calling thread. A second thread gets a different
// pointer, and its call leaves this thread's text intact.
TEST(SyncText, EachThreadKeepsItsOwnText) {
    const char* mine = getTextForSyncModeDreplan(2, 0.5f);
    std::string other;
    std::thread([&] {
        const char* text = getTextForSyncModeDreplan(2, 0.0f);
        other = text;
        EXPECT_NE(text, mine);
    }).join();
    EXPECT_STREQ(mine, "500 ms");
    EXPECT_EQ(other, "1.00 s");
}

namespace {

// Read while this program's statics are built, in no set order relative to the runtime's own.
const uint32_t s_rowsAtLoad = getDefaultPowerSyncList()->straightDottedList->count;

} // namespace

TEST(DefaultSyncLists, AreReadyDuringStaticInitialisation) {
    // The value was read by a static initializer before main. 12 is the dotted list's length, so
    // the default lists must already be complete at that point.
    EXPECT_EQ(s_rowsAtLoad, 12u);
}
