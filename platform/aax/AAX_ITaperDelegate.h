/*
 * Maps a parameter's real value to and from a host's normalised value, through an abstract
 * interface and two templates that implement it: one with two states, one linear between a minimum
 * and a maximum. NormalizedToReal and RealToNormalized are the two directions, and the linear form
 * routes both through ConstrainRealValue so that results stay inside the range.
 */
#pragma once
// Tapers: how a parameter's real value maps onto the host's normalised 0..1.
#include <cmath>
#include <cstdint>

template <typename T> class AAX_ITaperDelegate {
public:
    virtual ~AAX_ITaperDelegate() = default;
    // Each implementation here returns a heap copy made with new, which the caller then owns and
    // must delete.
    virtual AAX_ITaperDelegate* Clone() const = 0;
    virtual T GetMinimumValue() const = 0;
    virtual T GetMaximumValue() const = 0;
    virtual T ConstrainRealValue(T value) const = 0;
    virtual T NormalizedToReal(double normalizedValue) const = 0;
    virtual double RealToNormalized(T realValue) const = 0;
};

// Two states: normalised values of 0.5 and above are true.
template <typename T> class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    AAX_CBinaryTaperDelegate* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
    T GetMinimumValue() const override { return T(false); }
    T GetMaximumValue() const override { return T(true); }
    // Any value passes unchanged; only NormalizedToReal reduces input to the two states.
    T ConstrainRealValue(T value) const override { return value; }
    T NormalizedToReal(double normalizedValue) const override { return T(normalizedValue >= 0.5); }
    double RealToNormalized(T realValue) const override { return realValue ? 1.0 : 0.0; }
};

// Linear from min to max. A nonzero RealPrecision rounds real values to steps of 1/RealPrecision.
template <typename T, int32_t RealPrecision = 1000>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    explicit AAX_CLinearTaperDelegate(T minValue = T(0), T maxValue = T(1))
        : minValue(minValue), maxValue(maxValue) {}
    AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
    T GetMinimumValue() const override { return minValue; }
    T GetMaximumValue() const override { return maxValue; }
    T ConstrainRealValue(T value) const override {
        double v = double(value);
        // With the default 1000, 0.12345 becomes round(123.45) / 1000 = 0.123.
        if (RealPrecision) v = std::round(v * double(RealPrecision)) / double(RealPrecision);
        // lo and hi are ordered here so that a minimum above the maximum still clamps into the
        // range.
        const double lo = double(minValue < maxValue ? minValue : maxValue);
        const double hi = double(minValue < maxValue ? maxValue : minValue);
        if (!(v >= lo)) v = lo; // NaN lands on the minimum
        if (v > hi) v = hi;
        return T(v);
    }
    T NormalizedToReal(double normalizedValue) const override {
        // For min 20, max 100 and 0.25: 0.25 * 80 + 20 = 40, then constrained; the conversion to T
        // happens before the constraint.
        return ConstrainRealValue(
            T(normalizedValue * (double(maxValue) - double(minValue)) + double(minValue)));
    }
    double RealToNormalized(T realValue) const override {
        const double range = double(maxValue) - double(minValue);
        // A zero range would divide by zero, so every value maps to 0.
        if (range == 0) return 0;
        // Real 150 with min 20 and max 100 is clamped to 100 first, giving 1.0.
        return (double(ConstrainRealValue(realValue)) - double(minValue)) / range;
    }

private:
    T minValue;
    T maxValue;
};
