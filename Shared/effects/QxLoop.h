#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxFxFamily.h"

// Capture-and-loop effect. The owner feeds the live input through blockcontinuescall, which keeps
// the last two bars (ring A, written backwards) and the last bar (ring B, forwards). prepare()
// freezes a recording and starts a loop that blockprocess plays at a variable speed: forwards it
// plays the audio captured from prepare() on and crossfades at its end into the bar recorded just
// before; reversed it plays the last two bars backwards. The loop length is free, a tempo division
// or the period of a note from the owner's frequency table (attribute 0).
class QxLoop : public QxEffect {
public:
    static constexpr int kNumParameters = 3;
    static constexpr int kMinLengthChange = 33; // free and synced lengths move in steps of this

    // main thread; `noteTable` holds a frequency in Hz for each index 1 to 128 and outlives the
    // effect. Not registered for tempo changes: the owner forwards them.
    QxLoop(int id, float* noteTable, QxSystemInfo& sysinfo);
    // main thread; note mode reads the framework's note table (index 36 + n for note n)
    QxLoop(int id, QxSystemInfo& sysinfo);
    ~QxLoop() override;

    // thread that changed the tempo; re-allocates the buffers for a new bar length
    void onBPMChange() override;
    // thread that changed the rate
    void onSRATEChange() override;
    // audio thread; nothing (the loop works on blocks only)
    void process(float* left, float* right) override;
    // audio thread; no allocation; plays the loop mixed with the dry input
    void blockprocess(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; index 0 the length mode (0 free, 1 synced, 2 note)
    void setAttribute(int index, int value) override;
    // audio thread; clears all buffers and stops the loop
    void reset() override;
    void clock() override;
    // audio thread; freezes the recording and starts the loop
    bool prepare() override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    bool getBipolarDisplay(unsigned int index) override;

    // audio thread; records the live input (and captures it into the playing buffer)
    void blockcontinuescall(const float* left, const float* right, int samples);
    // audio thread; the loop length for a "Size" value under the current mode
    void setsize(float value);
    // main thread; buffers for the current bar length; a failure sets the error flag to 1
    void alloc();
    void dealloc();
    // audio thread or suspended audio; clears all buffers
    void nullbuffer();

    QxFxBuffer playALeft, playARight, ringALeft, ringARight; // 2N each
    QxFxBuffer playBLeft, playBRight, ringBLeft, ringBRight; // N each
    float lastLeft = 0.0f, lastRight = 0.0f;
    int32_t barLength = 0;  // N
    int32_t loopLength = 0; // L
    int32_t writeB = 0;     // 0 .. N - 1
    int32_t capturePos = 0;
    int32_t writeA = 0; // 0 .. 2N - 1
    int32_t mode = 0;
    int32_t capture = 0;
    int32_t direction = 1; // +1 forwards, -1 reversed
    float playPos = 0.0f;
    float speed = 0.0f;
    float seamFade = 0.0f;
    float crossfade = 0.0f;
    float directionValue = 0.0f;
    float* noteTable = nullptr;

private:
    bool ready() const;
    // Note frequency for the "Size" value in note mode; 0 when there is none.
    float noteFrequency(float value) const;
};
