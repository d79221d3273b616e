/*
 * Four-stage ladder filter with a hard clip at ±0.95 inside each stage. SetCutoff turns the cutoff
 * into the tuning P with a cubic in cutoff / sampleRate, then calls SetResonance. SetResonance
 * looks up the gain table at P and scales that entry by the resonance to give the loop gain.
 * Process runs each sample through the four stages, subtracting the previous output times the loop
 * gain at the input. A new sampleRate takes effect only at the next SetCutoff.
 */
#include "StilsonMoog.h"

#include <algorithm>
#include <cmath>

// Falls strictly from 0.999969 to 0.25375; between the measured rows the values follow a
// monotone cubic through them.
const float S_STILSON_GAINTABLE[kStilsonGainTableSize] = {
    0.999969f, 0.990082f, 0.980814f, 0.971600f, 0.962445f, 0.953352f, 0.944326f, 0.935371f, 0.926491f,
    0.917690f, 0.908972f, 0.900342f, 0.891803f, 0.883360f, 0.875018f, 0.866779f, 0.858649f, 0.850631f,
    0.842730f, 0.834949f, 0.827293f, 0.819767f, 0.812374f, 0.805118f, 0.798004f, 0.791004f, 0.784087f,
    0.777253f, 0.770500f, 0.763829f, 0.757238f, 0.750727f, 0.744295f, 0.737941f, 0.731665f, 0.725466f,
    0.719344f, 0.713297f, 0.707326f, 0.701428f, 0.695605f, 0.689854f, 0.684175f, 0.678569f, 0.673033f,
    0.667567f, 0.662171f, 0.656844f, 0.651585f, 0.646393f, 0.641264f, 0.636193f, 0.631180f, 0.626223f,
    0.621322f, 0.616477f, 0.611687f, 0.606951f, 0.602269f, 0.597641f, 0.593065f, 0.588541f, 0.584069f,
    0.579648f, 0.575277f, 0.570956f, 0.566684f, 0.562461f, 0.558285f, 0.554158f, 0.550077f, 0.546042f,
    0.542053f, 0.538109f, 0.534210f, 0.530353f, 0.526536f, 0.522758f, 0.519019f, 0.515319f, 0.511657f,
    0.508034f, 0.504448f, 0.500899f, 0.497387f, 0.493912f, 0.490472f, 0.487069f, 0.483701f, 0.480368f,
    0.477069f, 0.473805f, 0.470575f, 0.467379f, 0.464215f, 0.461085f, 0.457986f, 0.454920f, 0.451886f,
    0.448883f, 0.445910f, 0.442965f, 0.440048f, 0.437159f, 0.434297f, 0.431463f, 0.428656f, 0.425876f,
    0.423122f, 0.420395f, 0.417694f, 0.415018f, 0.412368f, 0.409744f, 0.407144f, 0.404570f, 0.402020f,
    0.399494f, 0.396993f, 0.394515f, 0.392061f, 0.389631f, 0.387223f, 0.384839f, 0.382477f, 0.380137f,
    0.377817f, 0.375518f, 0.373239f, 0.370980f, 0.368741f, 0.366521f, 0.364322f, 0.362142f, 0.359981f,
    0.357839f, 0.355716f, 0.353612f, 0.351527f, 0.349460f, 0.347412f, 0.345381f, 0.343369f, 0.341374f,
    0.339398f, 0.337438f, 0.335496f, 0.333572f, 0.331664f, 0.329773f, 0.327898f, 0.326039f, 0.324196f,
    0.322367f, 0.320554f, 0.318756f, 0.316972f, 0.315204f, 0.313450f, 0.311710f, 0.309985f, 0.308274f,
    0.306577f, 0.304894f, 0.303225f, 0.301569f, 0.299927f, 0.298299f, 0.296683f, 0.295081f, 0.293492f,
    0.291915f, 0.290352f, 0.288801f, 0.287262f, 0.285741f, 0.284241f, 0.282760f, 0.281299f, 0.279854f,
    0.278425f, 0.277010f, 0.275607f, 0.274217f, 0.272836f, 0.271463f, 0.270098f, 0.268738f, 0.267383f,
    0.266030f, 0.264679f, 0.263328f, 0.261975f, 0.260619f, 0.259260f, 0.257894f, 0.256522f, 0.255141f,
    0.253750f,
};

namespace {
// Hard limit to +-0.95 written without branches.
inline float saturate(float x) {
    // Example: x = 2 gives 0.5 * (2.95 - 1.05) = 0.95, and x = 0.3 gives 0.5 * (1.25 + 0.65) =
    // 0.3. Inside ±0.95 the value passes through unchanged.
    return 0.5f * (std::fabs(x + 0.95f) - std::fabs(x - 0.95f));
}
} // namespace

StilsonMoog::StilsonMoog(float sampleRate) : LadderFilterBase(sampleRate) {
    // SetCutoff calls SetResonance with whatever resonance already holds, so the explicit
    // SetResonance that follows sets the starting value.
    SetCutoff(1000.0f);
    SetResonance(0.1f);
}

void StilsonMoog::SetCutoff(float c) {
    cutoff = c;
    // The ratio is rounded to float before the cubic is evaluated in double.
    const double fc = static_cast<float>(c / sampleRate);
    const double fc2 = fc * fc;
    tuning = fc2 * -0.59515 - 1.0072 + (-0.69346 * fc2 + 3.2937) * fc;
    // The loop gain depends on the tuning, so it has to be recomputed after every cutoff change.
    SetResonance(resonance);
}

void StilsonMoog::SetResonance(float r) {
    // Caps r at 1 without a branch: r = 1.2 gives over = -0.2 and r = 1, while r = 0.3 gives over
    // = 0.7 and stays 0.3. Values below 0 pass unchanged.
    const float over = 1.0f - r;
    r = 1.0f - (over + std::fabs(over)) * 0.5f;
    resonance = r;
    // Cutoffs below about 0.0022 x rate put P below -1 and high ones above 1: the lookup stays
    // inside the table by holding the end entries there.
    double ix = 99.0 * tuning;
    ix = std::clamp(ix, -99.0, 99.0);
    int i = static_cast<int>(std::floor(ix));
    // At ix = 99, i drops to 98 and fr becomes 1, so the read stays at the last entry (index 198)
    // instead of running past it. Example: P = 0.5 gives ix = 49.5 and blends entries 148 and 149
    // half and half.
    if (i > 98) i = 98;
    const float fr = static_cast<float>(ix - i);
    const float t0 = S_STILSON_GAINTABLE[i + 99];
    const float t1 = S_STILSON_GAINTABLE[i + 100];
    loopGain = r * (t0 + (t1 - t0) * fr);
}

void StilsonMoog::Reset() {
    // Clears the stage memories and the one-sample feedback so the next Process starts from
    // silence.
    for (double& s : stage) s = 0.0;
    feedback = 0.0;
}

void StilsonMoog::Process(float* samples, uint32_t n) {
    const double p = tuning;
    for (uint32_t i = 0; i < n; ++i) {
        // The input is scaled by 0.65 and the four-way sum by 0.25 before the first stage.
        const float input = samples[i] * 0.65f;
        double out = 0.25 * (input - feedback);
        for (double& s : stage) {
            const float ls = static_cast<float>(s);
            // Each stage mixes its input with the difference to its previous state, weighted by P.
            // It stores the clipped value as its new state and passes on that value plus the old
            // state, clipped again.
            const float t = saturate(static_cast<float>(out + p * (out - ls)));
            s = t;
            out = saturate(t + ls);
        }
        // Lets a silent input settle on exact zero instead of a denormal tail.
        if (out >= -1e-8 && out <= 1e-8) out = 0.0;
        samples[i] = static_cast<float>(out);
        // Used at the next sample, so the feedback path always carries one sample of delay.
        feedback = out * loopGain;
    }
}
