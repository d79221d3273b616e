// The fuzz targets: the host state chunk, whole preset files, single-effect presets, controller
// maps and the preset bank scan.
#include "FuzzTargets.h"
#include "QxChunk.h"
#include "QxChunkBankManager.h"
#include "QxUniClient.h"
#include "T2StateBody.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2 : 0;
}

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

// What a target does with one input on the shared plug-in object; true when the object took it.
using Apply = bool (*)(QxUniClient&, const uint8_t*, size_t);

// One plug-in object for the whole process, brought back to a baseline state (zones on a few lanes
// and a controller assignment) after every input it took: building one per input, or comparing
// whole states after each, would drown the fuzzer. The whole saved state is compared with the
// baseline every qxFuzzFullCheckInterval() inputs; on a mismatch the inputs since the last match
// run again one by one from the baseline to find the one that breaks it.
class SharedClient {
public:
    static SharedClient& get() {
        static SharedClient* shared = new SharedClient; // lives until the process ends
        return *shared;
    }

    void run(const char* what, Apply apply, const uint8_t* data, size_t size) {
        const bool taken = runOne(apply, data, size);
        const unsigned interval = qxFuzzFullCheckInterval();
        if (interval > 1) {
            // Buffers made up front and reused, so that an input allocates no more than it frees:
            // the fuzzer runs a whole-heap leak check after every input that does not.
            if (recent.size() < interval) {
                recent.resize(interval);
                for (auto& input : recent) input.reserve(kTypicalInputBytes);
            }
            recent[sinceCheck].assign(data, data + size);
        }
        if (++sinceCheck < interval) return;
        const unsigned count = sinceCheck;
        sinceCheck = 0;
        if (matchesBaseline()) return;
        if (interval == 1) broken(mismatch(what, taken));
        restore();
        if (!matchesBaseline()) broken("the baseline state is not the same after loading it again");
        for (unsigned i = 0; i < count; ++i) {
            const std::vector<uint8_t>& input = recent[i];
            if (const bool t = runOne(apply, input.data(), input.size()); !matchesBaseline()) {
                qxFuzzKeep("drift", input.data(), input.size());
                broken(mismatch(what, t));
            }
        }
        broken(std::string("the state left its baseline, but no ") + what +
               " since the last check does it again on its own");
    }

private:
    SharedClient() {
        qxFuzzScratch();
        client = new QxUniClient(silentHost, 0, false);
        // No audio runs here, so the fade to dry that a load waits for would never end.
        client->globalMixer.rampLength = 0;
        qxFuzzMakeBusy(*client);
        QxChunk chunk;
        client->save(chunk, true, false);
        baseline.assign(chunk.getBuffer(), chunk.getBuffer() + chunk.getCursor());
        // The baseline is the state as a load leaves it.
        restore();
        saved.adoptBuffer(QxChunk::allocateWords(baseline.size() + 1), uint32_t(baseline.size() + 1));
        saveState();
        baseline.assign(saved.getBuffer(), saved.getBuffer() + saved.getCursor());
    }

    bool runOne(Apply apply, const uint8_t* data, size_t size) {
        const bool taken = apply(*client, data, size);
        if (taken) restore();
        return taken;
    }

    void restore() {
        // A copy: the reader may not write into the host's chunk, but that is checked elsewhere.
        restoreWords = baseline;
        if (!client->setChunk(restoreWords.data(), VstInt32(restoreWords.size() * 4), false))
            broken("the baseline state is refused: " + client->getLoadRefusal());
    }

    void saveState() {
        saved.clearOverrun();
        saved.setCounting(false);
        saved.setCursor(0);
        client->saveToChunk(saved, true, false);
    }

    bool matchesBaseline() {
        saveState();
        return !saved.hasOverrun() && saved.getCursor() == baseline.size() &&
               std::memcmp(saved.getBuffer(), baseline.data(), baseline.size() * 4) == 0;
    }

    static std::string mismatch(const char* what, bool taken) {
        return taken ? std::string("loading the baseline after a taken ") + what +
                           " does not bring the state back"
                     : std::string("a refused ") + what + " changed the state";
    }

    static constexpr size_t kTypicalInputBytes = 4096;

    QxUniClient* client = nullptr;
    std::vector<uint32_t> baseline;
    std::vector<uint32_t> restoreWords;
    QxChunk saved;
    std::vector<std::vector<uint8_t>> recent;
    unsigned sinceCheck = 0;
};

bool applyStateChunk(QxUniClient& c, const uint8_t* data, size_t size) {
    // The host hands its own buffer; the reader must not write into it or read past it.
    std::vector<uint8_t> copy(data, data + size);
    const bool taken = c.dispatcher(effSetChunk, 0, VstIntPtr(size), size ? copy.data() : nullptr, 0) != 0;
    if (size && std::memcmp(copy.data(), data, size) != 0)
        broken("the state reader wrote into the host's chunk");
    return taken;
}

bool applyPresetFile(QxUniClient& c, const uint8_t* data, size_t size) {
    return c.load(qxFuzzWrite("input.qxt2", data, size).c_str(), true);
}

bool applyControllerMap(QxUniClient& c, const uint8_t* data, size_t size) {
    return c.importMidiCCMap(qxFuzzWrite("input.qxm", data, size).c_str());
}

} // namespace

int qxFuzzStateChunk(const uint8_t* data, size_t size) {
    SharedClient::get().run("state chunk", applyStateChunk, data, size);
    return 0;
}

int qxFuzzPresetFile(const uint8_t* data, size_t size) {
    SharedClient::get().run("preset file", applyPresetFile, data, size);
    return 0;
}

int qxFuzzEffectPreset(const uint8_t* data, size_t size) {
    // The parser on the bytes, and on the file as the editor's load reads it.
    auto zone = std::make_unique<T2ZoneData>();
    bool hasZone = false;
    t2ParseSingleEffectPresetBytes(data, size, *zone, hasZone);
    const std::string path = qxFuzzWrite("input.qxts", data, size);
    QxChunk chunk;
    if (chunk.LoadFromFile(path.c_str(), true) && chunk.getMagic() == kQxMagicPlain) {
        chunk.setCursor(kQxChunkHeaderWords);
        auto target = std::make_unique<T2ZoneData>();
        t2ParseSingleEffectPreset(chunk, *target, hasZone);
    }
    return 0;
}

int qxFuzzControllerMap(const uint8_t* data, size_t size) {
    auto map = std::make_unique<T2MidiMap>();
    t2ParseMidiMapBytes(data, size, *map);
    SharedClient::get().run("controller map", applyControllerMap, data, size);
    return 0;
}

int qxFuzzBankScan(const uint8_t* data, size_t size) {
    // The listing test on the words, then a scan of a folder holding the file as the program
    // bank's only entry beside an empty bank, and the lookups a host and the audio thread make. A
    // second copy would only double the work: each inflates to a whole state.
    std::vector<uint32_t> words((size + 3) / 4);
    if (size) std::memcpy(words.data(), data, size);
    QxChunkBank::presetBodyMatches(words.data(), uint32_t(size / 4), 3, kT2ProductId);

    namespace fs = std::filesystem;
    const fs::path root = fs::path(qxFuzzScratch()) / "banks";
    std::error_code ec;
    fs::create_directories(root / "MIDI PROGRAMS", ec);
    fs::create_directories(root / "Bank", ec);
    if (FILE* f = std::fopen((root / "MIDI PROGRAMS/a.qxt2").c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (bool pathOnly : {false, true}) {
        QxChunkBankManager manager(pathOnly ? "qxd" : "qxt2", 3, kT2ProductId);
        manager.setPathOnly(pathOnly);
        manager.scanFolder(root.c_str(), true);
        char name[QxChunkBankManager::kMaxProgramName + 1];
        for (unsigned long bank = 0; bank < 3; ++bank)
            for (unsigned long program = 0; program < 2; ++program) {
                manager.getProgramName(name, bank, program);
                QxChunkEntry copy;
                manager.getChunkEntryCopy(copy, bank, program);
            }
        manager.getMidiPrg(0);
        manager.getMidiPrg(200);
    }
    return 0;
}
