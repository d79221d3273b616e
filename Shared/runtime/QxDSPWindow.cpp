/*
 * Builds eight 257-point window tables once per process and lets each QxDSPWindow pick one and
 * hold the span its owner maps onto them. The first constructor runs buildTables through
 * call_once, so later objects and threads share the finished tables. setSize stores the span and
 * its reciprocal, and setWindowType swaps the table pointer only for a known type.
 */
#include "QxDSPWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>

float QxDSPWindow::triwindow[kQxWindowPoints + 1];
float QxDSPWindow::hannwindow[kQxWindowPoints + 1];
float QxDSPWindow::sinewindow[kQxWindowPoints + 1];
float QxDSPWindow::tri5percent[kQxWindowPoints + 1];
float QxDSPWindow::tukeywindow[kQxWindowPoints + 1];
float QxDSPWindow::blackmanharriswindow[kQxWindowPoints + 1];
float QxDSPWindow::kaiserwindow[kQxWindowPoints + 1];
float QxDSPWindow::const1window[kQxWindowPoints + 1];

float I0(float x) {
    const float h = x * 0.5f;
    const float h2 = h * h;
    float sum = 1.0f + h2;
    // For tiny arguments the further terms fall below the threshold, so 1 + h² is returned
    // unchanged.
    if (h2 > 1e-6f) {
        // Each term from the previous one by (h / k)^2, so nothing overflows on the way.
        float term = h2;
        int k = 2;
        do {
            const float ratio = h / static_cast<float>(k);
            term *= ratio * ratio;
            sum += term;
            ++k;
        } while (term > 1e-6f);
    }
    return sum;
}

namespace {

void buildTables() {
    constexpr int n = kQxWindowPoints;
    constexpr double pi = 3.14159265358979323846;
    constexpr int last = n - 1;

    for (int i = 0; i < n; ++i) {
        // Peaks at 127/128 for i = 127 and 128 and falls to 0 at i = 255.
        QxDSPWindow::triwindow[i] = (i < 128 ? i : last - i) / 128.0f;
        QxDSPWindow::hannwindow[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / last));
        QxDSPWindow::sinewindow[i] = static_cast<float>(std::sin(pi * i / last));
        // Ramps up over the first 24 points and down over the last 24, holding 1 in between.
        if (i <= 24)
            QxDSPWindow::tri5percent[i] = i / 24.0f;
        else if (i <= 230)
            QxDSPWindow::tri5percent[i] = 1.0f;
        else
            QxDSPWindow::tri5percent[i] = (last - i) / 24.0f;
        const double w = 2.0 * pi * i / last;
        QxDSPWindow::blackmanharriswindow[i] =
            static_cast<float>(0.3635819 - 0.4891775 * std::cos(w) + 0.1365995 * std::cos(2.0 * w) -
                               0.0106411 * std::cos(3.0 * w));
        QxDSPWindow::const1window[i] = 1.0f;
    }
    // The Tukey window reuses the Hann points at double speed for its two flanks.
    for (int i = 0; i < n; ++i) {
        // i = 63 and i = 192 both read hann[126], near the Hann peak; i = 255 reads hann[0], which
        // is 0.
        if (i < 64)
            QxDSPWindow::tukeywindow[i] = QxDSPWindow::hannwindow[2 * i];
        else if (i < 192)
            QxDSPWindow::tukeywindow[i] = 1.0f;
        else
            QxDSPWindow::tukeywindow[i] = QxDSPWindow::hannwindow[2 * (last - i)];
    }
    const float beta = 2.0f * 25.132742f; // 16 pi
    const float norm = I0(beta);
    for (int i = 0; i < n; ++i) {
        // Maps i onto -1..1, so both ends give I0(0)/norm and the middle points come close to 1.
        const float r = 2.0f * i / static_cast<float>(last) - 1.0f;
        const float arg = std::max(0.0f, 1.0f - r * r);
        QxDSPWindow::kaiserwindow[i] = I0(beta * std::sqrt(arg)) / norm;
    }

    // sin(pi) in floating point is not exactly 0, so the end point is set to 0 outright.
    QxDSPWindow::sinewindow[last] = 0.0f;
    // Each guard point repeats the table's last point; sine and tri5percent get 0, const1 gets 1.
    QxDSPWindow::triwindow[n] = QxDSPWindow::triwindow[last];
    QxDSPWindow::hannwindow[n] = QxDSPWindow::hannwindow[last];
    QxDSPWindow::sinewindow[n] = 0.0f;
    QxDSPWindow::tri5percent[n] = 0.0f;
    QxDSPWindow::tukeywindow[n] = QxDSPWindow::tukeywindow[last];
    QxDSPWindow::blackmanharriswindow[n] = QxDSPWindow::blackmanharriswindow[last];
    QxDSPWindow::kaiserwindow[n] = QxDSPWindow::kaiserwindow[last];
    QxDSPWindow::const1window[n] = 1.0f;
}

} // namespace

void QxDSPWindow::initTables() {
    static std::once_flag built;
    // Later calls return at once; concurrent first calls wait until the tables are complete.
    std::call_once(built, buildTables);
}

const float* QxDSPWindow::getTable(int32_t type) {
    switch (type) {
    case kQxTriangleWindow:
        return triwindow;
    case kQxHannWindow:
        return hannwindow;
    case kQxSineWindow:
        return sinewindow;
    case kQxTri5PercentWindow:
        return tri5percent;
    case kQxTukeyWindow:
        return tukeywindow;
    case kQxBlackmanHarrisWindow:
        return blackmanharriswindow;
    case kQxKaiserWindow:
        return kaiserwindow;
    case kQxConst1Window:
        return const1window;
    default:
        return nullptr;
    }
}

QxDSPWindow::QxDSPWindow(int32_t size) : table(triwindow), start(0), end(0), invSpan(0.0) {
    initTables();
    setSize(size);
}

void QxDSPWindow::setSize(int32_t size) {
    if (size >= 0) {
        start = 0;
        end = size;
    } else {
        start = size;
        end = 0;
    }
    // A zero span has no points to map onto; 0 keeps readers finite.
    const int64_t span = static_cast<int64_t>(end) - start;
    // Example: size -4 gives start -4, end 0, span 4 and invSpan 0.25; size 0 gives invSpan 0.
    invSpan = span != 0 ? static_cast<double>(1.0f / static_cast<float>(span)) : 0.0;
}

void QxDSPWindow::setWindowType(int32_t type) {
    // An unknown type yields null and leaves the current table in place.
    if (const float* t = getTable(type)) table = t;
}
