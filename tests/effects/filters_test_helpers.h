#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "QxEffect.h"
#include "QxSystemInfo.h"

namespace filters_test {

// A system information as the product runs it: 32-sample clock ticks at the given rate.
struct ProductInfo {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    std::unique_ptr<QxSystemInfo> info;

    explicit ProductInfo(float rate = 44100.0f) {
        info = std::make_unique<QxSystemInfo>(1, &memory, &bpm, nullptr);
        info->setRateDivisor(32.0f);
        info->setSampleRate(rate);
    }
    // Changes the rate and tells the registered effects, as the plug-in object does.
    void changeRate(float rate) {
        info->setSampleRate(rate);
        bpm.informClientsSRate();
    }
    QxSystemInfo& operator*() { return *info; }
};

inline std::vector<float> sine(double freq, double rate, size_t n, double amplitude = 1.0) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * i / rate));
    return out;
}

// Amplitude of the component at freq in x[from..], by projection on sine and cosine over a
// whole number of periods (closest fit).
inline double toneAmplitude(const std::vector<float>& x, size_t from, double freq, double rate) {
    const double period = rate / freq;
    size_t count = x.size() - from;
    const size_t periods = static_cast<size_t>(count / period);
    if (periods > 0) count = static_cast<size_t>(std::llround(periods * period));
    double s = 0.0, c = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double ph = 2.0 * std::numbers::pi * freq * (from + i) / rate;
        s += x[from + i] * std::sin(ph);
        c += x[from + i] * std::cos(ph);
    }
    return 2.0 * std::hypot(s, c) / count;
}

// Runs an effect the way its slot does: pieces of at most `piece` samples, clock() every 32.
inline void runEffect(QxEffect& fx, std::vector<float>& left, std::vector<float>& right, int piece = 32,
                      int* clockCounter = nullptr) {
    int localCounter = 32;
    int& counter = clockCounter ? *clockCounter : localCounter;
    size_t done = 0;
    while (done < left.size()) {
        const int n =
            static_cast<int>(std::min<size_t>({left.size() - done, (size_t)piece, (size_t)counter}));
        fx.blockprocessWet(left.data() + done, right.data() + done, n);
        done += n;
        counter -= n;
        if (counter == 0) {
            counter = 32;
            fx.clock();
        }
    }
}

// |H(e^jw)| of the cookbook designs, computed here in double precision.
inline double cookbookGain(int type, double f0, double q, double freq, double rate) {
    const double w0 = 2.0 * std::numbers::pi * f0 / rate;
    const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    double b[3], a[3] = {1.0 + alpha, -2.0 * c, 1.0 - alpha};
    switch (type) {
    case 0:
        b[0] = b[2] = (1.0 - c) / 2.0, b[1] = 1.0 - c;
        break;
    case 1:
        b[0] = b[2] = (1.0 + c) / 2.0, b[1] = -(1.0 + c);
        break;
    case 2:
        b[0] = b[2] = 1.0, b[1] = -2.0 * c;
        break;
    default:
        b[0] = alpha, b[1] = 0.0, b[2] = -alpha;
        break;
    }
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2));
}

inline double toDb(double gain) {
    return 20.0 * std::log10(gain);
}

} // namespace filters_test
