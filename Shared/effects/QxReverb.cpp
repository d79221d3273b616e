/*
 * Builds the shared Freeverb-style lines and the first reverb on them. Each channel sums eight
 * damped feedback combs and passes that sum through four all-passes in series. QxReverb feeds both
 * channels the same scaled mono sum, cross-mixes their results by wet1 and wet2, and high-passes
 * each side. While the dry gain is exactly 1, it leaves the audio alone, counts flushCounter down
 * and walks zeros through the lines.
 */
#include "QxReverb.h"

#include <cstdint>
#include <cstring>

#include "QxMSGBOX.h"

// Each right length is its left partner plus 23. 1617, the longest left comb, seeds the fully-dry
// countdown in blockprocess.
const int32_t QxFreeverbLines::combsLsize[kNumCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t QxFreeverbLines::combsRsize[kNumCombs] = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
const int32_t QxFreeverbLines::allPassLsize[kNumAllPasses] = {556, 441, 341, 225};
const int32_t QxFreeverbLines::allPassRsize[kNumAllPasses] = {579, 464, 364, 248};

namespace {
// A value whose exponent bits are all 0 (zero or denormal) reads as 0.
inline float flushed(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Example: 1e-40f is subnormal, so its exponent bits are 0 and it reads as 0; 1e-30f comes
    // back unchanged.
    return (bits & 0x7f800000u) == 0 ? 0.0f : v;
}
} // namespace

bool QxFreeverbLines::alloc(QxMemoryManager* manager) {
    // Once one allocation fails, the && skips every later one; the caller gets false and the
    // construction throws.
    bool ok = true;
    for (int c = 0; c < kNumCombs; ++c) {
        left.combs[c].length = combsLsize[c];
        right.combs[c].length = combsRsize[c];
        ok = ok && left.combs[c].buffer.alloc(manager, static_cast<size_t>(combsLsize[c]));
        ok = ok && right.combs[c].buffer.alloc(manager, static_cast<size_t>(combsRsize[c]));
    }
    for (int a = 0; a < kNumAllPasses; ++a) {
        left.allPasses[a].length = allPassLsize[a];
        right.allPasses[a].length = allPassRsize[a];
        ok = ok && left.allPasses[a].buffer.alloc(manager, static_cast<size_t>(allPassLsize[a]));
        ok = ok && right.allPasses[a].buffer.alloc(manager, static_cast<size_t>(allPassRsize[a]));
    }
    return ok;
}

void QxFreeverbLines::mute() {
    for (Channel* ch : {&left, &right}) {
        for (Comb& c : ch->combs) {
            c.buffer.clear();
            c.index = 0;
            c.store = 0.0f;
        }
        for (AllPass& a : ch->allPasses) {
            a.buffer.clear();
            a.index = 0;
        }
    }
}

// This uses the same advance-then-write order as processChannel, so a line holds only zeros after
// it has walked as many samples as its length. Comb stores are left as they are.
void QxFreeverbLines::clearingWalk(int samples) {
    for (int s = 0; s < samples; ++s) {
        for (Channel* ch : {&left, &right}) {
            for (Comb& c : ch->combs) {
                if (++c.index >= c.length) c.index = 0;
                c.buffer[static_cast<size_t>(c.index)] = 0.0f;
            }
            for (AllPass& a : ch->allPasses) {
                if (++a.index >= a.length) a.index = 0;
                a.buffer[static_cast<size_t>(a.index)] = 0.0f;
            }
        }
    }
}

// Advancing first means the slot read was written exactly `length` calls earlier. Each comb keeps
// a low-passed copy of its output in store and writes it back, scaled by feedback, with the input
// added. Each all-pass writes stored/2 plus the running sum and passes stored minus sum on to the
// next.
float QxFreeverbLines::processChannel(Channel& ch, float x, float feedback, float damping1, float damping2) {
    float sum = 0.0f;
    for (Comb& c : ch.combs) {
        if (++c.index >= c.length) c.index = 0;
        float* b = c.buffer.data();
        const float y = b[c.index];
        c.store = y * damping2 + c.store * damping1;
        b[c.index] = c.store * feedback + x;
        sum += y;
    }
    for (AllPass& a : ch.allPasses) {
        if (++a.index >= a.length) a.index = 0;
        float* b = a.buffer.data();
        const float stored = b[a.index];
        b[a.index] = stored * 0.5f + sum;
        sum = stored - sum;
    }
    return sum;
}

float QxFreeverbLines::processChannelFlushed(Channel& ch, float x, float feedback, float damping1,
                                             float damping2) {
    // This reads before advancing. Only the read sample and the old store pass through flushed;
    // the value written back does not.
    float sum = 0.0f;
    for (Comb& c : ch.combs) {
        float* b = c.buffer.data();
        const float y = flushed(b[c.index]);
        c.store = y * damping2 + flushed(c.store) * damping1;
        b[c.index] = c.store * feedback + x;
        if (++c.index >= c.length) c.index = 0;
        sum += y;
    }
    for (AllPass& a : ch.allPasses) {
        float* b = a.buffer.data();
        const float stored = flushed(b[a.index]);
        b[a.index] = stored * 0.5f + sum;
        if (++a.index >= a.length) a.index = 0;
        sum = stored - sum;
    }
    return sum;
}

QxReverb::QxReverb(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), highPassLeft(info.memoryManager, 0.0f, 0.89f, true),
      highPassRight(info.memoryManager, 0.0f, 0.89f, true) {
    // After the helper allocates the lines and sets defaults, reset clears the filters and lines.
    // clock then derives wet1, wet2 and damping2 from the cleared damping1, so damping2 starts at
    // 1.
    qxFreeverbConstruct(*this);
    reset();
    clock();
    setName("Reverb");
    qxFxNameParameters(*this, {"Size", "Strength", "Damp", "Width", "Cutoff"});
    // 0 makes the first fully-dry block start a new walk.
    flushCounter = 0;
}

float QxReverb::processleft(float x) {
    return lines.processChannel(lines.left, x, feedback, damping1, damping2);
}

float QxReverb::processright(float x) {
    return lines.processChannel(lines.right, x, feedback, damping1, damping2);
}

void QxReverb::mute() {
    lines.mute();
}

void QxReverb::reset() {
    qxFreeverbReset(*this);
}

void QxReverb::clock() {
    qxFreeverbLevels(*this);
}

bool QxReverb::prepare() {
    return true;
}

bool QxReverb::needsClock() const {
    return true;
}

void QxReverb::setdrywet(float value) {
    // Example: 0.5 gives wet 0.5, dry 0.5 and mix value 0.125. Only 0 gives the dry gain of
    // exactly 1 that blockprocess treats as fully dry.
    drywet = value * value * value;
    wetGain = value;
    dryGain = 1.0f - value;
}

void QxReverb::setParameter(unsigned int index, float value) {
    // The base call runs before the index is checked, even for an unknown index.
    QxEffect::setParameter(index, value);
    if (!qxFreeverbSetParameter(*this, index, value)) MBREAKT("unknown parameter called in QxBreverb");
}

void QxReverb::process(float* left, float* right) {
    qxFreeverbProcess(*this, left, right);
}

void QxReverb::blockprocessWet(float* left, float* right, int samples) {
    // A coefficient of exactly 0 ("Cutoff" 0) leaves the wet signal unfiltered.
    const bool filtered = highPassLeft.freq != 0.0;
    for (int s = 0; s < samples; ++s) {
        // The block is replaced by the wet signal alone; neither wetGain nor dryGain applies on
        // this path.
        const float x = (left[s] + right[s]) * inputGain + kQxAntiDenormal;
        const float l = processleft(x);
        const float r = processright(x);
        // With width 1, wet2 is 0 and each side keeps only its own line.
        float outL = wet1 * l + wet2 * r;
        float outR = wet2 * l + wet1 * r;
        if (filtered) {
            outL = static_cast<float>(highPassLeft.process(outL));
            outR = static_cast<float>(highPassRight.process(outR));
        }
        left[s] = outL;
        right[s] = outR;
    }
}

void QxReverb::blockprocess(float* left, float* right, int samples) {
    if (samples < 1) return;
    if (dryGain != 1.0f) {
        // Mixing resets the countdown, so the next fully-dry stretch walks again. Unlike
        // blockprocessWet, both filters run on every sample here.
        flushCounter = 0;
        for (int s = 0; s < samples; ++s) {
            const float inL = left[s], inR = right[s];
            const float x = (inL + inR) * inputGain + kQxAntiDenormal;
            const float l = processleft(x);
            const float r = processright(x);
            const float outL = static_cast<float>(highPassLeft.process(wet1 * l + wet2 * r));
            const float outR = static_cast<float>(highPassRight.process(wet2 * l + wet1 * r));
            left[s] = dryGain * inL + wetGain * outL;
            right[s] = dryGain * inR + wetGain * outR;
        }
        return;
    }
    // Fully dry: the block stays as it is; zeros walk through the lines for one longest comb.
    if (flushCounter == 0) {
        // With 512-sample blocks the count goes 1105, 593, 81, and each of those blocks walks 512
        // samples; the second and third also feed each filter one zero. The fourth block finds 81
        // <= 512, sets -1 and returns, as does every later block. A first block longer than 1617
        // leaves a negative count, so the next block stops.
        flushCounter = 1617 - samples;
    } else {
        const int32_t c = flushCounter;
        flushCounter = c - samples;
        if (c <= samples) {
            flushCounter = -1;
            return;
        }
        highPassLeft.process(0.0);
        highPassRight.process(0.0);
    }
    lines.clearingWalk(samples);
}

void QxReverb::getParameterValueString(unsigned int index, float value, char* text) {
    // Indices of 5 and up leave text unchanged.
    if (index < kNumParameters) qxFxPercentText(value, text);
}
