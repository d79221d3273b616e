#pragma once
#include <cstdint>

#include "QxEffect.h"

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

    // A sample buffer with the framework step table's read and write rules: steps + 1 values,
    // interpolating reads that give 0 outside 0..steps or while resizing.
    class Table {
    public:
        Table() = default;
        ~Table();
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;

        // main thread; the same n does nothing; 0 frees; otherwise a new cleared buffer (false and
        // the old buffer kept when it cannot be allocated)
        bool setSize(uint32_t n);
        // audio thread; every value to the default (0)
        void defaultize();
        // audio thread; interpolating read
        float getValue(float position) const {
            if (resizing || !(position >= 0.0f) || position >= static_cast<float>(steps)) return 0.0f;
            const auto k = static_cast<uint32_t>(position);
            return values[k] + (position - static_cast<float>(k)) * (values[k + 1] - values[k]);
        }

        float* values = nullptr;
        uint32_t steps = 0;
        bool resizing = false;
        float minimum = -1.0f;
        float maximum = 1.0f;
        float defaultValue = 0.0f;
        float lastRead = 0.0f;
    };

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
    // rate thread; may re-size the tables; re-applies the size input (four beats after a reset)
    void onSRATEChange() override;
    // audio thread; clears tables, running state, coefficients and the derived delay length
    void reset() override;
    // audio thread; no allocation; stands still while the wet gain is exactly 0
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
    Table tableL1, tableL2, tableR1, tableR2;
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
};
