/*
 * Tests the shared clipboard. doCopy and doDimensionalCopy store one clone per plain or
 * dimensional type id. A newer copy with an id already held replaces the old clone and moves to
 * the end. Each clone keeps its clip range and stays apart from its source. Item counts its live
 * instances, so the test can see the clipboard delete its clones when it is destroyed. The global
 * clipboards are checked to start empty.
 */
#include <gtest/gtest.h>

#include "QxCopyHelper.h"

namespace {

// A clonable object that counts its live instances.
struct Item : QxInitInterface {
    static inline int live = 0;
    explicit Item(int64_t type, int64_t dimType, int payload) : payload(payload) {
        copyType = type;
        dimensionalCopyType = dimType;
        ++live;
    }
    ~Item() override { --live; }
    QxInitInterface* createClone() override {
        auto* clone = new Item(copyType, dimensionalCopyType, payload);
        clone->notRegistered = true;
        return clone;
    }
    int payload;
};

int payloadOf(QxInitInterface* clone) {
    return static_cast<Item*>(clone)->payload;
}

TEST(CopyHelper, OneCloneOfEachTypeIdNewestLast) {
    {
        QxCopyHelper board;
        Item a(3, -1, 1), b(5, -1, 2), c(3, -1, 3);
        // The ids are 3, 5 and 3: the third copy replaces the first, leaving b's clone followed by
        // c's.
        board.doCopy(&a, 0, 4);
        board.doCopy(&b, 1, 2);
        board.doCopy(&c, 2, 6);
        ASSERT_EQ(board.clones.size(), 2u);
        EXPECT_EQ(payloadOf(board.clones[0]), 2);
        EXPECT_EQ(payloadOf(board.clones[1]), 3) << "the replacement goes to the end";
        EXPECT_EQ(board.clones[1]->clipStart, 2u);
        EXPECT_EQ(board.clones[1]->clipEnd, 6u);
        EXPECT_TRUE(board.clones[1]->notRegistered);
        EXPECT_EQ(board.findClone(3), board.clones[1]);
        EXPECT_EQ(board.findClone(4), nullptr);

        // A clone is a snapshot: the source may change or go.
        c.payload = 99;
        EXPECT_EQ(payloadOf(board.findClone(3)), 3);
        // The five are a, b, c and the two stored clones, so the replaced clone of a has already
        // been deleted.
        EXPECT_EQ(Item::live, 5);
    }
    EXPECT_EQ(Item::live, 0) << "the clipboard deletes its clones";
}

TEST(CopyHelper, PlainAndDimensionalMatchTheirOwnIds) {
    QxCopyHelper board;
    Item a(1, 7, 10), b(2, 7, 20);
    board.doDimensionalCopy(&a, 0, 0);
    // Plain ids 1 and 2 differ, but both carry dimensional id 7, so b's clone replaces a's.
    board.doDimensionalCopy(&b, 3, 4);
    ASSERT_EQ(board.clones.size(), 1u) << "matched by the dimensional id only";
    EXPECT_EQ(payloadOf(board.findDimensionalClone(7)), 20);

    QxCopyHelper plain, dimensional;
    plain.doCopy(&a, 0, 1);
    dimensional.doDimensionalCopy(&a, 0, 1);
    // Only the plain board's clone is replaced, so the dimensional board still holds clipEnd 1.
    plain.doCopy(&a, 1, 2);
    EXPECT_EQ(dimensional.clones.size(), 1u);
    EXPECT_EQ(dimensional.clones[0]->clipEnd, 1u);
}

TEST(CopyHelper, StaticClipboardsStartEmpty) {
    for (QxCopyHelper* board :
         {&s_QxZoneHandlerDimensionalCopyHelper, &s_datamatrixDimensionalCopyHelper, &s_datamatrixCopyHelper,
          &s_glidetableDimensionalCopyHelper, &s_glidetabletableCopyHelper, &s_slicerDimensionalCopyHelper,
          &s_tableDimensionalCopyHelper, &s_tableCopyHelper, &s_btnlineDimensionalCopyHelper,
          &s_btnlinetableCopyHelper, &s_listlineDimensionalCopyHelper, &s_listlinetableCopyHelper})
        EXPECT_TRUE(board->clones.empty());
}

} // namespace
