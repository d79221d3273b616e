#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "QxEffect.h"
#include "filters_test_helpers.h"

namespace crush_group {

using filters_test::ProductInfo;
using filters_test::runEffect;

inline std::vector<float> noise(size_t n, uint32_t seed = 12345, float amplitude = 0.5f) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// Runs in the slot's manner but with the pieces cycling through `pieces`, always cut at the
// 32-sample clock boundaries.
inline void runInPieces(QxEffect& fx, std::vector<float>& l, std::vector<float>& r,
                        const std::vector<int>& pieces) {
    int counter = 32;
    size_t done = 0, k = 0;
    while (done < l.size()) {
        int n = pieces[k++ % pieces.size()];
        n = static_cast<int>(
            std::min<size_t>({l.size() - done, static_cast<size_t>(n), static_cast<size_t>(counter)}));
        fx.blockprocessWet(l.data() + done, r.data() + done, n);
        done += n;
        counter -= n;
        if (counter == 0) {
            counter = 32;
            fx.clock();
        }
    }
}

inline bool allFinite(const std::vector<float>& v, float bound) {
    for (float x : v)
        if (!std::isfinite(x) || std::fabs(x) > bound) return false;
    return true;
}

inline float peak(const std::vector<float>& v, size_t from = 0) {
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

using Factory = std::function<std::unique_ptr<QxEffect>(QxSystemInfo&)>;

// Zone start as the engine does it: gate on, then the zone's preparation.
inline void startZone(QxEffect& fx) {
    fx.setGate(1);
    fx.prepareWithTotalRunTime(44100.0, false);
}

// Every parameter at 0, 0.5 and 1 (one at a time, others at their defaults), and every listed
// attribute value with all parameters at 0, at their defaults and at 1, on an impulse and noise
// in 32-sample pieces: the output stays finite and below `bound`.
inline void checkFiniteEverywhere(const Factory& make, const std::vector<std::pair<int, int>>& attributes,
                                  float bound) {
    struct Case {
        int parameter; // -1: all parameters
        float value;   // < 0: defaults
        int attribute, attributeValue;
    };
    for (float rate : {11050.0f, 44100.0f, 196000.0f}) {
        ProductInfo info(rate);
        std::unique_ptr<QxEffect> fx = make(*info);
        fx->onSRATEChange();
        std::vector<Case> cases;
        for (int p = 0; p < fx->numParameters; ++p)
            for (float v : {0.0f, 0.5f, 1.0f}) cases.push_back({p, v, -1, 0});
        for (const auto& [attribute, count] : attributes)
            for (int value = 0; value < count; ++value)
                for (float v : {0.0f, -1.0f, 1.0f}) cases.push_back({-1, v, attribute, value});
        for (const Case& c : cases) {
            for (int i = 0; i < fx->numParameters; ++i)
                fx->setParameter(i, c.parameter < 0 && c.value >= 0.0f ? c.value : fx->getDefaultValue(i));
            if (c.parameter >= 0) fx->setParameter(c.parameter, c.value);
            for (const auto& [attribute, count] : attributes) fx->setAttribute(attribute, 0);
            if (c.attribute >= 0) fx->setAttribute(c.attribute, c.attributeValue);
            fx->setGate(0);
            startZone(*fx);
            std::vector<float> l(256, 0.0f), r(256, 0.0f);
            l[3] = r[5] = 1.0f;
            std::vector<float> nl = noise(1024, 7u + c.attributeValue),
                               nr = noise(1024, 99u + c.attributeValue);
            l.insert(l.end(), nl.begin(), nl.end());
            r.insert(r.end(), nr.begin(), nr.end());
            runEffect(*fx, l, r);
            ASSERT_TRUE(allFinite(l, bound) && allFinite(r, bound))
                << "rate " << rate << " attribute " << c.attribute << "=" << c.attributeValue << " parameter "
                << c.parameter << "=" << c.value << " peak " << peak(l) << " " << peak(r);
        }
    }
}

// Silence in, silence out, from a clean start with the defaults.
inline void checkSilence(const Factory& make) {
    ProductInfo info;
    std::unique_ptr<QxEffect> fx = make(*info);
    fx->onSRATEChange();
    startZone(*fx);
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    runEffect(*fx, l, r);
    EXPECT_EQ(peak(l), 0.0f);
    EXPECT_EQ(peak(r), 0.0f);
}

// One run in 32-sample pieces against the same signal in odd pieces: identical output.
inline void checkSplitInvariance(const Factory& make, const std::function<void(QxEffect&)>& setup) {
    std::vector<float> out[2][2];
    for (int run = 0; run < 2; ++run) {
        ProductInfo info;
        std::unique_ptr<QxEffect> fx = make(*info);
        fx->onSRATEChange();
        setup(*fx);
        startZone(*fx);
        std::vector<float> l = noise(8000, 3u), r = noise(8000, 4u);
        if (run == 0)
            runEffect(*fx, l, r);
        else
            runInPieces(*fx, l, r, {7, 13, 1, 29, 5, 31, 3});
        out[run][0] = l;
        out[run][1] = r;
    }
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[0][c].size(); ++i)
            ASSERT_EQ(out[0][c][i], out[1][c][i]) << "channel " << c << " sample " << i;
}

} // namespace crush_group
