/*
 * Plays one voice of the granular player. init binds the voice to the block of kGrainsPerVoice
 * readers that starts at voice × kGrainsPerVoice in the shared data. process checks the ready
 * handshake and cuts the buffer into pieces no longer than the scratch arrays. processBlock lowers
 * the voice's countdown, starts grains round-robin over the slots once it reaches zero, and sums
 * the active readers. The shared countdown and readers are reset by the data whenever a new sample
 * is bound.
 */
#include "QxSamplerPlus.h"

#include <algorithm>
#include <cmath>

QxSamplerPlus::QxSamplerPlus() {
    scratchLeft.setup(nullptr, false, true);
    scratchRight.setup(nullptr, false, true);
}

void QxSamplerPlus::init(int voice, QxSystemInfo* info, QxSamplerPlusData* sampleData) {
    voiceIndex = voice;
    // For example, voice 2 starts at slot 2 × kGrainsPerVoice; currentSlot begins there as well.
    firstSlot = currentSlot = uint64_t(int64_t(voice) * QxSamplerPlusData::kGrainsPerVoice);
    sysInfo = info;
    data = sampleData;
    if (!info) return;
    // At least one frame, so a zero divisor still leaves a scratch array.
    const size_t block = size_t(std::max(info->rateDivisorInt, 1));
    scratchLeft.alloc(block);
    scratchRight.alloc(block);
    msPerSample = 1000.0f / info->sampleRate;
    samplesPerMs = info->sampleRate * 0.001f;
}

// Clamped at 0.1; a differing data rate multiplies the pitch by that rate times invSampleRate[0].
void QxSamplerPlus::setPitch(double p) {
    p = std::max(p, double(0.1f));
    pitch = p;
    if (data && sysInfo && data->sampleRate != uint64_t(int64_t(sysInfo->sampleRate)))
        pitch = p * double(float(data->sampleRate) * sysInfo->invSampleRate[0]);
}

uint64_t QxSamplerPlus::slotsInUse() const {
    return std::min<uint64_t>(grainSlots, QxSamplerPlusData::kGrainsPerVoice);
}

bool QxSamplerPlus::voiceFits() const {
    return data && data->grainReaders && data->voiceCountdowns && voiceIndex >= 0 &&
           voiceIndex < data->numVoices;
}

// The voice position, clamped to the last frame, is mapped through the grain-start table when the
// table exists. The start is then limited so that a grain of grainLength still fits. A reader that
// is still active keeps playing; the slot advances either way.
void QxSamplerPlus::startGrain() {
    const uint64_t frames = data->numFrames;
    if (frames > 0 && grainLength > 0) {
        uint64_t index = position < frames ? position : frames - 1;
        if (data->grainStarts) index = data->grainStarts[index];
        uint64_t start = std::min(frames - grainLength, index); // wraps for samples shorter than a grain
        // A sample shorter than a grain: the grain keeps to the sample instead of reading past it.
        start = std::min(start, frames - 1);
        const uint64_t length = std::min(grainLength, frames - start);
        QxGrainReadKN& g = data->grainReaders[currentSlot];
        if (!g.active && float(start) + float(grainLength) < float(g.framesA) + float(g.framesB)) {
            g.window.setSize(int32_t(std::min<uint64_t>(length, INT32_MAX)));
            g.length = uint32_t(std::min<uint64_t>(length, UINT32_MAX));
            g.increment = double(float(pitch));
            g.offset = double(float(start));
            g.position = 0.0;
            g.active = 1;
        }
    }
    ++currentSlot;
    // Wraps to the voice's first slot after slotsInUse slots.
    if (currentSlot >= uint64_t(firstSlot) + slotsInUse()) currentSlot = uint64_t(firstSlot);
    int32_t& countdown = data->voiceCountdowns[voiceIndex];
    // For example, a countdown of 0 with interval 882 becomes 883, the frames until the next
    // grain.
    countdown = int32_t(std::trunc(double(countdown) + double(grainInterval) + 1.0));
}

void QxSamplerPlus::startGrains() {
    // An interval below 0 would never bring the countdown up.
    if (!(grainInterval + 1.0f > 0.0f)) return;
    while (data->voiceCountdowns[voiceIndex] < 1) startGrain();
}

void QxSamplerPlus::processSampleNoReadyCheck(float* left, float* right) {
    if (!voiceFits()) return;
    data->inUse.fetch_add(1);
    // Plain mode: if the position is past the sample, the output is left unwritten.
    if (grainSlots == 0) {
        if (position < data->numFrames && data->left && data->right) {
            *left = data->left[position];
            *right = data->right[position];
        }
    } else {
        int32_t& countdown = data->voiceCountdowns[voiceIndex];
        const int32_t was = countdown;
        countdown = was - 1;
        // was < 2 means the countdown is now below 1.
        if (was < 2) startGrains();
        bool first = true;
        for (uint64_t s = uint64_t(firstSlot); s < uint64_t(firstSlot) + slotsInUse(); ++s) {
            QxGrainReadKN& g = data->grainReaders[s];
            if (!g.active) continue;
            float l = 0.0f, r = 0.0f;
            g.blockProcess(&l, &r, 1); // the same position rule as the block path
            if (first) {
                *left = l;
                *right = r;
                first = false;
            } else {
                *left += l;
                *right += r;
            }
        }
        // With no active grain the output is silence.
        if (first) *left = *right = 0.0f;
    }
    data->inUse.fetch_sub(1);
}

void QxSamplerPlus::processBlock(float* left, float* right, int n) {
    if (grainSlots == 0) {
        if (position < data->numFrames && n >= 1) {
            std::fill(left, left + n, data->left[position]);
            std::fill(right, right + n, data->right[position]);
        }
        return;
    }
    int32_t& countdown = data->voiceCountdowns[voiceIndex];
    // The countdown drops by the whole block, so grains due inside it start at its first frame.
    countdown -= n;
    if (countdown <= 0) startGrains();
    bool first = true;
    float* scratchL = scratchLeft.data;
    float* scratchR = scratchRight.data;
    for (uint64_t s = uint64_t(firstSlot); s < uint64_t(firstSlot) + slotsInUse(); ++s) {
        QxGrainReadKN& g = data->grainReaders[s];
        if (!g.active) continue;
        if (first) {
            g.blockProcess(left, right, n);
            first = false;
            continue;
        }
        // The first active grain renders straight into the output; the others render into scratch
        // and are added.
        g.blockProcess(scratchL, scratchR, n);
        for (int i = 0; i < n; ++i) left[i] += scratchL[i];
        for (int i = 0; i < n; ++i) right[i] += scratchR[i];
    }
    if (first) {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
    }
}

// Returns with the buffers untouched when the voice has no slots in the data, scratch is missing
// or the data is not ready.
void QxSamplerPlus::process(float* left, float* right, int n) {
    if (!voiceFits() || !scratchLeft.data || !scratchRight.data) return;
    // In use first, then ready: with the loader doing the opposite, one always sees the other.
    data->inUse.fetch_add(1);
    if (!data->ready.load()) {
        data->inUse.fetch_sub(1);
        return;
    }
    // Blocks longer than the scratch arrays are rendered in pieces that fit them.
    const int piece = int(std::min<uint64_t>(scratchLeft.size, INT32_MAX));
    for (int done = 0; done < n; done += piece) {
        const int count = std::min(piece, n - done);
        processBlock(left + done, right + done, count);
    }
    data->inUse.fetch_sub(1);
}
