#pragma once
#include <cstdint>
#include <vector>

// One point of an interpolation curve: its value and the difference to the next point.
struct QxInterPolPoint {
    float value = 0.0f;
    float diff = 0.0f;
};

// A curve of equally spaced points, read by linear interpolation over 0..1. The last point is
// stored twice (the second copy is a guard with difference 0), so a lookup at exactly 1 stays
// inside the array.
class QxInterPolPointCurve {
public:
    // Appends a point; the previous last point gets its difference to it. Main thread; allocates.
    void addValue(float v);
    // Removes every point.
    void clear();

    // Value at t in 0..1 (t is limited to that range); 0 for an empty curve. Any thread.
    float getValue(float t) const;

    uint32_t getCount() const { return count; }
    float getScale() const { return scale; }
    const QxInterPolPoint* getPoints() const { return points.data(); }

    std::vector<QxInterPolPoint> points;
    uint32_t count = 0; // including the guard
    float scale = 0.0f; // last index as float: count - 2
};

// Curve builders: each appends n points at x = j / (n - 1), j = 0..n-1 (x accumulated in double
// precision unless said otherwise); nothing is added for n < 1.
void initInterPolCurveLinear(QxInterPolPointCurve& curve, int n);
void initInterPolCurveQuadratic(QxInterPolPointCurve& curve, int n);
// 1 - (1 - x)^2, x accumulated in single precision
void initInterPolCurveQuadraticInv(QxInterPolPointCurve& curve, int n);
void initInterPolCurveSqrt(QxInterPolPointCurve& curve, int n);
// 0.5 + 0.5 sin(pi x - pi/2)
void initInterPolCurveSine(QxInterPolPointCurve& curve, int n);
// sin(pi x / 2)
void initInterPolCurveSineUp(QxInterPolPointCurve& curve, int n);
// sin(pi x): up to 1 and back to 0
void initInterPolCurveSineUpDown(QxInterPolPointCurve& curve, int n);
void initInterPolCurveAntiSine(QxInterPolPointCurve& curve, int n);
void initInterPolCurveLinear35Percent(QxInterPolPointCurve& curve, int n);
void initInterPolCurveSigmoid(QxInterPolPointCurve& curve, int n);
void initInterPolCurveSigmoidSoft(QxInterPolPointCurve& curve, int n);
void initInterPolCurveAntiSigmoid(QxInterPolPointCurve& curve, int n);
// The fixed 11 points 1, 1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1
void initInterPolCurveWeird(QxInterPolPointCurve& curve);
// The fixed 100 points 0, 0.25, 0.75, 94 x 1, 0.75, 0.25, 0; n is ignored
void initInterPolCurveSquareSmooth(QxInterPolPointCurve& curve, int n);
