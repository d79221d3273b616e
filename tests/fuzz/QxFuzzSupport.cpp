// Scratch folder and seeds shared by the fuzz targets.
#include "FuzzTargets.h"
#include "QxChunk.h"
#include "QxUniClient.h"
#include "SysAlerts.h"
#include "T2StateBody.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Host callback that answers the version query with 2 and every other opcode with 0, so a client
// can be built and driven with no real host behind it.
VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2 : 0;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which
// qxFuzzSeeds drops at its end.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fetches the state the way a host would, through the dispatcher's chunk call. The bytes are
// copied out of the returned pointer. A size of zero or less, or a null pointer, gives an empty
// seed.
std::vector<uint8_t> stateOf(QxUniClient& client) {
    void* data = nullptr;
    const VstIntPtr size = client.dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

} // namespace

// The static local runs its lambda once per process, so every call returns the same work path. The
// variables are set before any client is built here, because qxFuzzSeeds calls this first.
const std::string& qxFuzzScratch() {
    static const std::string folder = [] {
        // A memory file system where there is one: the targets write a file for every input.
        std::error_code ec;
        std::string pattern =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm/qx-fuzz-XXXXXX" : "/tmp/qx-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string. If
        // it fails, the fixed /tmp/qx-fuzz is used instead, and that folder can be shared between
        // processes.
        const char* made = mkdtemp(pattern.data());
        const std::string root = made ? made : "/tmp/qx-fuzz";
        std::filesystem::create_directories(root + "/home/prefs");
        std::filesystem::create_directories(root + "/home/Documents");
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("QX_PREFS_DIR", (root + "/home/prefs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/home/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root + "/home/Documents").c_str(), 1);
        setenv("QX_INSTALL_PREFIX", (root + "/install").c_str(), 1);
        std::filesystem::create_directories(root + "/work");
        // Alerts get their safe answer without a line each on the fuzzer's log.
        qxsys::setAlertResponder([](const qxsys::AlertRequest& request) {
            // Several buttons get the alternate answer; a single button gets the default one.
            return request.buttons.size() > 1 ? qxsys::AlertResponse::alternateButton
                                              : qxsys::AlertResponse::defaultButton;
        });
        // The folder goes when the process ends normally.
        static struct Cleanup {
            std::string path;
            ~Cleanup() {
                std::error_code ec;
                // The error_code overload keeps a failed removal from throwing during static
                // destruction.
                std::filesystem::remove_all(path, ec);
            }
        } cleanup{root};
        // Callers get root/work rather than the root itself, so their files sit beside the home
        // and install trees, not inside them.
        return root + "/work";
    }();
    return folder;
}

// Moves the client off its defaults: a loop, a zone on lanes 0, 5, 8 and 11 of pattern 0, and one
// controller assignment. Seeds and baselines therefore cover more than an empty state.
void qxFuzzMakeBusy(QxUniClient& client) {
    client.engine.setLoop(0, 0, 16);
    for (int lane : {0, 5, 8, 11}) {
        T2ZoneContainer& container = client.engine.patterns[0][lane];
        // A lane with no free zone slot returns a negative index and is skipped.
        const int slot = container.getUnusedZoneIdx();
        if (slot < 0) continue;
        T2ZoneData& zone = container.zones[slot];
        zone.copyFrom(container.getDefaultZone());
        // Starts are lane % 4, so lanes 0, 5, 8 and 11 start at 0, 1, 0 and 3, and each ends 5
        // later. The first parameter is 0.3 + 0.05 × lane; for lane 8 that is 0.7.
        zone.start = uint64_t(lane % 4);
        zone.end = zone.start + 5;
        zone.params[0].value = 0.3f + 0.05f * float(lane);
        // Pre-increment: each zone takes the container's next counter value as its id.
        zone.id = ++container.nextId;
    }
    // One list per controller, all handed over in a single call; only list 7 gets a connection, to
    // pattern 0, lane 8, parameter 1.
    std::vector<T2RemoteConnection> lists[kT2NumControllers];
    T2RemoteConnection c{};
    c.pattern = 0;
    c.lane = 8;
    c.parameter = 1;
    lists[7].push_back(c);
    client.replaceMidiRemotes(lists);
}

namespace {

unsigned fullCheckInterval = 1;
std::string artifactPrefix;

} // namespace

unsigned qxFuzzFullCheckInterval() {
    return fullCheckInterval;
}

void qxFuzzSetFullCheckInterval(unsigned inputs) {
    // Zero becomes 1, so the interval is never zero.
    fullCheckInterval = inputs ? inputs : 1;
}

void qxFuzzSetArtifactPrefix(const std::string& prefix) {
    artifactPrefix = prefix;
}

void qxFuzzKeep(const char* kind, const uint8_t* data, size_t size) {
    // FNV-1a names equal inputs alike, as the fuzzer's own hash names do.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    // 40 bytes hold the kind, a dash, 16 hex digits and the terminator. snprintf cuts a kind
    // longer than 22 characters.
    char name[40];
    std::snprintf(name, sizeof name, "%s-%016llx", kind, static_cast<unsigned long long>(hash));
    const std::string path = artifactPrefix + name;
    // If the file cannot be opened, nothing is written or reported.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: the input that does it is kept in %s\n", path.c_str());
    }
}

std::string qxFuzzWrite(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = qxFuzzScratch() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // The path is returned whether or not the write succeeded.
    return path;
}

std::vector<std::vector<uint8_t>> qxFuzzSeeds(const std::string& target) {
    qxFuzzScratch();
    // Targets with their own seed helpers return early. A name that no branch matches gets an
    // empty list.
    if (target == "wav_file" || target == "aiff_file") return qxFuzzAudioSeeds(target);
    if (target == "nks_file" || target == "preset_database" || target == "midi_prg_list")
        return qxFuzzPresetLibrarySeeds(target);
    if (target == "editor_records") return qxFuzzEditorSeeds();
    if (target == "sampler_records" || target == "rom_file") return qxFuzzSamplerSeeds(target);
    std::vector<std::vector<uint8_t>> seeds;
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    if (target == "state_chunk") {
        seeds.push_back(stateOf(*client));
        qxFuzzMakeBusy(*client);
        seeds.push_back(stateOf(*client));
        // The plain (uncompressed) form with settings, as the undo snapshots write it.
        QxChunk plain;
        client->save(plain, true, false);
        // The cursor counts 32-bit words, so the byte length is cursor × 4.
        if (plain.getBuffer())
            seeds.emplace_back(reinterpret_cast<uint8_t*>(plain.getBuffer()),
                               reinterpret_cast<uint8_t*>(plain.getBuffer()) + size_t(plain.getCursor()) * 4);
    } else if (target == "preset_file" || target == "bank_scan") {
        // Both saves use one path; each file is read right after its save, before the second save
        // overwrites it.
        const std::string path = qxFuzzScratch() + "/seed.qxt2";
        if (client->saveGlobalPreset(path.c_str())) seeds.push_back(readFile(path));
        qxFuzzMakeBusy(*client);
        if (client->saveGlobalPreset(path.c_str())) seeds.push_back(readFile(path));
    } else if (target == "controller_map") {
        const std::string path = qxFuzzScratch() + "/seed.qxm";
        if (client->exportMidiCCMap(path.c_str())) seeds.push_back(readFile(path));
        qxFuzzMakeBusy(*client);
        if (client->exportMidiCCMap(path.c_str())) seeds.push_back(readFile(path));
    } else if (target == "effect_preset") {
        // Header, version word and a zone record, as the editor's save writes them.
        qxFuzzMakeBusy(*client);
        for (bool withZone : {false, true}) {
            QxChunk chunk;
            // The counting pass only measures: the cursor after it is the word count, header
            // included. A buffer of exactly that many words is then adopted and the same words are
            // written from 0.
            chunk.setCounting(true);
            chunk.setCursor(kQxChunkHeaderWords);
            chunk.addInt(kT2SingleEffectPresetVersion);
            const T2ZoneData& zone = client->engine.patterns[0][8].zones[0];
            if (withZone) zone.write(chunk, true);
            chunk.setCounting(false);
            const uint32_t count = chunk.getCursor();
            chunk.adoptBuffer(QxChunk::allocateWords(count), count);
            chunk.setCursor(0);
            // The header is the total word count, state version, tempo 120, rate 44100 and magic.
            // The effect version and the optional zone follow.
            chunk.addInt(int(count));
            chunk.addInt(kT2StatePresetVersion);
            chunk.addFloat(120.0f);
            chunk.addFloat(44100.0f);
            chunk.addInt(int(kQxMagicPlain));
            chunk.addInt(kT2SingleEffectPresetVersion);
            if (withZone) zone.write(chunk, true);
            seeds.emplace_back(reinterpret_cast<uint8_t*>(chunk.getBuffer()),
                               reinterpret_cast<uint8_t*>(chunk.getBuffer()) + size_t(count) * 4);
        }
    }
    client->close();
    // Drops empty seeds left by failed saves, reads or chunk calls.
    for (auto it = seeds.begin(); it != seeds.end();) it = it->empty() ? seeds.erase(it) : it + 1;
    return seeds;
}
