// Rescans free the banks they replace once no reader can hold them, and what callers keep past a
// lookup is their own copy. The epoch snapshot under them frees nothing a reader holds.
#include "bank_test_tree.h"

#include "QxChunkBankManager.h"
#include "RenderTables.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SANITIZER_HEAP 1
#endif
#endif

#ifdef QX_SANITIZER_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace bank_test;

// Bytes the program holds on its heap now.
size_t heapBytes() {
#ifdef QX_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class BankReclaim : public ::testing::Test {
protected:
    void SetUp() override { root = makeTempRoot("qx_bank_reclaim"); }
    void TearDown() override { fs::remove_all(root); }

    std::string rootText() const { return root.string() + "/"; }
    fs::path bank() const { return root / "Midi Programs"; }

    fs::path root;
};

} // namespace

// A preset of 400 KB rewritten before every rescan: each scan replaces its entry, and each old one
// must go with the set that held it, whichever of the three ways the banks are rebuilt.
TEST_F(BankReclaim, AThousandRescansKeepOneSetAndFlatMemory) {
    writeWords(bank() / "a.qxt2", plainPreset(24, 0, kProduct));
    writeWords(bank() / "b.qxt2", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    EXPECT_EQ(manager.liveSetCount(), 1u);

    // A hundred rounds under the sanitizers: kept entries would still add 36 MB.
    const int rounds = qx::test::kFullRenderTables ? 1000 : 100;
    size_t baseline = 0;
    for (int round = 0; round < rounds; ++round) {
        const int extra = 100000 + round % 2; // another size each round: the entry is not reused
        writeWords(bank() / "b.qxt2", plainPreset(24, 0, kProduct, extra));
        if (round % 3 == 0)
            manager.rescanBank(0);
        else if (round % 3 == 1)
            manager.scanFolder(rootText().c_str(), true);
        else {
            manager.clear();
            manager.scanFolder(rootText().c_str(), false);
        }
        ASSERT_EQ(manager.liveSetCount(), 1u) << "round " << round;
        ASSERT_EQ(manager.getMidiPrg(1)->getSize(), uint32_t(15 + extra - 6)) << "round " << round;
        if (round == 9) baseline = heapBytes();
    }
    EXPECT_LT(heapBytes(), baseline + (2u << 20)) << "kept for ever, the old entries would add 400 MB";
    EXPECT_EQ(manager.getNumPrograms(0), 2u);
}

// What a program load keeps: its own words (full mode) or path (path-only), valid after the bank
// is gone.
TEST_F(BankReclaim, CopiesOwnTheirWordsAndOutliveTheBanks) {
    writeWords(bank() / "Deep.qxt2", plainPreset(24, 0, kProduct));
    writeWords(root / "Other" / "Wide.qxt2", plainPreset(24, 0, kProduct, 9));
    struct Case {
        const char* extension;
        bool pathOnly;
    };
    for (const Case& c : {Case{"qxt2", false}, Case{"qxt2", true}}) {
        SCOPED_TRACE(c.pathOnly ? "path-only" : "full");
        QxChunkBankManager manager(c.extension, 3, kProduct);
        manager.setPathOnly(c.pathOnly);
        manager.scanFolder(rootText().c_str(), true);
        ASSERT_EQ(manager.getCurrentBank(), 0);

        QxChunkEntry midi, wide;
        ASSERT_TRUE(manager.copyMidiPrg(midi, 0));
        ASSERT_TRUE(manager.copyChunkEntry(wide, 1, 0));
        EXPECT_FALSE(manager.copyMidiPrg(midi, 1));
        EXPECT_FALSE(manager.copyChunkEntry(wide, 2, 0));
        EXPECT_FALSE(manager.copyChunkEntry(wide, 1, 1));
        manager.clear();
        manager.scanFolder((root / "missing/").c_str(), true);
        EXPECT_EQ(manager.liveSetCount(), 1u);

        EXPECT_EQ(midi.name, "Deep");
        EXPECT_EQ(wide.name, "Wide");
        EXPECT_EQ(midi.getFilePath(), (bank() / "Deep.qxt2").string());
        EXPECT_EQ(wide.getFilePath(), (root / "Other" / "Wide.qxt2").string());
        EXPECT_EQ(midi.isLoaded(), !c.pathOnly);
        EXPECT_EQ(midi.getCursor(), 0u);
        if (c.pathOnly) {
            EXPECT_EQ(midi.getBuffer(), nullptr);
            continue;
        }
        const std::vector<uint32_t> words = plainPreset(24, 0, kProduct, 9);
        ASSERT_EQ(wide.getCapacity(), words.size());
        EXPECT_EQ(std::vector<uint32_t>(wide.getBuffer(), wide.getBuffer() + wide.getCapacity()), words);
        EXPECT_EQ(wide.getSize(), words.size());
        EXPECT_EQ(wide.getMagic(), kQxMagicPlain);
    }
}

// A reader of the epoch before a replace still holds what that replace retired when a publish
// follows: the publish waits for it too, and frees nothing while it reads.
TEST(EpochSnapshot, PublishAfterReplaceWaitsForReadersOfBothEpochs) {
    struct Value {
        explicit Value(std::atomic<int>* counter) : freed(counter) {}
        ~Value() { freed->fetch_add(1); }
        std::atomic<int>* freed;
    };
    std::atomic<int> freed{0};
    QxEpochSnapshot<Value> snapshot;
    snapshot.replace(std::make_unique<Value>(&freed));
    std::atomic<bool> reading{false};
    std::atomic<bool> release{false};
    std::thread reader([&] {
        const QxEpochSnapshot<Value>::Reader first(snapshot);
        reading.store(true);
        while (!release.load()) std::this_thread::yield();
        EXPECT_EQ(first->freed, &freed); // still whole
    });
    while (!reading.load()) std::this_thread::yield();
    snapshot.replace(std::make_unique<Value>(&freed));
    std::atomic<bool> published{false};
    std::thread writer([&] {
        snapshot.publish(std::make_unique<Value>(&freed));
        published.store(true);
    });
    // the publish cannot end while the first value is read
    for (int i = 0; i < 200 && !published.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(published.load());
    EXPECT_EQ(freed.load(), 0);
    release.store(true);
    reader.join();
    writer.join();
    EXPECT_EQ(freed.load(), 2);
    EXPECT_EQ(snapshot.liveCount(), 1u);
}
