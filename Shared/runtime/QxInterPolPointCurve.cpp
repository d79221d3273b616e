/*
 * Builds and reads piecewise-linear lookup curves: builders sample a shape at n evenly spaced x in
 * 0..1 and pass each value to addValue, which keeps the guard layout and scale, while getValue
 * interpolates between stored points. Nothing clears a curve first, so repeated builder calls
 * append.
 */
#include "QxInterPolPointCurve.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;

template <typename Shape> void build(QxInterPolPointCurve& curve, int n, Shape shape) {
    if (n < 1) return;
    // An n of 1 gives a step of 0 and a single point at x = 0.
    const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
    double x = 0.0;
    for (int j = 0; j < n; ++j) {
        curve.addValue(static_cast<float>(shape(x)));
        // x is accumulated by addition, so the last x may land slightly off 1.
        x += step;
    }
}
} // namespace

void QxInterPolPointCurve::addValue(float v) {
    // The first value becomes a point plus its guard, with scale 0, so getValue returns v for
    // every t.
    if (points.empty()) {
        points.assign(2, QxInterPolPoint{v, 0.0f});
        count = 2;
        scale = 0.0f;
        return;
    }
    // Adding 0 then 1 overwrites the guard with 1 and pushes a new guard, giving {0,1},{1,0},{1,0}
    // with count 3 and scale 1; getValue(0.5) is then 0 + 0.5 * 1 = 0.5.
    QxInterPolPoint& last = points[count - 2];
    last.diff = v - last.value;
    points[count - 1] = QxInterPolPoint{v, 0.0f};
    points.push_back(QxInterPolPoint{v, 0.0f});
    count = static_cast<uint32_t>(points.size());
    scale += 1.0f;
}

void QxInterPolPointCurve::clear() {
    points.clear();
    count = 0;
    scale = 0.0f;
}

float QxInterPolPointCurve::getValue(float t) const {
    if (count == 0) return 0.0f;
    // Written as a negated test so NaN also becomes 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float position = scale * t;
    uint32_t i = static_cast<uint32_t>(position);
    // Keeps i on a real point even if float rounding pushes position past the last index; that
    // point's diff is 0, so the last value comes back.
    if (i > count - 2) i = count - 2;
    return points[i].value + (position - static_cast<float>(i)) * points[i].diff;
}

void initInterPolCurveLinear(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) { return x; });
}

void initInterPolCurveQuadratic(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) { return x * x; });
}

void initInterPolCurveQuadraticInv(QxInterPolPointCurve& curve, int n) {
    if (n < 1) return;
    const float step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
    float x = 0.0f;
    for (int j = 0; j < n; ++j) {
        curve.addValue(1.0f - (1.0f - x) * (1.0f - x));
        x += step;
    }
}

void initInterPolCurveSqrt(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) { return std::sqrt(x); });
}

void initInterPolCurveSine(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) { return 0.5 + 0.5 * std::sin(kPi * x - kPi / 2); });
}

void initInterPolCurveSineUp(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) { return std::sin(kPi * x / 2); });
}

void initInterPolCurveSineUpDown(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) { return std::sin(kPi * x); });
}

void initInterPolCurveAntiSine(QxInterPolPointCurve& curve, int n) {
    build(curve, n,
          [](double x) { return x < 0.5 ? 0.5 * std::sin(kPi * x) : 1.0 - 0.5 * std::sin(kPi * x); });
}

void initInterPolCurveLinear35Percent(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) {
        // The first half matches AntiSine; the second half is 0.5 - 0.5 cos(pi x), rising slowly
        // from 0.5 to 1.
        return x < 0.5 ? 0.5 * std::sin(kPi * x) : 0.5 + 0.5 * std::sin(kPi * x - kPi / 2);
    });
}

void initInterPolCurveSigmoid(QxInterPolPointCurve& curve, int n) {
    build(curve, n,
          [](double x) { return 1.0 / (std::exp2(19.931568569324174 - 39.86313713864835 * x) + 1.0); });
}

void initInterPolCurveSigmoidSoft(QxInterPolPointCurve& curve, int n) {
    build(curve, n,
          [](double x) { return 1.0 / (std::exp2(6.643856189774724 - 13.287712379549449 * x) + 1.0); });
}

void initInterPolCurveAntiSigmoid(QxInterPolPointCurve& curve, int n) {
    build(curve, n, [](double x) {
        // At x = 0, exp2 gives 1, so the value is 0.5 - 0.5 = 0; mirrored, x = 1 gives 1.
        return x < 0.5 ? 0.5 - 1.0 / (std::exp2(39.86313713864835 * x) + 1.0)
                       : 0.5 + 1.0 / (std::exp2(39.86313713864835 * (1.0 - x)) + 1.0);
    });
}

void initInterPolCurveWeird(QxInterPolPointCurve& curve) {
    for (float v : {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -1.0f, -1.0f, -1.0f}) curve.addValue(v);
}

void initInterPolCurveSquareSmooth(QxInterPolPointCurve& curve, int) {
    curve.addValue(0.0f);
    curve.addValue(0.25f);
    curve.addValue(0.75f);
    // n is ignored, and 3 + 94 + 3 gives 100 points.
    for (int i = 0; i < 94; ++i) curve.addValue(1.0f);
    curve.addValue(0.75f);
    curve.addValue(0.25f);
    curve.addValue(0.0f);
}
