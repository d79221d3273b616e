/*
 * Keeps one sample in memory as 16-bit arrays, one per channel, and edits, saves and serialises
 * it. Every replacement of the arrays follows the same order: build the new arrays first, lock,
 * swap the pointers and length, unlock, then free the old arrays. Players bracket their reads with
 * beginPlay and endPlay. Edits such as mult, normalize and xfade write the arrays in place. write
 * and readRecord share one record layout: marker, version, count, embed flag, loop start, loop end
 * and loop flag, then either the rate, channel count, packed sample words and name, or only the
 * file path.
 */
#include "QxSampleData.h"

#include "QxAudiofile.h"
#include "QxMSGBOX.h"
#include "QxString.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// Truncates toward zero and then clamps, so 40000.7 becomes 32767 and -1.9 becomes -1.
int16_t limitToShort(double value) {
    return int16_t(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

// Zeroed array of count samples, or null.
int16_t* newSamples(size_t count) {
    // A count of zero still allocates one element, so a non-null result always has room for a
    // guard sample; the trailing () zero-fills the array.
    return new (std::nothrow) int16_t[count == 0 ? 1 : count]();
}

// Samples 2k in the low half of word k, 2k + 1 in the high half.
void packSamples(const int16_t* samples, int32_t length, std::vector<uint32_t>& words) {
    // Rounds up, so length 5 gives 3 words and reads indices 0 through 5; for an odd length the
    // array must hold length + 1 samples.
    const size_t count = (size_t(length) + 1) / 2;
    words.assign(count, 0);
    for (size_t k = 0; k < count; ++k) {
        // For an odd length the high half carries the guard sample at index length.
        const auto low = uint16_t(samples[2 * k]);
        const auto high = uint16_t(samples[2 * k + 1]);
        words[k] = uint32_t(low) | (uint32_t(high) << 16);
    }
}

void unpackSamples(const std::vector<uint32_t>& words, int32_t length, int16_t* samples) {
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t word = words[size_t(i) / 2];
        // Odd indices take the high half, so i = 3 reads word 1 shifted right by 16; the cast
        // through uint16_t keeps the original bit pattern, sign included.
        samples[i] = int16_t(uint16_t((i & 1) ? word >> 16 : word & 0xFFFF));
    }
}

// Success is judged only by the chunk's overrun flag, so an overrun left from an earlier read also
// gives false.
bool readWords(QxChunk& chunk, std::vector<uint32_t>& words, size_t count) {
    words.assign(count, 0);
    if (count == 0) return true;
    chunk.getBytes(reinterpret_cast<unsigned char*>(words.data()), unsigned(count * 4));
    return !chunk.hasOverrun();
}

} // namespace

std::string qxPlainFileName(const std::string& name) {
    return getFileNameWithExtension(name);
}

// Takes the lock so that a player between beginPlay and endPlay finishes before the arrays go;
// right is freed separately only when it is its own array.
QxSampleData::~QxSampleData() {
    lock();
    delete[] left;
    if (right != left) delete[] right;
    left = right = nullptr;
    length = 0;
    unlock();
}

// locked is raised before inUse is polled, the reverse of beginPlay's order; the 1 ms polling has
// no limit and waits as long as a player holds the arrays.
void QxSampleData::lock() {
    locked.store(1);
    while (inUse.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool QxSampleData::beginPlay() {
    // In use first, then the lock: with the loading side doing the opposite, one of the two
    // always sees the other.
    inUse.fetch_add(1);
    if (locked.load() == 0) return true;
    // Undo the raise so that a waiting lock can finish; the caller then has nothing to end.
    inUse.fetch_sub(1);
    return false;
}

void QxSampleData::endPlay() {
    inUse.fetch_sub(1);
}

// The old arrays are detached under the lock but freed after unlock, so beginPlay refuses players
// only for the pointer swap. Loop points, rate and valid keep their values.
void QxSampleData::clear() {
    lock();
    int16_t* oldLeft = left;
    int16_t* oldRight = right;
    left = right = nullptr;
    length = 0;
    lengthFloat = 0.0f;
    unlock();
    delete[] oldLeft;
    if (oldRight != oldLeft) delete[] oldRight;
    path = "empty";
    name = "empty";
}

// Everything is decoded and converted before the lock is taken, and every failure returns before
// it, so the current sample stays as it was. Samples arrive as floats and are scaled by 32767 into
// n + 1 shorts; the guard at n repeats sample 0.
bool QxSampleData::load(const char* filePath, void (*progress)(float, void*), void* context) {
    if (!filePath) return false;
    QxAudiofile file(44100);
    file.progressCallback = progress;
    file.progressContext = context;
    if (file.openafread(filePath) != QxAudiofile::kOk) return false;
    const int n = file.getnumsamples();
    // A negative count from the reader is treated as a failed open.
    if (n < 0) return false;
    std::unique_ptr<int16_t[]> newLeft(newSamples(size_t(n) + 1));
    std::unique_ptr<int16_t[]> newRight(newSamples(size_t(n) + 1));
    std::unique_ptr<float[]> floatLeft(new (std::nothrow) float[size_t(n) + 1]());
    std::unique_ptr<float[]> floatRight(new (std::nothrow) float[size_t(n) + 1]());
    if (!newLeft || !newRight || !floatLeft || !floatRight) return false;
    if (!file.readfloat(floatLeft.get(), floatRight.get())) return false;
    for (int i = 0; i < n; ++i) {
        // For example 0.5 × 32767 = 16383.5 truncates to 16383, and 1.2 × 32767 = 39320.4 clamps
        // to 32767.
        newLeft[i] = limitToShort(double(floatLeft[i] * 32767.0f));
        newRight[i] = limitToShort(double(floatRight[i] * 32767.0f));
    }
    // The float copies are freed before the swap, so they and the old arrays are never all held at
    // once.
    floatLeft.reset();
    floatRight.reset();
    const bool stereo = file.getnumchan() >= 2;

    lock();
    int16_t* oldLeft = left;
    int16_t* oldRight = right;
    length = n;
    lengthFloat = float(n);
    left = newLeft.release();
    // With n = 0 the array has a single element and the guard copies itself.
    left[n] = left[0];
    if (stereo) {
        right = newRight.release();
        right[n] = right[0];
    } else {
        // For a mono file newRight is never released, so the unique_ptr frees it on return.
        right = nullptr;
    }
    sampleRate = float(file.getsrate());
    unlock();
    delete[] oldLeft;
    if (oldRight != oldLeft) delete[] oldRight;

    // Set after unlock. loopStart keeps its old value, and firstZeroCrossing keeps its old value
    // when the new sample has no rising crossing.
    path = filePath;
    name = getFileNameWithoutExtension(filePath);
    loopEnd = n;
    findFirstZeroCross();
    valid = 1;
    newFileLoaded = 1;
    return true;
}

// Copies count samples into arrays of count + kGuardSamples; only the guard at index count is set
// (to sample 0), and the rest stay zero.
void QxSampleData::load(const short* leftIn, const short* rightIn, int count, float rate) {
    if (!leftIn || count < 0) return;
    std::unique_ptr<int16_t[]> newLeft(newSamples(size_t(count) + kGuardSamples));
    std::unique_ptr<int16_t[]> newRight(rightIn ? newSamples(size_t(count) + kGuardSamples) : nullptr);
    if (!newLeft || (rightIn && !newRight)) return;
    std::memcpy(newLeft.get(), leftIn, size_t(count) * sizeof(int16_t));
    if (rightIn) std::memcpy(newRight.get(), rightIn, size_t(count) * sizeof(int16_t));

    // clear resets path and name to "empty", so they are saved here and restored afterwards.
    const std::string keptPath = path;
    const std::string keptName = name;
    // Between this clear and the next lock the sample is empty (null arrays, length 0), so a
    // player starting then sees no samples.
    clear();
    path = keptPath;
    name = keptName;

    lock();
    length = count;
    lengthFloat = float(count);
    left = newLeft.release();
    right = newRight.release();
    left[count] = left[0];
    if (right) right[count] = right[0];
    sampleRate = rate;
    valid = 1;
    // The change callback runs while the lock is held, so beginPlay refuses players for as long as
    // it takes.
    if (changeCallback) changeCallback(this, callbackContext);
    unlock();
    findFirstZeroCross();
}

// Writes folder, '/', the plain name and ".wav". Samples are scaled by 2^-15, so -32768 maps to
// -1.0. The left buffer is passed for both sides, and only length frames are written.
int QxSampleData::save(const char* folder) {
    std::string file = folder ? folder : "";
    // A null or empty folder leaves a bare file name, relative to the working directory.
    if (!file.empty() && file.back() != '/') file += '/';
    // The name may come from a chunk record: only its last component joins the folder.
    file += qxPlainFileName(name) + ".wav";
    if (file.size() > 1023 || !left || length < 0) return 0;
    QxAudiofile audio(44100);
    if (audio.openafwrite(file.c_str()) != 1) return 0;
    std::vector<float> samples(size_t(length) + 1);
    for (int32_t i = 0; i < length; ++i) samples[size_t(i)] = float(left[i]) * 3.0517578e-5f;
    audio.writefloat(samples.data(), samples.data(), length);
    return 0;
}

// The absolute value of -32768 is 32768, so the peak can exceed 32767; a right pointer equal to
// left is simply scanned twice.
float QxSampleData::getMax() const {
    if (length < 1) return 0.0f;
    int peak = 0;
    for (const int16_t* channel : {left, right}) {
        if (!channel) continue;
        for (int32_t i = 0; i < length; ++i) peak = std::max(peak, std::abs(int(channel[i])));
    }
    return float(peak);
}

// Includes the guard at index length so that it stays equal to the scaled sample it repeats; a
// right array shared with left is skipped so it is not scaled twice.
void QxSampleData::mult(float factor) {
    if (length < 0) return;
    for (int16_t* channel : {left, hasSecondChannel() ? right : nullptr}) {
        if (!channel) continue;
        for (int32_t i = 0; i <= length; ++i) channel[i] = limitToShort(double(channel[i]) * factor);
    }
}

void QxSampleData::normalize(float target) {
    if (length < 1) return;
    const float peak = getMax();
    // A silent sample is left alone instead of dividing by zero.
    if (peak == 0.0f) return;
    // For example, a peak of 16219.665 with target 1 gives factor 2.
    const double factor = double(target * kNormalizePeak / peak);
    for (int16_t* channel : {left, hasSecondChannel() ? right : nullptr}) {
        if (!channel) continue;
        for (int32_t i = 0; i < length; ++i) channel[i] = limitToShort(double(channel[i]) * factor);
    }
}

// Zero samples make the product zero, so a crossing needs a strict sign change: -3 at i followed
// by 5 at i + 1 returns i + 1. A negative from starts at 0.
int QxSampleData::risingCrossingFrom(int from) const {
    if (!left) return -1;
    for (int32_t i = std::max(from, 0); i + 1 < length; ++i)
        if (int(left[i]) * int(left[i + 1]) < 0 && left[i + 1] > 0) return i + 1;
    return -1;
}

// Start is resolved first, against the old loopEnd, and then end against the new loopStart. Each
// point moves only when a crossing exists and the start stays below the end.
void QxSampleData::setLoop(int start, int end) {
    if (!left) return;
    const int s = std::max(start == -1 ? loopStart : start, 0);
    if (s < length) {
        const int k = risingCrossingFrom(s);
        if (k >= 0 && k < loopEnd) loopStart = k;
    }
    const int e = std::max(end == -1 ? loopEnd : end, 0);
    if (e < length) {
        const int k = risingCrossingFrom(e);
        if (k >= 0 && k - 1 >= loopStart) loopEnd = k;
    }
}

// -1 picks the current loop point; the point keeps its value when no crossing lies ahead or when
// moving it would cross the other point.
void QxSampleData::nextZero(bool start, int from) {
    if (!left) return;
    if (from == -1) from = start ? loopStart : loopEnd;
    if (std::max(from, 0) >= length) return;
    const int k = risingCrossingFrom(from);
    if (k < 0) return;
    if (start) {
        if (k < loopEnd) loopStart = k;
    } else if (k - 1 >= loopStart) {
        loopEnd = k;
    }
}

// Scans backward from p - 1 to 1 and returns the negative sample just before a rising crossing,
// one less than risingCrossingFrom would give. For example, -4 at 10 and 6 at 11 with from 20
// returns 10. With no array or p < 2 it returns p unchanged; when nothing is found it returns 1
// and moves no loop point.
int QxSampleData::prevZero(bool start, int from) {
    if (from == -1) from = start ? loopStart : loopEnd;
    const int p = std::min(from, length - 1);
    if (!left || p < 2) return p;
    for (int i = p - 1; i >= 1; --i) {
        if (int(left[i]) * int(left[i + 1]) < 0 && left[i] < 0) {
            // The last negative sample before the rising crossing.
            if (start) {
                if (i + 1 <= loopEnd) loopStart = i;
            } else if (i > loopStart) {
                loopEnd = i;
            }
            return i;
        }
    }
    return 1;
}

// Records the first positive sample that follows a negative one.
void QxSampleData::findFirstZeroCross() {
    if (!left || length < 2) return;
    for (int32_t i = 1; i < length; ++i) {
        if (int(left[i - 1]) * int(left[i]) < 0 && left[i] > 0) {
            firstZeroCrossing = i;
            return;
        }
    }
}

// Only the length shrinks; the arrays keep their size. For example, length 100 with count 150
// leaves length 0, and loopEnd is pulled down to the new length while loopStart is not.
void QxSampleData::cutEnd(int count) {
    // A count beyond the sample would make the length negative and lead writers past the arrays.
    if (count <= 0) return;
    count = std::min(count, length);
    length -= count;
    lengthFloat = float(length);
    if (loopEnd > length) loopEnd = length;
}

void QxSampleData::cutStart(int count) {
    if (count <= 0 || !left) return;
    count = std::min(count, length);
    // Works on its own array because the buffer load copies the source before its clear frees the
    // old arrays; loop points are not shifted by count.
    load(left + count, hasSecondChannel() ? right + count : nullptr, length - count, sampleRate);
}

// Writes the n samples ending at loopEnd, mixing in the n samples ending at loopStart with weight
// i/n. For n = 4 the weights are 0, 0.25, 0.5 and 0.75. Because loopEnd - loopStart is at least n,
// the written range never overlaps the range that is read.
void QxSampleData::xfade(int n) {
    const int s = loopStart;
    const int e = loopEnd;
    // In 64 bits: loop points from a record may lie anywhere.
    if (!(s >= n && int64_t(e) - s >= n && e <= length && left)) {
        QxMSGBOX("xfade problem: loops: %d, loope :%d xfadesize %d samplesize:%d name:%s", s, e, n, length,
                 name.c_str());
        return;
    }
    if (n <= 0) return;
    const float step = 1.0f / float(n);
    for (int16_t* channel : {left, hasSecondChannel() ? right : nullptr}) {
        if (!channel) continue;
        for (int i = 0; i < n; ++i) {
            const float w = float(i) * step;
            const float mixed = float(channel[e - n + i]) * (1.0f - w) + float(channel[s - n + i]) * w;
            // The two weights sum to 1, so the mix stays between its inputs and fits a short
            // without clamping.
            channel[e - n + i] = int16_t(std::trunc(mixed));
        }
    }
}

// An empty record writes five zeros after the header, which readRecord takes as count 0. With no
// array the count is written as 0, so the record ends after the loop flag.
void QxSampleData::write(QxChunk& chunk) {
    chunk.addInt(int(kRecordMarker));
    chunk.addInt(kRecordVersion);
    if (writeEmptyRecord) {
        for (int i = 0; i < 5; ++i) chunk.addInt(0);
        return;
    }
    const int32_t n = left ? length : 0;
    chunk.addInt(n);
    chunk.addInt(embedSamples ? 1 : 0);
    chunk.addInt(loopStart);
    chunk.addInt(loopEnd);
    chunk.addInt(loopOn ? 1 : 0);
    if (n <= 0) return;
    if (embedSamples) {
        chunk.addFloat(sampleRate);
        const bool stereo = hasSecondChannel();
        chunk.addInt(stereo ? 2 : 1);
        std::vector<uint32_t> words;
        for (const int16_t* channel : {left, stereo ? right : nullptr}) {
            if (!channel) continue;
            // For an odd n the last word's high half carries the guard sample.
            packSamples(channel, n, words);
            chunk.writeBytes(words.data(), unsigned(words.size() * 4));
        }
        chunk.addString(name.c_str());
    } else {
        chunk.addString(path.c_str());
    }
}

int QxSampleData::read(QxChunk& chunk, bool skip) {
    // The record's own reads decide; an overrun from before stays marked for the caller.
    const bool before = chunk.hasOverrun();
    chunk.clearOverrun();
    const int result = readRecord(chunk, skip);
    if (before) chunk.setOverrun();
    return result;
}

// Returns 2 for a newer version, 0 on overrun and 3 for a negative count. A record whose first int
// is not the marker is read as version 0, with that int as the count. Version 0 embedded records
// carry no rate, so the current rate is kept.
int QxSampleData::readRecord(QxChunk& chunk, bool skip) {
    int version = 0;
    int32_t count = chunk.getInt();
    if (uint32_t(count) == kRecordMarker) {
        version = chunk.getInt();
        count = chunk.getInt();
    }
    if (version > kRecordVersion) return 2;
    const bool embed = chunk.getInt() != 0;
    const int32_t newLoopStart = chunk.getInt();
    const int32_t newLoopEnd = chunk.getInt();
    const bool newLoopOn = chunk.getInt() != 0;
    if (chunk.hasOverrun()) return 0;
    if (count < 0) return 3;

    auto applyLoop = [&] {
        loopStart = newLoopStart;
        loopEnd = newLoopEnd;
        loopOn = newLoopOn ? 1 : 0;
    };

    if (count == 0) {
        if (!skip) {
            clear();
            applyLoop();
            valid = 1;
        }
        return 1;
    }

    if (embed) {
        float rate = sampleRate;
        if (version > 0) rate = chunk.getFloat();
        const int channels = chunk.getInt();
        const size_t wordsEach = (size_t(count) + 1) / 2;
        // Any channel count of 2 or more reads two channels; a count below 1 reads none.
        const size_t channelCount = channels < 1 ? 0 : (channels >= 2 ? 2 : 1);
        // A forged count must not make us allocate what the chunk cannot hold.
        if (chunk.hasOverrun() || wordsEach * channelCount > chunk.getBytesRemaining() / 4) {
            chunk.setOverrun();
            return 0;
        }
        std::vector<uint32_t> leftWords, rightWords;
        // The results are not checked here; a single overrun check after the name covers both
        // channels.
        if (channelCount >= 1) readWords(chunk, leftWords, wordsEach);
        if (channelCount >= 2) readWords(chunk, rightWords, wordsEach);
        std::string newName;
        chunk.getString(newName);
        if (chunk.hasOverrun()) return 0;
        // Skipping consumes the whole record without touching this object.
        if (skip) return 1;

        std::unique_ptr<int16_t[]> newLeft, newRight;
        if (channelCount >= 1) {
            newLeft.reset(newSamples(size_t(count) + kGuardSamples));
            if (channelCount >= 2) newRight.reset(newSamples(size_t(count) + kGuardSamples));
            if (!newLeft || (channelCount >= 2 && !newRight)) return 0;
            unpackSamples(leftWords, count, newLeft.get());
            if (newRight) unpackSamples(rightWords, count, newRight.get());
            // Guards: the samples playback continues with after the last one.
            const int32_t from = newLoopOn && newLoopStart >= 0 && newLoopStart < count ? newLoopStart : 0;
            // Fills kGuardSamples - 1 guards, wrapping from the loop start when looping. For
            // example, count 3 from 1 gives guards 1, 2, 0, 1; the last slot stays zero.
            for (int g = 0; g < kGuardSamples - 1; ++g) {
                const int32_t source = (from + g) % count;
                newLeft[size_t(count) + size_t(g)] = newLeft[size_t(source)];
                if (newRight) newRight[size_t(count) + size_t(g)] = newRight[size_t(source)];
            }
        }
        // clear frees the old arrays under its own lock; the new ones are installed under a second
        // lock.
        clear();
        lock();
        applyLoop();
        // A record without channels holds no samples, whatever length it names.
        length = newLeft ? count : 0;
        lengthFloat = float(length);
        left = newLeft.release();
        right = newRight.release();
        sampleRate = rate;
        name = newName;
        valid = 1;
        unlock();
        return 1;
    }

    std::string newPath;
    chunk.getString(newPath);
    if (chunk.hasOverrun()) return 0;
    if (skip) return 1;
    clear();
    applyLoop();
    int result = 1;
    // An empty path or "empty" means the record names no file, and the object is left cleared.
    if (!newPath.empty() && newPath != "empty") {
        // A failed load leaves no samples but keeps the record's path and name, and read returns
        // 0.
        if (!load(newPath.c_str(), nullptr, nullptr)) {
            // Kept so that the owner can look for the file later (reaload looks by name).
            path = newPath;
            name = getFileNameWithoutExtension(newPath);
            result = 0;
        } else {
            // A file load only moves the loop end; the record's loop points hold.
            applyLoop();
        }
    }
    valid = 1;
    return result;
}
