#pragma once
// Stand-in for the platform's extended audio file reader: decodes any file libsndfile reads (WAV,
// AIFF and AIFC, FLAC, Ogg Vorbis, MP3, CAF, ...) into non-interleaved 32-bit float channels at a
// chosen rate. The file's channels map onto the wanted ones: a mono file feeds every output
// channel, channels past the wanted ones are dropped. A rate other than the file's own is reached
// with a windowed-sinc interpolator; at the file's own rate the samples come through untouched.
// Main or worker thread: it reads files and allocates, so never on the audio thread.
#include <cstdint>
#include <memory>

namespace qxsys {

class SysAudioDecoder {
public:
    static constexpr int kMaxOutputChannels = 2;
    static constexpr double kMinOutputRate = 1.0;
    static constexpr double kMaxOutputRate = 1.0e6;

    SysAudioDecoder();
    ~SysAudioDecoder();
    SysAudioDecoder(const SysAudioDecoder&) = delete;
    SysAudioDecoder& operator=(const SysAudioDecoder&) = delete;

    // Opens a file by its UTF-8 path (closing the previous one); false when no decoder takes it or
    // its header states no rate or no channel. The output starts as two channels at the file's rate.
    bool open(const char* path);
    void close();
    bool isOpen() const;

    // The file's own facts, 0 when closed.
    int64_t fileFrames() const;
    double fileRate() const;
    int fileChannels() const;

    // Output format: 1 .. kMaxOutputChannels channels at a finite rate within kMinOutputRate ..
    // kMaxOutputRate. Starts reading over from the file's beginning. Refuses (false, nothing changed)
    // a format out of range, or when no file is open.
    bool setOutputFormat(double rate, int channels);
    double outputRate() const;
    int outputChannels() const;
    // Frames the whole file gives at the output rate: ceil(fileFrames × outputRate / fileRate).
    int64_t outputFrames() const;

    // Decodes the next count output frames into channels[0 .. outputChannels - 1], each holding at
    // least count floats. Returns the frames written: fewer at the end of the file, -1 when the file
    // cannot be decoded (what was written before the fault stays).
    int64_t read(float* const* channels, int64_t count);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace qxsys
