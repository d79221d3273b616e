#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxTable.h"

// Tempo-sized reverse delay (up to four beats). Per channel it records into one of two tables
// while it plays the other backwards; every period of one delay length the tables swap roles, a
// smoothed phase crossfades between them, and a 31-sample dip marks the end of each period.
// Written as a fixed network of small stages run once per sample in a fixed order; the result
// depends on that order.
class QxReverseDelay : public QxEffect {
public:
    static constexpr int kNumParameters = 1;
    static constexpr uint32_t kInitialSteps = 192000;
    static constexpr float kTableSeconds = 4.3537416f; // 192000 steps at 44.1 kHz
    static constexpr int kWindowLength = 32;
    // Each table's flag word after a reset: interpolating reads and not busy; the other bits are
    // options of the table's view.
    static constexpr uint32_t kTableFlags = 0x60088;

    // The two-step smoother of the phase and the wet position: y = a (y[n-2] + 1e-16) +
    // b (x + x[n-1] + 1e-16), DC gain 1.
    struct Smoother {
        float step(float x, float a, float b) {
            const float y = a * (y2 + 1e-16f) + b * (x + x1 + 1e-16f);
            y2 = y1;
            y1 = y;
            x1 = x;
            return y;
        }
        float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f;
    };

    // main thread; throws std::bad_alloc when a table cannot be allocated
    QxReverseDelay(int id, QxSystemInfo& sysinfo);
    ~QxReverseDelay() override;

    // audio thread; index 0 the size (0..1 of four beats), 1..4 accepted and ignored, others
    // show a notice
    void setParameter(unsigned int index, float value) override;
    // tempo thread; re-applies the stored size
    void onBPMChange() override;
    // rate thread; may re-size the tables (errorFlag 1 while one could not be allocated and is
    // left empty); re-applies the size input (four beats after a reset)
    void onSRATEChange() override;
    // audio thread; clears tables, running state, coefficients and the derived delay length
    void reset() override;
    // audio thread; no allocation; stands still while the wet gain is exactly 0 or a table is empty
    void blockprocess(float* left, float* right, int count) override;

    float inputLeft = 0.0f;
    float inputRight = 0.0f;
    float sizeInput = 1.0f;
    float smootherA = 0.0f;
    float smootherB = 0.0f;
    Smoother positionSmoother;
    float clampedSize = 0.0f;
    float beats = 0.0f;
    float delay = 0.0f;        // D, samples
    float periodLength = 0.0f; // N = D truncated
    float windowTrigger = 0.0f;
    float counter = 0.0f; // c
    float phase = 0.0f;   // 0 or 1
    Smoother phaseSmoother;
    float counterOut[2] = {};
    float leftOut[2] = {};
    float rightOut[2] = {};
    // Step tables used as plain sample buffers, and the sample last read from each.
    QxTable tableL1, tableL2, tableR1, tableR2;
    float readL1 = 0.0f, readL2 = 0.0f, readR1 = 0.0f, readR2 = 0.0f;
    float windowPosition = 0.0f;
    float windowLevel = 0.0f;
    float windowTable[kWindowLength] = {};
    float crossfadeLeft = 0.0f;
    float crossfadeRight = 0.0f;
    float windowGain = 0.0f;
    float windowedLeft = 0.0f;
    float windowedRight = 0.0f;
    float wetLeft = 0.0f;
    float wetRight = 0.0f;

private:
    void writeWindowTable();
    bool tablesReady() const;
};
