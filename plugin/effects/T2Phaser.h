#pragma once
#include <cstdint>
#include <memory>

#include "QxAligned.h"
#include "QxEffect.h"
#include "QxSyncList.h"
#include "T2Glide.h"
#include "T2PhaserCore.h"

// "Phaser": up to sixteen all-pass stages with feedback, swept by an LFO (free or tempo-synced,
// eight shapes) with a stereo phase offset and a gliding pole count. The two "Bode" shapes run two
// cores half a cycle apart and crossfade them, so the sweep seems to rise or fall for ever.
class T2Phaser : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 6;
    static constexpr int kFirstBodeShape = 6;
    static constexpr int kMaxPiece = 64; // samples per pass through the cores and the declick

    T2Phaser(int type, QxSystemInfo& sysinfo);
    ~T2Phaser() override;

    // thread that changed the tempo; the synced LFO rate follows
    void onBPMChange() override;
    // thread that changed the rate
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
    // audio thread; every 32 samples: pole glide, LFO, coefficient targets
    void clock() override;
    // audio thread; zone start; crossfades from the last output unless the gate was off
    bool prepare() override;
    // audio thread
    void setGate(unsigned int gate) override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    float getNumSteps(unsigned int index, int mode) const override;

    // The LFO's tempo divisions, 1/1 down to 1/128 dotted.
    static const QxSyncList& getSyncList();
    // LFO shape value (0..1) at phase x (0..1).
    static float waveformPhase(int shape, float x);

    std::unique_ptr<T2PhaserCore> coreL, coreR;
    float stereo = 0.0f;
    float feedback = 0.0f;
    T2Glide poles;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    float fadeSamples = 0.0f;
    float stageTarget = 0.0f;
    float lfoPhase = 0.0f;     // cycles
    float lfoIncrement = 0.0f; // cycles per 32-sample clock
    int32_t syncMode = 0;
    int32_t shape = 0;
    int32_t polarity = 0;
    bool gateOff = true;
    float lastL = 0.0f, lastR = 0.0f;

private:
    void updateLfoIncrement();
    void declick(float* left, float* right, int n);
    void processPass(float* left, float* right, int n);
};
