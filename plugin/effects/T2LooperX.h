#pragma once
#include <cstddef>
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"
#include "QxSyncList.h"
#include "T2Declick.h"

// Rows of the looper's sync lists (lengths in beats): "Sync Plain" 1/1 .. 1/256, and "Sync All"
// dotted, straight and triplet from the half note to the 1/64 note. Built at load time.
const QxSyncList& t2LooperASyncList64();
const QxSyncList& t2LooperASyncListTP64();

// Segment share of the base length per size pattern and step; negative steps play backwards.
constexpr int kT2LooperAPatterns = 9;
extern const float s_SizePattern[kT2LooperAPatterns][4];

// Base segment length in samples, before the factor 4: mode 0 and 1 a row of the mode's list (short
// rows fall back to the next longer row above 127 samples), mode 2 2..100 ms, other modes 0.
double getSamplesForSyncModeLooper(unsigned int mode, const QxSystemInfo& info, float value,
                                   double unused = 0.0);
// Text of a "Size" value under the sync mode, written into the caller's buffer and returned.
const char* getTextForSyncMode(unsigned int mode, float value, const QxSystemInfo& info, char* text,
                               size_t textSize);

// Tempo-synced stutter looper: at a zone start it records eight beats and plays them back at once
// in short gated segments that follow a four-step size pattern, ramp over the zone, swing, pan
// alternately and change speed from segment to segment.
class T2LooperX : public QxEffect {
public:
    static constexpr int kNumParameters = 7;

    T2LooperX(int type, QxSystemInfo& sysinfo);
    ~T2LooperX() override;

    // thread that changed the tempo; may grow the record buffers
    void onBPMChange() override;
    // thread that changed the rate; may grow the record buffers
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
    // audio thread or suspended audio; clears the recording
    void reset() override;
    // audio thread; restarts the loop (or only declicks in "Endless")
    bool prepare() override;
    // audio thread; zone start with its length in samples
    bool prepareWithTotalRunTime(double runTime, bool flag) override;
    // any thread
    bool needsClock() const override { return true; }
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    bool getBipolarDisplay(unsigned int index) override { return index == 1 || index == 2; }
    // any thread
    float getNumSteps(unsigned int index, int mode) const override;

    // "Size +/-" to the factor of the target length over the zone (0.125 .. 4.25).
    static float sizeFactor(float v);
    // "Pitch +/-" to the fixed speed of the "Static" pitch mode (0.25 .. 3).
    static float staticSpeed(float v);

    QxArray<float> leftRecord;
    QxArray<float> rightRecord;
    float volumeCoefficient = 0.0f;
    float smoothedVolume = 0.0f;
    T2Declick declick;
    float samplesPerMs = 44.1f;
    uint32_t syncModeAttr = 0;
    uint32_t sizePattern = 0;
    int32_t pitchMode = 0;
    uint32_t recordLength = 0; // eight beats; the buffers hold one sample more
    uint32_t segmentCount = 0;
    double segmentLength = 0.0;
    uint32_t writePosition = 0;
    uint32_t fadeLength = 32;
    double baseLength = 0.0;
    uint32_t patternStep = 0;
    int32_t runTime = 0;
    int32_t runTimeCounter = 0;
    double readPosition = 0.0;
    double speed = 1.0;
    double gateLength = 0.0;
    float gainLeft = 1.0f, gainRight = 1.0f;
    bool recording = false;
    bool segmentSilent = false;
    bool swing = false;
    bool hardStart = true;
    bool endless = false;

private:
    const float* patternRow() const;
    double computeBaseLength() const;
    void startSegment(int32_t counterBefore);
    float edgeGain(double position) const;
    float gateGain() const;
};
