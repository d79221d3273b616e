#include "bank_test_tree.h"

#include "QxChunkBankManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

using namespace bank_test;

namespace {

// Round r of the writer below: 4 presets, or 6 in odd rounds, all of 15 + r % 3 words.
uint32_t presetWords(int round) {
    return 15 + uint32_t(round % 3);
}
size_t presetCount(int round) {
    return round % 2 ? 6 : 4;
}

} // namespace

// Program changes look entries up on the audio thread and copy them on the program-change worker
// while the editor rescans: readers never meet a freed bank or entry, never wait, and each lookup
// sees one whole scan, never a mix of two. Old sets are freed as the scans go: a scan that meets a
// lookup in progress leaves the set it may hold to a later scan, so only a few are ever kept.
TEST(BankThreads, LookupsDuringRescansSeeWholeBanks) {
    const fs::path root = makeTempRoot("qx_bank_threads");
    const fs::path bank = root / "Midi Programs";
    auto writeRound = [&](int round) {
        const size_t count = presetCount(round);
        for (size_t i = 0; i < 6; ++i) {
            const fs::path path = bank / ("p" + std::to_string(i) + ".qxt2");
            if (i < count)
                writeWords(path, plainPreset(24, 0, kProduct, int(presetWords(round)) - 9));
            else
                fs::remove(path);
        }
    };
    // what a whole set of any round holds, in bytes
    std::set<uint64_t> wholeSizes;
    for (int round = 0; round < 6; ++round) wholeSizes.insert(presetCount(round) * presetWords(round) * 4);

    writeRound(0);
    QxChunkBankManager manager("qxt2", 3, kProduct);
    const std::string rootText = root.string() + "/";
    manager.scanFolder(rootText.c_str(), true);

    std::atomic<bool> stop{false};
    std::atomic<long> seen{0}, copied{0}, broken{0};
    std::thread audio([&] {
        char name[80];
        unsigned long i = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            {
                QxChunkBankManager::ReadSection section(manager);
                if (const QxChunkEntry* entry = manager.getMidiPrg(i % 8)) {
                    const uint32_t words = entry->getSize();
                    if (entry->name != "p" + std::to_string(i % 8) || words < 15 || words > 17 ||
                        entry->getBuffer()[words - 1] != 0)
                        broken.fetch_add(1);
                    seen.fetch_add(1, std::memory_order_relaxed);
                }
            }
            manager.getProgramName(name, 0, i % 8);
            const size_t count = manager.getNumPrograms(0);
            if (count != 4 && count != 6) broken.fetch_add(1);
            if (!wholeSizes.count(manager.getByteSize())) broken.fetch_add(1);
            ++i;
        }
    });
    std::thread worker([&] {
        unsigned long i = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            QxChunkEntry copy;
            if (manager.copyMidiPrg(copy, i++ % 8)) {
                if (copy.getCapacity() != copy.getSize() || copy.getBuffer()[4] != kQxMagicPlain)
                    broken.fetch_add(1);
                copied.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    size_t mostLive = 0;
    for (int round = 1; round <= 300; ++round) {
        writeRound(round);
        if (round % 3 == 0)
            manager.scanFolder(rootText.c_str(), true);
        else
            manager.rescanBank(0);
        mostLive = std::max(mostLive, manager.liveSetCount());
    }
    // let both readers meet the last set too
    const long seenBefore = seen.load(), copiedBefore = copied.load();
    while (seen.load() < seenBefore + 10 || copied.load() < copiedBefore + 10) std::this_thread::yield();
    stop = true;
    audio.join();
    worker.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_LE(mostLive, 32u); // bounded, not one more per scan
    manager.rescanBank(0);    // no reader left: everything replaced goes
    EXPECT_EQ(manager.liveSetCount(), 1u);
    EXPECT_EQ(manager.getNumPrograms(0), presetCount(300));
    fs::remove_all(root);
}

// A scan used to wait, holding the scan lock, for every lookup begun before it: a thread that held
// a ReadSection and started a scan while another thread was scanning waited for that scan's lock
// while the other waited for its section, for ever. Scans no longer wait for readers.
TEST(BankThreads, AScanInsideAReadSectionBesideAnotherScanFinishes) {
    const fs::path root = makeTempRoot("qx_bank_scan_pair");
    writeWords(root / "Midi Programs" / "p0.qxt2", plainPreset(24, 0, kProduct, 6));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    const std::string rootText = root.string() + "/";
    manager.scanFolder(rootText.c_str(), true);

    std::atomic<int> finished{0};
    std::thread other([&] {
        for (int i = 0; i < 300; ++i) manager.rescanBank(0);
        finished.fetch_add(1);
    });
    std::thread holder([&] {
        for (int i = 0; i < 300; ++i) {
            QxChunkBankManager::ReadSection section(manager);
            const QxChunkEntry* entry = manager.getMidiPrg(0);
            manager.rescanBank(0);
            // what the section saw stays valid across its own scan
            if (entry && entry->name != "p0") finished.fetch_sub(100);
        }
        finished.fetch_add(1);
    });
    for (int waited = 0; finished.load() < 2 && waited < 60000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (finished.load() != 2) {
        std::fputs("two scanning threads are stuck\n", stderr);
        std::_Exit(1); // the threads cannot be joined
    }
    other.join();
    holder.join();
    manager.rescanBank(0);
    EXPECT_EQ(manager.liveSetCount(), 1u);
    fs::remove_all(root);
}
