/*
 * Computes the per-band control arrays of a spectral delay: filter coefficients from a frequency
 * control and a layout, and delay times in samples from a pattern, a delay and a diffusion
 * control. t2SpecBandFrequencies starts from a bilinear read of the coefficient table, then
 * replaces or reorders it by layout before scaling to the rate. t2SpecBandDelays picks a step
 * length per band and adds the steps up into delays, taking note periods from the note table
 * through t2SpecNoteFrequency. The functions keep no state and write into caller arrays of
 * kT2SpecBands floats.
 */
#include "T2SpectrumBands.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "QxSystemInfo.h"

// There are nine rows because baseValues reads rows r and r + 1 with r at most 7, and four columns
// because it reads c and c + 1 with c at most 2.
const float freqdistribution[9][4] = {
    {0.01f, 0.1f, 0.2f, 0.3f},  {0.01f, 0.2f, 0.3f, 0.6f},  {0.1f, 0.15f, 0.35f, 0.6f},
    {0.15f, 0.25f, 0.4f, 0.6f}, {0.6f, 0.01f, 0.6f, 0.05f}, {0.55f, 0.35f, 0.2f, 0.11f},
    {0.5f, 0.3f, 0.2f, 0.01f},  {0.4f, 0.2f, 0.1f, 0.01f},  {0.1f, 0.5f, 0.1f, 0.01f},
};

namespace {

// Control values reach the tables as indices: NaN and values outside 0..1 must not.
float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

float square(float x) {
    return x * x;
}

// Base layout: bilinear read of the distribution table.
void baseValues(float frequency, int n, float* out) {
    // With frequency in 0..1, y reaches at most 7.5, so fy stays at or below 0.5 on the last row
    // pair. For example, 0.4 gives row 3 with fy 0, and band 0 then reads 0.5 * 0.15 = 0.075.
    const float y = frequency * 7.5f;
    const int r = std::min(static_cast<int>(y), 7);
    const float fy = y - static_cast<float>(r);
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    for (int k = 0; k < n; ++k) {
        const float x = t * 2.99f;
        const int c = std::min(static_cast<int>(x), 2);
        const float fx = x - static_cast<float>(c);
        const float* lo = freqdistribution[r];
        const float* hi = freqdistribution[r + 1];
        out[k] = 0.5f * ((1.0f - fy) * ((1.0f - fx) * lo[c] + fx * lo[c + 1]) +
                         fy * ((1.0f - fx) * hi[c] + fx * hi[c + 1]));
        t += step;
    }
}

} // namespace

// Both branches give x at s = 0.5, so the curve changes continuously. For example, x = 0.5 with s
// = 0 gives 1 - 0.125 = 0.875.
float t2SpecSlope(float x, float s) {
    if (s <= 0.5f) {
        const float u = 1.0f - x;
        const float c = 1.0f - u * u * u;
        return 2.0f * s * (x - c) + c;
    }
    return (2.0f * s - 1.0f) * (x * x * x - x) + x;
}

float t2SpecNoteFrequency(const QxSystemInfo& info, int note) {
    // The table starts at note -36, and notes outside the range take the nearest end entry.
    const int i = std::clamp(note + 36, 0, kQxNumNoteFrequencies - 1);
    return info.noteFrequencies[i][0];
}

float t2SpecFractionalNoteFrequency(const QxSystemInfo& info, float note) {
    // The negated comparison also sends NaN to the lowest entry.
    if (!(note > -36.0f)) return info.noteFrequencies[0][0];
    if (!(note < 157.0f)) return info.noteFrequencies[kQxNumNoteFrequencies - 1][0];
    const float whole = std::floor(note);
    const int i = static_cast<int>(whole) + 36;
    // Column 1 serves as the slope to the next note: note 60.25 gives entry 96 plus a quarter of
    // its column 1.
    return info.noteFrequencies[i][0] + (note - whole) * info.noteFrequencies[i][1];
}

void t2SpecBandFrequencies(float frequency, int bands, int layout, float inverseRateRatio,
                           float out[kT2SpecBands]) {
    const int n = std::clamp(bands, 1, kT2SpecBands);
    const float f = unit(frequency);
    const float nf = static_cast<float>(n);
    // Bands from n on stay 0, since every layout and the rate scaling touch only the first n.
    std::fill(out, out + kT2SpecBands, 0.0f);
    baseValues(f, n, out);

    switch (layout) {
    case 1: // "Inverse Mix": every second band trades places with its mirror
        // For n = 8, bands 1 and 7 swap, then 3 and 5; band 0 and band 4 stay put.
        if (n > 3)
            for (int i = 1; i < n / 2; i += 2) std::swap(out[i], out[n - i]);
        break;
    case 2: { // "Upward"
        const float spacing = (0.095f * f + 0.66975f) / nf;
        for (int k = 0; k < n; ++k) {
            const float x = 0.005f + static_cast<float>(k) * spacing;
            // x4 is x to the fourth power, and f blends from x4 at 0 to x at 1. At low settings
            // the lowest bands therefore drop to the 0.01 floor.
            const float x4 = square(square(x));
            out[k] = std::clamp((x - x4) * f + x4, 0.01f, 0.85f);
        }
        break;
    }
    case 3: // "Single Freq"
        for (int k = 0; k < n; ++k) out[k] = 0.5f * f;
        break;
    case 4: { // "Center Up"
        // c is the band at position f among the n. Bands up to c rise to 0.64 there, and those
        // above fall from it. The c == 0 case avoids a division by zero, and n - c is always at
        // least 1.
        const int c = static_cast<int>(static_cast<float>(n - 1) * f);
        for (int k = 0; k < n; ++k) {
            if (k <= c)
                out[k] =
                    c == 0 ? 0.64f : square(0.8f - static_cast<float>(c - k) * 0.8f / static_cast<float>(c));
            else
                out[k] = square(0.6f - static_cast<float>(k - c) * 0.6f / static_cast<float>(n - c));
        }
        break;
    }
    case 5: { // "Center Down"
        const int c = static_cast<int>(static_cast<float>(n - 1) * f);
        for (int k = 0; k < n; ++k) {
            if (k <= c) {
                // Band c gets 0.04, bands below rise linearly to 0.84 at band 0, and bands above
                // follow a cubic from near 0.
                out[k] = c == 0 ? 0.04f : 0.04f + static_cast<float>(c - k) * 0.8f / static_cast<float>(c);
            } else {
                const float x = static_cast<float>(k - c) * 0.8f / static_cast<float>(n - c);
                out[k] = x * x * x;
            }
        }
        break;
    }
    case 6: { // "Narrow Down"
        float x = square(0.75f * f + 0.1f);
        for (int k = 0; k < n; ++k) {
            // Steps of 0.1 / n move the value by less than 0.1 across all bands, floored at 0.01
            // here and capped at 0.9 in Narrow Up.
            if (k > 0) x = std::max(x - 0.1f / nf, 0.01f);
            out[k] = x;
        }
        break;
    }
    case 7: { // "Narrow Up"
        float x = square(0.65f * f + 0.01f);
        for (int k = 0; k < n; ++k) {
            if (k > 0) x = std::min(x + 0.1f / nf, 0.9f);
            out[k] = x;
        }
        break;
    }
    default: // "Regular" and unknown layouts
        break;
    }

    // The table is tuned for 44.1 kHz; a coefficient above 1 would not be a band-pass any more.
    if (inverseRateRatio != 1.0f)
        for (int k = 0; k < n; ++k) out[k] = std::clamp(out[k] * inverseRateRatio, 0.0f, 1.0f);
}

void t2SpecBandDelays(int pattern, float delay, float diffusion, const QxSystemInfo& info, float maxDelay,
                      float out[kT2SpecBands]) {
    const float p0 = unit(delay);
    const float d = unit(diffusion);
    const float spb = info.samplesPerBeat;
    const float sr = info.sampleRate;
    const float limit = std::max(maxDelay, 0.0f);

    if (pattern == 3) { // "Synced 3": along the slope, up to 32 eighths of a beat
        // trunc(31.5 * p0 + 1) gives 1 eighth at delay 0 and 32 at delay 1. Band 0 always gets 0,
        // and diffusion 0 (s = 1) gives the x^3 slope, which keeps the lower bands close to the
        // start.
        const float base = spb * std::trunc(31.5f * p0 + 1.0f) * 0.125f;
        float x = 0.0f;
        for (int k = 0; k < kT2SpecBands; ++k) {
            out[k] = std::clamp(base * t2SpecSlope(x, 1.0f - d), 0.0f, limit);
            x += 0.03125f;
        }
        return;
    }

    float step[kT2SpecBands];
    switch (pattern) {
    case 1: // "Synced 1": 1 to 8 eighths of a beat
        std::fill(step, step + kT2SpecBands, spb * std::trunc(7.5f * p0 + 1.0f) * 0.125f);
        break;
    case 2: // "Synced 2": 1 to 16 sixty-fourths of a beat
        std::fill(step, step + kT2SpecBands, spb * std::trunc(15.5f * p0 + 1.0f) * 0.015625f);
        break;
    case 4: { // "Narrow 1"
        const float lo = sr / t2SpecNoteFrequency(info, -12), hi = sr / t2SpecNoteFrequency(info, 60);
        std::fill(step, step + kT2SpecBands, (hi - lo) * p0 + lo);
        break;
    }
    case 5: { // "Narrow 2"
        const float lo = sr / t2SpecNoteFrequency(info, 36), hi = sr / t2SpecNoteFrequency(info, 96);
        std::fill(step, step + kT2SpecBands, (hi - lo) * p0 + lo);
        break;
    }
    default: // "Normal": one period of a note from MIDI 24 up, offset per group of bands
        for (int k = 0; k < kT2SpecBands; ++k) {
            // Bands 0-8 start from note 24, 9-16 from 27, 17-24 from 26 and 25-31 from 25, each
            // raised by up to 60 notes with "Delay".
            const int offset = k <= 8 ? 24 : k <= 16 ? 27 : k <= 24 ? 26 : 25;
            step[k] =
                sr / t2SpecNoteFrequency(info, static_cast<int>(60.0f * p0 + static_cast<float>(offset)));
        }
        break;
    }

    // Each band sounds one (diffused) step after the band below it.
    float x = 0.0f, sum = 0.0f;
    for (int k = 0; k < kT2SpecBands; ++k) {
        out[k] = sum;
        // The factor runs from 1 at band 0 to 1 + 0.97 * (2d - 1) at band 31. Diffusion 0.5 keeps
        // the steps equal, 0 shrinks the upper ones and 1 nearly doubles them. Each step is at
        // least 1 sample, so delays rise strictly before the swap and the limit.
        sum += std::max(step[k] * (1.0f + x * (2.0f * d - 1.0f)), 1.0f);
        x += 0.03125f;
    }
    if (pattern == 4)
        for (int i = 1; i <= 15; i += 2) std::swap(out[i], out[32 - i]);
    // A negative maxDelay gives a limit of 0, which puts every band at delay 0.
    for (int k = 0; k < kT2SpecBands; ++k) out[k] = std::min(out[k], limit);
}
