#pragma once
// The one sample that the voices of the granular sampler-plus player read: float channels (and on
// request 16-bit copies), its path, display and folder names, the grain-start table of its pitch
// analysis (cached in "<name>.qxaf" beside the sample), and 16 grain readers per voice.
//
// Loads run on the editor or loader thread while the audio thread may play: the loading side
// clears `ready`, waits up to 2000 × 1 ms for `inUse` to drop, and gives up (changing nothing)
// when it does not; the audio side marks `inUse` first and then checks `ready`. `ready` is set
// only after all data of a load is in place. init, clear and the destructor take no part: their
// callers keep the audio side away.
#include "QxChunk.h"
#include "QxGrainReadKN.h"

#include <atomic>
#include <cstdint>
#include <string>

struct QxSamplerPlusCallback {
    void (*function)(void* context) = nullptr;
    void* context = nullptr;
};

class QxSamplerPlusData : public QxChunkableClass {
public:
    static constexpr int kGrainsPerVoice = 16;
    static constexpr uint32_t kRecordId = 0x736D7070u;
    static constexpr int kRecordVersion = 2;
    static constexpr int kHandshakeTries = 2000;
    // Frames a sample must exceed per 14700 Hz of its rate to be analysed (3648 at 44.1 kHz).
    static constexpr uint64_t kMinFramesPerRateUnit = 1216;

    QxSamplerPlusData();
    ~QxSamplerPlusData() override;
    QxSamplerPlusData(const QxSamplerPlusData&) = delete;
    QxSamplerPlusData& operator=(const QxSamplerPlusData&) = delete;

    // 1 loaded (or nothing to load), 0 not found, 2 newer version, 3 wrong id or no path.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    void setPresetName(const char* text) override { presetName = text ? text : ""; }
    const char* getPresetNamePtr() override { return presetName.c_str(); }
    const char* getPresetFolderPtr() override { return presetFolder.c_str(); }

    // New readers (16 per voice, inactive) and countdowns; the next load binds them. Voices below 1
    // keep the current ones.
    void init(int voices);
    void clear();
    void setActive(bool on);
    // withShorts asks for the 16-bit copies; the chunk, when tracking files, collects the path.
    bool loadFile(const char* path, bool withShorts, QxChunk* chunk);
    // Takes over the caller's buffers (aligned blocks of frames + 1 floats; right may be left).
    // False when the audio side stayed busy or the buffers are refused; the caller then keeps them.
    bool setData(float* leftIn, float* rightIn, unsigned int frames, unsigned long rate);
    static void Float32_To_Int16(short** destination, float** source, unsigned long count);

    bool searchRecursiveInRegistryRelatedPaths(std::string key, std::string& name, QxChunk& chunk);
    bool findAndLoadFile(std::string folder, std::string name, bool withoutExtension, QxChunk* chunk);

    // "<contentpath>/Samples/" ("Samples/" without the preference).
    static std::string contentRoot();
    // The cache file of a sample path: its folder, its name without extension, ".qxaf".
    static std::string cachePath(const std::string& samplePath);

    QxGrainReadKN* grainReaders = nullptr;
    int32_t* voiceCountdowns = nullptr;
    std::atomic<uint8_t> inUse{0}; // a count of readers, so voices on other threads cannot clear it
    std::atomic<bool> ready{false};
    int32_t numVoices = 1;
    uint64_t sampleRate = 0;
    uint64_t numFrames = 0;
    uint64_t regionStart = 0;
    uint64_t regionLength = 0;
    float* left = nullptr;
    float* right = nullptr; // left for a mono sample
    int16_t* left16 = nullptr;
    int16_t* right16 = nullptr;
    std::string presetName = "Load Sample";
    std::string samplePath;
    std::string presetFolder;
    uint32_t* grainStarts = nullptr;
    int32_t analysisMode = 0;
    QxSamplerPlusCallback* onChange = nullptr;
    bool active = true;

private:
    // Clears ready and waits for the audio side; false (ready restored) when it stayed busy.
    bool takeHandshake();
    void notifyChange();
    // Every reader inactive on the current sample (sine window over its length); countdowns 0.
    void bindReaders();
    bool findAndLoadFileAt(const std::string& folder, const std::string& name, bool withoutExtension,
                           QxChunk* chunk, int depth);
};
