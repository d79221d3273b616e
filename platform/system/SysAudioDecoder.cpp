#include "SysAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sndfile.h>
#include <vector>

namespace qxsys {

namespace {

constexpr int64_t kReadFrames = 4096;
// The interpolation kernel: a sinc over kZeroCrossings crossings on each side, shaped by a
// four-term Blackman-Harris window and tabulated at kTableSteps points per crossing.
constexpr int kZeroCrossings = 16;
constexpr int kTableSteps = 512;
// Pass band edge as a share of the lower Nyquist frequency; the rest is the window's transition
// band, so that little folds back when the rate goes down.
constexpr double kCutoff = 0.95;
// Input frames the window may hold behind the oldest one still needed before it is compacted.
constexpr int64_t kWindowSlack = 65536;

const std::vector<float>& kernelTable() {
    static const std::vector<float> table = [] {
        constexpr int n = kZeroCrossings * kTableSteps;
        std::vector<float> t(n + 2, 0.0f); // one zero past the end for the interpolation
        const double pi = std::numbers::pi;
        for (int i = 0; i <= n; ++i) {
            const double u = double(i) / kTableSteps;
            const double x = u / kZeroCrossings;
            const double sinc = i == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
            const double w = 0.35875 + 0.48829 * std::cos(pi * x) + 0.14128 * std::cos(2 * pi * x) +
                             0.01168 * std::cos(3 * pi * x);
            t[size_t(i)] = float(sinc * w);
        }
        t[size_t(n)] = 0.0f;
        return t;
    }();
    return table;
}

} // namespace

struct SysAudioDecoder::State {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    double rate = 0.0;
    int channels = 2;
    int64_t produced = 0; // output frames handed out since the last rewind
    int64_t taken = 0;    // file frames read since the last rewind
    bool ended = false;   // no more file frames (end of the file or of its stated length)
    // Input frames [windowStart, windowStart + window[0].size()) of every output channel.
    std::vector<float> window[kMaxOutputChannels];
    int64_t windowStart = 0;
    std::vector<float> interleaved;
    std::vector<double> weights;

    ~State() { closeFile(); }

    void closeFile() {
        if (file) sf_close(file);
        file = nullptr;
        info = SF_INFO{};
        rate = 0.0;
        channels = 2;
        resetReading();
    }

    void resetReading() {
        produced = taken = 0;
        ended = false;
        windowStart = 0;
        for (auto& w : window) w.clear();
    }

    bool rewind() {
        if (taken > 0 && sf_seek(file, 0, SEEK_SET) != 0) return false;
        resetReading();
        return true;
    }

    int sourceChannel(int c) const { return std::min(c, info.channels - 1); }

    // Reads up to maxFrames file frames (never past the stated length) into `interleaved`: the
    // count, 0 at the end, -1 on a decoding fault.
    int64_t pull(int64_t maxFrames) {
        if (ended) return 0;
        const int64_t want = std::min(maxFrames, int64_t(info.frames) - taken);
        if (want <= 0) {
            ended = true;
            return 0;
        }
        interleaved.resize(size_t(want) * size_t(info.channels));
        const sf_count_t got = sf_readf_float(file, interleaved.data(), want);
        if (got <= 0) {
            if (sf_error(file) != SF_ERR_NO_ERROR) return -1;
            ended = true;
            return 0;
        }
        taken += got;
        return got;
    }

    int64_t windowEnd() const { return windowStart + int64_t(window[0].size()); }

    // Makes the window reach input frame `last` (or the end of the input); false on a fault.
    bool fillTo(int64_t last) {
        while (!ended && windowEnd() <= last) {
            const int64_t got = pull(kReadFrames);
            if (got < 0) return false;
            for (int c = 0; c < channels; ++c) {
                const int src = sourceChannel(c);
                auto& w = window[c];
                const size_t at = w.size();
                w.resize(at + size_t(got));
                for (int64_t i = 0; i < got; ++i)
                    w[at + size_t(i)] = interleaved[size_t(i) * size_t(info.channels) + size_t(src)];
            }
        }
        return true;
    }

    void dropBefore(int64_t first) {
        if (first - windowStart <= kWindowSlack) return;
        const int64_t drop = std::min(first - windowStart, int64_t(window[0].size()));
        for (int c = 0; c < channels; ++c) window[c].erase(window[c].begin(), window[c].begin() + drop);
        windowStart += drop;
    }

    int64_t readDirect(float* const* out, int64_t count) {
        int64_t done = 0;
        while (done < count) {
            const int64_t got = pull(std::min(kReadFrames, count - done));
            if (got < 0) return -1;
            if (got == 0) break;
            for (int c = 0; c < channels; ++c) {
                const int src = sourceChannel(c);
                float* dst = out[c] + done;
                for (int64_t i = 0; i < got; ++i)
                    dst[i] = interleaved[size_t(i) * size_t(info.channels) + size_t(src)];
            }
            done += got;
        }
        return done;
    }

    int64_t readResampled(float* const* out, int64_t count) {
        const auto& table = kernelTable();
        const double step = double(info.samplerate) / rate;
        const double scale = std::min(1.0, rate / double(info.samplerate)) * kCutoff;
        const double half = kZeroCrossings / scale;
        const double toTable = scale * kTableSteps;
        constexpr double tableEnd = double(kZeroCrossings * kTableSteps);
        int64_t done = 0;
        for (; done < count; ++done) {
            const double t = double(produced + done) * step;
            const int64_t lo = int64_t(std::ceil(t - half));
            const int64_t hi = int64_t(std::floor(t + half));
            if (!fillTo(hi)) return -1;
            if (ended && t >= double(windowEnd())) break; // past the last input frame
            weights.resize(size_t(hi - lo + 1));
            double sum = 0.0;
            for (int64_t j = lo; j <= hi; ++j) {
                const double x = std::abs(t - double(j)) * toTable;
                double w = 0.0;
                if (x < tableEnd) {
                    const size_t i = size_t(x);
                    const double f = x - double(i);
                    w = table[i] + f * (table[i + 1] - table[i]);
                }
                weights[size_t(j - lo)] = w;
                sum += w;
            }
            // Frames before the start or past the end of the file count as silence; dividing by
            // the whole kernel's sum keeps a constant signal constant.
            const int64_t first = std::max(lo, windowStart);
            const int64_t last = std::min(hi, windowEnd() - 1);
            for (int c = 0; c < channels; ++c) {
                const float* in = window[c].data();
                double acc = 0.0;
                for (int64_t j = first; j <= last; ++j) acc += weights[size_t(j - lo)] * in[j - windowStart];
                out[c][done] = sum != 0.0 ? float(acc / sum) : 0.0f;
            }
            dropBefore(lo);
        }
        return done;
    }
};

SysAudioDecoder::SysAudioDecoder() : state(std::make_unique<State>()) {}

SysAudioDecoder::~SysAudioDecoder() = default;

bool SysAudioDecoder::open(const char* path) {
    state->closeFile();
    if (!path || !*path) return false;
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) return false;
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
        sf_close(file);
        return false;
    }
    state->file = file;
    state->info = info;
    state->rate = double(info.samplerate);
    state->channels = kMaxOutputChannels;
    return true;
}

void SysAudioDecoder::close() {
    state->closeFile();
}

bool SysAudioDecoder::isOpen() const {
    return state->file != nullptr;
}

int64_t SysAudioDecoder::fileFrames() const {
    return state->file ? int64_t(state->info.frames) : 0;
}

double SysAudioDecoder::fileRate() const {
    return state->file ? double(state->info.samplerate) : 0.0;
}

int SysAudioDecoder::fileChannels() const {
    return state->file ? state->info.channels : 0;
}

bool SysAudioDecoder::setOutputFormat(double rate, int channels) {
    if (!state->file) return false;
    if (!(rate >= kMinOutputRate && rate <= kMaxOutputRate)) return false; // NaN too
    if (channels < 1 || channels > kMaxOutputChannels) return false;
    if (!state->rewind()) return false;
    state->rate = rate;
    state->channels = channels;
    return true;
}

double SysAudioDecoder::outputRate() const {
    return state->rate;
}

int SysAudioDecoder::outputChannels() const {
    return state->file ? state->channels : 0;
}

int64_t SysAudioDecoder::outputFrames() const {
    if (!state->file) return 0;
    const int64_t frames = state->info.frames;
    const int64_t fileRate = state->info.samplerate;
    const double rate = state->rate;
    if (rate == double(fileRate)) return frames;
    if (rate == std::floor(rate) && frames < (int64_t(1) << 40)) {
        // Whole rates: exact in integers (frames < 2^40 and rates <= 1e6 stay below 2^63).
        const int64_t out = int64_t(rate);
        return (frames * out + fileRate - 1) / fileRate;
    }
    return int64_t(std::ceil(double(frames) * rate / double(fileRate)));
}

int64_t SysAudioDecoder::read(float* const* channels, int64_t count) {
    if (!state->file || !channels || count < 0) return -1;
    for (int c = 0; c < state->channels; ++c)
        if (!channels[c]) return -1;
    count = std::min(count, outputFrames() - state->produced);
    if (count <= 0) return 0;
    const bool direct = state->rate == double(state->info.samplerate);
    const int64_t done = direct ? state->readDirect(channels, count) : state->readResampled(channels, count);
    if (done < 0) return -1;
    state->produced += done;
    return done;
}

} // namespace qxsys
