#pragma once
// Audition of an audio file: play loads a WAV or AIFF file into memory and process renders it
// block by block. In the synced mode (the preference "synced preview" = 1) the file plays faster,
// by a factor between 1 and 2 from its length in two-second units, through a cross-fading granular
// player that keeps the pitch. A streaming mode, in which the arrays are a ring refilled from the
// open file, is entered only by an owner that switches it on and hands arrays of the ring size.
// No lock: play, stop and stream change what process reads, so the owner keeps them apart.
#include "QxAudiofile.h"

#include <cstdint>

class QxPreview {
public:
    static constexpr const char* kSyncedKey = "synced preview";
    static constexpr float kGrainLength = 2662.0f;
    static constexpr float kCrossFadeLength = 2000.0f;
    static constexpr float kTwoSecondUnit = 1.1337868e-5f; // 1 / 88200
    static constexpr uint32_t kStreamPiece = 4096;

    // Reads the preference; a missing key keeps plain mode.
    QxPreview();
    // Stores the synced flag back as the preference.
    virtual ~QxPreview();
    QxPreview(const QxPreview&) = delete;
    QxPreview& operator=(const QxPreview&) = delete;

    bool play(const char* path);
    void stop();
    void setspeed(float s);
    int calcspeed();
    // Plain mode overwrites the buffers, synced mode adds to them; after the end of the file the
    // rest of the block is left as it was.
    void process(float* outLeft, float* outRight, int n);
    void processgrain(float* outLeft, float* outRight, int n);
    void stream();

    QxAudiofile file{44100};
    uint8_t playing = 0;
    uint8_t synced = 0;
    float* left = nullptr;
    float* right = nullptr;
    int32_t length = 0;
    float speed = 0.75f;
    float step = 1.0f;
    float position = 0.0f;
    float grainPosition = 0.0f;
    float grainIncrement = 1.0f;
    float grainCountdown = 0.0f;
    float grainLength = kGrainLength;
    float readScale = 1.0f;
    float crossFadeLength = kCrossFadeLength;
    float gain = 1.0f;
    uint8_t streaming = 0;
    int32_t ringWriteIndex = 0;
    int32_t framesToStream = 0;
    int32_t ringSize = 32768;
    // Floats in each array; the streaming owner sets it with the arrays it hands over.
    int32_t capacity = 0;

private:
    void endPlayback();
    void freeArrays();
    // speed and step for a length of f frames at the speed divisor d; trunc(a).
    int speedFor(double frames, double divisor);
};
