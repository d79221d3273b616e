/*
 * Builds the second reverb on the shared lines and helpers. clock() sets the levels and the
 * per-sample steps of three glides: wet level, width and dry level. blockprocess adds those steps
 * on every sample and rebuilds wet1 and wet2 from the gliding width. When wet rests at 0 and dry
 * at 1 with no steps, it mutes the lines once and then leaves blocks untouched.
 */
#include "QxReverb2.h"

#include "QxFxFamily.h"
#include "QxMSGBOX.h"

QxReverb2::QxReverb2(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), highPassLeft(info.memoryManager, 0.0f, 0.89f, true),
      highPassRight(info.memoryManager, 0.0f, 0.89f, true) {
    qxFreeverbConstruct(*this);
    defaults[5] = 1.0f;
    // Wet at 0 and dry at 1 with no steps is the resting state, so blocks pass unchanged until a
    // clock starts a glide.
    currentWet = wetStep = currentWidth = widthStep = 0.0f;
    currentDry = 1.0f;
    dryStep = 0.0f;
    setdrywet(0.0f);
    reset();
    clock();
    setName("Reverb");
    qxFxNameParameters(*this, {"Size", "Strength", "Damp", "Width", "Cutoff", "Dry"});
    // 0 lets the first resting block mute the lines.
    cleared = 0;
}

float QxReverb2::processleft(float x) {
    return lines.processChannel(lines.left, x, feedback, damping1, damping2);
}

float QxReverb2::processright(float x) {
    return lines.processChannel(lines.right, x, feedback, damping1, damping2);
}

void QxReverb2::mute() {
    lines.mute();
}

void QxReverb2::reset() {
    qxFreeverbReset(*this);
}

// While blockprocess runs, it recomputes the wet1 and wet2 set here on every sample from
// currentWidth.
void QxReverb2::clock() {
    qxFreeverbLevels(*this);
    const float r = sysinfo.smoothingFactor;
    qxFxClockGlide(currentWet, wetStep, wetGain, r, 1e-7f);
    qxFxClockGlide(currentWidth, widthStep, width, r, 1e-7f);
    qxFxClockGlide(currentDry, dryStep, dryGain, r, 1e-7f);
}

bool QxReverb2::prepare() {
    return true;
}

bool QxReverb2::needsClock() const {
    return true;
}

void QxReverb2::setdrywet(float value) {
    wetGain = value;
}

void QxReverb2::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    // "Dry" is only stored here; the next clock() glides currentDry towards it.
    if (index == 5)
        dryGain = value;
    else if (!qxFreeverbSetParameter(*this, index, value))
        MBREAKT("unknown parameter called in QxBreverb");
}

void QxReverb2::process(float* left, float* right) {
    qxFreeverbProcess(*this, left, right);
}

void QxReverb2::blockprocessWet(float*, float*, int) {}

void QxReverb2::blockprocess(float* left, float* right, int samples) {
    if (samples < 1) return;
    // The test needs exact values, and a running width glide alone does not keep the reverb
    // active.
    if (currentWet == 0.0f && wetStep == 0.0f && currentDry == 1.0f && dryStep == 0.0f) {
        // Silent and fully dry: clear the lines once, so a later fade-in starts from silence.
        if (!cleared) {
            lines.mute();
            cleared = 1;
        }
        return;
    }
    cleared = 0;
    for (int s = 0; s < samples; ++s) {
        currentWet += wetStep;
        currentWidth += widthStep;
        currentDry += dryStep;
        wet1 = (currentWidth * 0.5f + 0.5f) * strength;
        wet2 = (0.5f - currentWidth * 0.5f) * strength;
        const float inL = left[s], inR = right[s];
        // Scaling the input by currentWet feeds the lines less while the wet level fades.
        const float x = (inL + inR) * (inputGain * currentWet) + kQxAntiDenormal;
        const float l = processleft(x);
        const float r = processright(x);
        left[s] =
            currentDry * inL + currentWet * static_cast<float>(highPassLeft.process(wet1 * l + wet2 * r));
        right[s] =
            currentDry * inR + currentWet * static_cast<float>(highPassRight.process(wet2 * l + wet1 * r));
    }
}

void QxReverb2::getParameterValueString(unsigned int index, float value, char* text) {
    if (index < 5) qxFxPercentText(value, text); // "Dry" has no text
}
