#include "QxAudioFileDecoder.h"

#include "SysAudioDecoder.h"

#include <algorithm>

namespace {

// Each channel of the result is one float array: its byte size stays below the base's data limit.
constexpr uint64_t kMaxFrames = QxAudioFileBase::kMaxDataSize / sizeof(float);

} // namespace

QxAudioFileDecoder::QxAudioFileDecoder() {
    sampleRate = 44100;
    channels = 2;
    sampleType = kQxStereo16;
    bitsPerSample = 16;
    fileKind = 0;
    bigEndian = 0;
}

QxAudioFileDecoder::~QxAudioFileDecoder() {
    dispose();
}

void QxAudioFileDecoder::dispose() {
    delete reference;
    reference = nullptr;
}

uint32_t QxAudioFileDecoder::openFile(const char* path, QxString*, float wantedRate) {
    // Whole Hz for the field; the decoder gets the rate as asked. NaN and negative rates store 0.
    sampleRate = wantedRate >= 0.0f ? uint32_t(std::min(wantedRate, 4294967040.0f)) : 0;
    dispose();
    frames = 0;
    if (!path || !*path) return 0;
    reference = new qxsys::SysAudioDecoder();
    if (!reference->open(path) || !reference->setOutputFormat(double(wantedRate), 2)) {
        dispose();
        return 0;
    }
    // The length at the wanted rate, so that callers' buffers hold the whole converted sound.
    const int64_t length = reference->outputFrames();
    if (length < 0 || uint64_t(length) >= kMaxFrames) {
        dispose();
        return 0;
    }
    frames = uint32_t(length);
    return frames;
}

bool QxAudioFileDecoder::getData(float* left, float* right) {
    if (!reference || !left || !right) return false;
    float* out[2] = {left, right};
    const int64_t got = reference->read(out, frames);
    dispose();
    if (got < 0) return false;
    // A file shorter than its header said leaves silence, not whatever the buffers held.
    std::fill(left + got, left + frames, 0.0f);
    std::fill(right + got, right + frames, 0.0f);
    return true;
}
