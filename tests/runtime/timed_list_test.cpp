/*
 * Checks the list functions for QxTimedItem: items linked forward and back in order of position,
 * each with an optional partner pointer to another item. Functions take, and usually return, the
 * first item, because inserting, deleting or shifting can change it. CountedItem counts live
 * objects and the fixture's TearDown requires zero, so each test must free every item it creates,
 * through deleteList, deleteItem or by hand.
 */
#include "QxTimedItem.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Counts live items so tests can see that lists free what they own.
struct CountedItem : QxTimedItem {
    static inline int alive = 0;
    int tag = 0;
    CountedItem(double pos, int t) : QxTimedItem(pos), tag(t) { ++alive; }
    CountedItem(const CountedItem& other) : QxTimedItem(other), tag(other.tag) { ++alive; }
    ~CountedItem() override { --alive; }
    // Copies keep the tag and are counted as live items too.
    CountedItem* clone() const override { return new CountedItem(*this); }
};

int tagOf(QxTimedItem* item) {
    return static_cast<CountedItem*>(item)->tag;
}

// Inserts in the given order with tag = insertion index. The returned first item is kept because
// an item placed before the head becomes the new head.
QxTimedItem* makeList(const std::vector<double>& positions) {
    QxTimedItem* first = nullptr;
    int tag = 0;
    for (double p : positions) first = insertTimedItem(first, new CountedItem(p, tag++));
    return first;
}

std::vector<double> positionsOf(QxTimedItem* first) {
    std::vector<double> out;
    for (; first; first = first->following()) out.push_back(first->position);
    return out;
}

std::vector<int> tagsOf(QxTimedItem* first) {
    std::vector<int> out;
    for (; first; first = first->following()) out.push_back(tagOf(first));
    return out;
}

// Back links must mirror forward links, or later edits corrupt the list.
void expectConsistent(QxTimedItem* first) {
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->previous, nullptr);
    for (QxLinkedItem* item = first; item->next; item = item->next) EXPECT_EQ(item->next->previous, item);
}

class TimedList : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(CountedItem::alive, 0); }
};

} // namespace

// Equal positions keep insertion order: the three items at 2.0 were inserted as tags 0, 2 and 5
// and stay in that order, each after those already present.
TEST_F(TimedList, InsertKeepsTimeOrderAndPutsEqualPositionsAfterExistingOnes) {
    QxTimedItem* list = makeList({2.0, 1.0, 2.0, 0.5, 3.0, 2.0});
    expectConsistent(list);
    EXPECT_EQ(positionsOf(list), (std::vector<double>{0.5, 1.0, 2.0, 2.0, 2.0, 3.0}));
    EXPECT_EQ(tagsOf(list), (std::vector<int>{3, 1, 0, 2, 5, 4}));
    deleteList(list);
}

TEST_F(TimedList, LookupsByPositionAndIndex) {
    QxTimedItem* list = makeList({0.0, 1.0, 2.5, 4.0});
    EXPECT_EQ(getNumItems(list), 4);
    EXPECT_EQ(getNumItems(nullptr), 0);
    // getItemAfterPos returns the first item at or after the position. getItemAfterPosBeforePos
    // also requires the item to lie before the end position, which excludes 2.5 when the end is
    // 2.5.
    EXPECT_EQ(getItemAfterPos(list, 1.5)->position, 2.5);
    EXPECT_EQ(getItemAfterPos(list, 1.0)->position, 1.0);
    EXPECT_EQ(getItemAfterPos(list, 4.5), nullptr);
    EXPECT_EQ(getItemAtPos(list, 2.5)->position, 2.5);
    EXPECT_EQ(getItemAtPos(list, 2.4), nullptr);
    EXPECT_EQ(getItemAfterPosBeforePos(list, 1.5, 3.0)->position, 2.5);
    EXPECT_EQ(getItemAfterPosBeforePos(list, 1.5, 2.5), nullptr);
    // getItemByCount is zero-based and gives null outside 0 to count - 1.
    EXPECT_EQ(static_cast<QxTimedItem*>(getItemByCount(list, 3))->position, 4.0);
    EXPECT_EQ(getItemByCount(list, 4), nullptr);
    EXPECT_EQ(getItemByCount(list, -1), nullptr);
    EXPECT_EQ(getItemIndex(list, getItemByCount(list, 2)), 2);
    EXPECT_EQ(getItemIndex(nullptr, list), 0);

    CountedItem stranger(1.0, 99);
    // An item not in the list gets the list's length, 4, as its index.
    EXPECT_EQ(getItemIndex(list, &stranger), 4);
    EXPECT_EQ(getFirst(getLast(list)), list);
    deleteList(list);
}

TEST_F(TimedList, RemovingAndDeletingItemsRelinksTheList) {
    QxTimedItem* list = makeList({0, 1, 2, 3});
    QxLinkedItem* second = getItemByCount(list, 1);
    // removeItem unlinks without deleting and returns the first item; the caller then owns the
    // item and must delete it.
    EXPECT_EQ(removeItem(second), list);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{0, 2, 3}));
    expectConsistent(list);
    delete second;

    // deleteItem returns the new first item: the successor when the head goes, the unchanged head
    // otherwise, and null when the only item goes.
    QxTimedItem* newFirst = static_cast<QxTimedItem*>(deleteItem(list));
    EXPECT_EQ(tagsOf(newFirst), (std::vector<int>{2, 3}));
    expectConsistent(newFirst);
    QxLinkedItem* last = getLast(newFirst);
    EXPECT_EQ(deleteItem(last), newFirst);
    EXPECT_EQ(deleteItem(newFirst), nullptr);

    // Deleting the tail of a list cuts it off from the items before it.
    list = makeList({0, 1, 2});
    // deleteList from the middle frees that item and all after it, and unlinks it from its
    // predecessor, so the first item remains as a one-item list.
    deleteList(getItemByCount(list, 1));
    EXPECT_EQ(getNumItems(list), 1);
    deleteList(list);
}

TEST_F(TimedList, WalkthroughVisitsEveryItemAndToleratesDeletion) {
    QxTimedItem* list = makeList({0, 1, 2});
    std::vector<int> seen;
    // The callback deletes each item, so walkthrough has to read the next link before calling it.
    // TearDown confirms all three were freed.
    walkthrough(
        list,
        [](QxLinkedItem* item, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(tagOf(static_cast<QxTimedItem*>(item)));
            delete item;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST_F(TimedList, CopiesRemapPartnersIntoTheNewList) {
    QxTimedItem* list = makeList({0, 1, 2, 3});
    QxTimedItem* items[4];
    for (int i = 0; i < 4; ++i) items[i] = static_cast<QxTimedItem*>(getItemByCount(list, i));
    items[1]->partner = items[0];
    items[3]->partner = items[2];
    items[0]->partner = items[3];

    // copyList clones each item and points every clone's partner at the clone with the same index
    // as the original partner, never at an original.
    QxTimedItem* copy = copyList(list);
    expectConsistent(copy);
    EXPECT_EQ(positionsOf(copy), positionsOf(list));
    for (int i = 0; i < 4; ++i) {
        QxTimedItem* clone = static_cast<QxTimedItem*>(getItemByCount(copy, i));
        EXPECT_NE(clone, items[i]);
        int expectedPartner = items[i]->partner ? getItemIndex(list, items[i]->partner) : -1;
        if (expectedPartner < 0)
            EXPECT_EQ(clone->partner, nullptr);
        else
            EXPECT_EQ(clone->partner, getItemByCount(copy, expectedPartner)) << i;
    }

    // A range copy drops partners that stay behind instead of pointing into the source list.
    QxTimedItem* range = getItemsBetweenPos(list, 1.0, 3.0);
    EXPECT_EQ(positionsOf(range), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(range->partner, nullptr);
    EXPECT_EQ(getItemsBetweenPos(list, 3.5, 9.0), nullptr);
    EXPECT_EQ(copyList(nullptr), nullptr);

    deleteList(range);
    deleteList(copy);
    deleteList(list);
}

TEST_F(TimedList, ShiftPositionClampsUnlessNegativeAllowed) {
    QxTimedItem* list = makeList({0.5, 1.0, 3.0});
    shiftPosition(list, -0.75, false);
    EXPECT_EQ(positionsOf(list), (std::vector<double>{0.0, 0.25, 2.25}));
    shiftPosition(list, -0.5, true);
    EXPECT_EQ(positionsOf(list), (std::vector<double>{-0.5, -0.25, 1.75}));
    deleteList(list);
}

namespace {

struct ShiftCase {
    const char* what;
    bool left;
    std::vector<double> positions;
    bool paired; // second item's partner is the first
    double length;
    std::vector<double> expectedPositions; // in list order after the shift
    std::vector<int> expectedTags;
};

} // namespace

TEST_F(TimedList, ShiftsRotateALoopedSequence) {
    // A left shift with the first item not at 0 moves everything left by that item's position, at
    // most 1. When the first item is at 0 and paired, the pair moves to the end. Tracing 0, 2, 5,
    // 6 with length 8: the rest move left by 2 to 3 and 4, and the pair moves right by 6 to 6 and
    // 8, now after them. A right shift moves by at most 1 toward the length, or rotates when the
    // last item sits at it.
    const ShiftCase cases[] = {
        {"left, two items at 0", true, {0.0, 3.0}, true, 8.0, {5.0, 8.0}, {0, 1}},
        {"left, two items not at 0", true, {2.0, 3.0}, true, 8.0, {1.0, 2.0}, {0, 1}},
        {"left, small offset moves by it", true, {0.25, 3.0}, true, 8.0, {0.0, 2.75}, {0, 1}},
        {"left, three items at 0 rotate",
         true,
         {0.0, 2.0, 5.0, 6.0},
         true,
         8.0,
         {3.0, 4.0, 6.0, 8.0},
         {2, 3, 0, 1}},
        {"left, three items not at 0", true, {0.5, 2.0, 5.0}, true, 8.0, {0.0, 1.5, 4.5}, {0, 1, 2}},
        {"left, unpaired list unchanged", true, {0.0, 2.0, 5.0}, false, 8.0, {0.0, 2.0, 5.0}, {0, 1, 2}},
        {"right, two items, last at length", false, {2.0, 8.0}, true, 8.0, {0.0, 6.0}, {0, 1}},
        {"right, two items, last before length", false, {2.0, 7.5}, true, 8.0, {2.5, 8.0}, {0, 1}},
        {"right, moves at most 1", false, {0.0, 2.0, 5.0}, true, 8.0, {1.0, 3.0, 6.0}, {0, 1, 2}},
        {"right, three items, last at length rotate",
         false,
         {0.0, 2.0, 5.0, 8.0},
         true,
         8.0,
         {0.0, 3.0, 3.0, 5.0},
         {2, 3, 0, 1}},
        {"right, unpaired list unchanged", false, {0.0, 2.0, 8.0}, false, 8.0, {0.0, 2.0, 8.0}, {0, 1, 2}},
        {"right, single item unchanged", false, {8.0}, false, 8.0, {8.0}, {0}},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.what);
        QxTimedItem* list = makeList(c.positions);
        // Only the first two items are paired, and the cases expect an unpaired list to be left
        // unchanged.
        if (c.paired) list->following()->partner = list;
        QxTimedItem* result = c.left ? doLeftShift(list, c.length) : doRightShift(list, c.length);
        expectConsistent(result);
        EXPECT_EQ(positionsOf(result), c.expectedPositions);
        EXPECT_EQ(tagsOf(result), c.expectedTags);
        deleteList(result);
    }
    EXPECT_EQ(doLeftShift(nullptr, 4.0), nullptr);
    EXPECT_EQ(doRightShift(nullptr, 4.0), nullptr);
}

// A shift given an item that has a predecessor returns that item and leaves every position
// unchanged.
TEST_F(TimedList, ShiftsLeaveAListWithAPreviousItemAlone) {
    QxTimedItem* list = makeList({0.0, 1.0, 2.0});
    QxTimedItem* middle = list->following();
    middle->following()->partner = middle;
    EXPECT_EQ(doLeftShift(middle, 4.0), middle);
    EXPECT_EQ(positionsOf(list), (std::vector<double>{0.0, 1.0, 2.0}));
    deleteList(list);
}
