/*
 * Builds waveform tables 0 to 8, each with a matching table of point-to-point steps, inside one
 * function-local static that is built on first use and then only read. Shaped waves come from
 * monotone cubics through fixed points, drooping plateaus and pinned points; the others are
 * computed outright. Each table occupies kQxWaveTableStride floats of one array, so audiotable()
 * and every getter point into the same storage, and the named getters pick a table by its fixed
 * index.
 */
#include "QxWaveTables.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t kN = kQxWaveTableSize;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDroopPer64 = 0.95544; // half-wave droop of the analogue-like squares

using Point = std::pair<int, double>;

// Monotone cubic (Fritsch-Carlson) through the points, written to table[x] for the integer x they
// span (x may reach kN, which is not written). Extremes stay on the given points.
void shapeThrough(float* table, std::initializer_list<Point> list) {
    // Needs at least two points in strictly ascending x: one point leaves d empty, and equal x
    // values divide by zero.
    const std::vector<Point> p(list);
    const size_t count = p.size();
    std::vector<double> d(count - 1);
    std::vector<double> m(count);
    for (size_t k = 0; k + 1 < count; ++k)
        d[k] = (p[k + 1].second - p[k].second) / static_cast<double>(p[k + 1].first - p[k].first);
    // The ends take the one-sided secant slope; inner points take a weighted harmonic mean of the
    // slopes on either side.
    m[0] = d[0];
    m[count - 1] = d[count - 2];
    for (size_t k = 1; k + 1 < count; ++k) {
        // Slopes of opposite sign, or a flat side, make the point a flat extreme.
        if (d[k - 1] * d[k] <= 0.0) {
            m[k] = 0.0;
            continue;
        }
        const double h0 = p[k].first - p[k - 1].first;
        const double h1 = p[k + 1].first - p[k].first;
        const double w1 = 2.0 * h1 + h0;
        const double w2 = h1 + 2.0 * h0;
        // With equal spacing the weights are equal and this reduces to 2/(1/d0 + 1/d1), so slopes
        // 1 and 3 give 1.5.
        m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
    for (size_t k = 0; k + 1 < count; ++k) {
        const int x0 = p[k].first;
        const int x1 = p[k + 1].first;
        const double h = x1 - x0;
        // Shared end points are written by both segments with the same value, since a segment
        // yields exactly its end value at t 1 and the next segment yields the same value at t 0.
        for (int x = x0; x <= x1; ++x) {
            if (x < 0 || x >= static_cast<int>(kN)) continue;
            const double t = (x - x0) / h;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double v = (2 * t3 - 3 * t2 + 1) * p[k].second + (t3 - 2 * t2 + t) * h * m[k] +
                             (-2 * t3 + 3 * t2) * p[k + 1].second + (t3 - t2) * h * m[k + 1];
            table[x] = static_cast<float>(v);
        }
    }
}

double droop(double start, int distance) {
    // The value scales by kDroopPer64 every 64 points: a start of 1 is about 0.955 at 64 and 0.913
    // at 128.
    return start * std::pow(kDroopPer64, distance / 64.0);
}

void pin(float* table, std::initializer_list<Point> list) {
    // A pin overwrites whatever the shaping wrote, so pins must come last.
    for (const auto& [x, v] : list) table[x] = static_cast<float>(v);
}

struct WaveTables {
    std::array<float, kQxNumWaveTables * kQxWaveTableStride> value{};
    std::array<float, kQxNumWaveTables * kQxWaveTableStride> step{};

    float* table(uint32_t k) { return value.data() + k * kQxWaveTableStride; }
    float* steps(uint32_t k) { return step.data() + k * kQxWaveTableStride; }

    WaveTables() {
        buildSaw(table(0));
        // Exactly one cycle of sine across the table.
        for (uint32_t i = 0; i < kN; ++i) table(1)[i] = static_cast<float>(std::sin(kTwoPi * i / kN));
        buildSquare(table(2));
        buildTri(table(3));
        buildSquareAlias(table(4));
        buildSawAlias(table(5));
        for (uint32_t i = 0; i < kN; ++i) {
            const double x = i;
            // Table 6 falls from 1 at 0 through 0 at 512. Table 7 switches from 1 to -1 at 512.
            // Table 8 rises to 1 at 256, is 0 at 512 and reaches -1 at 768.
            table(6)[i] = static_cast<float>(1.0 - x / 512.0);
            table(7)[i] = i < 512 ? 1.0f : -1.0f;
            table(8)[i] = static_cast<float>(i <= 256   ? x / 256.0
                                             : i <= 768 ? (512.0 - x) / 256.0
                                                        : (x - 1024.0) / 256.0);
        }
        for (uint32_t k = 0; k < kQxNumWaveTables; ++k) {
            float* t = table(k);
            float* s = steps(k);
            // The guard at index kN repeats point 0, so a reader interpolating at the last point
            // fetches the next one without wrapping; the stride must leave room past kN.
            t[kN] = t[0];
            for (uint32_t i = 0; i < kN; ++i) s[i] = t[i + 1] - t[i];
            // The alias waves step from their last point down to 0, not to the guard.
            if (k == 4 || k == 5) s[kN - 1] = -t[kN - 1];
            // The guard step repeats the first step for tables 0 to 5 and is 0 for the computed
            // tables.
            s[kN] = k <= 5 ? s[0] : 0.0f;
        }
    }

    static void buildSaw(float* t) {
        // The fall slows towards the end, then the wave turns back up in its last point.
        shapeThrough(t, {{0, 0.98145},
                         {1, 0.99997},
                         {256, 0.43338},
                         {512, -0.05579},
                         {768, -0.46344},
                         {1022, -0.80069},
                         {1023, -0.48764}});
    }

    static void buildSquare(float* t) {
        for (int i = 0; i < 512; ++i) t[i] = static_cast<float>(droop(0.99796, i));
        for (int i = 512; i < 1024; ++i) t[i] = static_cast<float>(droop(-0.99814, i - 512));
        // The rising half starts its edge two points early.
        pin(t, {{0, 0.99796},
                {64, 0.95349},
                {256, 0.83160},
                {509, 0.69449},
                {510, 0.69348},
                {511, 0.61545},
                {512, -0.99814},
                {768, -0.83176},
                {1023, -0.69363}});
    }

    static void buildTri(float* t) {
        shapeThrough(t, {{0, 0.00314},
                         {256, 0.85342},
                         {278, 0.91931},
                         {512, -0.00220},
                         {768, -0.85254},
                         {791, -0.91937},
                         {1023, -0.00238}});
    }

    static void buildSquareAlias(float* t) {
        // The plateaus are filled first because the joins below read t[500] and t[1004] from them.
        // The three joins fill 0 to 64, 500 to 640 and 1004 to 1023.
        for (int i = 64; i <= 500; ++i) t[i] = static_cast<float>(droop(0.96860, i - 64));
        for (int i = 640; i <= 1004; ++i) t[i] = static_cast<float>(droop(-0.92560, i - 640));
        shapeThrough(t, {{0, 0.12726}, {19, 0.99765}, {64, 0.96860}});
        shapeThrough(t, {{500, t[500]}, {511, 0.13800}, {512, -0.06790}, {531, -0.99762}, {640, -0.92560}});
        shapeThrough(t, {{1004, t[1004]}, {1023, -0.18124}, {1024, 0.12726}});
        pin(t, {{128, 0.92541}});
    }

    static void buildSawAlias(float* t) {
        // The last point, at 1024, repeats the first value, so the curve heads back to the start;
        // index 1024 itself is not written.
        shapeThrough(t, {{0, 0.20563},
                         {5, 0.99664},
                         {128, 0.85132},
                         {512, -0.07333},
                         {953, -0.76251},
                         {1023, -0.28271},
                         {1024, 0.20563}});
    }
};

const WaveTables& tables() {
    // The first call builds every table and allocates inside shapeThrough, so a first call from
    // the audio thread would do all that work there. The language runs this initialization once,
    // even when several threads make the first call together.
    static const WaveTables instance;
    return instance;
}

const float* tableAt(uint32_t k) {
    return tables().value.data() + k * kQxWaveTableStride;
}
const float* stepAt(uint32_t k) {
    return tables().step.data() + k * kQxWaveTableStride;
}
} // namespace

const float* audiotable() {
    return tables().value.data();
}
const float* audiotablestep() {
    return tables().step.data();
}

const float* getTable(uint32_t k) {
    return k < kQxNumWaveTables ? tableAt(k) : nullptr;
}
const float* getTableStep(uint32_t k) {
    return k < kQxNumWaveTables ? stepAt(k) : nullptr;
}

const char* getTableName(uint32_t k) {
    // Only tables 0 to 3 have names; every other index reads empty.
    static const char* const names[] = {"saw", "sine", "square", "tri"};
    return k < 4 ? names[k] : "empty";
}

float getWaveIntegral(uint32_t k) {
    // Values exist for tables 0 to 3 only; any other index gives 0.
    static const float integrals[] = {0.45050138f, 0.63661778f, 0.83637053f, 0.46326768f};
    return k < 4 ? integrals[k] : 0.0f;
}

const float* getSawTable() {
    return tableAt(0);
}
const float* getSawStep() {
    return stepAt(0);
}
const float* getSineTable() {
    return tableAt(1);
}
const float* getSineStep() {
    return stepAt(1);
}
// The RM sine is the plain sine table itself.
const float* getSineTableRM() {
    return tableAt(1);
}
const float* getSineStepRM() {
    return stepAt(1);
}
const float* getSquareTable() {
    return tableAt(2);
}
const float* getSquareStep() {
    return stepAt(2);
}
const float* getTriTable() {
    return tableAt(3);
}
const float* getTriStep() {
    return stepAt(3);
}
const float* getSquareAliasTable() {
    return tableAt(4);
}
const float* getSquareAliasStep() {
    return stepAt(4);
}
const float* getSawAliasTable() {
    return tableAt(5);
}
const float* getSawAliasStep() {
    return stepAt(5);
}
const float* getSawTableRM() {
    return tableAt(6);
}
const float* getSawStepRM() {
    return stepAt(6);
}
const float* getSquareTableRM() {
    return tableAt(7);
}
const float* getSquareStepRM() {
    return stepAt(7);
}
// The pure square is the same table as the RM square.
const float* getPureSquare() {
    return tableAt(7);
}
const float* getPureSquareStep() {
    return stepAt(7);
}
const float* getTriTableRM() {
    return tableAt(8);
}
const float* getTriStepRM() {
    return stepAt(8);
}
