/*
 * Plays slices of audio files for a slice sampler with several layers. loadFile reads a file into
 * one of the shared slots, and a layer naming a file another layer already holds shares that slot.
 * doSensSlice, doRandSlice and doMathSlice place a layer's markers, and write and read keep
 * markers, play range and relative paths in a chunk record, reloading the files on restore. On the
 * audio side, trigger starts QxSliceSampleReader voices on the piece between two markers, and
 * process mixes the playing voices into one block of mixLeft and mixRight. The editor side changes
 * layers and slots only inside an AudioHold, which raises loading and waits for audioBusy to drop;
 * trigger and process enter through enterAudio and back off while loading is set.
 */
#include "QxSliceSampler.h"

#include "AudioEffectX.h"
#include "QxAligned.h"
#include "QxAudioFiles.h"
#include "QxChunkRead.h"
#include "QxCopyHelper.h"
#include "QxFileChooser.h"
#include "QxFileio.h"
#include "QxLIB.h"
#include "QxRegistry.h"
#include "QxString.h"
#include "QxUndoManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxSearchDepth = 32; // symbolic links may make a folder tree endless
// A file is refused when its frames are at most (fileRate / 14700, an integer division) × 1216:
// 44100 or 48000 Hz gives 3 × 1216 = 3648 frames, 22050 Hz gives 1216, and a rate below 14700
// gives 0, so any file with frames passes.
constexpr uint64_t kMinFramesPerRateUnit = 1216;
// doSensSlice adds a closing marker at the file's end only when the last found marker lies more
// than this many frames before it.
constexpr uint64_t kClosingMarkerDistance = 1000;

// The transient detector's settings at sensitivity 0, 0.5 (between entries 1 and 2) and 1.
constexpr float kHoldMs[4] = {120.0f, 88.0f, 36.0f, 36.0f};
// Entries 2 and 3 are equal, so sensitivity 1 (index 2, fraction 0) reads entry 2 exactly;
// sensitivity 0 maps to index 0 with fraction 0.2, so hold is 120 + (88 − 120) × 0.2 = 113.6 ms
// there, not 120.
constexpr float kLookBackMs[4] = {22.0f, 16.0f, 12.0f, 12.0f};
constexpr float kRatioThreshold[4] = {4.0f, 1.0f, 0.05f, 0.05f};
constexpr float kDifferenceThreshold[4] = {0.4f, 0.2f, 0.01f, 0.01f};

// Linear step from table[i] toward table[i + 1]; i must stay 0..2, which doSensSlice ensures by
// capping it at 2.
float interpolate(const float (&table)[4], int i, float f) {
    return table[i] + (table[i + 1] - table[i]) * f;
}

// An empty folder stays empty rather than becoming "/", so findAndLoadFile2At can still refuse it.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A usable file-to-host rate ratio.
float usableRatio(float ratio) {
    // Catches NaN, infinity, zero and negative ratios, for example a file rate divided by a host
    // rate of 0, which would otherwise give an endless or reversed speed and a division by zero in
    // the remaining-count math.
    return std::isfinite(ratio) && ratio > 0.0f ? ratio : 1.0f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Slot

void QxSliceAudioData::release() {
    // Leaves the slot with no buffers, no frames, no sharers and no path, so loadFile's search for
    // an empty slot can pick it up again.
    QxDeAlocAligned(left);
    QxDeAlocAligned(right);
    left = right = nullptr;
    frames = 0;
    shareCount = 0;
    path.clear();
}

// ---------------------------------------------------------------------------------------------
// Voice

float QxSliceSampleReader::pitchFactor(const QxSystemInfo& sysInfo, float semitones) {
    // Non-finite pitch plays at the original pitch instead of indexing the table with a NaN.
    if (!std::isfinite(semitones)) semitones = 0.0f;
    // Shifts −128..128 semitones to a table index 0..256; for example −0.5 semitones gives t =
    // 127.5, so index 127 with fraction 0.5.
    const float t = std::clamp(semitones, -128.0f, 128.0f) + 128.0f;
    const int i = std::min(int(t), kQxNumTransposeFactors - 1);
    const float f = t - float(i);
    // Each table row holds a base factor and a slope, so the factor is piecewise linear between
    // whole semitones.
    return sysInfo.transposeFactors[i][0] + sysInfo.transposeFactors[i][1] * f;
}

// Sets up a voice on one piece. The speed is the pitch factor times the file-to-host rate ratio,
// and remaining counts output samples, not source frames. The envelope is an attack, a hold and a
// release fitted into those remaining samples, and the release length is returned.
uint64_t QxSliceSampleReader::start(float pitchSemitones, float attack, float release, float gainValue,
                                    float hold, bool reverse, const float* left, const float* right,
                                    uint64_t pieceFrames, const QxSystemInfo& sysInfo, float rateRatio) {
    rateRatio = usableRatio(rateRatio);
    speed = pitchFactor(sysInfo, pitchSemitones) * rateRatio;
    frames = pieceFrames;
    // For example, 10000 frames of a 48000 Hz file at a 44100 Hz host (ratio about 1.088) give
    // 9187 output samples.
    remaining = uint64_t(std::trunc(double(pieceFrames) / double(rateRatio)));
    if (reverse) {
        speed = -speed;
        // Reverse playback starts on the last frame and steps down with a negated speed.
        position = double(pieceFrames) - 1.0;
    } else {
        position = 0.0;
    }
    srcLeft = left;
    srcRight = right;
    gain = gainValue;
    active = 1;

    // An attack of less than one sample would never reach the hold.
    float a = float(double(remaining) - 80.0) * attack + 40.0f;
    // The negated comparison also turns a NaN attack length into 1.
    if (!(a >= 1.0f)) a = 1.0f;
    attackStep = 1.0f / a;
    const auto whole = int64_t(a);
    // Hold covers what is left after the attack and the closing fade, scaled by hold; with
    // remaining 9187 and attack 0.5 the attack is (9187 − 80) × 0.5 + 40 = 4593.5 samples, so h =
    // (9187 − 4593 − kFadeSamples) × hold.
    const double h = double(int32_t(int64_t(remaining) - whole) - kFadeSamples) * double(hold);
    holdCount = uint64_t(int64_t(std::trunc(h)) + 1);
    // The release gets the samples left after attack and hold, scaled by release.
    const double r =
        std::trunc(double(int64_t(remaining) - whole - int64_t(std::trunc(h)) - 1) * double(release));
    // A release of no length, or one that would raise the level, becomes the 40-sample fade.
    const int64_t releaseLength = r >= 1.0 ? int64_t(r) : kFadeSamples;
    releaseStep = -1.0f / float(releaseLength);
    // Every start begins silent in the attack state, so a retriggered voice does not jump to its
    // old level.
    level = 0.0f;
    state = kAttack;
    return uint64_t(releaseLength);
}

// Moves to release from whatever level the voice has reached. The step is that level times
// kFadeStep, so any level reaches zero after 1 / kFadeStep samples. A voice still at level 0 ends
// on its next sample.
void QxSliceSampleReader::softQuit() {
    state = kRelease;
    releaseStep = level * -kFadeStep;
}

// Adds, rather than writes, n interpolated samples into the two outputs, so several voices sum in
// one buffer. It returns false and clears active when the voice ends: on leaving the piece, when
// remaining runs out, or when the release reaches zero. position is saved either way so the next
// block continues from it.
bool QxSliceSampleReader::process(float* outLeft, float* outRight, int n) {
    if (n <= 0) return true;
    // A voice without source buffers or with an empty piece ends at once instead of reading
    // through null.
    if (!srcLeft || !srcRight || frames == 0) {
        active = 0;
        return false;
    }
    double p = position;
    float g = level * gain;
    // The last kFadeSamples frames of the piece fade linearly to zero, so a forward cut at the
    // piece's end does not click.
    const double fadeStart = double(frames) - double(kFadeSamples);
    for (int i = 0; i < n; ++i) {
        const auto i0 = uint32_t(p);
        uint64_t i1 = uint64_t(i0) + 1;
        // At the last frame the interpolation partner wraps to frame 0 of the piece instead of
        // reading past it.
        if (i1 >= frames) i1 = 0;
        const float f = float(p - std::trunc(p));
        float l = srcLeft[i0] + (srcLeft[i1] - srcLeft[i0]) * f;
        float r = srcRight[i0] + (srcRight[i1] - srcRight[i0]) * f;
        float fade = 1.0f;
        if (p > fadeStart) fade = 1.0f - kFadeStep * float(std::trunc(p) - fadeStart);
        // A second fade over the final kFadeSamples output samples, so a piece cut short by the
        // remaining count also ends quietly.
        if (remaining < uint64_t(kFadeSamples) + 1) fade *= kFadeStep * float(remaining);
        outLeft[i] += l * g * fade;
        outRight[i] += r * g * fade;

        p += speed;
        // Stepping outside the piece in either direction ends the voice before a frame outside it
        // is read.
        if (p >= double(frames) || p < 0.0) {
            position = p;
            active = 0;
            return false;
        }
        // Testing for zero before the decrement keeps an unsigned 0 from wrapping to a huge count.
        if (remaining == 0 || --remaining == 0) {
            position = p;
            active = 0;
            return false;
        }
        // The envelope advances after the sample is written, so a sample uses the level reached by
        // the one before it.
        switch (state) {
        case kRelease:
            level += releaseStep;
            if (level <= 0.0f) {
                level = 0.0f;
                state = kEnded;
                active = 0;
                position = p;
                return false;
            }
            break;
        case kHold:
            // Hold counts down one output sample at a time, then hands over to the release
            // computed in start.
            if (--holdCount == 0) state = kRelease;
            break;
        case kAttack:
            level += attackStep;
            if (level >= 1.0f) {
                level = 1.0f;
                state = kHold;
            }
            break;
        default:
            break;
        }
        // The gain follows the updated level, so it applies from the next sample onward.
        g = level * gain;
    }
    position = p;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sampler: construction and the two sides' holds

struct QxSliceSampler::AudioHold {
    // holdAudio always raises holdDepth, even when it fails, so the destructor releases
    // unconditionally to keep the depth balanced. Callers must test ok before touching shared
    // state.
    explicit AudioHold(QxSliceSampler& s) : sampler(s), ok(s.holdAudio()) {}
    ~AudioHold() { sampler.releaseAudio(); }
    AudioHold(const AudioHold&) = delete;
    AudioHold& operator=(const AudioHold&) = delete;
    QxSliceSampler& sampler;
    bool ok;
};

QxSliceSampler::QxSliceSampler(QxSystemInfo& info, uint64_t layer, bool isClone) : sysInfo(info) {
    initLayer = layer;
    notRegistered = isClone;
    layerSlot.fill(kNoSlot);
    rateRatio.fill(1.0f);
    restoredPath.fill("empty");
    displayName.fill("empty");
    // One mix block is rateDivisorInt samples; process renders exactly this many per call, and a
    // divisor below 1 still gives one sample.
    mixSize = uint64_t(std::max(info.rateDivisorInt, 1));
    mixLeft = QxAlocAlignedFloat(mixSize);
    mixRight = QxAlocAlignedFloat(mixSize);
    if (mixLeft) std::fill(mixLeft, mixLeft + mixSize, 0.0f);
    if (mixRight) std::fill(mixRight, mixRight + mixSize, 0.0f);
    // Only registered samplers leave the init list in the destructor, so clones are kept off it
    // here.
    if (!isClone) info.addInitModule(this);
}

QxSliceSampler::~QxSliceSampler() {
    // Clones live in the process-wide clipboard and may outlive the system information: they leave
    // it alone (they are never registered and make no undo points).
    if (!notRegistered) {
        sysInfo.removeInitModule(this);
        // Undo points keep a pointer to the object they restore.
        if (sysInfo.undoManager) sysInfo.undoManager->removeObjectEntries(this);
    }
    QxDeAlocAligned(mixLeft);
    QxDeAlocAligned(mixRight);
}

// Nested holds on one thread, for example loadFile called from read, only raise holdDepth and
// return the outcome of the outermost hold. The outermost one sets loading, then waits up to
// kBusyTries × 1 ms for audioBusy to clear.
bool QxSliceSampler::holdAudio() {
    if (holdDepth++ > 0) return holdOk;
    // Loading stays set even when the wait fails, until the matching releaseAudio, so the audio
    // side keeps backing off meanwhile.
    loading.store(true);
    // Once busy is seen clear with loading set, the audio side stays out: it raises busy only to
    // look at loading and back off. So the look that ends the wait decides; a second one could
    // catch such a brief raise.
    holdOk = !audioBusy.load();
    for (int tries = 0; !holdOk && tries < kBusyTries; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holdOk = !audioBusy.load();
    }
    return holdOk;
}

// Only the outermost release lets the audio side back in.
void QxSliceSampler::releaseAudio() {
    if (--holdDepth == 0) loading.store(false);
}

// Returns true with audioBusy left set, and the caller then owes a leaveAudio. On false, busy has
// already been dropped here.
bool QxSliceSampler::enterAudio() {
    // Busy first, then loading: with the editor side doing the opposite, one always sees the other.
    audioBusy.store(true);
    if (!loading.load()) return true;
    audioBusy.store(false);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Helpers

QxSliceAudioData* QxSliceSampler::playableSlot(int32_t layer) {
    // Null for an out-of-range or unloaded layer and for a slot index that is invalid or has no
    // samples, so audio and slicing code need only one check.
    if (layer < 0 || layer >= kLayers || !layerLoaded[size_t(layer)]) return nullptr;
    const uint64_t s = layerSlot[size_t(layer)];
    if (!slotValid(s) || !slots[s].hasSamples()) return nullptr;
    return &slots[s];
}

void QxSliceSampler::stopVoices() {
    // Only marks voices inactive; playingVoices is left as is, so callers reset playingCount
    // themselves, or process drops the inactive entries on its next pass.
    for (QxSliceSampleReader& v : voices) v.active = 0;
}

void QxSliceSampler::publishSliceCount() {
    // Slices are markers minus one: 17 markers show 16, and a layer with no markers shows −1.
    sysInfo.sliceGrid = float(markerCount[size_t(currentLayer)]) - 1.0f;
}

void QxSliceSampler::makeUndoPoint() {
    if (sysInfo.undoManager) sysInfo.undoManager->createUndo(static_cast<QxChunkableClass*>(this));
}

// Detaches the layer first; the slot's buffers are freed only when its last sharer leaves. The <=
// test also covers counts already set to 0, as read does before reloading.
void QxSliceSampler::dropSlot(int32_t layer) {
    const uint64_t s = layerSlot[size_t(layer)];
    layerSlot[size_t(layer)] = kNoSlot;
    if (!slotValid(s)) return;
    if (--slots[s].shareCount <= 0) slots[s].release();
}

void QxSliceSampler::limitPlayRange(int32_t layer) {
    const size_t l = size_t(layer);
    // A start at or past the file's end falls back to the first frame.
    if (startFrame[l] >= fileFrames[l]) startFrame[l] = 0;
    // An end past the file is pulled to the last frame.
    if (endFrame[l] > fileFrames[l]) endFrame[l] = fileFrames[l] - 1;
}

std::string QxSliceSampler::samplesFolder() {
    // The registry's samples folder with a trailing slash; write strips it from paths and read
    // puts it back.
    char text[QxRegistry::kTextSize] = {0};
    getkeyvalue("SamplesPath", text);
    return withSlash(text);
}

void QxSliceSampler::setPresetName(const char* text) {
    // Names the current layer; a null text gives an empty name.
    displayName[size_t(currentLayer)] = text ? text : "";
}

// ---------------------------------------------------------------------------------------------
// Loading

bool QxSliceSampler::chooseFile(int32_t layer, std::string& path) {
    // False when the dialog is cancelled or returns "EMPTY". On success the layer's bookmark and
    // its length are taken from the chooser.
    path.clear();
    // loadFile treats this empty path as a request to drop the layer's file.
    if (!sysInfo.undoManager) return true; // no plug-in to build a dialog on: an empty path
    auto* effect = dynamic_cast<AudioEffectX*>(sysInfo.undoManager->getPluginBase());
    QxFileChooser chooser(effect);
    char buffer[kQxPathSize] = {0};
    unsigned long extraLength = 0;
    // The dialog runs inside loadFile's hold, so the audio side stays out while it is open.
    if (!chooser.load(buffer, "wav", &bookmark[size_t(layer)], &extraLength, sizeof buffer)) return false;
    bookmarkLength[size_t(layer)] = extraLength;
    path = buffer;
    return path != "EMPTY";
}

bool QxSliceSampler::loadFile(const char* pathIn, bool restoring, int32_t layer, bool withDialog,
                              unsigned char*, uint64_t) {
    // The hold is taken before the dialog and kept through the whole load; nested calls such as
    // doSensSlice only add to its depth.
    AudioHold hold(*this);
    const int32_t L = layerIndex(layer);
    const size_t l = size_t(L);
    std::string path = pathIn ? pathIn : "";
    if (withDialog && !chooseFile(L, path)) return false;

    // The layer is marked unloaded before the hold's result is checked, so a failed handshake
    // leaves it silent rather than half changed.
    layerLoaded[l] = 0; // stays so when the audio side does not let go
    if (!hold.ok) return false;
    playingCount = 0;
    stopVoices();
    wholeLayerPreview = 0.0f;
    // An empty path, from a cancelled-free dialog or a null argument, only detaches the layer.
    if (path.empty()) {
        dropSlot(L);
        return false;
    }
    // Restores from a record make no undo point; user loads do.
    if (!restoring) makeUndoPoint();

    fullPath[l] = path;
    displayName[l] = getFileNameWithoutExtension(path);
    startFrame[l] = endFrame[l] = 0;
    playingCount = 0;
    ++changeCounter;

    // A file another layer holds is shared, not read again.
    for (uint64_t s = 0; s < uint64_t(kSlots); ++s) {
        QxSliceAudioData& slot = slots[s];
        if (!slot.hasSamples() || slot.path != path) continue;
        ++slot.shareCount;
        fileFrames[l] = endFrame[l] = slot.frames;
        startFrame[l] = 0;
        rateRatio[l] = slot.rateRatio;
        // When the layer already holds this same slot, the increment above and this drop cancel
        // out and the count stays the same. When restoring, read has already detached every layer,
        // so there is nothing to drop.
        if (!restoring) dropSlot(L);
        layerSlot[l] = s;
        layerLoaded[l] = 1;
        if (!restoring) doSensSlice(sensitivity);
        return true;
    }

    // Slot choice in order: an empty slot, then a loaded slot no layer shares (freed here), then
    // this layer's own slot.
    int chosen = -1;
    for (int s = 0; s < kSlots && chosen < 0; ++s)
        if (!slots[s].hasSamples()) chosen = s;
    for (int s = 0; s < kSlots && chosen < 0; ++s) {
        if (slots[s].shareCount == 0) {
            slots[s].release();
            chosen = s;
        }
    }
    if (chosen < 0 && slotValid(layerSlot[l])) {
        chosen = int(layerSlot[l]);
        slots[chosen].release();
        layerSlot[l] = kNoSlot;
    }
    // Reached when every slot is loaded and shared and this layer holds none of them.
    if (chosen < 0) return false; // every slot is held by other layers
    QxSliceAudioData& slot = slots[chosen];

    QxAudioFiles files;
    // Reads the file's header; its frame count and rate decide the rest of the load.
    const uint64_t frames = files.openFile(path.c_str(), nullptr, 44100.0f);
    fileFrames[l] = slot.frames = frames;
    // An unreadable or empty file leaves the layer unloaded; the chosen slot was empty or freed,
    // so nothing leaks.
    if (frames == 0) return false;
    endFrame[l] = frames;
    startFrame[l] = 0;
    const uint32_t fileRate = files.getSampleRate();
    // File rate over host rate, for example 48000 / 44100 ≈ 1.088; voices step through the file
    // that much faster so it plays at its own pitch.
    const float ratio = float(fileRate) / sysInfo.sampleRate;
    rateRatio[l] = slot.rateRatio = ratio;
    slot.path = path;
    // Each channel gets frames + 1 zeroed floats before the samples are read into it.
    slot.left = QxAlocAlignedFloat(size_t(frames) + 1);
    slot.right = QxAlocAlignedFloat(size_t(frames) + 1);
    if (slot.left) std::fill(slot.left, slot.left + frames + 1, 0.0f);
    if (slot.right) std::fill(slot.right, slot.right + frames + 1, 0.0f);
    if (!slot.left || !slot.right || !files.getData(slot.left, slot.right)) {
        slot.release();
        return false;
    }
    // Too short to slice: for example a 3000-frame 44.1 kHz file is freed again (the limit there
    // is 3648).
    if (frames <= uint64_t(fileRate / 14700) * kMinFramesPerRateUnit) {
        slot.release();
        return false;
    }
    // The new slot starts with this layer as its only sharer.
    slot.shareCount = 1;
    // Frees or unshares the layer's previous file, unless the chosen slot is that same one, which
    // was already released above.
    if (!restoring && slotValid(layerSlot[l]) && layerSlot[l] != uint64_t(chosen)) dropSlot(L);
    layerSlot[l] = uint64_t(chosen);
    layerLoaded[l] = 1;
    // Loads that go on to doSensSlice republish the count after slicing as well.
    publishSliceCount();
    if (!restoring) doSensSlice(sensitivity);
    return true;
}

bool QxSliceSampler::findAndLoadFile(std::string folder, std::string fileName, int32_t layer,
                                     bool restoring) {
    // The given folder first, then the registry's presetuserpath100 to 103 in that order; the
    // first successful load ends the search.
    if (findAndLoadFile2(folder, fileName, layer, restoring)) return true;
    for (int n = 100; n <= 103; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "presetuserpath%d", n);
        char text[QxRegistry::kTextSize] = {0};
        if (!getkeyvalue(key, text)) continue;
        if (findAndLoadFile2(withSlash(text), fileName, layer, restoring)) return true;
    }
    return false;
}

bool QxSliceSampler::findAndLoadFile2(std::string folder, std::string fileName, int32_t layer,
                                      bool restoring) {
    // Matching is by name without extension, so a record naming "kick.wav" also finds "kick.aif".
    return findAndLoadFile2At(folder, getFileNameWithoutExtension(fileName), layer, restoring, 0);
}

bool QxSliceSampler::findAndLoadFile2At(const std::string& folder, const std::string& target, int32_t layer,
                                        bool restoring, int depth) {
    // An empty folder would be read as the file system's root.
    if (folder.empty() || depth > kMaxSearchDepth) return false;
    // Depth first in the order Qx_ScanFolder returns, entering each subfolder as it is met.
    std::vector<QxDirHelper> entries;
    Qx_ScanFolder(folder.c_str(), entries, kQxFilesAndFolders);
    for (const QxDirHelper& entry : entries) {
        if (entry.isFolder) {
            if (findAndLoadFile2At(withSlash(folder) + entry.name + "/", target, layer, restoring, depth + 1))
                return true;
        } else if (getFileNameWithoutExtension(entry.name) == target) {
            // A match that fails to load does not end the search; later files with the same stem
            // are tried.
            if (loadFile((withSlash(folder) + entry.name).c_str(), restoring, layer, false)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Slicing

void QxSliceSampler::doSensSlice(float sens) {
    // Places the current layer's markers by transient detection. An envelope follower on the
    // larger of the two channels is compared with its own value lookBack frames earlier, every
    // stepLength frames. A rise past both thresholds, once the hold-off has run out, sets a marker
    // a short pre-roll before it.
    AudioHold hold(*this);
    if (!hold.ok) return;
    const int32_t L = currentLayer;
    const size_t l = size_t(L);
    QxSliceAudioData* slot = playableSlot(L);
    if (!slot) return;
    stopVoices();
    playingCount = 0;
    wholeLayerPreview = 0.0f;
    makeUndoPoint();

    // Sensitivities outside 0..1 would read past the four-entry tables.
    const float s = std::isfinite(sens) ? std::clamp(sens, 0.0f, 1.0f) : 0.5f;
    // Maps sensitivity to a table position 0.2..2.0: 0.5 gives index 1 with fraction 0.1, so hold
    // is 88 + (36 − 88) × 0.1 = 82.8 ms.
    const float x = s * 1.8f + 0.2f;
    const int i = std::min(int(x), 2);
    const float f = x - float(i);
    const float holdMs = interpolate(kHoldMs, i, f);
    const float lookBackMs = interpolate(kLookBackMs, i, f);
    const float ratioThreshold = interpolate(kRatioThreshold, i, f);
    const float differenceThreshold = interpolate(kDifferenceThreshold, i, f);

    const float rate = sysInfo.sampleRate;
    QxArray<float> ring(sysInfo.memoryManager, true, false);
    // About one second of envelope values, which holds any look-back in the tables.
    const auto ringSize = int64_t((rate / 44100.0f) * 44100.0f);
    if (ringSize < 1 || !ring.alloc(size_t(ringSize))) return;
    // The detector decides once per rateDivisor frames, at least every frame.
    const auto stepLength = int64_t(std::max(std::trunc(sysInfo.rateDivisor), 1.0f));
    // Markers land this many frames before the detected rise, 132 frames at ratio 1.
    const auto preRoll = int64_t(rateRatio[l] * 132.3f);
    const auto lookBack = int64_t(lookBackMs * rate * 0.001f);
    // A new peak decays linearly to zero over twice the hold time, 3175.2 frames for 36 ms at
    // 44100 Hz; the tiny addend keeps a rate of 0 from dividing by zero.
    const float decrementDivisor = (holdMs + holdMs) * (rate / 1000.0f) + 1e-9f;
    // The hold-off falls from 1 to 0 over holdMs of decisions: at 44100 Hz with a step of 32
    // frames and 36 ms that is about 49.6 checks, a step of about 0.02.
    const float holdOffStepValue = 1.0f / ((rate / 1000.0f / float(stepLength)) * holdMs);

    // Never reads past either the layer's recorded length or the slot's buffers.
    const uint64_t frames = std::min(fileFrames[l], slot->frames);
    float envelope = 0.0f, decrement = 0.0f, holdOff = 0.0f, holdOffStep = 0.0f;
    int previousState = 0;
    int64_t write = 0;
    uint64_t count = 0;
    uint64_t found[kMarkers] = {};
    for (uint64_t frame = startFrame[l]; frame < frames; ++frame) {
        // Signed maximum of the two channels, not a magnitude; the follower only rises on peaks
        // above the decaying envelope.
        const float v = std::max(slot->left[frame], slot->right[frame]);
        envelope = std::max(envelope - decrement, 0.0f);
        if (v > envelope) {
            envelope = v;
            decrement = v / decrementDivisor;
        }
        ring[size_t(write)] = envelope;
        // The envelope lookBack frames ago, wrapped into the ring.
        int64_t read = (write - lookBack) % ringSize;
        if (read < 0) read += ringSize;
        const float comparison = ring[size_t(read)];
        if (++write == ringSize) write = 0;

        // The ring fills every frame, but decisions are made only on whole steps counted from the
        // play-range start.
        if ((frame - startFrame[l]) % uint64_t(stepLength) != 0) continue;
        // From silence the envelope is compared with 2 instead of 0, avoiding an infinite ratio.
        const float ratio = envelope / (comparison == 0.0f ? 2.0f : comparison);
        const float difference = std::fabs(envelope - comparison);
        const int state = ratio > ratioThreshold && difference > differenceThreshold ? 1 : 0;
        // Nothing happens while the state is unchanged or the hold-off is still running, except
        // that the hold-off counts down.
        if (state == previousState || holdOff > 0.0f) {
            if (holdOff > 0.0f) holdOff -= holdOffStep;
            continue;
        }
        previousState = state;
        // A fall back to quiet only counts the hold-off down once more; markers come from rises
        // alone.
        if (state == 0) {
            holdOff -= holdOffStep;
            continue;
        }
        // The pre-roll is clamped so a rise near the start gives frame 0, not a wrapped index.
        found[count++] = uint64_t(std::max<int64_t>(0, int64_t(frame) - preRoll));
        holdOff = 1.0f;
        holdOffStep = holdOffStepValue;
        // Stops once every marker is used, leaving no room for a closing one.
        if (count == uint64_t(kMarkers)) break;
    }
    // Closes the last slice at the file's end when there is room and it is more than
    // kClosingMarkerDistance frames away.
    if (count >= 1 && count < uint64_t(kMarkers) && found[count - 1] + kClosingMarkerDistance < fileFrames[l])
        found[count++] = fileFrames[l];
    std::copy(found, found + count, markers[l]);
    // A single marker makes no slice, so the layer is left with none.
    markerCount[l] = count == 1 ? 0 : count;
    publishSliceCount();
    ++changeCounter;
}

// Replaces every marker with a random frame inside the play range and sorts them, so all kMarkers
// are in use; the grid shows 16 whatever the count.
void QxSliceSampler::doRandSlice() {
    AudioHold hold(*this);
    const size_t l = size_t(currentLayer);
    if (!hold.ok || !playableSlot(currentLayer)) return;
    stopVoices();
    playingCount = 0;
    makeUndoPoint();
    // A play range turned round (a forged record) leaves the markers alone.
    const uint64_t range = endFrame[l] > startFrame[l] ? endFrame[l] - startFrame[l] : 0;
    if (range > 0) {
        for (uint64_t& m : markers[l])
            m = startFrame[l] + uint64_t(std::trunc(double(QxLIB::getRandValue(0)) * double(range)));
        // Sorting keeps neighbouring markers in order, as trigger's length math (next marker minus
        // this one) expects.
        std::sort(std::begin(markers[l]), std::end(markers[l]));
        markerCount[l] = kMarkers;
    }
    sysInfo.sliceGrid = 16.0f;
    wholeLayerPreview = 0.0f;
}

// Spaces markers evenly from the play-range start in sixteenths of its length and puts the last
// one on the range's final frame; for example start 0 and end 16000 give 0, 1000, 2000 and so on,
// with the last at 15999.
void QxSliceSampler::doMathSlice() {
    AudioHold hold(*this);
    const size_t l = size_t(currentLayer);
    if (!hold.ok || !playableSlot(currentLayer)) return;
    if (endFrame[l] <= startFrame[l]) return;
    const double step = double(endFrame[l] - startFrame[l]) * 0.0625;
    double at = double(startFrame[l]);
    for (int k = 0; k < kMarkers - 1; ++k) {
        markers[l][k] = uint64_t(std::trunc(at));
        at += step;
    }
    markers[l][kMarkers - 1] = endFrame[l] - 1;
    markerCount[l] = kMarkers;
    sysInfo.sliceGrid = 16.0f;
    wholeLayerPreview = 0.0f;
}

// Sorts all kMarkers entries of the current layer, used or not.
void QxSliceSampler::fixMarker() {
    AudioHold hold(*this);
    if (!hold.ok) return;
    uint64_t* m = markers[size_t(currentLayer)];
    std::sort(m, m + kMarkers);
}

// Layer indexes at or past kLayers are ignored before any hold is taken.
void QxSliceSampler::setYLayer(uint64_t layer) {
    if (layer >= uint64_t(kLayers)) return;
    AudioHold hold(*this);
    if (!hold.ok || int32_t(layer) == currentLayer) return;
    currentLayer = int32_t(layer);
    ++changeCounter;
    publishSliceCount();
}

// ---------------------------------------------------------------------------------------------
// Chunk record

void QxSliceSampler::write(QxChunk& chunk) {
    // Record order per layer: every marker as a 32-bit word, the count, start, end and the path,
    // with the bookmark bytes following only a non-empty path; read takes the words back in this
    // order.
    chunk.addInt(int(kRecordId));
    chunk.addInt(kRecordVersion);
    const std::string folder = samplesFolder();
    for (int l = 0; l < kLayers; ++l) {
        for (uint64_t m : markers[l]) chunk.addInt(int(uint32_t(m)));
        chunk.addInt(int(markerCount[size_t(l)]));
        chunk.addInt(int(uint32_t(startFrame[size_t(l)])));
        chunk.addInt(int(uint32_t(endFrame[size_t(l)])));
        const std::string& path = fullPath[size_t(l)];
        if (path.empty() || path == "empty") {
            chunk.addString("empty");
            continue;
        }
        // Relative to the samples folder; worked out on a copy, so both passes of a save write the
        // same words.
        std::string stored = path;
        // Removes the first occurrence of the samples folder wherever it appears in the path.
        const size_t at = folder.empty() ? std::string::npos : stored.find(folder);
        if (at != std::string::npos) stored.erase(at, folder.size());
        chunk.addString(stored.c_str());
        // A layer without a bookmark writes a block of length 0.
        chunk.addBytes(bookmark[size_t(l)], bookmark[size_t(l)] ? bookmarkLength[size_t(l)] : 0);
    }
}

// Parses the whole record into a temporary first, so a foreign, newer or cut record leaves markers
// and files as they were, though the voices are already stopped. Then it detaches every layer and
// reloads each named file, reusing slots whose path matches, and frees slots nobody claimed.
int QxSliceSampler::read(QxChunk& chunk, bool) {
    ++changeCounter;
    AudioHold hold(*this);
    // A failed handshake is reported as a foreign record.
    if (!hold.ok) return kQxReadForeign;
    playingCount = 0;
    stopVoices();

    // An earlier overrun is remembered and set again at the end, so this record's own check starts
    // clean without hiding a caller's.
    const bool before = chunk.hasOverrun();
    chunk.clearOverrun();
    struct Layer {
        uint64_t markers[kMarkers];
        uint64_t count;
        int32_t start = 0;
        uint32_t end = 0;
        std::string path;
    };
    std::vector<Layer> layers(kLayers);
    int version = 0;
    const int id = chunk.getInt();
    // The version word is read only after a matching id.
    if (!chunk.hasOverrun() && uint32_t(id) == kRecordId) version = chunk.getInt();
    bool cut = chunk.hasOverrun();
    int result = kQxReadOk;
    if (!cut && uint32_t(id) != kRecordId)
        result = kQxReadForeign;
    else if (!cut && version > kRecordVersion)
        result = kQxReadNewer;
    for (int l = 0; l < kLayers && result == kQxReadOk && !cut; ++l) {
        Layer& layer = layers[size_t(l)];
        for (uint64_t& m : layer.markers) m = uint64_t(int64_t(chunk.getInt()));
        const int count = chunk.getInt();
        // Counts above kMarkers − 1 become kMarkers and negative ones become 0, so no later loop
        // can run past the marker arrays.
        layer.count = count > kMarkers - 1 ? uint64_t(kMarkers) : uint64_t(std::max(count, 0));
        if (version >= 3) {
            layer.start = chunk.getInt();
            layer.end = uint32_t(chunk.getInt());
        }
        // A missing or empty path reads as "empty", the word for a layer without a file.
        if (!chunk.getString(layer.path) || layer.path.empty()) layer.path = "empty";
        if (version >= 4 && layer.path != "empty") {
            std::string discarded;
            chunk.getString(discarded); // the byte block: a length word and padded bytes
        }
        cut = chunk.hasOverrun();
    }
    if (before || cut) chunk.setOverrun();
    if (result != kQxReadOk) return result;
    if (cut) return kQxReadMissing;

    // Detach every layer; slots keep their samples, so files named again are not read again.
    for (int l = 0; l < kLayers; ++l) {
        // Share counts drop to 0 below, so each loadFile with restoring set only adds sharers and
        // never frees a slot that another layer is about to claim.
        layerSlot[size_t(l)] = kNoSlot;
        fullPath[size_t(l)] = displayName[size_t(l)] = "empty";
    }
    for (QxSliceAudioData& slot : slots) slot.shareCount = 0;

    const std::string folder = samplesFolder();
    for (int l = 0; l < kLayers; ++l) {
        const Layer& layer = layers[size_t(l)];
        const size_t i = size_t(l);
        layerLoaded[i] = 0;
        std::copy(std::begin(layer.markers), std::end(layer.markers), markers[l]);
        markerCount[i] = layer.count;
        restoredPath[i] = layer.path;
        if (layer.path == "empty") continue;
        // The stored path as written, then fallbacks by version: version 1 searches the folders by
        // name, later versions try it under the samples folder first and then search.
        bool loaded = loadFile(layer.path.c_str(), true, l, false);
        const std::string name = getFileNameWithExtension(layer.path);
        if (!loaded && version == 1) loaded = findAndLoadFile(folder, name, l);
        if (!loaded && version >= 2) {
            loaded = !folder.empty() && loadFile((folder + layer.path).c_str(), true, l, false);
            if (!loaded) loaded = findAndLoadFile(folder, name, l);
        }
        if (!loaded) continue;
        layerLoaded[i] = 1;
        // The play range is restored only when the record holds an end; a negative start becomes
        // the file's length, which limitPlayRange then turns into 0.
        if (layer.end > 0) {
            startFrame[i] = layer.start < 0 ? fileFrames[i] : uint64_t(layer.start);
            endFrame[i] = layer.end;
        }
        limitPlayRange(l);
    }
    // Slots no restored layer named are freed here, after every layer has had the chance to share
    // them.
    for (QxSliceAudioData& slot : slots)
        if (slot.shareCount == 0) slot.release();
    publishSliceCount();
    return kQxReadOk;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void QxSliceSampler::doDimensionalCopy(unsigned long a, unsigned long b) {
    if (dimensionalCopyType == -1) return;
    s_slicerDimensionalCopyHelper.doDimensionalCopy(this, a, b);
}

// Copies the current layer into the clone's layer 0. The clone is built with isClone set, so it
// stays off the init list and makes no undo points.
QxInitInterface* QxSliceSampler::createClone() {
    auto* clone = new QxSliceSampler(sysInfo, initLayer, true);
    const size_t l = size_t(currentLayer);
    std::copy(std::begin(markers[l]), std::end(markers[l]), clone->markers[0]);
    clone->markerCount[0] = markerCount[l];
    clone->fullPath[0] = fullPath[l];
    clone->bookmark[0] = bookmark[l];
    clone->bookmarkLength[0] = bookmarkLength[l];
    clone->startFrame[0] = startFrame[l];
    clone->endFrame[0] = endFrame[l];
    clone->dimensionalCopyType = dimensionalCopyType;
    return clone;
}

// Loads the clone's file into the current layer as a user load, with an undo point and a
// sensitivity slicing, falling back to a search of the samples folder by name. Then it overwrites
// the markers and the play range with the clone's.
void QxSliceSampler::doDimensionalPaste(unsigned long, unsigned long) {
    if (dimensionalCopyType == -1) return;
    auto* clone = dynamic_cast<QxSliceSampler*>(
        s_slicerDimensionalCopyHelper.findDimensionalClone(dimensionalCopyType));
    // Pasting a sampler's own clone onto itself is skipped.
    if (!clone || clone == this) return;
    const int32_t L = currentLayer;
    const size_t l = size_t(L);
    const std::string path = clone->fullPath[0];
    if (!loadFile(path.c_str(), false, L, false)) {
        const std::string folder = samplesFolder();
        if (!folder.empty()) findAndLoadFile(folder, getFileNameWithExtension(path), L, false);
    }
    // The hold is taken after the load because loadFile takes its own; the markers are copied even
    // when no file could be loaded.
    AudioHold hold(*this);
    if (!hold.ok) return;
    std::copy(std::begin(clone->markers[0]), std::end(clone->markers[0]), markers[l]);
    markerCount[l] = clone->markerCount[0];
    startFrame[l] = clone->startFrame[0];
    endFrame[l] = clone->endFrame[0];
    if (playableSlot(L)) limitPlayRange(L);
    publishSliceCount();
}

// ---------------------------------------------------------------------------------------------
// Audio side

void QxSliceSampler::startPreviewVoice(QxSliceAudioData& slot, int32_t layer, uint64_t from, int64_t len,
                                       uint64_t sliceIndex) {
    // Replaces every voice with voice 0 playing from `from` for len frames at the original pitch,
    // with fades of 1 / kFadeStep samples at both ends.
    const float ratio = usableRatio(rateRatio[size_t(layer)]);
    stopVoices();
    QxSliceSampleReader& v = voices[0];
    v.srcLeft = slot.left + from;
    v.srcRight = slot.right + from;
    v.frames = uint64_t(len);
    v.speed = QxSliceSampleReader::pitchFactor(sysInfo, 0.0f) * ratio;
    v.remaining = uint64_t(std::trunc(double(len) / double(ratio)));
    v.position = 0.0;
    // Holds for the remaining samples minus twice the fade length plus one.
    v.holdCount = uint64_t(int64_t(int32_t(int64_t(v.remaining) - 40)) - 40 + 1);
    v.attackStep = QxSliceSampleReader::kFadeStep;
    v.releaseStep = -QxSliceSampleReader::kFadeStep;
    v.gain = 1.0f;
    v.level = 0.0f;
    v.state = QxSliceSampleReader::kAttack;
    v.slice = sliceIndex;
    v.active = 1;
    // The preview becomes the only playing voice; playCounter is bumped on every change of the
    // playing set.
    playingVoices[0] = &v;
    playingCount = 1;
    playCounter.fetch_add(1);
}

// Runs on the audio side. A slice index with a following marker starts a voice on that slice,
// kWholeLayerSlice toggles the whole play-range preview, and kReleaseAllSlice fades every voice.
// Every return after a successful enterAudio goes through leaveAudio.
void QxSliceSampler::trigger(uint64_t slice, float pitch, float attack, float release, float gainValue,
                             float hold, bool reverse, float length) {
    if (!enterAudio()) return;
    const int32_t L = currentLayer;
    const size_t l = size_t(L);
    QxSliceAudioData* slot = playableSlot(L);
    if (!slot) {
        leaveAudio();
        return;
    }
    const uint64_t frames = std::min(fileFrames[l], slot->frames);
    // Slice triggers are ignored while the whole-layer preview plays.
    if (slice < uint64_t(kLayers) && slice + 1 < markerCount[l]) {
        if (wholeLayerPreview == 1.0f) {
            leaveAudio();
            return;
        }
        // Cut mode fades the voices already playing; they stay active during the fade, so the new
        // voice takes a voice that is already inactive.
        if (cutOnTrigger)
            for (QxSliceSampleReader& v : voices)
                if (v.active) v.softQuit();
        QxSliceSampleReader* voice = nullptr;
        for (QxSliceSampleReader& v : voices) {
            if (!v.active) {
                voice = &v;
                break;
            }
        }
        const uint64_t at = markers[l][slice];
        // No free voice, a marker past the file or a full playing list drops the trigger.
        if (!voice || at >= frames || playingCount >= uint64_t(kVoices)) {
            leaveAudio();
            return;
        }
        int64_t len;
        // Length −1 plays up to the frame before the next marker, for example markers 1000 and
        // 5000 give 3999 frames; a non-finite or huge length becomes −1 and falls below
        // kMinPieceFrames.
        if (length == -1.0f)
            len = int64_t(markers[l][slice + 1]) - int64_t(at) - 1;
        else
            len = std::isfinite(length) && std::fabs(length) < 9e18f ? int64_t(length) : -1;
        // A piece reaching past the file is cut to end on its last frame.
        if (len >= 0 && uint64_t(len) + at >= frames) len = int64_t(frames) - int64_t(at) - 1;
        if (len < kMinPieceFrames) {
            leaveAudio();
            return;
        }
        // The voice is listed before it is started; both happen inside enterAudio, so the editor
        // side never sees the list half changed.
        playingVoices[playingCount++] = voice;
        voice->start(pitch, attack, release, gainValue, hold, reverse, slot->left + at, slot->right + at,
                     uint64_t(len), sysInfo, rateRatio[l]);
        voice->slice = slice;
        playCounter.fetch_add(1);
    } else if (slice == kWholeLayerSlice) {
        // Both branches stop every voice; a second call while the preview runs only stops it.
        stopVoices();
        if (wholeLayerPreview == 1.0f) {
            wholeLayerPreview = 0.0f;
            playingCount = 0;
        } else {
            // Play-range preview from startFrame up to the smaller of endFrame and the file
            // length; an empty or inverted range plays nothing.
            const uint64_t from = startFrame[l];
            const int64_t len = int64_t(std::min(endFrame[l], frames)) - int64_t(from);
            if (from < frames && len >= 1) {
                startPreviewVoice(*slot, L, from, len, kWholeLayerSlice);
                wholeLayerPreview = 1.0f;
            } else {
                playingCount = 0;
            }
        }
    } else if (slice == kReleaseAllSlice) {
        // Also reaches inactive voices; it changes their state, but they stay inactive.
        for (QxSliceSampleReader& v : voices) v.softQuit();
    }
    leaveAudio();
}

// Renders one block. The mix buffers are cleared before the handshake, so a block spent waiting on
// a load is silent rather than a repeat of the last one.
void QxSliceSampler::process() {
    if (!mixLeft || !mixRight) return;
    std::fill(mixLeft, mixLeft + mixSize, 0.0f);
    std::fill(mixRight, mixRight + mixSize, 0.0f);
    if (!enterAudio()) return;

    // The exchange consumes the editor's preview request, so each request starts at most one
    // preview.
    const float request = previewRequest.exchange(-1.0f);
    const int32_t L = currentLayer;
    const size_t l = size_t(L);
    // A request k needs a marker after it; for example 17 markers allow requests 0 to 15.
    if (request >= 0.0f && double(request) + 1.0 < double(markerCount[l])) {
        if (QxSliceAudioData* slot = playableSlot(L)) {
            const uint64_t frames = std::min(fileFrames[l], slot->frames);
            const auto k = uint64_t(request);
            const uint64_t at = markers[l][k];
            int64_t len = int64_t(markers[l][k + 1]) - int64_t(at) - 1;
            // A next marker of 0 or one past the file plays the slice to the file's end instead.
            if (markers[l][k + 1] == 0 || markers[l][k + 1] - 1 >= frames)
                len = int64_t(frames) - int64_t(at) - 1;
            if (at < frames && len >= 1) startPreviewVoice(*slot, L, at, len, k);
        }
    }

    const int n = int(mixSize);
    // Drops ended voices in place and keeps the order of the rest; i does not advance after a drop
    // because the next voice has moved into slot i.
    for (uint64_t i = 0; i < playingCount;) {
        QxSliceSampleReader* v = playingVoices[i];
        if (v->active && v->process(mixLeft, mixRight, n)) {
            ++i;
            continue;
        }
        v->active = 0;
        std::copy(playingVoices + i + 1, playingVoices + playingCount, playingVoices + i);
        --playingCount;
        playCounter.fetch_add(1);
        // Any voice ending clears the whole-layer preview flag, so a new toggle starts a fresh
        // preview.
        if (wholeLayerPreview == 1.0f) wholeLayerPreview = 0.0f;
    }
    leaveAudio();
}
