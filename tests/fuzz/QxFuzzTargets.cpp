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

namespace {

VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2 : 0;
}

// One plug-in object for the whole run: building one per input would drown the fuzzer.
QxUniClient& client() {
    static QxUniClient* object = [] {
        qxFuzzScratch();
        return new QxUniClient(silentHost, 0, false);
    }();
    return *object;
}

std::vector<uint8_t> stateOf(QxUniClient& c) {
    void* data = nullptr;
    const VstIntPtr size = c.dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

} // namespace

int qxFuzzStateChunk(const uint8_t* data, size_t size) {
    QxUniClient& c = client();
    const std::vector<uint8_t> before = stateOf(c);
    // The host hands its own buffer; the reader must not write into it or read past it.
    std::vector<uint8_t> copy(data, data + size);
    const VstIntPtr taken = c.dispatcher(effSetChunk, 0, VstIntPtr(size), size ? copy.data() : nullptr, 0);
    if (!taken && stateOf(c) != before) broken("a refused state chunk changed the state");
    if (size && std::memcmp(copy.data(), data, size) != 0)
        broken("the state reader wrote into the host's chunk");
    return 0;
}

int qxFuzzPresetFile(const uint8_t* data, size_t size) {
    QxUniClient& c = client();
    const std::string path = qxFuzzWrite("input.qxt2", data, size);
    const std::vector<uint8_t> before = stateOf(c);
    if (!c.load(path.c_str(), true) && stateOf(c) != before)
        broken("a refused preset file changed the state");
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
    QxUniClient& c = client();
    const std::string path = qxFuzzWrite("input.qxm", data, size);
    const std::vector<uint8_t> before = stateOf(c);
    if (!c.importMidiCCMap(path.c_str()) && stateOf(c) != before)
        broken("a refused controller map changed the state");
    return 0;
}

int qxFuzzBankScan(const uint8_t* data, size_t size) {
    // The listing test on the words, then a scan of a folder holding the file twice (as a preset
    // and as a bank's only entry), and the lookups a host and the audio thread make.
    std::vector<uint32_t> words((size + 3) / 4);
    if (size) std::memcpy(words.data(), data, size);
    QxChunkBank::presetBodyMatches(words.data(), uint32_t(size / 4), 3, kT2ProductId);

    namespace fs = std::filesystem;
    const fs::path root = fs::path(qxFuzzScratch()) / "banks";
    std::error_code ec;
    fs::create_directories(root / "MIDI PROGRAMS", ec);
    fs::create_directories(root / "Bank", ec);
    for (const char* where : {"MIDI PROGRAMS/a.qxt2", "Bank/b.qxt2"})
        if (FILE* f = std::fopen((root / where).c_str(), "wb")) {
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
