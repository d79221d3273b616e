/*
 * Holds one sample as aligned float arrays, with optional 16-bit copies, a per-frame table of
 * grain starts, and the grain readers and countdowns shared by all voices. Any replacement of the
 * arrays first goes through takeHandshake: it clears ready, waits a bounded time for inUse to
 * reach zero, and restores ready if the wait fails. loadFile decodes the file, pads it, reads the
 * cached start table or runs the pitch analysis, binds the readers and raises ready. Records store
 * the path relative to the content root; read tries that path, then the root, registry folders and
 * a recursive search.
 */
#include "QxSamplerPlusData.h"

#include "QxAligned.h"
#include "QxAudioFiles.h"
#include "QxFileio.h"
#include "QxLIB.h"
#include "QxRegistry.h"
#include "QxString.h"
#include "QxYinAnalyse.h"
#include "SysSafeFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// Symbolic links may make a folder tree endless; deeper trees are not searched.
constexpr int kMaxSearchDepth = 32;

// For example, "a.b.wav" gives ".wav"; a name with no dot gives an empty string.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The cache holds exactly frames + 1 words; anything else belongs to another version of the file.
bool readCache(const std::string& path, uint32_t* table, uint64_t frames) {
    if (path.size() < 2) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // For example, 1000 frames need a file of exactly 4004 bytes.
    bool ok = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == long((frames + 1) * 4);
    if (ok) {
        std::rewind(file);
        ok = std::fread(table, 4, size_t(frames + 1), file) == size_t(frames + 1);
    }
    std::fclose(file);
    if (!ok) return false;
    // Entries are grain starts inside the sample.
    for (uint64_t i = 0; i <= frames; ++i) table[i] = uint32_t(std::min<uint64_t>(table[i], frames - 1));
    return true;
}

void writeCache(const std::string& path, const uint32_t* table, uint64_t frames) {
    if (path.size() < 2) return;
    // a cache that cannot be written is no error: the analysis runs again next time
    std::string error;
    qxsys::SysSafeFile::writeBytes(path, table, size_t(frames + 1) * 4, error);
}

} // namespace

QxSamplerPlusData::QxSamplerPlusData()
    : grainReaders(new QxGrainReadKN[kGrainsPerVoice]), voiceCountdowns(new int32_t[1]()) {}

QxSamplerPlusData::~QxSamplerPlusData() {
    clear();
    delete[] grainReaders;
    delete[] voiceCountdowns;
}

// The new arrays are allocated before the old ones are freed; the readers stay unbound until
// bindReaders runs.
void QxSamplerPlusData::init(int voices) {
    if (voices < 1) return;
    auto* readers = new QxGrainReadKN[size_t(voices) * kGrainsPerVoice];
    auto* countdowns = new int32_t[size_t(voices)]();
    delete[] grainReaders;
    delete[] voiceCountdowns;
    grainReaders = readers;
    voiceCountdowns = countdowns;
    numVoices = voices;
}

void QxSamplerPlusData::clear() {
    // A mono sample shares one array, which is freed once.
    if (right != left) QxDeAlocAligned(right);
    QxDeAlocAligned(left);
    left = right = nullptr;
    delete[] left16;
    delete[] right16;
    left16 = right16 = nullptr;
    delete[] grainStarts;
    grainStarts = nullptr;
}

bool QxSamplerPlusData::takeHandshake() {
    const bool wasReady = ready.exchange(false);
    // A voice raises inUse only to look at ready and back off: the look that ends the wait
    // decides, as a second one could catch such a brief raise.
    bool free = inUse.load() == 0;
    for (int tries = 0; !free && tries < kHandshakeTries; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        free = inUse.load() == 0;
    }
    if (free) return true;
    ready.store(wasReady); // nothing changed, so what was playable stays playable
    return false;
}

void QxSamplerPlusData::notifyChange() {
    if (onChange && onChange->function) onChange->function(onChange->context);
}

// Turning on reloads samplePath, which fails at once when the path is empty; turning off frees the
// arrays only if the voices let go in time.
void QxSamplerPlusData::setActive(bool on) {
    if (active == on) return;
    active = on;
    if (on) {
        loadFile(samplePath.c_str(), false, nullptr);
    } else if (takeHandshake()) {
        clear();
    }
}

// Every reader is stopped and pointed at the new arrays, with frame counts capped at INT32_MAX.
// Zeroed countdowns make each voice start a grain on its next block.
void QxSamplerPlusData::bindReaders() {
    for (int i = 0; i < numVoices * kGrainsPerVoice; ++i) {
        QxGrainReadKN& g = grainReaders[i];
        g.active = 0;
        g.left = left;
        g.right = right;
        g.framesA = g.framesB = int32_t(std::min<uint64_t>(numFrames, INT32_MAX));
        g.window.setWindowType(kQxSineWindow);
        g.window.setSize(g.framesA);
    }
    std::fill(voiceCountdowns, voiceCountdowns + numVoices, 0);
}

// The arrays become this object's and are later freed by clear with QxDeAlocAligned. A null array
// or zero frames leaves the data cleared, not ready, and returns true. No start table is built, so
// grains start at the voice position itself.
bool QxSamplerPlusData::setData(float* leftIn, float* rightIn, unsigned int frames, unsigned long rate) {
    if (!takeHandshake()) return false;
    clear();
    if (!leftIn || frames == 0) return true;
    left = leftIn;
    right = rightIn ? rightIn : leftIn;
    numFrames = regionLength = frames;
    regionStart = 0;
    sampleRate = rate;
    // Grains still bound to the released sample would read freed memory.
    bindReaders();
    notifyChange();
    ready.store(true);
    return true;
}

void QxSamplerPlusData::Float32_To_Int16(short** destination, float** source, unsigned long count) {
    for (int c = 0; c < 2; ++c) {
        if (!destination[c] || !source[c]) continue;
        for (unsigned long i = 0; i < count; ++i) {
            // For example, 0.5 × 32767 = 16383.5 truncates to 16383, and values beyond ±1 clamp.
            const double v = std::clamp(double(source[c][i] * 32767.0f), -32768.0, 32767.0);
            destination[c][i] = short(std::trunc(v));
        }
    }
}

std::string QxSamplerPlusData::contentRoot() {
    char text[QxRegistry::kTextSize] = {0};
    getkeyvalue("contentpath", text);
    return withSlash(text) + "Samples/";
}

std::string QxSamplerPlusData::cachePath(const std::string& samplePath) {
    // Too long a path gives an empty string, which the cache readers and writers reject.
    if (samplePath.size() >= kQxPathSize) return {};
    char folder[kQxPathSize];
    std::snprintf(folder, sizeof folder, "%s", samplePath.c_str());
    getpathfromfilepath(folder);
    return std::string(folder) + getFileNameWithoutExtension(samplePath) + ".qxaf";
}

// Path and preset names are set before decoding, so a failed load still reports the attempted
// file.
bool QxSamplerPlusData::loadFile(const char* path, bool withShorts, QxChunk* chunk) {
    if (!path || !*path) return false;
    if (!takeHandshake()) return false;

    const std::string newPath = path;
    const std::string baseName = getFileNameWithoutExtension(newPath);
    samplePath = newPath;
    presetName = baseName;
    const size_t last = newPath.find_last_of("/\\");
    const size_t before =
        last == std::string::npos || last == 0 ? std::string::npos : newPath.find_last_of("/\\", last - 1);
    // For "/x/Drums/kick.wav" this gives "Drums"; with fewer than two separators the whole path is
    // used.
    presetFolder = before == std::string::npos ? newPath : newPath.substr(before + 1, last - before - 1);
    const std::string cache = cachePath(newPath);
    clear();

    QxAudioFiles files;
    numFrames = files.openFile(path, nullptr, 44100.0f);
    if (numFrames == 0) {
        presetName = "not found:" + baseName;
        return false;
    }
    regionLength = numFrames;
    regionStart = 0;
    sampleRate = files.getSampleRate();
    // Inactive: only the length and rate are known, and ready stays false.
    if (!active) {
        notifyChange();
        return true; // the holder closes the file
    }

    const size_t n = size_t(numFrames);
    left = QxAlocAlignedFloat(n + 1);
    right = files.isMono() ? left : QxAlocAlignedFloat(n + 1);
    if (withShorts) {
        left16 = new (std::nothrow) int16_t[n + 1]();
        right16 = new (std::nothrow) int16_t[n + 1]();
    }
    const bool allocated = left && right && (!withShorts || (left16 && right16));
    if (!allocated || !files.getData(left, right)) {
        clear();
        presetName = "!!" + baseName;
        return false;
    }
    // The float after the last frame repeats it, for readers interpolating from the last frame.
    left[n] = left[n - 1];
    right[n] = right[n - 1];

    // Modes 4 and 5 skip the analysis and leave grainStarts null, so grains start at the voice
    // position itself.
    if (analysisMode != 4 && analysisMode != 5) {
        // Integer division: 44100 gives 3 × kMinFramesPerRateUnit frames as the minimum, while
        // rates below 14700 give 0 and set no minimum.
        if (numFrames <= (sampleRate / 14700) * kMinFramesPerRateUnit) {
            clear();
            return false;
        }
        grainStarts = new (std::nothrow) uint32_t[n + 1]();
        if (!grainStarts) {
            clear();
            presetName = "!!" + baseName;
            return false;
        }
        if (!readCache(cache, grainStarts, numFrames)) {
            doYinAnalyse(left, grainStarts, numFrames, analysisMode, float(sampleRate));
            // The extra entry repeats the last one, like the guard frame.
            grainStarts[n] = grainStarts[n - 1];
            writeCache(cache, grainStarts, numFrames);
        }
    }
    if (withShorts) {
        short* destination[2] = {left16, right16};
        float* source[2] = {left, right};
        Float32_To_Int16(destination, source, n);
    }
    bindReaders();
    if (chunk && chunk->trackFiles) chunk->usedFiles.push_back(samplePath);
    // ready is raised only after the readers are bound to the new arrays.
    ready.store(true);
    notifyChange();
    return true;
}

void QxSamplerPlusData::write(QxChunk& chunk) {
    chunk.addInt(int(kRecordId));
    chunk.addInt(kRecordVersion);
    if (samplePath.empty()) {
        chunk.addString("empty");
        return;
    }
    std::string stored = samplePath;
    const std::string root = contentRoot();
    const size_t at = stored.find(root);
    // Removes the first occurrence of the content root wherever it appears in the path.
    if (at != std::string::npos) stored.erase(at, root.size());
    chunk.addString(stored.c_str());
}

// Returns 3 for a malformed or foreign record, 2 for a newer version, 1 when loaded or empty, and
// 0 when the file is not found. The chunk's earlier overrun state is kept. Versions other than 1
// and 2 return 1 even when the direct load fails.
int QxSamplerPlusData::read(QxChunk& chunk, bool) {
    int id = 0, version = 0;
    if (!chunk.getInt(id) || uint32_t(id) != kRecordId) return 3;
    if (!chunk.getInt(version)) return 3;
    if (version > kRecordVersion) return 2;
    std::string stored;
    const bool before = chunk.hasOverrun();
    chunk.clearOverrun();
    const bool gotPath = chunk.getString(stored) && !chunk.hasOverrun() && !stored.empty();
    if (before) chunk.setOverrun();
    if (!gotPath) return 3;
    if (stored == "empty") return 1;
    if (loadFile(stored.c_str(), false, &chunk)) return 1;

    const std::string root = contentRoot();
    if (version == 2) {
        const std::string full = root + stored;
        if (loadFile(full.c_str(), false, nullptr)) return 1;
        std::string name = getFileNameWithoutExtension(full);
        // These folders are matched by base name, so any extension other than the cache's is
        // accepted.
        for (const char* key : {"SamplesPath", "WavetablesPath", "NoisesPath"})
            if (searchRecursiveInRegistryRelatedPaths(key, name, chunk)) return 1;
        if (chunk.trackFiles) chunk.missingFiles.push_back(name);
        return 0;
    }
    if (version == 1) return findAndLoadFile(root, getFileNameWithExtension(stored), false, &chunk) ? 1 : 0;
    return 1;
}

bool QxSamplerPlusData::searchRecursiveInRegistryRelatedPaths(std::string key, std::string& name,
                                                              QxChunk& chunk) {
    char folder[QxRegistry::kTextSize] = {0};
    if (!getkeyvalue(key.c_str(), folder) || !*folder) return false;
    return findAndLoadFile(folder, name, true, &chunk);
}

bool QxSamplerPlusData::findAndLoadFile(std::string folder, std::string name, bool withoutExtension,
                                        QxChunk* chunk) {
    return findAndLoadFileAt(withSlash(folder), name, withoutExtension, chunk, 0);
}

bool QxSamplerPlusData::findAndLoadFileAt(const std::string& folder, const std::string& name,
                                          bool withoutExtension, QxChunk* chunk, int depth) {
    // Files in a folder are tried before its subfolders, depth first; a candidate that fails to
    // load does not end the search.
    if (depth > kMaxSearchDepth || folder.empty()) return false;
    std::vector<std::string> files;
    Qx_ScanFolder(folder.c_str(), files, kQxFilesOnly);
    for (const std::string& entry : files) {
        const std::string candidate = withoutExtension ? getFileNameWithoutExtension(entry) : entry;
        // Files with the cache extension are skipped even when their name matches.
        if (candidate != name || extensionOf(entry) == ".qxaf") continue;
        if (loadFile((folder + entry).c_str(), false, chunk)) return true;
    }
    std::vector<std::string> folders;
    Qx_ScanFolder(folder.c_str(), folders, kQxFoldersOnly);
    for (const std::string& sub : folders)
        if (findAndLoadFileAt(withSlash(folder + sub), name, withoutExtension, chunk, depth + 1)) return true;
    return false;
}
