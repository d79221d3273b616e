/*
 * Checks precomputed lookup tables and helpers against values computed independently in the test:
 * exact formula wave tables, the guard points and step tables that let readers interpolate,
 * sampled points and extremes of shaped wave tables, a 128-curve slope table and how it is built
 * and released, interpolated point curves made by builder functions, prime tables checked against
 * a sieve, and the glide and tempo helpers. Most checks go sample by sample over whole tables,
 * comparing with doubles that are rounded to float, or with fixed values and tolerances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QxInterPolPointCurve.h"
#include "QxPrimeTables.h"
#include "QxSlopeTable.h"
#include "QxTempoHelpers.h"
#include "QxWaveTables.h"

namespace {

// Tables 1, 6, 7 and 8 come from closed formulas over 1024 points. For example, sine at 256 is
// sin(pi/2) = 1, saw at 512 is 1 - 512/512 = 0, and the triangle peaks at 256 and bottoms out at
// 768.
TEST(WaveTables, FormulaTablesAreExact) {
    const float* sine = getTable(1);
    const float* saw = getTable(6);
    const float* square = getTable(7);
    const float* tri = getTable(8);
    for (uint32_t i = 0; i < kQxWaveTableSize; ++i) {
        const double x = i;
        EXPECT_EQ(sine[i], static_cast<float>(std::sin(2.0 * M_PI * x / 1024.0))) << i;
        EXPECT_EQ(saw[i], static_cast<float>(1.0 - x / 512.0)) << i;
        EXPECT_EQ(square[i], i < 512 ? 1.0f : -1.0f) << i;
        // The triangle has three straight pieces: it rises from 0 to 1 up to 256, falls to -1 up
        // to 768, then rises back toward 0.
        const double t = i <= 256   ? x / 256.0
                         : i <= 768 ? 1.0 - (x - 256.0) / 256.0
                                    : -1.0 + (x - 768.0) / 256.0;
        EXPECT_EQ(tri[i], static_cast<float>(t)) << i;
    }
    EXPECT_EQ(tri[256], 1.0f);
    EXPECT_EQ(tri[768], -1.0f);
    // These getters return the same pointers, not copies of the tables.
    EXPECT_EQ(getSineTable(), getSineTableRM());
    EXPECT_EQ(getPureSquare(), getSquareTableRM());
    EXPECT_EQ(getPureSquareStep(), getSquareStepRM());
    EXPECT_EQ(getSawTable(), audiotable());
    // The triangle's step table lies 8 strides into the audiotablestep block, so the step tables
    // are stored one after another, kQxWaveTableStride apart.
    EXPECT_EQ(getTriStepRM(), audiotablestep() + 8 * kQxWaveTableStride);
}

// Each table repeats its first value at index 1024, and each step is the next value minus this
// one, so a reader can interpolate as t[i] + frac * s[i] with no wrap check.
TEST(WaveTables, GuardsAndStepsLetReadersInterpolate) {
    for (uint32_t k = 0; k < kQxNumWaveTables; ++k) {
        const float* t = getTable(k);
        const float* s = getTableStep(k);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[1024], t[0]) << k;
        for (uint32_t i = 0; i < 1023; ++i) ASSERT_EQ(s[i], t[i + 1] - t[i]) << k << " " << i;
        // The step at 1023 runs toward 0 for tables 4 and 5, and back to the first value for the
        // others.
        if (k == 4 || k == 5)
            EXPECT_EQ(s[1023], -t[1023]) << k; // to 0, not to the guard
        else
            EXPECT_EQ(s[1023], t[0] - t[1023]) << k;
        // The step guard at 1024 copies the first step for tables 0 to 5 and is 0 for the formula
        // tables.
        EXPECT_EQ(s[1024], k <= 5 ? s[0] : 0.0f) << k;
        for (uint32_t i = 0; i <= 1024; ++i) ASSERT_LE(std::fabs(t[i]), 1.0f) << k << " " << i;
    }
}

TEST(WaveTables, ShapedTablesHitTheirTellingPoints) {
    struct Point {
        uint32_t table, index;
        float value;
    };
    // Fixed sample values for the shaped tables 0, 2, 3, 4 and 5, compared within 1e-5.
    const Point points[] = {
        {0, 0, 0.98145f},    {0, 1, 0.99997f},     {0, 256, 0.43338f},   {0, 512, -0.05579f},
        {0, 768, -0.46344f}, {0, 1022, -0.80069f}, {0, 1023, -0.48764f}, {2, 0, 0.99796f},
        {2, 64, 0.95349f},   {2, 256, 0.83160f},   {2, 509, 0.69449f},   {2, 510, 0.69348f},
        {2, 511, 0.61545f},  {2, 512, -0.99814f},  {2, 768, -0.83176f},  {2, 1023, -0.69363f},
        {3, 0, 0.00314f},    {3, 256, 0.85342f},   {3, 278, 0.91931f},   {3, 512, -0.00220f},
        {3, 768, -0.85254f}, {3, 791, -0.91937f},  {3, 1023, -0.00238f}, {4, 0, 0.12726f},
        {4, 19, 0.99765f},   {4, 64, 0.96860f},    {4, 128, 0.92541f},   {4, 511, 0.13800f},
        {4, 512, -0.06790f}, {4, 531, -0.99762f},  {4, 640, -0.92560f},  {4, 1023, -0.18124f},
        {5, 0, 0.20563f},    {5, 5, 0.99664f},     {5, 128, 0.85132f},   {5, 512, -0.07333f},
        {5, 953, -0.76251f}, {5, 1023, -0.28271f},
    };
    for (const Point& p : points)
        EXPECT_NEAR(getTable(p.table)[p.index], p.value, 1e-5) << p.table << "@" << p.index;

    // Named extremes are the extremes of their table.
    struct Extreme {
        // maxAt and minAt are indexes that must hold the largest and smallest value of their table
        // over 0 to 1023.
        uint32_t table, maxAt, minAt;
    };
    for (const Extreme& e :
         {Extreme{0, 1, 1022}, Extreme{3, 278, 791}, Extreme{4, 19, 531}, Extreme{5, 5, 953}}) {
        const float* t = getTable(e.table);
        for (uint32_t i = 0; i < 1024; ++i) {
            ASSERT_LE(t[i], t[e.maxAt]) << e.table << " " << i;
            ASSERT_GE(t[i], t[e.minAt]) << e.table << " " << i;
        }
    }
    // The square's half-waves droop by 0.95544 every 64 points.
    const float* square = getSquareTable();
    // The ratio of points 64 apart is checked from 64 up to 440, all within the first half-wave.
    for (uint32_t i = 64; i < 440; i += 64) EXPECT_NEAR(square[i + 64] / square[i], 0.95544, 1e-4) << i;
}

TEST(WaveTables, GettersGuardTheirIndex) {
    // Index 9 and the largest unsigned index both return null instead of reading past the table
    // list.
    EXPECT_EQ(getTable(9), nullptr);
    EXPECT_EQ(getTableStep(0xFFFFFFFFu), nullptr);
    EXPECT_STREQ(getTableName(0), "saw");
    EXPECT_STREQ(getTableName(1), "sine");
    EXPECT_STREQ(getTableName(2), "square");
    EXPECT_STREQ(getTableName(3), "tri");
    EXPECT_STREQ(getTableName(4), "empty");
    EXPECT_EQ(getWaveIntegral(1), 0.63661778f); // 2/pi, the sine's mean absolute value
    // Table 4's integral is exactly 0, matching its name "empty".
    EXPECT_EQ(getWaveIntegral(3), 0.46326768f);
    EXPECT_EQ(getWaveIntegral(4), 0.0f);
}

// The curves are built once; a second init leaves the same pointer in place, so callers can keep
// it.
TEST(SlopeTable, CurvesFollowTheirFormulaAndSymmetry) {
    initSlopeTable();
    float** first = getStandartSlopeTable();
    initSlopeTable(); // a second build does nothing
    float** curves = getStandartSlopeTable();
    ASSERT_EQ(curves, first);
    // Curve 0 is clamped to exactly 0 up to point 66 and rises only after that, reaching about
    // 0.2744 at 127.
    for (uint32_t i = 0; i <= 66; ++i) EXPECT_EQ(curves[0][i], 0.0f) << i;
    EXPECT_GT(curves[0][67], 0.0f);
    EXPECT_NEAR(curves[0][127], 0.2744f, 1e-4);
    for (uint32_t k = 0; k < 128; ++k) {
        // Every curve ends at 127/128 at point 128, whatever k is.
        EXPECT_EQ(curves[k][128], 127.0f / 128.0f) << k;
        for (uint32_t i = 0; i < 128; ++i) {
            ASSERT_GE(curves[k][i], 0.0f);
            ASSERT_LE(curves[k][i], 1.0f);
            if (k >= 64) {
                // Curves 64 to 127 mirror curves 0 to 63 as 1 minus their partner, so curve 63,
                // which is all 0, makes curve 64 all 1.
                ASSERT_EQ(curves[k][i], 1.0f - curves[127 - k][i]) << k << " " << i;
            }
        }
    }
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(curves[63][i], 0.0f);
        EXPECT_EQ(curves[64][i], 1.0f);
        EXPECT_LE(curves[1][i], curves[0][i]); // the higher k, the lower
    }
    // An independent evaluation of one middle curve in double precision.
    const double a = 0.707 + 11 * 0.011046875, e = 0.7071 * a + 0.5;
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_NEAR(curves[10][i], std::max(0.0, i / 128.0 - a * std::sin(M_PI / 256 * i / e)), 1e-6) << i;
}

// After release, the next getter call rebuilds the curves instead of returning null.
TEST(SlopeTable, RebuildsAfterReleaseOnFirstUse) {
    deInitSlopeTable();
    float** curves = getStandartSlopeTable();
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves[64][5], 1.0f);
}

// Three requested points give four: the last is a copy with diff 0, so a lookup at the top never
// reads past the array. With scale 2, getValue(0.25) lands at position 0.5, which gives 0 + 0.5 *
// 0.5 = 0.25.
TEST(InterPolCurve, SineOfThreePoints) {
    QxInterPolPointCurve curve;
    initInterPolCurveSine(curve, 3);
    ASSERT_EQ(curve.getCount(), 4u);
    EXPECT_EQ(curve.getScale(), 2.0f);
    const QxInterPolPoint* p = curve.getPoints();
    EXPECT_NEAR(p[0].value, 0.0f, 1e-7);
    EXPECT_NEAR(p[1].value, 0.5f, 1e-7);
    EXPECT_NEAR(p[2].value, 1.0f, 1e-7);
    EXPECT_NEAR(p[0].diff, 0.5f, 1e-7);
    EXPECT_NEAR(p[1].diff, 0.5f, 1e-7);
    EXPECT_EQ(p[2].diff, 0.0f);
    EXPECT_EQ(p[3].value, p[2].value);
    EXPECT_EQ(p[3].diff, 0.0f);
    EXPECT_NEAR(curve.getValue(0.25f), 0.25f, 1e-6);
    EXPECT_NEAR(curve.getValue(1.0f), 1.0f, 1e-6);
    // Inputs above 1 or below 0 are clamped, so they return the end values.
    EXPECT_NEAR(curve.getValue(7.0f), 1.0f, 1e-6); // limited to 0..1
    EXPECT_NEAR(curve.getValue(-1.0f), 0.0f, 1e-6);
}

// Each builder asked for 101 points yields 102, one extra copy at the end, and point j must match
// its shape at j/100.
TEST(InterPolCurve, BuildersProduceTheirShapes) {
    struct Case {
        void (*build)(QxInterPolPointCurve&, int);
        double (*shape)(double);
    };
    const Case cases[] = {
        {initInterPolCurveLinear, [](double x) { return x; }},
        {initInterPolCurveQuadratic, [](double x) { return x * x; }},
        {initInterPolCurveQuadraticInv, [](double x) { return 1 - (1 - x) * (1 - x); }},
        {initInterPolCurveSqrt, [](double x) { return std::sqrt(x); }},
        {initInterPolCurveSineUp, [](double x) { return std::sin(M_PI * x / 2); }},
        {initInterPolCurveSineUpDown, [](double x) { return std::sin(M_PI * x); }},
        {initInterPolCurveAntiSine,
         [](double x) { return x < 0.5 ? 0.5 * std::sin(M_PI * x) : 1 - 0.5 * std::sin(M_PI * x); }},
        {initInterPolCurveLinear35Percent,
         [](double x) { return x < 0.5 ? 0.5 * std::sin(M_PI * x) : 0.5 - 0.5 * std::cos(M_PI * x); }},
        {initInterPolCurveSigmoidSoft, [](double x) { return 1 / (std::pow(100.0, 1 - 2 * x) + 1); }},
        {initInterPolCurveAntiSigmoid,
         [](double x) {
             return x < 0.5 ? 0.5 - 1 / (std::pow(1e12, x) + 1) : 0.5 + 1 / (std::pow(1e12, 1 - x) + 1);
         }},
    };
    for (const Case& c : cases) {
        QxInterPolPointCurve curve;
        c.build(curve, 101);
        ASSERT_EQ(curve.getCount(), 102u);
        for (int j = 0; j <= 100; ++j) ASSERT_NEAR(curve.points[j].value, c.shape(j / 100.0), 1e-5) << j;
    }
    QxInterPolPointCurve sigmoid;
    // With two points the sigmoid ends near 1e-6 and 0.999999, not exactly at 0 and 1.
    initInterPolCurveSigmoid(sigmoid, 2);
    EXPECT_NEAR(sigmoid.points[0].value, 1e-6, 1e-8);
    EXPECT_NEAR(sigmoid.points[1].value, 0.999999, 1e-7);
    QxInterPolPointCurve none;
    // Zero points give an empty curve whose lookup returns 0; one point gives two, the extra copy
    // included.
    initInterPolCurveLinear(none, 0);
    EXPECT_EQ(none.getCount(), 0u);
    EXPECT_EQ(none.getValue(0.5f), 0.0f);
    initInterPolCurveLinear(none, 1);
    EXPECT_EQ(none.getCount(), 2u);
}

TEST(InterPolCurve, FixedCurves) {
    QxInterPolPointCurve weird;
    // A fixed 12-point curve whose first 11 values step from 1 down to -1.
    initInterPolCurveWeird(weird);
    ASSERT_EQ(weird.getCount(), 12u);
    const float expected[] = {1, 1, 1, 1, 0.5f, 0, -0.5f, -1, -1, -1, -1};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(weird.points[i].value, expected[i]);
    QxInterPolPointCurve square;
    // A fixed 101-point curve: it rises through 0.75 at point 2, holds 1 from 3 to 96, and falls
    // through 0.75 at 97 to 0 at 99.
    initInterPolCurveSquareSmooth(square, 7);
    ASSERT_EQ(square.getCount(), 101u);
    EXPECT_EQ(square.points[2].value, 0.75f);
    EXPECT_EQ(square.points[3].value, 1.0f);
    EXPECT_EQ(square.points[96].value, 1.0f);
    EXPECT_EQ(square.points[97].value, 0.75f);
    EXPECT_EQ(square.points[99].value, 0.0f);
}

// A plain sieve below 50000 gives the primes that both tables are compared against.
TEST(PrimeTables, MatchASieve) {
    std::vector<int> primes;
    std::vector<bool> composite(50000, false);
    for (int i = 2; i < 50000; ++i) {
        if (composite[i]) continue;
        primes.push_back(i);
        for (int j = 2 * i; j < 50000; j += i) composite[j] = true;
    }
    const float* table = getPrime4590();
    for (uint32_t i = 0; i < kQxNumPrimes; ++i) ASSERT_EQ(table[i], static_cast<float>(primes[i])) << i;
    // The expected table holds 44101 at index 4589 and zeros after it.
    EXPECT_EQ(table[4589], 44101.0f);
    EXPECT_EQ(table[4590], 0.0f);
    EXPECT_EQ(table[4591], 0.0f);
    // position[i] is the index of the largest prime not above i. For example, position[5] = 2
    // because primes[2] = 5, and position[4] = 1 because 3 <= 4 < 5.
    const float* position = getPrime44100();
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(position[2], 0.0f);
    EXPECT_EQ(position[3], 1.0f);
    EXPECT_EQ(position[4], 1.0f);
    EXPECT_EQ(position[5], 2.0f);
    // For each i from 3, the prime at position[i] is at most i and the next prime is above i.
    for (int i = 3; i < 44100; ++i) {
        const int p = primes[static_cast<size_t>(position[i])];
        ASSERT_LE(p, i);
        ASSERT_GT(primes[static_cast<size_t>(position[i]) + 1], i);
    }
}

TEST(TempoHelpers, GlideCountsAndTempoWindows) {
    // A shared step table: the expected counts differ with the two indexes given, and a negative
    // start or a null table yields 0.
    const float steps[] = {8, 8, 3, 7, 8, 8};
    EXPECT_EQ(solGlide(3, 0, steps), 2.0f);
    EXPECT_EQ(solGlide(3, 3, steps), 0.0f);
    EXPECT_EQ(solGlide(6, 4, steps), 2.0f);
    EXPECT_EQ(solGlide2(6, 3, steps), 3.0f);
    // Fractional indexes give the same count as (3, 0).
    EXPECT_EQ(solGlide(2.5f, 0.5f, steps), 2.0f);
    EXPECT_EQ(solGlide(3, -1, steps), 0.0f);
    EXPECT_EQ(solGlide(3, 0, nullptr), 0.0f);

    uint32_t beats = 99;
    // 88200 samples with 22050 as the second argument are expected to give tempo 120 and 4 beats.
    EXPECT_DOUBLE_EQ(calculateTempo(88200, 22050, &beats), 120.0);
    EXPECT_EQ(beats, 4u);
    EXPECT_NEAR(calculateTempo(22050 * 2 - 441, 22050, &beats), 121.21, 1e-9); // 2 beats, a bit fast
    EXPECT_EQ(beats, 2u);
    beats = 99;
    // Lengths that fit no expected beat count, zero samples, and a very long span all return 0 and
    // leave beats untouched.
    EXPECT_EQ(calculateTempo(static_cast<uint32_t>(22050 * 1.33), 22050, &beats), 0.0);
    EXPECT_EQ(calculateTempo(0, 22050, &beats), 0.0);
    EXPECT_EQ(calculateTempo(22050 * 50, 22050, &beats), 0.0);
    EXPECT_EQ(beats, 99u);
    EXPECT_EQ(calculateTempo(1, 0.04, nullptr), 0.0); // 32 beats of no sample each
}

} // namespace
