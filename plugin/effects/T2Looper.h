#pragma once
#include <cstddef>
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"
#include "QxSyncList.h"
#include "T2Declick.h"

// Looper B's own helpers. They share names with Looper A's, so they live in their own namespace.
namespace t2looperb {

// Rows of the two sync lists (lengths in beats), built at load time: "Sync Plain" 1/1 .. 1/256 and
// "Sync All" dotted, straight and triplet from the half note to the 1/64 note.
const QxSyncList& syncList64();
const QxSyncList& syncListTP64();

// Segment length in samples: modes 0 and 1 a row of the mode's list (rows shorter than 128 samples
// fall back towards row 1), mode 2 from one beat down to a twentieth of a beat, other modes 0.
double getSamplesForSyncModeLooper(unsigned int mode, const QxSystemInfo& info, float value);
// Text of a "Size" value under the sync mode, written into the caller's buffer and returned.
const char* getTextForSyncModeB(unsigned int mode, float value, const QxSystemInfo& info, char* text,
                                size_t textSize);

// Glide curve over the segment: slope 0 gives 1 - (1 - x)^3 (early change), 1 gives x^3 (late).
inline float linearSmooth(float x, float s) {
    const float a = 1.0f - x;
    const float u = 1.0f - a * a * a;
    return (x * x * x - u) * s + u;
}

// Speed scale of "Speed Start" and "Speed End": -3 (three times reverse) .. +1 (normal forward).
inline double scale1ToMin4(float v) {
    return static_cast<double>(4.0f * v - 3.0f);
}

} // namespace t2looperb

// Looper with a speed sweep: records its input all the time into a circular buffer of sixteen
// beats and, while the gate is open, replays tempo-synced segments from a loop start, gliding the
// playback speed from a start to an end speed within each segment.
class T2Looper : public QxEffect {
public:
    static constexpr int kNumParameters = 7;

    T2Looper(int type, QxSystemInfo& sysinfo);
    ~T2Looper() override;

    // thread that changed the tempo; may grow the buffers
    void onBPMChange() override;
    // thread that changed the rate; may grow the buffers
    void onSRATEChange() override;
    // audio thread; no allocation; any n >= 0
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0..1
    void setParameter(unsigned int index, float value) override;
    // audio thread
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // any thread
    float getSilenceValue(int index) const override { return index == 6 ? 1.0f : -1.0f; }
    // audio thread or suspended audio; clears the recording (poisoned input must not come back)
    void reset() override;
    // audio thread; speed parameters act once per tick
    void clock() override;
    // audio thread; restarts the segment sequence (not in "Endless" without a gate-off)
    bool prepare() override;
    // any thread
    bool needsClock() const override { return true; }
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;

    float volumeCoefficient = 0.0f;
    float smoothedVolume = 0.0f;
    float decayCoefficient = 0.0f;
    float decayEnvelope = 1.0f;
    float slopeCoefficient = 0.0f;
    float smoothedSlope = 0.0f;
    T2Declick declick;
    float samplesPerMs = 44.1f;
    uint32_t syncModeAttr = 0;
    uint32_t glideDirection = 0;
    uint32_t loopMode = 0;
    uint32_t recordLength = 0; // sixteen beats, the circular length; the buffers hold one more
    QxArray<float> leftBuffer;
    QxArray<float> rightBuffer;
    uint64_t samplesRemaining = 0;
    uint64_t segmentLength = 0;
    uint32_t fadeLength = 32;
    int32_t writePosition = 0;
    double loopStart = 0.0;
    double readPosition = 0.0;
    double speedStart = 1.0;
    double speedEnd = 0.0;
    double decayPoint = 1.0;
    uint32_t segmentCount = 0;
    int32_t recordedCount = 0;
    bool gateOpen = false;
    bool setLoopStart = true;
    bool hardStart = true;

private:
    // the whole piece at once, while nothing is played
    void record(const float* left, const float* right, int n);
    // n samples into the circle from writeAt on, `recorded` counting what "Endless" has taken
    void recordInto(uint32_t& writeAt, int32_t& recorded, const float* left, const float* right, int n) const;
    void startSegment(int32_t inputPosition);
    float fadeGain() const;
    double wrapIntoBuffer(double position) const;
};
