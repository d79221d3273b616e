// The preset library's readers as fuzz targets: NKS preset files (and their msgpack sound
// information), the preset database cache "db.qx" and MIDI program list files.
#include "FuzzTargets.h"
#include "QxChunkNKS.h"
#include "QxLIB.h"
#include "QxMidiPrgList.h"
#include "QxNKSRecords.h"
#include "QxPresetStorage.h"
#include "QxUniClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr unsigned int kNksMagic = 0x51783254u;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::FILE* nullFile() {
    static std::FILE* file = std::fopen("/dev/null", "w");
    return file;
}

// The NKS file reader prints what it unpacked to standard output; the fuzzer's own output stays
// readable without it.
class MutedStdout {
public:
    MutedStdout() {
        std::fflush(stdout);
        saved = dup(1);
        const int sink = open("/dev/null", O_WRONLY);
        if (sink >= 0) {
            dup2(sink, 1);
            close(sink);
        }
    }
    ~MutedStdout() {
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
        }
    }
    MutedStdout(const MutedStdout&) = delete;
    MutedStdout& operator=(const MutedStdout&) = delete;

private:
    int saved = -1;
};

// The factory preset folder of the scratch home, named by the preference the storage reads.
std::string presetRoot() {
    const std::string root = qxFuzzScratch() + "/presets/";
    std::filesystem::create_directories(root);
    // Set again whenever another target changed the application (and so the preference domain).
    if (QxPresetStorage::getPresetRoot() != root) setkeyvalue("presetpath0", root.c_str());
    return root;
}

std::vector<uint32_t> listWords(QxMidiPrgList& list) {
    QxChunk counter;
    counter.setCounting(true);
    list.write(counter);
    const uint32_t n = counter.getCursor();
    QxChunk chunk;
    chunk.adoptBuffer(QxChunk::allocateWords(n), n);
    chunk.setCounting(false);
    list.write(chunk);
    return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + n);
}

// A list with two programs, so that a refused file has something to leave alone.
void fillList(QxMidiPrgList& list) {
    for (int n : {3, 64}) {
        const uint32_t count = uint32_t(n / 3 + 2);
        uint32_t* words = QxChunk::allocateWords(count);
        for (uint32_t i = 0; i < count; ++i) words[i] = 0x1000u * uint32_t(n) + i;
        list.slots[n].program.adoptBuffer(words, count);
        list.slots[n].program.setSize(count);
        list.slots[n].name = "program " + std::to_string(n);
    }
    list.listName = "kept";
}

VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2 : 0;
}

} // namespace

int qxFuzzNksFile(const uint8_t* data, size_t size) {
    // The sound information reader on the bytes: a refused value leaves the record as it was.
    qxnks::SoundInfoChunk info;
    info.name = "kept";
    info.bankchain = {"bank"};
    const std::vector<unsigned char> before = qxnks::packSoundInfo(info);
    if (!qxnks::unpackSoundInfo(data, size, info, nullFile()) && qxnks::packSoundInfo(info) != before)
        broken("a refused sound information record changed the record");

    // The whole file, then written back out.
    const std::string path = qxFuzzWrite("input.nksf", data, size);
    MutedStdout muted;
    QxChunkNKS nks(path.c_str(), kNksMagic);
    if (nks.chunk ? nks.chunkSize == 0 || nks.chunkSize > size : nks.chunkSize != 0)
        broken("the NKS reader holds a state blob that is not in the file");
    nks.writeNKS((qxFuzzScratch() + "/output.nksf").c_str());
    return 0;
}

int qxFuzzPresetDatabase(const uint8_t* data, size_t size) {
    const std::string root = presetRoot();
    qxFuzzWrite("presets/db.qx", data, size);
    QxPresetStorage storage;
    storage.readDatabaseFile();
    // A record takes at least nine words: marker, seven text lengths and the rating.
    if (uint64_t(storage.numPresets) * 36 > size) broken("more database records than the file holds");
    for (uint32_t t = 0; t < storage.numTags; ++t)
        for (uint32_t index : storage.tagList[t].presets)
            if (index >= storage.numPresets) broken("a tag lists a record that is not there");
    for (uint32_t a = 0; a < storage.numAuthors; ++a)
        for (uint32_t index : storage.authorList[a].presets)
            if (index >= storage.numPresets) broken("an author lists a record that is not there");
    // The browser's sort over the records read.
    g__storage = &storage;
    for (uint32_t i = 0; i < storage.numPresets; ++i) storage.result.push_back(i);
    std::sort(storage.result.begin(), storage.result.end(), sortAlphaUp_);
    g__storage = nullptr;
    return 0;
}

int qxFuzzMidiPrgList(const uint8_t* data, size_t size) {
    const std::string path = qxFuzzWrite("input.qxmp", data, size);
    auto fresh = [] {
        auto list = std::make_unique<QxMidiPrgList>();
        fillList(*list);
        return list;
    };
    // What a new list writes is the same for every input: worked out once.
    static const std::vector<uint32_t> before = listWords(*fresh());
    auto list = fresh();
    if (!list->read(path.c_str())) {
        if (listWords(*list) != before) broken("a refused program list changed the list");
        return 0;
    }
    for (const QxMidiPrgSlot& slot : list->slots) {
        const uint32_t count = QxMidiPrgList::programWordCount(slot.program);
        if (uint64_t(count) * 4 > size) broken("a program holds more words than the file");
        if (count && !slot.program.getBuffer()) broken("a program counts words it does not hold");
    }
    // What a program change does with a slot, and the exchange of two.
    list->move(3, 64);
    list->move(0, 127);
    return 0;
}

std::vector<std::vector<uint8_t>> qxFuzzPresetLibrarySeeds(const std::string& target) {
    std::vector<std::vector<uint8_t>> seeds;
    const std::string scratch = qxFuzzScratch();
    if (target == "nks_file") {
        for (bool busy : {false, true}) {
            std::vector<uint32_t> state(busy ? 37 : 1, 0x51783254u);
            QxChunkNKS nks(state.data(), unsigned(state.size() * 4), kNksMagic);
            nks.soundInfo.name = "Seed";
            nks.soundInfo.vendor = "Quorvix";
            nks.soundInfo.deviceType = "FX";
            if (busy) {
                nks.soundInfo.author = "someone";
                nks.soundInfo.comment = "a comment";
                nks.soundInfo.uuid = "0f0e0d0c-0b0a-0908-0706-050403020100";
                nks.soundInfo.bankchain = {"Tessaly2", "Factory", ""};
                nks.soundInfo.types = {{"Filter", {"Low Pass", "Band Pass"}}, {"Delay", {}}};
                nks.soundInfo.modes = {"Rhythmic", "Dark"};
                for (uint32_t i = 0; i < 11; ++i)
                    nks.assignments.push_back(
                        {i, "Param " + std::to_string(i), i % 3 ? "" : "Main", i % 2 == 0, i % 4 == 1});
            }
            const std::string path = scratch + "/seed.nksf";
            if (nks.writeNKS(path.c_str())) seeds.push_back(readFile(path));
        }
    } else if (target == "preset_database") {
        // The cache file made from preset files the plug-in saved, plain and described.
        const std::string root = presetRoot();
        std::filesystem::create_directories(root + "Pads");
        std::filesystem::create_directories(root + "Lead Sounds");
        {
            auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
            for (const char* file : {"Pads/a.qxt2", "Pads/b.qxt2", "Lead Sounds/c.qxt2"})
                client->saveGlobalPreset((root + file).c_str());
            client->close();
        }
        presetRoot(); // the plug-in object may have named its own application
        // The plug-in saves compressed presets, which the cache leaves out; a description rewrites
        // one plain.
        QxPresetStorage storage;
        storage.extension = "qxt2";
        const struct {
            const char* folder;
            const char* file;
            const char* author;
            const char* tags[kQxPresetTagCount];
            int rating;
        } described[] = {{"Pads", "a", "Someone", {"Warm", "Wide", "", ""}, 4},
                         {"Pads", "b", "Other Person", {"Dark", "", "Rhythmic", "Wide"}, 1},
                         {"Lead Sounds", "c", "", {"", "", "", ""}, 0}};
        for (int n = 0; n < 3; ++n) {
            QxPresetDescription description;
            description.folder = described[n].folder;
            description.fileName = described[n].file;
            description.author = described[n].author;
            for (int t = 0; t < kQxPresetTagCount; ++t) description.tags[t] = described[n].tags[t];
            description.rating = described[n].rating;
            storage.updatePreset(&description);
            if (n > 0 && storage.createDatabaseFile())
                seeds.push_back(readFile(root + kQxPresetDatabaseFile));
        }
    } else if (target == "midi_prg_list") {
        const std::string preset = scratch + "/seed-program.qxt2";
        {
            auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
            client->saveGlobalPreset(preset.c_str());
            client->close();
        }
        auto list = std::make_unique<QxMidiPrgList>();
        const std::string path = scratch + "/seed." + kQxMidiPrgListExtension;
        if (list->write(path.c_str())) seeds.push_back(readFile(path));
        list->addChunk(preset.c_str(), 0);
        list->addChunk(preset.c_str(), 5);
        list->addChunk(preset.c_str(), 127);
        if (list->write(path.c_str())) seeds.push_back(readFile(path));
    }
    for (auto it = seeds.begin(); it != seeds.end();) it = it->empty() ? seeds.erase(it) : it + 1;
    return seeds;
}
