#pragma once
// The slice sampler: up to 16 layers, each playing one audio file cut into up to 16 slices by up to
// 17 markers (from a transient detector, random positions or an even division, or moved by the
// user). Files go into 16 shared sample slots, so layers naming the same file share its samples.
// 16 voices play the slices. The state goes into a chunk record ("mcds"), moved files are searched
// for on restore, destructive edits push undo points, and one layer can be copied and pasted
// through the slicer clipboard.
//
// Threads: loading, slicing, restoring and the clipboard run on the editor thread; trigger and
// process on the audio thread. They meet through two flags: the editor side sets `loading` and
// waits (up to 2000 × 1 ms) for `audioBusy` to drop before it changes slots, markers, play ranges,
// voices or the current layer; the audio side raises `audioBusy` first and then does nothing while
// `loading` is set. The preview request is the one value the editor writes without waiting.
#include "QxArray.h"
#include "QxChunk.h"
#include "QxSystemInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class QxSliceSampler;

// One shared sample slot.
struct QxSliceAudioData {
    QxSliceAudioData() = default;
    ~QxSliceAudioData() { release(); }
    QxSliceAudioData(const QxSliceAudioData&) = delete;
    QxSliceAudioData& operator=(const QxSliceAudioData&) = delete;

    bool hasSamples() const { return left != nullptr; }
    // Frees both arrays; share count 0 and an empty path.
    void release();

    std::string path;
    float* left = nullptr; // frames + 1 floats, 16-byte aligned
    float* right = nullptr;
    float rateRatio = 1.0f;
    uint64_t frames = 0;
    int32_t shareCount = 0;
};

// One voice: a piece of a slot played with pitch, direction and an attack-hold-release envelope.
// It lasts the piece's own length at untransposed pitch: transposing changes how fast the source is
// read, not how long the voice lasts. Audio thread.
class QxSliceSampleReader {
public:
    enum State : int32_t { kAttack = 0, kHold = 1, kRelease = 2, kEnded = 3 };
    static constexpr float kFadeStep = 0.025f; // 40-sample fades
    static constexpr int kFadeSamples = 40;

    // Pitch in semitones; attack, release and hold as fractions 0..1; rateRatio the slot's file-to-
    // host rate ratio. Returns the release length in samples.
    uint64_t start(float pitchSemitones, float attack, float release, float gainValue, float hold,
                   bool reverse, const float* left, const float* right, uint64_t pieceFrames,
                   const QxSystemInfo& sysInfo, float rateRatio);
    // Adds n samples; false when the voice ended during the call.
    bool process(float* outLeft, float* outRight, int n);
    void softQuit();
    // The pitch factor of a transposition (semitones, limited to -128..128) from the system's table.
    static float pitchFactor(const QxSystemInfo& sysInfo, float semitones);

    const float* srcLeft = nullptr;
    const float* srcRight = nullptr;
    double position = 0.0;
    float speed = 1.0f;
    float attackStep = 0.0f;
    float releaseStep = 0.0f;
    float gain = 1.0f;
    float level = 0.0f;
    int32_t state = kEnded;
    // Samples left in the hold; a start value below 1 wraps, so the hold lasts until the voice ends
    // by its time or its source.
    uint64_t holdCount = 0;
    uint64_t remaining = 0;
    uint64_t frames = 0;
    uint64_t slice = 0;
    uint8_t active = 0;
};

class QxSliceSampler : public QxChunkableClass, public QxInitInterface {
public:
    static constexpr int kLayers = 16;
    static constexpr int kSlots = 16;
    static constexpr int kVoices = 16;
    static constexpr int kMarkers = 17;
    static constexpr uint64_t kNoSlot = 20;
    static constexpr uint32_t kRecordId = 0x7364636d; // "mcds" in file order
    static constexpr int kRecordVersion = 4;
    static constexpr uint64_t kWholeLayerSlice = 17;
    static constexpr uint64_t kReleaseAllSlice = 18;
    static constexpr int kMinPieceFrames = 201;
    static constexpr int kBusyTries = 2000;

    QxSliceSampler(QxSystemInfo& info, uint64_t layer, bool isClone);
    ~QxSliceSampler() override;
    QxSliceSampler(const QxSliceSampler&) = delete;
    QxSliceSampler& operator=(const QxSliceSampler&) = delete;

    // 1 done, 2 version newer than 4, 3 not this record or the audio side stayed busy, 0 a record
    // cut short (nothing changed in these three cases but the stopped voices).
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    void setPresetName(const char* text) override;
    const char* getPresetNamePtr() override { return presetName.c_str(); }
    void doDimensionalCopy(unsigned long a, unsigned long b) override;
    void doDimensionalPaste(unsigned long a, unsigned long b) override;
    QxInitInterface* createClone() override;

    // editor thread. A negative layer is the current one.
    bool loadFile(const char* path, bool restoring, int32_t layer, bool withDialog,
                  unsigned char* bookmarkIn = nullptr, uint64_t bookmarkLengthIn = 0);
    void doSensSlice(float sens);
    void doRandSlice();
    void doMathSlice();
    void fixMarker();
    void setYLayer(uint64_t layer);
    // Search a folder tree for a file by its name without extension and load it into the layer.
    bool findAndLoadFile(std::string folder, std::string fileName, int32_t layer, bool restoring = true);
    bool findAndLoadFile2(std::string folder, std::string fileName, int32_t layer, bool restoring = true);
    void clear(int) {}

    // audio thread. Slices 0..15 of the current layer; 17 toggles the whole-layer preview; 18
    // releases every voice. length -1: to the next marker.
    void trigger(uint64_t slice, float pitch, float attack, float release, float gainValue, float hold,
                 bool reverse, float length);
    // audio thread: one sub-block of mixSize samples into mixLeft and mixRight.
    void process();

    // "SamplesPath" with a trailing '/', or empty.
    static std::string samplesFolder();
    uint64_t getMixSize() const { return mixSize; }

    std::atomic<bool> audioBusy{false};
    std::array<std::atomic<uint8_t>, kLayers> layerLoaded{};
    float* mixLeft = nullptr;
    float* mixRight = nullptr;
    std::array<uint64_t, kLayers> startFrame{};
    std::array<uint64_t, kLayers> endFrame{};
    std::array<uint64_t, kLayers> fileFrames{};
    uint64_t changeCounter = 1234;
    std::atomic<uint64_t> playCounter{431};
    int32_t currentLayer = 0;
    QxSliceSampleReader voices[kVoices];
    QxSliceAudioData slots[kSlots];
    std::array<uint64_t, kLayers> layerSlot;
    float wholeLayerPreview = 0.0f;
    float sensitivity = 0.5f;
    float selectedMarker = -1.0f;
    std::atomic<float> previewRequest{-1.0f};
    std::array<std::string, kLayers> restoredPath;
    QxSystemInfo& sysInfo;
    QxSliceSampleReader* playingVoices[kVoices] = {};
    std::array<uint64_t, kLayers> markerCount{};
    uint64_t markers[kLayers][kMarkers] = {};
    uint64_t playingCount = 0;
    std::array<float, kLayers> rateRatio;
    std::string presetName;
    std::array<std::string, kLayers> displayName;
    std::array<std::string, kLayers> fullPath;
    std::array<unsigned char*, kLayers> bookmark{};
    std::array<uint64_t, kLayers> bookmarkLength{};
    std::atomic<bool> loading{false};
    uint8_t cutOnTrigger = 0;

private:
    // The editor side's hold on the audio side: loading set, then the wait for audioBusy. Nests.
    bool holdAudio();
    void releaseAudio();
    struct AudioHold;
    // The audio side's: busy raised, then loading checked.
    bool enterAudio();
    void leaveAudio() { audioBusy.store(false); }

    int32_t layerIndex(int32_t layer) const { return layer < 0 || layer >= kLayers ? currentLayer : layer; }
    bool slotValid(uint64_t slot) const { return slot < uint64_t(kSlots); }
    // The layer's slot when it is loaded and its slot holds samples, else null.
    QxSliceAudioData* playableSlot(int32_t layer);
    void stopVoices();
    void publishSliceCount();
    void makeUndoPoint();
    // The layer gives up its slot: one share less, released at none.
    void dropSlot(int32_t layer);
    // Start and end inside the layer's file.
    void limitPlayRange(int32_t layer);
    // Starts voice 0 alone on [from, from + len) with the preview envelope.
    void startPreviewVoice(QxSliceAudioData& slot, int32_t layer, uint64_t from, int64_t len,
                           uint64_t sliceIndex);
    bool findAndLoadFile2At(const std::string& folder, const std::string& target, int32_t layer,
                            bool restoring, int depth);
    bool chooseFile(int32_t layer, std::string& path);

    uint64_t mixSize = 0;
    int holdDepth = 0;
    bool holdOk = false;
};
