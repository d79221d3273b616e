#include "bank_test_tree.h"

#include "QxChunkBankManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace bank_test;

// Program changes look entries up on the audio thread while the editor rescans: the reader
// must never meet a freed bank or entry, and never wait.
TEST(BankThreads, LookupsDuringRescansSeeWholeBanks) {
    const fs::path root = makeTempRoot("qx_bank_threads");
    for (int i = 0; i < 8; ++i)
        writeWords(root / "Midi Programs" / ("p" + std::to_string(i) + ".qxt2"),
                   plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    const std::string rootText = root.string() + "/";
    manager.scanFolder(rootText.c_str(), true);

    std::atomic<bool> stop{false};
    std::atomic<long> seen{0};
    std::thread reader([&] {
        char name[80];
        unsigned long i = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (const QxChunkEntry* entry = manager.getMidiPrg(i % 10)) {
                if (entry->name.size() >= 2 && entry->getSize() >= 15)
                    seen.fetch_add(1, std::memory_order_relaxed);
            }
            manager.getProgramName(name, 0, i % 10);
            ++i;
        }
    });
    for (int round = 0; round < 30; ++round) {
        writeWords(root / "Midi Programs" / ("p" + std::to_string(8 + round % 2) + ".qxt2"),
                   plainPreset(24, 0, kProduct, round));
        if (round % 3 == 0)
            manager.scanFolder(rootText.c_str(), true);
        else
            manager.rescanBank(0);
    }
    stop = true;
    reader.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(manager.getNumPrograms(0), 10u);
    fs::remove_all(root);
}
