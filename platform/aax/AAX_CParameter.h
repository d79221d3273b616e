/*
 * Declares the parameter interface the host reads and writes, and a template implementing it for
 * one real type T. The value lives only in normalised form in an atomic double; the real value,
 * its text and its packet payload are derived on each call through the cloned taper and display
 * delegates. SetNormalizedValue posts to the automation delegate when the parameter is automatable
 * and one is attached, otherwise it stores. UpdateNormalizedValue always stores. Both clamp to
 * 0..1 first.
 */
#pragma once
// Parameters as the host sees them: an identifier, a name, a normalised value with its taper and
// display, steps, a kind, and automation through the host's delegate.
#include "AAX.h"
#include "AAX_IController.h"
#include "AAX_IDisplayDelegate.h"
#include "AAX_ITaperDelegate.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;
    // any thread (reads)
    virtual AAX_CParamID Identifier() const = 0;
    virtual const std::string& Name() const = 0;
    virtual bool Automatable() const = 0;
    virtual double GetNormalizedValue() const = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    virtual uint32_t GetNumberOfSteps() const = 0;
    virtual AAX_EParameterType GetType() const = 0;
    virtual bool GetValueString(std::string* text) const = 0;
    virtual bool GetValueString(int32_t maxChars, std::string* text) const = 0;
    virtual bool GetNormalizedValueFromString(const std::string& text, double* normalizedValue) const = 0;
    // The current value in the parameter's own type (for packets); false when it does not convert.
    virtual bool GetValueAsBool(bool* value) const = 0;
    virtual bool GetValueAsFloat(float* value) const = 0;
    virtual bool GetValueAsInt32(int32_t* value) const = 0;
    // The current value as a packet payload: a bool or integer as a 4-byte int, anything else as a
    // 4-byte float. Answers the bytes written (0 when `capacity` is too small).
    virtual uint32_t GetPacketValue(void* out, uint32_t capacity) const = 0;

    // main thread
    // A user or plug-in change: posted to the host's automation delegate, which answers with an update;
    // without a delegate the value is stored at once.
    virtual void SetNormalizedValue(double normalizedValue) = 0;
    // The host's settled value: stored, never posted.
    virtual void UpdateNormalizedValue(double normalizedValue) = 0;
    virtual void SetNormalizedDefaultValue(double normalizedValue) = 0;
    virtual void SetToDefaultValue() = 0;
    virtual void SetNumberOfSteps(uint32_t steps) = 0;
    virtual void SetType(AAX_EParameterType type) = 0;
    virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;
    virtual void Touch() = 0;
    virtual void Release() = 0;
};

template <typename T> class AAX_CParameter : public AAX_IParameter {
public:
    // A null identifier or name becomes an empty string. The delegates are cloned, so the caller's
    // may go away after construction. The default is normalised through the clone and becomes both
    // the default and the starting value.
    AAX_CParameter(AAX_CParamID identifier, const char* name, T defaultValue,
                   const AAX_ITaperDelegate<T>& taper, const AAX_IDisplayDelegate<T>& display,
                   bool automatable)
        : identifier(identifier ? identifier : ""), name(name ? name : ""), taper(taper.Clone()),
          display(display.Clone()), automatable(automatable) {
        const double normalised = this->taper->RealToNormalized(defaultValue);
        defaultNormalized = normalised;
        value.store(normalised);
    }

    AAX_CParamID Identifier() const override { return identifier.c_str(); }
    const std::string& Name() const override { return name; }
    bool Automatable() const override { return automatable; }
    double GetNormalizedValue() const override { return value.load(); }
    double GetNormalizedDefaultValue() const override { return defaultNormalized; }
    uint32_t GetNumberOfSteps() const override { return steps; }
    AAX_EParameterType GetType() const override { return type; }
    // Converts the stored normalised value back to T through the taper on each call; the real
    // value is never cached.
    T GetValue() const { return taper->NormalizedToReal(value.load()); }

    bool GetValueString(std::string* text) const override {
        return text && display->ValueToString(GetValue(), text);
    }
    bool GetValueString(int32_t maxChars, std::string* text) const override {
        return text && display->ValueToString(GetValue(), maxChars, text);
    }
    // The parsed real value passes through the taper's ConstrainRealValue before normalising; on
    // any failure *normalizedValue is left untouched.
    bool GetNormalizedValueFromString(const std::string& text, double* normalizedValue) const override {
        T real{};
        if (!normalizedValue || !display->StringToValue(text, &real)) return false;
        *normalizedValue = taper->RealToNormalized(taper->ConstrainRealValue(real));
        return true;
    }
    // These three convert the real value with a plain cast: for a float parameter at 2.7, bool
    // gives true and int32 gives 2.
    bool GetValueAsBool(bool* out) const override {
        if (!out) return false;
        *out = bool(GetValue());
        return true;
    }
    bool GetValueAsFloat(float* out) const override {
        if (!out) return false;
        *out = float(GetValue());
        return true;
    }
    bool GetValueAsInt32(int32_t* out) const override {
        if (!out) return false;
        *out = int32_t(GetValue());
        return true;
    }

    // Always exactly 4 bytes in native byte order: integral types (bool included) go as int32,
    // everything else as float, so a double 0.1 arrives as the nearest float. A null buffer or a
    // capacity below 4 writes nothing and answers 0.
    uint32_t GetPacketValue(void* out, uint32_t capacity) const override {
        if (!out || capacity < 4) return 0;
        if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>) {
            const int32_t v = int32_t(GetValue());
            std::memcpy(out, &v, 4);
        } else {
            const float v = float(GetValue());
            std::memcpy(out, &v, 4);
        }
        return 4;
    }

    // Clamped before posting, so the delegate only sees values in 0..1. When a request is posted,
    // the stored value changes only once the host answers through UpdateNormalizedValue.
    void SetNormalizedValue(double normalizedValue) override {
        const double v = clampNormalized(normalizedValue);
        if (automatable && automation)
            automation->PostSetValueRequest(Identifier(), v);
        else
            value.store(v);
    }
    void UpdateNormalizedValue(double normalizedValue) override {
        value.store(clampNormalized(normalizedValue));
    }
    void SetNormalizedDefaultValue(double normalizedValue) override {
        defaultNormalized = clampNormalized(normalizedValue);
    }
    // Goes through SetNormalizedValue, so resetting an automatable parameter is a request to the
    // host, not an immediate store.
    void SetToDefaultValue() override { SetNormalizedValue(defaultNormalized); }
    void SetNumberOfSteps(uint32_t n) override { steps = n; }
    void SetType(AAX_EParameterType t) override { type = t; }
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) override { automation = delegate; }
    // Touch and Release do nothing unless the parameter is automatable and has a delegate.
    void Touch() override {
        if (automatable && automation) automation->PostTouchRequest(Identifier());
    }
    void Release() override {
        if (automatable && automation) automation->PostReleaseRequest(Identifier());
    }

private:
    // -0.5 gives 0.0, 1.5 gives 1.0 and 0.3 passes through; testing >= on the outside is what
    // sends NaN to 0.
    static double clampNormalized(double v) { return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0; } // NaN → 0

    std::string identifier;
    std::string name;
    std::unique_ptr<AAX_ITaperDelegate<T>> taper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> display;
    bool automatable;
    // Atomic, so readers on other threads see whole values while the main thread stores; the other
    // fields are plain, unsynchronised members.
    std::atomic<double> value{0.0};
    double defaultNormalized = 0.0;
    uint32_t steps = 2;
    AAX_EParameterType type = AAX_eParameterType_Continuous;
    AAX_IAutomationDelegate* automation = nullptr;
};
