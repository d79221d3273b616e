/*
 * Exercises QxChunkBankManager on preset trees written into a fresh temporary folder. Each test
 * builds folders of word-encoded presets with the bank_test helpers, scans the root and then
 * checks the banks, the programs, the MIDI bank and the lookups by name and index. The BankTest
 * fixture sets the application name, creates the root before each test and deletes it afterwards,
 * so a scan sees only the files that test wrote. The last test calls
 * QxChunkBank::presetBodyMatches directly on raw word buffers, including every truncated prefix of
 * a valid preset.
 */
#include "bank_test_tree.h"

#include "QxChunkBankManager.h"
#include "QxLIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bank_test;

class BankTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application name is set before any manager is built; makeTempRoot empties any
        // leftover folder of this process before creating it.
        QxLIB::setApplicationName("Tessaly2");
        root = makeTempRoot("qx_bank_test");
    }
    void TearDown() override { fs::remove_all(root); }

    // Scans are given the root as text ending in a slash; every scan here uses that form except
    // the one aimed at a missing folder.
    std::string rootText() const { return root.string() + "/"; }
    // Collects a bank's program names in index order. The entry pointer is dereferenced without a
    // check, so this only holds for indices below getNumPrograms.
    std::vector<std::string> names(const QxChunkBankManager& manager, unsigned long bank) const {
        std::vector<std::string> out;
        for (size_t i = 0; i < manager.getNumPrograms(bank); ++i)
            out.push_back(manager.getChunkEntry(bank, i)->name);
        return out;
    }

    fs::path root;
};

} // namespace

// Sorting is case-insensitive, so "A" comes before "b". The dot folder is skipped and the file
// lying directly in the root joins no bank.
TEST_F(BankTest, FoldersBecomeBanksInCaseInsensitiveOrderWithTheMidiBankCurrent) {
    writeWords(root / "b" / "one.qxt2", plainPreset(24, 0, kProduct));
    writeWords(root / "A" / "two.qxt2", plainPreset(24, 0, kProduct));
    writeWords(root / ".hidden" / "three.qxt2", plainPreset(24, 0, kProduct));
    for (int i = 1; i <= 129; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "P%03d.qxt2", i);
        writeWords(root / "Midi Programs" / name, plainPreset(24, 0, kProduct));
    }
    writeWords(root / "loose.qxt2", plainPreset(24, 0, kProduct));

    QxChunkBankManager manager("qxt2", 3, kProduct);
    // Before the first scan there is no current bank and no MIDI program.
    EXPECT_EQ(manager.getCurrentBank(), -1);
    EXPECT_EQ(manager.getMidiPrg(0), nullptr);
    manager.scanFolder(rootText().c_str(), true);

    // The three banks are A, b and Midi Programs: .hidden is not listed and loose.qxt2 is not in
    // any folder.
    ASSERT_EQ(manager.getBankCount(), 3u);
    EXPECT_EQ(manager.getBankName(0), "A");
    EXPECT_EQ(manager.getBankName(1), "b");
    EXPECT_EQ(manager.getBankName(2), "Midi Programs");
    // An index past the last bank reads as the name "empty" rather than failing.
    EXPECT_EQ(manager.getBankName(3), "empty");
    // The current bank is the index of the "Midi Programs" folder, which is 2 after sorting.
    EXPECT_EQ(manager.getCurrentBank(), 2);
    // The folder holds 129 files but only 128 programs are kept, P001 to P128, so P129 is dropped.
    ASSERT_EQ(manager.getNumPrograms(2), 128u);
    EXPECT_EQ(manager.getChunkEntry(2, 127)->name, "P128");
    EXPECT_EQ(manager.getMidiPrg(0)->name, "P001");
    // MIDI program numbers run from 0 to 127; 128 finds nothing.
    EXPECT_EQ(manager.getMidiPrg(128), nullptr);
    // A MIDI program is loaded at scan time with its read cursor at the start.
    EXPECT_TRUE(manager.getMidiPrg(5)->isLoaded());
    EXPECT_EQ(manager.getMidiPrg(5)->getCursor(), 0u);
    // 128 MIDI presets plus one each in A and b make 130 presets. Each is 15 words (5 header, 4
    // body, 6 padding), so 130 × 15 × 4 = 7800 bytes.
    EXPECT_EQ(manager.getByteSize(), (128u + 2u) * 15u * 4u);

    // Lookup by bank name is exact: "B" does not find "b", even though the sort ignores case.
    EXPECT_EQ(manager.getBankIndex("b"), 1);
    EXPECT_EQ(manager.getBankIndex("B"), -1);
    // Program indices are zero-based, so P010 is at 9. An unknown bank or program name gives -1.
    EXPECT_EQ(manager.getBankProgramIndex(2, "P010"), 9);
    EXPECT_EQ(manager.getBankProgramIndex(7, "P010"), -1);
    EXPECT_EQ(manager.getBankProgramIndex(2, "P999"), -1);

    // clear drops every bank and the MIDI bank with them.
    manager.clear();
    EXPECT_EQ(manager.getBankCount(), 0u);
    EXPECT_EQ(manager.getBankIndex("b"), -1);
    EXPECT_EQ(manager.getMidiPrg(0), nullptr);
}

// 129 empty folders n000 to n128 are made, then one is renamed so that exactly one lower-case
// "midi programs" folder exists among 129.
TEST_F(BankTest, ALowerCaseMidiFolderIsCurrentAndA129thFolderIsNotScanned) {
    for (int i = 0; i < 129; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "n%03d", i);
        fs::create_directories(root / name);
    }
    fs::rename(root / "n005", root / "midi programs");
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    // Empty folders still count as banks. "midi programs" sorts first, and the cap of 128 leaves
    // out n128, the last one in order.
    EXPECT_EQ(manager.getBankCount(), 128u);
    EXPECT_EQ(manager.getBankName(0), "midi programs");
    EXPECT_EQ(manager.getCurrentBank(), 0);
    EXPECT_EQ(manager.getBankName(127), "n127");
    EXPECT_EQ(manager.getBankIndex("n128"), -1);
}

// Every file in one folder is judged separately, so a bad file does not keep its neighbours out of
// the bank.
TEST_F(BankTest, EachFileIsTestedOnItsOwnAndCompressedPresetsAreInflatedFirst) {
    const fs::path bank = root / "Mixed";
    // The size word says 9 while the file holds 15 words, so the file is refused.
    writeWords(bank / "00 nine words.qxt2", withSize(plainPreset(24, 0, kProduct), 9));
    writeWords(bank / "01 plain.qxt2", plainPreset(24, 0, kProduct));
    // Version 2 is below the lowest version, 3, that the manager was built with.
    writeWords(bank / "02 old version.qxt2", plainPreset(2, 0, kProduct));
    // Files 03 and 04 differ only in the product word: the foreign product is refused while the
    // own product with the same reserved word is kept.
    writeWords(bank / "03 foreign.qxt2", plainPreset(24, 2, 1234));
    writeWords(bank / "04 own.qxt2", plainPreset(24, 2, kProduct));
    writeWords(bank / "05 zipped.qxt2", compressedPreset(24, 0, kProduct, false));
    writeWords(bank / "06 zipped described.qxt2", compressedPreset(24, 0, kProduct, true));
    writeWords(bank / "07 described.qxt2", describedPreset(24, 0, kProduct));
    // A compressed file with a foreign product is refused, so the body test is applied to the
    // inflated data.
    writeWords(bank / "08 zipped foreign.qxt2", compressedPreset(24, 5, 9, false));
    std::vector<uint32_t> corrupt = compressedPreset(24, 0, kProduct, false);
    // Word 7 lies inside the zlib stream, which starts at word 6; flipping its bits makes
    // inflation fail, and the file is refused at scan time.
    corrupt[7] ^= 0x0f0f0f0fu;
    writeWords(bank / "09 corrupt zip.qxt2", corrupt);
    writeWords(bank / "10 oversized.qxt2", withSize(plainPreset(24, 0, kProduct), 400));
    std::vector<uint32_t> magic = plainPreset(24, 0, kProduct);
    // Word 4 is the magic word in header().
    magic[4] = 26453978;
    writeWords(bank / "11 wrong magic.qxt2", magic);
    writeWords(bank / "12 other.qxt3", plainPreset(24, 0, kProduct));
    // Three words are shorter than the five-word header.
    writeWords(bank / "13 short.qxt2", {12, 24, 0});
    std::vector<uint32_t> cut = describedPreset(24, 0, kProduct);
    // Cutting the described preset to 12 words and setting the size word to match leaves a valid
    // header but a description record that runs past the end.
    cut.resize(12);
    writeWords(bank / "14 truncated description.qxt2", withSize(cut, 12));

    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    ASSERT_EQ(manager.getBankCount(), 1u);
    // Only 01, 04, 05, 06 and 07 pass: the plain, described, compressed and compressed-described
    // layouts are all accepted.
    EXPECT_EQ(names(manager, 0), (std::vector<std::string>{"01 plain", "04 own", "05 zipped",
                                                           "06 zipped described", "07 described"}));
    // The entry keeps the file as it is; the state reader inflates it when it loads.
    const QxChunkEntry* zipped = manager.getChunkEntry(0, 2);
    // The entry keeps the compressed magic that compressedPreset wrote, since the stored file is
    // not inflated.
    EXPECT_EQ(zipped->getMagic(), 26453980u);
    EXPECT_EQ(zipped->getFilePath(), (bank / "05 zipped.qxt2").string());

    QxChunkBankManager paths("qxt2", 3, kProduct);
    // In path-only mode only the header is checked. Of the 14 .qxt2 files, 10 remain; entry 0 is
    // "01 plain", so the size mismatch of "00" is still caught without reading the body.
    paths.setPathOnly(true);
    paths.scanFolder(rootText().c_str(), true);
    // Path-only entries are not read past their header, so the body tests do not apply.
    EXPECT_EQ(paths.getNumPrograms(0), 10u);
    // Path-only entries hold no buffer, only the file path.
    EXPECT_EQ(paths.getChunkEntry(0, 0)->getBuffer(), nullptr);
    EXPECT_EQ(paths.getChunkEntry(0, 0)->getFilePath(), (bank / "01 plain.qxt2").string());
}

// A .qxd manager reports path-only mode straight after construction, without setPathOnly. After
// sorting, Factory is bank 0 and User is bank 1; inside User, Lead comes before Pad, so Pad is
// program 1.
TEST_F(BankTest, PathOnlyModeListsByPathAndFindsEntriesByName) {
    writeWords(root / "Factory" / "Lead.qxd", plainPreset(24, 0, kProduct));
    writeWords(root / "User" / "Pad.qxd", plainPreset(24, 0, kProduct));
    writeWords(root / "User" / "Lead.qxd", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxd", 3, kProduct);
    EXPECT_TRUE(manager.isPathOnly());
    manager.scanFolder(rootText().c_str(), true);
    // Nothing is loaded in path-only mode, so the byte size stays 0.
    EXPECT_EQ(manager.getByteSize(), 0u);
    int bank = -1, program = -1;
    ASSERT_TRUE(manager.getCurrentFolderAndPath("Pad", bank, program));
    EXPECT_EQ(bank, 1);
    EXPECT_EQ(program, 1);
    // "Lead" exists in both banks, and bank 0 is reported.
    ASSERT_TRUE(manager.getCurrentFolderAndPath("Lead", bank, program));
    EXPECT_EQ(bank, 0);
    EXPECT_FALSE(manager.getCurrentFolderAndPath("None", bank, program));

    // A qxt2 manager that was never scanned finds nothing by name and holds no bytes.
    QxChunkBankManager full("qxt2", 3, kProduct);
    EXPECT_FALSE(full.getCurrentFolderAndPath("Pad", bank, program));
    EXPECT_EQ(full.getByteSize(), 0u);
}

// Banks k0 to k7 are listed, but only k0 and k3 hold a preset.
TEST_F(BankTest, NeighbourBanksWithContent) {
    for (int i = 0; i < 8; ++i) fs::create_directories(root / ("k" + std::to_string(i)));
    writeWords(root / "k0" / "a.qxt2", plainPreset(24, 0, kProduct));
    writeWords(root / "k3" / "a.qxt2", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    // From 5 the search goes down to 3; from 2 it goes down to 0.
    EXPECT_EQ(manager.getPrevBankWithContent(5), 3u);
    EXPECT_EQ(manager.getPrevBankWithContent(2), 0u);
    EXPECT_EQ(manager.getNextBankWithContent(1), 3u);
    // Nothing after 3 has content, and the result is 0. A start of 8, past the last bank, also
    // gives 0 both ways.
    EXPECT_EQ(manager.getNextBankWithContent(4), 0u);
    EXPECT_EQ(manager.getNextBankWithContent(8), 0u);
    EXPECT_EQ(manager.getPrevBankWithContent(8), 0u);

    fs::remove_all(root / "k0");
    fs::remove_all(root / "k3");
    fs::create_directories(root / "k8");
    writeWords(root / "k8" / "a.qxt2", plainPreset(24, 0, kProduct));
    // The rescan lists k1, k2, k4, k5, k6, k7 and k8, so only index 6 (k8) has content.
    manager.scanFolder(rootText().c_str(), true);
    // Nothing below 5 has content and the result is 0, even though index 0 (k1) is empty: 0 is the
    // answer when no bank is found.
    EXPECT_EQ(manager.getPrevBankWithContent(5), 0u);
    EXPECT_EQ(manager.getNextBankWithContent(0), 6u);
}

// A 70-character file name gives a program name cut to 64 characters. A missing program or bank
// reads as "empty", and a null buffer must be accepted.
TEST_F(BankTest, ProgramNamesAreCutTo64CharactersAndMissingOnesReadEmpty) {
    const std::string longName(70, 'n');
    writeWords(root / "Bank" / (longName + ".qxt2"), plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    char text[80];
    // Filling the buffer with 'x' shows that a terminator is written right after the 64th
    // character.
    std::memset(text, 'x', sizeof text);
    manager.getProgramName(text, 0, 0);
    EXPECT_EQ(std::string(text), std::string(64, 'n'));
    manager.getProgramName(text, 0, 1);
    EXPECT_STREQ(text, "empty");
    manager.getProgramName(text, 9, 0);
    EXPECT_STREQ(text, "empty");
    manager.getProgramName(nullptr, 0, 0);
    EXPECT_EQ(manager.getChunkEntry(0, 1), nullptr);
    EXPECT_EQ(manager.getChunkEntry(9, 0), nullptr);
}

// A copy reads the file again instead of sharing the entry's buffer. Once the file is gone the
// copy fails, even though the entry is still listed.
TEST_F(BankTest, EntryCopiesLoadTheFileAfresh) {
    writeWords(root / "Bank" / "Deep.qxt2", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    QxChunkEntry copy;
    ASSERT_TRUE(manager.getChunkEntryCopy(copy, 0, 0));
    EXPECT_EQ(copy.name, "Deep");
    // The 15 words are the default plainPreset size.
    EXPECT_EQ(copy.getSize(), 15u);
    EXPECT_NE(copy.getBuffer(), manager.getChunkEntry(0, 0)->getBuffer());
    EXPECT_FALSE(manager.getChunkEntryCopy(copy, 0, 1));
    fs::remove(root / "Bank" / "Deep.qxt2");
    EXPECT_FALSE(manager.getChunkEntryCopy(copy, 0, 0));
}

// The extension is compared without regard to case, so Caps.QXT2 is listed, while .QXTS is a
// different extension. The listed name has the extension removed.
TEST_F(BankTest, AnExtensionInCapitalsIsListedAndItsFileLoads) {
    writeWords(root / "Bank" / "Caps.QXT2", plainPreset(24, 0, kProduct));
    writeWords(root / "Bank" / "Plain.qxt2", plainPreset(24, 0, kProduct));
    writeWords(root / "Bank" / "Other.QXTS", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    EXPECT_EQ(names(manager, 0), (std::vector<std::string>{"Caps", "Plain"}));
    QxChunkEntry copy;
    ASSERT_TRUE(manager.getChunkEntryCopy(copy, 0, 0));
    EXPECT_EQ(copy.name, "Caps");
    EXPECT_EQ(copy.getSize(), 15u);
}

// A read section keeps what it looked up alive through rescans, even ones its own thread makes;
// the sets it kept go with the next rescan after it ends.
TEST_F(BankTest, RescansKeepEntriesReadersHoldAndShareUnchangedFiles) {
    writeWords(root / "Midi Programs" / "a.qxt2", plainPreset(24, 0, kProduct));
    writeWords(root / "Midi Programs" / "b.qxt2", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), true);
    {
        // While the section is open, entries looked up through it stay valid even across scans
        // made by this thread.
        QxChunkBankManager::ReadSection section(manager);
        QxChunkEntry* a = manager.getMidiPrg(0);
        QxChunkEntry* b = manager.getMidiPrg(1);

        // With 20 padding words the rewritten preset is 5 + 4 + 20 = 29 words; c.qxt2 brings the
        // bank to three programs.
        writeWords(root / "Midi Programs" / "b.qxt2", plainPreset(24, 0, kProduct, 20)); // changed
        writeWords(root / "Midi Programs" / "c.qxt2", plainPreset(24, 0, kProduct));
        manager.rescanBank(0);
        ASSERT_EQ(manager.getNumPrograms(0), 3u);
        // The unchanged file keeps its entry object, while the changed one gets a new entry.
        EXPECT_EQ(manager.getMidiPrg(0), a);
        EXPECT_NE(manager.getMidiPrg(1), b);
        EXPECT_EQ(manager.getMidiPrg(1)->getSize(), 29u);
        EXPECT_EQ(b->getSize(), 15u); // still readable by whoever held it
        EXPECT_EQ(b->name, "b");

        // clear inside the section must not free what a and b point to.
        manager.clear();
        EXPECT_EQ(a->name, "a");
        // With the section still open, none of the sets replaced by rescanBank and clear has been
        // freed, so three are counted.
        EXPECT_EQ(manager.liveSetCount(), 3u);
    }
    manager.rescanBank(0); // out of range after clear: nothing happens
    EXPECT_EQ(manager.getBankCount(), 0u);
    // The out-of-range rescan did no scan, so the kept sets are still counted.
    EXPECT_EQ(manager.liveSetCount(), 3u);
    manager.scanFolder(rootText().c_str(), true);
    // The first scan after the section ended frees the kept sets and leaves only the current one.
    EXPECT_EQ(manager.liveSetCount(), 1u);
    EXPECT_EQ(manager.getNumPrograms(0), 3u);
}

// Without clearing, a second scan of the same root appends its banks again, so "One" is listed
// twice. Scanning with clearing replaces them, and clearing before scanning a missing folder
// leaves no bank.
TEST_F(BankTest, ScanningWithoutClearingAppendsBanks) {
    writeWords(root / "One" / "a.qxt2", plainPreset(24, 0, kProduct));
    QxChunkBankManager manager("qxt2", 3, kProduct);
    manager.scanFolder(rootText().c_str(), false);
    manager.scanFolder(rootText().c_str(), false);
    EXPECT_EQ(manager.getBankCount(), 2u);
    manager.scanFolder(rootText().c_str(), true);
    EXPECT_EQ(manager.getBankCount(), 1u);
    manager.scanFolder((root / "missing").c_str(), true);
    EXPECT_EQ(manager.getBankCount(), 0u);
}

// Calls the body test directly on word arrays and sizes, with no file involved.
TEST(BankBody, TheListingTestIsSafeOnAnyWords) {
    const std::vector<uint32_t> good = plainPreset(24, 0, kProduct);
    // The third argument acts as the lowest accepted version: 24 passes against 3 and fails
    // against 25.
    EXPECT_TRUE(QxChunkBank::presetBodyMatches(good.data(), static_cast<uint32_t>(good.size()), 3, kProduct));
    EXPECT_FALSE(
        QxChunkBank::presetBodyMatches(good.data(), static_cast<uint32_t>(good.size()), 25, kProduct));
    EXPECT_FALSE(QxChunkBank::presetBodyMatches(nullptr, 0, 3, kProduct));
    // Every prefix of every kind of preset is refused or judged without reading past its end.
    for (const std::vector<uint32_t>& words :
         {good, describedPreset(24, 0, kProduct), compressedPreset(24, 0, kProduct, true)}) {
        // Each prefix from 0 words up to one short of the whole is tested. The result is not
        // checked; the loop only drives the reads over each length.
        for (uint32_t n = 0; n < words.size(); ++n) {
            std::vector<uint32_t> prefix(words.begin(), words.begin() + n);
            QxChunkBank::presetBodyMatches(prefix.data(), n, 3, kProduct);
        }
    }
}
