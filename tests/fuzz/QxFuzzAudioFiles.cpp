// The audio file readers as fuzz targets: the WAV and AIFF/AIFC parsers of the sampler files and
// the older reader, each followed by a full read into buffers of exactly the reported size.
#include "FuzzTargets.h"
#include "QxAudioFileAIFF.h"
#include "QxAudioFileWAV.h"
#include "QxAudiofile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// A parse that succeeds must describe sample data that lies inside the file.
void readAll(QxAudioFileBase& file, uint32_t frames, size_t size) {
    // A frame count of zero gives nothing to read, so the bounds below are checked only when the
    // parser reported frames.
    if (frames == 0) return;
    // The sum is taken in 64 bits so that a large dataStart plus dataSize cannot wrap around and
    // pass as a small offset.
    if (uint64_t(file.dataStart) + file.dataSize > size)
        broken("sample data reported past the end of the file");
    if (uint64_t(frames) * qxAudioFrameBytes(file.sampleType) > file.dataSize)
        broken("more frames reported than the sample data holds");
    // Each channel holds exactly the reported number of frames, so any sample that getData writes
    // past that count lands outside the vectors.
    std::vector<float> left(frames), right(frames);
    file.getData(left.data(), right.data());
}

void readOlder(const std::string& path, size_t size) {
    QxAudiofile older(44100);
    // The older reader is made with a rate of 44100; when it refuses the file, there is nothing
    // more to check.
    if (older.openafread(path.c_str()) != QxAudiofile::kOk) return;
    const int n = older.getnumsamples();
    // Samples times channels times bytes per sample must fit in the file. For example, 1000
    // samples in 2 channels at 16 bits need 4000 bytes, so a 3999-byte file aborts.
    if (n < 0 || uint64_t(n) * uint64_t(older.getnumchan()) * uint64_t(older.getbitrate() / 8) > size)
        broken("the older reader reported more samples than the file holds");
    std::vector<float> left(size_t(n) + 1), right(size_t(n) + 1);
    older.readfloat(left.data(), right.data());
}

std::vector<uint8_t> written(QxAudioFileBase& writer, const std::string& path, uint32_t frames,
                             uint32_t rate) {
    std::vector<float> left(frames + 1), right(frames + 1); // never empty: setData wants real channels
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = std::sin(float(i) * 0.1f);
        // The right channel is the negated left, so the two channels of a seed always differ.
        right[i] = -left[i];
    }
    // If either the header or the data write fails, the result is an empty vector, which the seed
    // loop leaves out.
    if (!writer.writeFile(path.c_str(), frames, rate, 0) ||
        !writer.setData(left.data(), right.data(), frames, true))
        return {};
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

} // namespace

int qxFuzzWavFile(const uint8_t* data, size_t size) {
    const std::string path = qxFuzzWrite("input.wav", data, size);
    QxAudioFileWAV wav;
    // The frame count that openFile returns is the one readAll checks against the parsed data
    // offsets.
    readAll(wav, wav.openFile(path.c_str(), nullptr, 44100.0f), size);
    readOlder(path, size);
    return 0;
}

int qxFuzzAiffFile(const uint8_t* data, size_t size) {
    const std::string path = qxFuzzWrite("input.aif", data, size);
    QxAudioFileAIFF aiff;
    readAll(aiff, aiff.openFile(path.c_str(), nullptr, 44100.0f), size);
    readOlder(path, size);
    return 0;
}

std::vector<std::vector<uint8_t>> qxFuzzAudioSeeds(const std::string& target) {
    std::vector<std::vector<uint8_t>> seeds;
    const bool wav = target == "wav_file";
    // Seeds with no frames, a few frames and a few hundred frames, each written by the format the
    // target names.
    for (uint32_t frames : {0u, 3u, 300u}) {
        QxAudioFileWAV w;
        QxAudioFileAIFF a;
        // Only the target "wav_file" uses the WAV writer; any other name gets the AIFF writer.
        QxAudioFileBase& writer = wav ? static_cast<QxAudioFileBase&>(w) : a;
        auto bytes = written(writer, qxFuzzScratch() + (wav ? "/seed.wav" : "/seed.aif"), frames, 44100);
        if (!bytes.empty()) seeds.push_back(std::move(bytes));
    }
    return seeds;
}
