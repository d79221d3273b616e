/*
 * Checks the static window tables of QxDSPWindow against closed forms over 256 points, plus the
 * extra entry at index 256. It also covers how setSize derives a span and a single-precision
 * reciprocal. A window holds a pointer into these shared tables, so setWindowType selects a table
 * rather than filling one. A new window starts on the triangle table and keeps its current table
 * when given an unknown type. The free I0 is compared with std::cyl_bessel_i.
 */
#include "QxDSPWindow.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reference for the modified Bessel function of order zero. It feeds both the Kaiser shape and the
// check of I0.
double besselI0(double x) {
    return std::cyl_bessel_i(0.0, x);
}

struct WindowCase {
    int type;
    const char* label;
    // Expected value at point i of the 256-point table, in double precision.
    double (*shape)(int i);
};

double hann(int i) {
    // i / 255 runs over the closed span 0..1, so points 0 and 255 are both zero.
    return 0.5 - 0.5 * std::cos(2.0 * kPi * i / 255.0);
}

// The triangle rises as i / 128 to 127/128 at 127 and mirrors back, so both ends are 0 and 1 is
// never reached. Tukey reuses hann at 2i, which makes its 64-point tapers halves of a 256-point
// Hann.
const WindowCase kWindows[] = {
    {kQxTriangleWindow, "triangle", [](int i) { return (i < 128 ? i : 255 - i) / 128.0; }},
    {kQxHannWindow, "hann", hann},
    {kQxSineWindow, "sine", [](int i) { return std::sin(kPi * i / 255.0); }},
    {kQxTri5PercentWindow, "tri5percent",
     [](int i) { return i <= 24 ? i / 24.0 : (i <= 230 ? 1.0 : (255 - i) / 24.0); }},
    {kQxTukeyWindow, "tukey",
     [](int i) { return i < 64 ? hann(2 * i) : (i < 192 ? 1.0 : hann(2 * (255 - i))); }},
    {kQxBlackmanHarrisWindow, "blackman-harris",
     [](int i) {
         const double w = 2.0 * kPi * i / 255.0;
         return 0.3635819 - 0.4891775 * std::cos(w) + 0.1365995 * std::cos(2 * w) -
                0.0106411 * std::cos(3 * w);
     }},
    {kQxKaiserWindow, "kaiser",
     [](int i) {
         // r maps i from 0..255 onto -1..1, so the square root is 0 at both ends and close to 1
         // mid-table.
         const double beta = 16.0 * kPi, r = 2.0 * i / 255.0 - 1.0;
         return besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
     }},
    {kQxConst1Window, "const1", [](int) { return 1.0; }},
};

} // namespace

// One window is switched through every type. The tolerance of 2e-6 absolute plus 2e-6 relative
// covers float storage of values up to 1.
TEST(DSPWindow, EveryTableFollowsItsFormula) {
    QxDSPWindow window(32);
    for (const WindowCase& c : kWindows) {
        window.setWindowType(c.type);
        // Asserting here stops a wrong table pointer before it reports 256 mismatches for that
        // type.
        ASSERT_EQ(window.table, QxDSPWindow::getTable(c.type)) << c.label;
        for (int i = 0; i < kQxWindowPoints; ++i) {
            const double expected = c.shape(i);
            EXPECT_NEAR(window.table[i], expected, 2e-6 + 2e-6 * std::fabs(expected))
                << c.label << " point " << i;
        }
    }
}

TEST(DSPWindow, GuardPointsAndEndPoints) {
    QxDSPWindow::initTables();
    EXPECT_EQ(QxDSPWindow::triwindow[0], 0.0f);
    EXPECT_EQ(QxDSPWindow::triwindow[255], 0.0f);
    EXPECT_EQ(QxDSPWindow::triwindow[127], 127.0f / 128.0f);
    EXPECT_EQ(QxDSPWindow::triwindow[128], 127.0f / 128.0f);
    // Reading index 256 means each table holds 257 entries. That extra entry repeats point 255 for
    // most tables, is 0 for tri5percent and sine, and is 1 for const1.
    EXPECT_EQ(QxDSPWindow::triwindow[256], QxDSPWindow::triwindow[255]);
    EXPECT_EQ(QxDSPWindow::sinewindow[255], 0.0f); // exactly, not sin(pi) rounding
    EXPECT_EQ(QxDSPWindow::sinewindow[256], 0.0f);
    EXPECT_EQ(QxDSPWindow::hannwindow[0], 0.0f);
    EXPECT_NEAR(QxDSPWindow::hannwindow[127], 1.0f, 1e-4f);
    // With these four coefficients the window does not reach zero at its ends: 0.3635819 -
    // 0.4891775 + 0.1365995 - 0.0106411 = 0.0003628.
    EXPECT_NEAR(QxDSPWindow::blackmanharriswindow[0], 0.0003628f, 1e-7f);
    EXPECT_NEAR(QxDSPWindow::blackmanharriswindow[255], 0.0003628f, 1e-7f);
    EXPECT_NEAR(QxDSPWindow::blackmanharriswindow[127], 1.0f, 1e-3f);
    EXPECT_EQ(QxDSPWindow::tri5percent[256], 0.0f);
    EXPECT_EQ(QxDSPWindow::const1window[256], 1.0f);
    EXPECT_EQ(QxDSPWindow::tukeywindow[256], QxDSPWindow::tukeywindow[255]);
    EXPECT_EQ(QxDSPWindow::kaiserwindow[256], QxDSPWindow::kaiserwindow[255]);
    EXPECT_EQ(QxDSPWindow::blackmanharriswindow[256], QxDSPWindow::blackmanharriswindow[255]);
}

TEST(DSPWindow, SizeSetsSpanAndReciprocal) {
    struct {
        int size, start, end;
        double inv;
    } cases[] = {{32, 0, 32, 1.0 / 32}, {-64, -64, 0, 1.0 / 64}, {2048, 0, 2048, 1.0 / 2048}, {0, 0, 0, 0.0}};
    QxDSPWindow window(1);
    for (const auto& c : cases) {
        window.setSize(c.size);
        EXPECT_EQ(window.start, c.start) << c.size;
        EXPECT_EQ(window.end, c.end) << c.size;
        EXPECT_EQ(window.invSpan, c.inv) << c.size;
        EXPECT_TRUE(std::isfinite(window.invSpan));
    }
    // The reciprocal is a single-precision value widened.
    window.setSize(3);
    // 1/3 rounds differently in float and double, so exact equality with the widened float shows
    // the reciprocal is computed in single precision.
    EXPECT_EQ(window.invSpan, static_cast<double>(1.0f / 3.0f));
}

TEST(DSPWindow, StartsOnTriangleAndIgnoresUnknownTypes) {
    QxDSPWindow window(32);
    EXPECT_EQ(window.table, QxDSPWindow::triwindow);
    window.setWindowType(kQxSineWindow);
    // Types 8, -1 and 1000 are all rejected, and each leaves the previous sine table in place.
    for (int bad : {8, -1, 1000}) {
        window.setWindowType(bad);
        EXPECT_EQ(window.table, QxDSPWindow::sinewindow) << bad;
    }
}

TEST(BesselI0, MatchesTheStandardLibrary) {
    // I0(0) is exactly 1, the first term of the series.
    EXPECT_EQ(I0(0.0f), 1.0f);
    EXPECT_NEAR(I0(2.0f), 2.2795853f, 2e-6f);
    // The largest value, 50.265484, is about 16π, the largest argument the Kaiser shape passes to
    // I0. The check is a ratio because I0 is huge there.
    for (float x : {1e-4f, 0.01f, 0.5f, 1.0f, 3.0f, 7.5f, 12.0f, 25.0f, 40.0f, 50.265484f}) {
        const double expected = besselI0(x);
        EXPECT_NEAR(I0(x) / expected, 1.0, 1e-5) << x;
    }
    // Even function: the series depends on x^2 only.
    EXPECT_EQ(I0(-3.0f), I0(3.0f));
}
