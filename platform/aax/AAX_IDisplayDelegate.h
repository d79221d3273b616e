/*
 * Turns a parameter's real value of type T into text and parses it back. Each delegate clones
 * itself so that each owner keeps its own copy. The percent decorator wraps a cloned inner
 * delegate, multiplying by 100 on the way out and dividing by 100 on the way in.
 */
#pragma once
// Display delegates: how a parameter's real value is shown to the user as text, and read back.
#include <cstdio>
#include <cstdlib>
#include <string>

template <typename T> class AAX_IDisplayDelegate {
public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual AAX_IDisplayDelegate* Clone() const = 0;
    virtual bool ValueToString(T value, std::string* text) const = 0;
    // Cut to at most maxChars characters.
    virtual bool ValueToString(T value, int32_t maxChars, std::string* text) const {
        if (!ValueToString(value, text)) return false;
        // A negative maxChars means no limit; the cut counts bytes, so "12.50 dB" at 5 gives
        // "12.50".
        if (maxChars >= 0 && text->size() > size_t(maxChars)) text->resize(size_t(maxChars));
        return true;
    }
    // False, leaving *value alone, when the text does not read as a value.
    virtual bool StringToValue(const std::string& text, T* value) const = 0;
};

// Two texts for false and true.
template <typename T> class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText)
        : falseText(falseText), trueText(trueText) {}
    AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
    using AAX_IDisplayDelegate<T>::ValueToString;
    // Any nonzero value shows trueText; parsing needs an exact, case-sensitive match with one of
    // the two texts.
    bool ValueToString(T value, std::string* text) const override {
        *text = value ? trueText : falseText;
        return true;
    }
    bool StringToValue(const std::string& text, T* value) const override {
        if (text == trueText)
            *value = T(true);
        else if (text == falseText)
            *value = T(false);
        else
            return false;
        return true;
    }

private:
    std::string falseText;
    std::string trueText;
};

// A number with Precision decimals; SpaceAfter spaces follow it (for a unit decorator).
template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CNumberDisplayDelegate* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
    using AAX_IDisplayDelegate<T>::ValueToString;
    bool ValueToString(T value, std::string* text) const override {
        char buffer[64];
        // With Precision 2 and SpaceAfter 1, 3.14159 becomes "3.14 "; a negative Precision makes
        // printf use six decimals.
        std::snprintf(buffer, sizeof buffer, "%.*f", int(Precision), double(value));
        *text = buffer;
        text->append(size_t(SpaceAfter > 0 ? SpaceAfter : 0), ' ');
        return true;
    }
    bool StringToValue(const std::string& text, T* value) const override {
        const char* begin = text.c_str();
        char* end = nullptr;
        // strtod reads a leading number and ignores what follows, so "3.5 dB" reads as 3.5. For an
        // integer T, the cast truncates the result.
        const double v = std::strtod(begin, &end);
        if (end == begin) return false;
        *value = T(v);
        return true;
    }
};

// Shows an inner delegate's text of value × 100 followed by "%".
template <typename T> class AAX_CPercentDisplayDelegateDecorator : public AAX_IDisplayDelegate<T> {
public:
    explicit AAX_CPercentDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& inner)
        : inner(inner.Clone()) {}
    AAX_CPercentDisplayDelegateDecorator(const AAX_CPercentDisplayDelegateDecorator& other)
        : inner(other.inner->Clone()) {}
    AAX_CPercentDisplayDelegateDecorator& operator=(const AAX_CPercentDisplayDelegateDecorator&) = delete;
    ~AAX_CPercentDisplayDelegateDecorator() override { delete inner; }
    AAX_CPercentDisplayDelegateDecorator* Clone() const override {
        return new AAX_CPercentDisplayDelegateDecorator(*this);
    }
    using AAX_IDisplayDelegate<T>::ValueToString;
    bool ValueToString(T value, std::string* text) const override {
        // Example: 0.25 is passed to the inner delegate as 25, giving "25.00%" with a two-decimal
        // number delegate.
        if (!inner->ValueToString(T(double(value) * 100.0), text)) return false;
        text->append("%");
        return true;
    }
    bool StringToValue(const std::string& text, T* value) const override {
        std::string number = text;
        // Only one trailing '%' is removed, so "25 %" leaves "25 ", which the number delegate
        // still reads as 25, giving 0.25.
        if (!number.empty() && number.back() == '%') number.pop_back();
        T percent{};
        if (!inner->StringToValue(number, &percent)) return false;
        *value = T(double(percent) / 100.0);
        return true;
    }

private:
    AAX_IDisplayDelegate<T>* inner;
};
