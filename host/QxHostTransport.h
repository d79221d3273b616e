#pragma once
// The transport the host drives: tempo, meter, playing, song position and loop. The main thread
// changes the settings; the audio thread moves the position block by block; the plug-in reads it
// from any thread through the host's transport interface.
//
// The position counts whole samples from where it was last set (a locate, a loop wrap, a tempo
// change), so that it is the same at a given sample however the blocks were cut. A loop wraps on
// the first sample at or after its end (a sample within a thousandth of it counts as on it); the
// host cuts its blocks there, so the sample after the loop end plays at the loop start.
#include <atomic>
#include <cstdint>

class QxHostTransport {
public:
    static constexpr int64_t kTicksPerQuarter = 960000;

    // main thread
    void setSampleRate(double rate) { sampleRate.store(rate > 0 ? rate : 44100.0); }
    void setTempo(double bpm) { tempo.store(bpm > 0 ? bpm : 120.0); }
    void setMeter(int32_t numerator, int32_t denominator);
    void setPlaying(bool on) { playing.store(on); }
    // Loop range in beats; an empty or inverted range turns the loop off. A position at or past
    // the end plays on: the loop takes it only when it reaches the end from before.
    void setLoop(bool on, double startBeat, double endBeat);
    // Moves the song position; taken by the audio thread at the start of its next block.
    void locate(double beat);

    // audio thread; once before each block
    void beginBlock();
    // audio thread, before a block of `frames`: takes a pending locate, then says how many of the
    // frames play before the loop wraps (all of them when it does not wrap inside the block). A
    // host cuts its block there and plays the rest as a block of its own.
    int32_t framesBeforeWrap(int32_t frames);
    // audio thread; after each block
    void advance(int32_t frames);

    // any thread
    double getSampleRate() const { return sampleRate.load(); }
    double getTempo() const { return tempo.load(); }
    bool isPlaying() const { return playing.load(); }
    void getMeter(int32_t& numerator, int32_t& denominator) const;
    double getBeatPosition() const { return position.load(); }
    int64_t getTickPosition() const;
    bool getLoop(double& startBeat, double& endBeat) const;
    double samplesPerBeat() const { return getSampleRate() * 60.0 / getTempo(); }

private:
    // audio thread: the loop's end in frames from the anchor, or -1 when the loop is off or the
    // anchor lies at or past its end
    int64_t loopEndFrame() const;
    // audio thread: a new tempo or rate anchors the position where the old one got to
    void followTempo();

    std::atomic<double> sampleRate{44100.0};
    std::atomic<double> tempo{120.0};
    std::atomic<int32_t> meterNumerator{4};
    std::atomic<int32_t> meterDenominator{4};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{false};
    std::atomic<double> loopStart{0};
    std::atomic<double> loopEnd{0};
    std::atomic<double> position{0};
    std::atomic<double> pendingLocate{0};
    std::atomic<bool> locatePending{false};
    // audio thread: the position is anchorBeat + anchorFrames samples at anchorSamplesPerBeat
    double anchorBeat = 0;
    int64_t anchorFrames = 0;
    double anchorSamplesPerBeat = 0;
};
