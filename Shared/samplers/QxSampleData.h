#pragma once
// One sample in memory as 16-bit integers, one array per channel, with its loop points, rate, path
// and display name, and the editing operations of a sample mapper (normalising, scaling, cutting,
// zero-crossing loop points, loop cross-fade). It stores itself in a chunk record, with the samples
// embedded or as a reference to its file.
//
// Buffers hold at least length + 1 samples; the guard at index length repeats the sample that
// playback continues with (index 0 after a load), so interpolating readers may read one past the
// last sample. A player on the audio thread reads the arrays between beginPlay and endPlay; every
// replacement or release of the arrays waits for it (locked, then in use, then swap, then unlock).
// Loads, edits and chunk operations run on the editor or loader thread.
#include "QxChunk.h"

#include <atomic>
#include <cstdint>
#include <string>

class QxSampleData : public QxChunkableClass {
public:
    static constexpr uint32_t kRecordMarker = 0xE6D0324Au;
    static constexpr int kRecordVersion = 1;
    // normalize's target 1.0 puts the peak here.
    static constexpr float kNormalizePeak = 32439.33f;
    // Samples the buffer loader and the chunk reader allocate beyond the length.
    static constexpr int kGuardSamples = 5;

    QxSampleData() = default;
    ~QxSampleData() override;
    QxSampleData(const QxSampleData&) = delete;
    QxSampleData& operator=(const QxSampleData&) = delete;

    // read: 1, or 0 when a referenced file failed to load (the path is kept) or the record is cut
    // short or forged (nothing changed); 2 for a record version newer than this reader.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    // A WAV or AIFF file through QxAudiofile; false leaves the data untouched. The callback hears
    // the share read.
    virtual bool load(const char* path, void (*progress)(float, void*), void* context);
    // The sample as a 16-bit stereo WAV file "<folder>/<name>.wav" (the left channel on both sides,
    // declared 44100 Hz); always 0.
    virtual int save(const char* folder);
    // Frees the samples; loop points, rate and the valid flag stay.
    virtual void clear();
    // Copies of the caller's buffers (right may be null); nothing changes when memory is short.
    virtual void load(const short* leftIn, const short* rightIn, int count, float rate);

    // Largest |sample| over samples 0 .. length - 1 of both channels.
    float getMax() const;
    // Scales samples 0 .. length (guard included).
    void mult(float factor);
    // Scales samples 0 .. length - 1 so that the peak becomes target × kNormalizePeak.
    void normalize(float target);
    // Loop points to the next rising zero crossings at or after start and end (-1: the current).
    void setLoop(int start, int end);
    void nextZero(bool start, int from);
    int prevZero(bool start, int from);
    void findFirstZeroCross();
    void autoAdjust(int&, int&) {}
    void cutEnd(int count);
    void cutStart(int count);
    // The n samples before the loop end fade into the n before the loop start.
    void xfade(int n);

    // Audio thread: true when the arrays may be read until endPlay; false (and nothing to end)
    // while the loading side holds them.
    bool beginPlay();
    void endPlay();

    int32_t classNumber = 1;
    std::string path = "empty";
    std::string name = "empty";
    void (*changeCallback)(QxSampleData* sample, void* context) = nullptr;
    void* callbackContext = nullptr;
    int16_t* left = nullptr;
    int16_t* right = nullptr; // null for a mono sample
    float reserved = -1.0f;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t length = 0;
    int32_t firstZeroCrossing = 0;
    float lengthFloat = 0.0f;
    float sampleRate = 44100.0f;
    std::atomic<uint8_t> locked{0};
    std::atomic<uint8_t> inUse{0};
    uint8_t embedSamples = 0;
    uint8_t writeEmptyRecord = 0;
    uint8_t loopOn = 0;
    uint8_t valid = 0;
    // For the waveform view: where a player is (frames), and a flag that a file load sets and the
    // view clears once it has followed the new file.
    float playPosition = 0.0f;
    uint8_t newFileLoaded = 0;

private:
    int readRecord(QxChunk& chunk, bool skip);
    // Loading side of the handshake; waits in 1 ms sleeps while a player reads.
    void lock();
    void unlock() { locked.store(0); }
    // First i + 1 >= from with sample[i] × sample[i + 1] < 0 and sample[i + 1] > 0, or -1.
    int risingCrossingFrom(int from) const;
    bool hasSecondChannel() const { return right && right != left; }
};

// A file name safe to join to a folder: the part after the last '/' or '\\'.
std::string qxPlainFileName(const std::string& name);
