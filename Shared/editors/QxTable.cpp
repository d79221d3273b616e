/*
 * Implements the step table: a buffer of size floats plus one guard element, resized by setSize,
 * read and written through range-checked accessors, edited by shift, fill, random and filter
 * routines, and saved as a chunk record. A BusyScope sets the busy bit in flags and stores in the
 * thread-local editingTable which table this thread is rebuilding, so blocked() turns away only
 * other threads. Nested scopes on one table leave clearing the bit to the outermost scope.
 * setValue and setValueRelative go through storeStep, which copies step 0 into the guard so that
 * interpolation past the last step reads step 0. Relative values map minValue..maxValue onto 0..1
 * for chunk records, morphing and the random routines.
 */
#include "QxTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QxAligned.h"
#include "QxChunkRead.h"
#include "QxLIB.h"

QxTable* QxTable::copyTable = nullptr;
// The table this thread is rewriting inside its innermost BusyScope. While a scope on table B is
// nested inside one on table A, A counts as blocked on this thread too.
thread_local const QxTable* QxTable::editingTable = nullptr;

namespace {

// Largest step count whose buffer (steps + 1 floats) can be asked for without overflow.
constexpr unsigned long kMaxSteps = std::numeric_limits<size_t>::max() / sizeof(float) - 2;

// Offset that setValue, storeRelative and checkForRepeat add or subtract so that neighbouring
// steps differ when kNoRepeats is set.
constexpr float kRepeatNudge = 0.0001f;

// Examples: 1.5 gives 1 and -0.2 gives 0.
float clamp01(float r) {
    // NaN becomes 0.
    return r > 1.0f ? 1.0f : (r >= 0.0f ? r : 0.0f);
}

// A NaN value passes through unchanged, because neither comparison holds for it.
float clampToRange(float value, float minimum, float maximum) {
    return value > maximum ? maximum : std::max(value, minimum);
}

} // namespace

// outermost is false when this thread already has a scope on the same table. That inner scope then
// leaves the bit for the outer one to clear.
QxTable::BusyScope::BusyScope(QxTable& t)
    : table(t), previousEditor(editingTable), outermost(editingTable != &t) {
    table.flags.fetch_or(kBusy, std::memory_order_acq_rel);
    editingTable = &table;
}

// The previous editor is restored before the bit is cleared. A nested scope never clears the bit,
// so the table stays busy until the outermost scope ends.
QxTable::BusyScope::~BusyScope() {
    editingTable = previousEditor;
    if (outermost) table.flags.fetch_and(~kBusy, std::memory_order_acq_rel);
}

// size starts at 0, so a request for 0 steps returns at once. Storing the default flags afterwards
// replaces whatever bits setSize left behind.
QxTable::QxTable(QxSystemInfo& info, unsigned long steps)
    : sysInfo(info), loopEnd(static_cast<float>(steps)) {
    setSize(steps, kQxTableCopyFresh);
    flags.store(kDefaultFlags, std::memory_order_release);
}

QxTable::~QxTable() {
    releaseBuffer(values);
    values = nullptr;
    size = 0;
    // Clearing copyTable keeps a later paste from reading a destroyed table.
    if (copyTable == this) copyTable = nullptr;
}

// Runs without a BusyScope and leaves the busy bit as it is. With size 0 every ranged read returns
// 0 and every ranged write is dropped.
void QxTable::dealloc() {
    releaseBuffer(values);
    values = nullptr;
    size = 0;
}

bool QxTable::blocked() const {
    // Once setSize(0) has left the bit set with no scope open, every thread is blocked, including
    // the owner.
    return (flags.load(std::memory_order_acquire) & kBusy) != 0 && editingTable != this;
}

void QxTable::releaseBuffer(float* buffer) {
    if (!buffer) return;
    // The memory manager sees the buffer only while kResetMemory is set, matching the registration
    // in setSize.
    if (hasFlag(kResetMemory) && sysInfo.memoryManager) sysInfo.memoryManager->removeResetMemory(buffer);
    QxDeAlocAligned(buffer);
}

float QxTable::relativeOf(float value) const {
    const float width = std::fabs(maxValue - minValue);
    // Example: with min 0 and max 10, a value of 2.5 gives 0.25.
    if (!(width > 0.0f)) return 0.0f; // an empty range has no relative position
    return clamp01((value - minValue) / width);
}

// The caller keeps position in [0, size), so i + 1 is at most size, the guard. Example: with
// values[2]=1 and values[3]=3, position 2.25 gives 1 + 0.25·2 = 1.5.
float QxTable::interpolateAt(float position) const {
    const auto i = static_cast<uint64_t>(position);
    return values[i] + (position - static_cast<float>(i)) * (values[i + 1] - values[i]);
}

// The caller guarantees step < size.
void QxTable::storeStep(unsigned long step, float value) {
    values[step] = value;
    if (step == 0) values[size] = value; // the guard mirrors step 0
}

void QxTable::storeAtWritePosition(float value) {
    // The check rejects NaN and negative positions before the cast. A negative float cast to an
    // integer would be undefined.
    if (!(writePos >= 0.0f) || writePos >= static_cast<float>(size)) return;
    values[static_cast<uint64_t>(writePos)] = value;
    if (writePos == 0.0f) values[size] = value;
}

// ---- sizing ----

void QxTable::setSize(unsigned long steps, QxTableCopyMode mode) {
    // The same size returns without touching the contents or the flags, so an emptied table that
    // is sized to 0 again stays busy.
    if (steps == size) return;
    {
        BusyScope scope(*this);
        if (steps == 0) {
            releaseBuffer(values);
            values = nullptr;
            size = 0;
        } else {
            // The check against kMaxSteps stops steps + 1 from overflowing. The extra float is the
            // guard.
            float* fresh = steps <= kMaxSteps ? QxAlocAlignedQxFloat(steps + 1) : nullptr;
            if (!fresh) {
                releaseBuffer(values);
                values = nullptr;
                size = 0;
                // This return ends the scope, so the busy bit is cleared here, unlike the steps ==
                // 0 path.
                return;
            }
            float* old = values;
            const uint64_t oldSize = size;
            // Example: 4 old steps to 8 new ones gives step 0.5 and p = 0, 0.5, …, 3.5, so each
            // old step appears twice, and the new guard takes old[4]. 8 old steps to 4 new ones
            // takes old[0], old[2], old[4], old[6] and old[8].
            if (mode == kQxTableCopyStretch && old) {
                // Element j takes old element trunc(p), p running in steps of oldSize / steps up to
                // the old guard, which the last new element takes.
                const float step = static_cast<float>(oldSize) / static_cast<float>(steps);
                const float limit = static_cast<float>(oldSize);
                float p = 0.0f;
                for (unsigned long j = 0; j <= steps; ++j) {
                    const auto k = std::min<uint64_t>(static_cast<uint64_t>(p), oldSize);
                    fresh[j] = old[k];
                    p = std::min(p + step, limit);
                }
            } else {
                std::fill(fresh, fresh + steps + 1, defaultValue);
                // Example: 4 old steps to 6 new ones keeps steps 0 to 3, and steps 4 and 5 take
                // defaultValue.
                if (mode == kQxTableCopyKeep && old)
                    std::copy(old, old + std::min<uint64_t>(oldSize, steps), fresh);
            }
            if (hasFlag(kResetMemory) && sysInfo.memoryManager)
                sysInfo.memoryManager->addResetMemory(fresh,
                                                      (static_cast<uint64_t>(steps) + 1) * sizeof(float));
            // The old buffer is released only after the copy, because the copy reads from it.
            releaseBuffer(old);
            values = fresh;
            size = steps;
            // defaultize writes through setValue. That works only because this thread is the
            // scope's editing table; any other thread would have its writes dropped.
            if (mode != kQxTableCopyKeep && mode != kQxTableCopyStretch) defaultize();
            // This is the inverse of setBeats. Example: samplesPerBeat 4, rateDivisor 1 and 10
            // steps give 2.5 beats.
            lengthBeats = static_cast<float>(steps) * sysInfo.rateDivisor / sysInfo.samplesPerBeat;
            for (uint64_t i = 0; i <= size; ++i) values[i] = clampToRange(values[i], minValue, maxValue);
        }
    }
    // An emptied table stays busy until the next resize or chunk read.
    if (steps == 0) flags.fetch_or(kBusy, std::memory_order_acq_rel);
}

// Example: with samplesPerBeat 4 and rateDivisor 1, 2.6 beats gives 10.4, which truncates to 10
// steps, and setSize then resets lengthBeats to 2.5. If the table already has 10 steps, setSize
// returns early and 2.6 stays.
void QxTable::setBeats(float beats, QxTableCopyMode mode) {
    const float steps = sysInfo.samplesPerBeat * beats / sysInfo.rateDivisor;
    // A negative, NaN or oversized length would wrap into an absurd step count and empty the
    // table; it is ignored instead.
    if (!(steps >= 0.0f && steps < 2147483648.0f)) return;
    lengthBeats = beats;
    setSize(static_cast<unsigned long>(static_cast<int32_t>(steps)), mode);
}

void QxTable::setBars(float bars, QxTableCopyMode mode) {
    // A bar is always four beats here.
    setBeats(4.0f * bars, mode);
}

void QxTable::setLoopS(float position) {
    // A loop position may equal size. The check does not keep loopStart below loopEnd.
    if (position >= 0.0f && position <= static_cast<float>(size)) loopStart = position;
}

void QxTable::setLoopE(float position) {
    if (position >= 0.0f && position <= static_cast<float>(size)) loopEnd = position;
}

// ---- reading ----

float QxTable::getValue(unsigned long step) {
    if (blocked() || step >= size) return 0.0f;
    // Sets readPos as a side effect; getValue() with no argument reads that position again.
    readPos = static_cast<float>(step);
    return values[step];
}

float QxTable::getValue(float position) {
    if (!hasFlag(kInterpolate)) {
        // Without interpolation the position truncates, so 2.7 reads step 2.
        if (!(position >= 0.0f) || position >= static_cast<float>(size)) return 0.0f;
        return getValue(static_cast<unsigned long>(position));
    }
    if (blocked() || !(position >= 0.0f) || position >= static_cast<float>(size)) return 0.0f;
    readPos = position;
    return interpolateAt(position);
}

// Always interpolates. After an integer read, readPos has no fraction, so this returns the step
// value itself.
float QxTable::getValue() const {
    if (blocked() || !(readPos >= 0.0f) || readPos >= static_cast<float>(size)) return 0.0f;
    return interpolateAt(readPos);
}

float QxTable::getValueRelative(unsigned long step) const {
    if (blocked() || step >= size) return 0.0f;
    return relativeOf(values[step]);
}

float QxTable::getValueRelative(float position) const {
    if (blocked() || !(position >= 0.0f) || position >= static_cast<float>(size)) return 0.0f;
    // The truncated position has no fraction, so interpolateAt returns the plain step value.
    const float q = hasFlag(kInterpolate) ? position : std::trunc(position);
    return relativeOf(interpolateAt(q));
}

// ---- writing ----

void QxTable::setValue(unsigned long step, float value) {
    if (blocked() || step >= size) return;
    if (hasFlag(kNoRepeats)) {
        // Step 0 is compared with the last step, so the no-repeat rule wraps around.
        const float previous = step == 0 ? values[size - 1] : values[step - 1];
        if (value == previous)
            value = maxValue - kRepeatNudge >= value ? value + kRepeatNudge : value - kRepeatNudge;
    }
    storeStep(step, value);
}

void QxTable::setValue(float value) {
    if (blocked()) return;
    storeAtWritePosition(value);
}

void QxTable::setValueDirect(float value) {
    if (blocked()) return;
    storeAtWritePosition(value);
}

// Halves round up for positive values: 2.5 gives 3 and 2.4 gives 2.
void QxTable::setValueInteger(float value) {
    setValueDirect(std::trunc(value + 0.5f));
}

void QxTable::storeRelative(unsigned long step, float relative) {
    const float r = clamp01(relative);
    const float width = std::fabs(maxValue - minValue);
    float value;
    if (hasFlag(kIntegerMode)) {
        // Example: for the range 0..7, r 0.5 gives trunc(4) = 4 and r 1 gives 8, which is clamped
        // to 7, so each of the eight integers gets an equal share of 0..1.
        value = std::trunc((width + 1.0f) * r) + minValue;
        if (value > maxValue) value = maxValue;
        if (value < minValue) value = minValue;
    } else {
        value = minValue + width * r;
        if (hasFlag(kNoRepeats)) {
            const float previous = step == 0 ? values[size - 1] : values[step - 1];
            // This path only nudges upward and does not cap the result at maxValue.
            if (value == previous) value += kRepeatNudge;
        }
    }
    storeStep(step, value);
}

void QxTable::setValueRelative(unsigned long step, float value) {
    if (blocked() || step >= size) return;
    storeRelative(step, value);
}

void QxTable::setValueRelative(float position, float value) {
    // Positions that truncate below 0 (and NaN) are ignored.
    if (!(position > -1.0f) || !(position < 2147483648.0f)) return;
    // The qualified call skips virtual dispatch, so an override of the step version is not used
    // here.
    QxTable::setValueRelative(static_cast<unsigned long>(static_cast<int32_t>(position)), value);
}

void QxTable::setIntegerMode(bool on) {
    if (!on) {
        setFlag(kIntegerMode, false);
        return;
    }
    // When blocked, the rounding is skipped but the flag below is still set.
    if (!blocked() && values) {
        for (uint64_t i = 0; i < size; ++i) {
            float v = std::trunc(values[i] + 0.5f);
            if (v > maxValue) v = maxValue;
            if (v < minValue) v = minValue;
            values[i] = v;
        }
    }
    setFlag(kIntegerMode, true);
}

// ---- editing ----

void QxTable::upShift(unsigned long from, unsigned long to) {
    to = static_cast<unsigned long>(std::min<uint64_t>(to, size)); // never past the last step
    if (to <= from || size == 0) return;
    // Only the exact range 0..1 uses steps of 0.05. Example: 0.97 rises to 1.02 and is capped at
    // 1.
    const float increment = (minValue == 0.0f && maxValue == 1.0f) ? 0.05f : 1.0f;
    for (unsigned long i = from; i < to; ++i) {
        const float v = values[i] + increment;
        values[i] = v >= maxValue ? maxValue : v;
    }
}

void QxTable::downShift(unsigned long from, unsigned long to) {
    to = static_cast<unsigned long>(std::min<uint64_t>(to, size));
    if (to <= from || size == 0) return;
    const float increment = (minValue == 0.0f && maxValue == 1.0f) ? 0.05f : 1.0f;
    for (unsigned long i = from; i < to; ++i) {
        const float v = values[i] - increment;
        values[i] = v < minValue ? minValue : v;
    }
}

// Rotates [from, end) left by one; a to of 0 means up to the end. Example: a,b,c,d with from 1 and
// to 0 gives a,c,d,b.
void QxTable::leftShift(unsigned long from, unsigned long to) {
    if (size == 0) return;
    const unsigned long end = static_cast<unsigned long>(to == 0 ? size : std::min<uint64_t>(to, size));
    if (from >= end) return;
    const float first = getValue(from);
    for (unsigned long i = from; i < end; ++i) setValue(i, getValue(i + 1));
    setValue(end - 1, first);
}

// Example: a,b,c,d with from 0 and to 3 gives c,a,b,d.
void QxTable::rightShift(unsigned long from, unsigned long to) {
    if (size == 0) return;
    const unsigned long end = static_cast<unsigned long>(to == 0 ? size : std::min<uint64_t>(to, size));
    if (from >= end) return;
    const float last = getValue(end - 1);
    for (unsigned long i = end - 1; i > from; --i) setValue(i, getValue(i - 1));
    setValue(from, last);
}

void QxTable::defaultize() {
    if (size == 0) return;
    // Index ramp: writes 0,1,2,… and restarts at 0 where the next value would reach sliceGrid.
    // With sliceGrid 4 that gives 0,1,2,3,0,…; a sliceGrid of exactly 100 means no restart.
    if (defaultValue == kIndexRampDefault && maxValue > 1.0f) {
        const float limit = sysInfo.sliceGrid;
        float x = 0.0f;
        for (uint64_t i = 0; i <= size; ++i) {
            setValue(static_cast<unsigned long>(i), x);
            if (limit != 100.0f && !(x + 1.0f < limit))
                x = 0.0f;
            else
                x += 1.0f;
        }
        return;
    }
    // The write at step size is dropped by setValue; the guard gets step 0's value through
    // storeStep instead.
    for (uint64_t i = 0; i <= size; ++i) setValue(static_cast<unsigned long>(i), defaultValue);
}

void QxTable::mutate() {
    if (size == 0) return;
    BusyScope scope(*this);
    for (unsigned long i = 0; i < size; ++i) {
        QxLIB::getRandValue(0);
        const auto state = static_cast<float>(QxLIB::getRandState());
        // Adds 0.1·state/2^31 to each relative value; setValueRelative clamps the sum to 0..1.
        setValueRelative(i, getValueRelative(i) + 0.1f * state / 2147483648.0f);
    }
}

void QxTable::randomize() {
    if (size == 0) return;
    BusyScope scope(*this);
    const float lo = sysInfo.randomRangeMin;
    const float hi = sysInfo.randomRangeMax;
    // A high end below the low end is a range that wraps past 1.
    const float width = hi >= lo ? std::fabs(lo - hi) : 1.0f - std::fabs(lo - hi);
    const float limit = sysInfo.sliceGrid;
    for (unsigned long i = 0; i < size; ++i) {
        float x = lo + QxLIB::getRandValue(0) * width;
        if (x > 1.0f) x -= 1.0f;
        if (limit != 100.0f && defaultValue == kIndexRampDefault && limit - 1.0f < maxValue)
            x = x * (limit - 1.0f) / maxValue;
        if (defaultChance > 0.0f && QxLIB::getRandValue(0) < defaultChance)
            setValue(i, defaultValue);
        else
            setValueRelative(i, x);
    }
}

void QxTable::checkForRepeat() {
    if (!hasFlag(kNoRepeats) || size == 0) return;
    // Runs up to the guard, and each nudged step is then compared with the next one, so changes
    // can cascade.
    for (uint64_t i = 1; i <= size; ++i) {
        if (values[i] == values[i - 1])
            values[i] += values[i] > maxValue - kRepeatNudge ? -kRepeatNudge : kRepeatNudge;
    }
}

void QxTable::middlefilter(unsigned long from, unsigned long to) {
    // Starts at 1 at the least, because each step needs a left neighbour. The right neighbour of
    // the last step can be the guard.
    const uint64_t start = from == 0 ? 1 : from;
    const uint64_t end = std::min<uint64_t>(to, size);
    if (end <= start) return;
    // In place: the left neighbour is already smoothed, the right one not yet.
    for (uint64_t i = start; i < end; ++i)
        values[i] = 0.1f * (values[i - 1] + values[i + 1]) + 0.8f * values[i];
}

void QxTable::normalize() {
    if (size == 0) return;
    for (uint64_t i = 0; i <= size; ++i) values[i] = clampToRange(values[i], minValue, maxValue);
    // Clears the busy bit unconditionally, even one set by a scope that is still open.
    flags.fetch_and(~kBusy, std::memory_order_acq_rel);
}

void QxTable::outofrangefix() {
    if (size == 0) return;
    for (uint64_t i = 0; i <= size; ++i)
        if (values[i] > maxValue || !(values[i] >= minValue)) values[i] = defaultValue;
    flags.fetch_and(~kBusy, std::memory_order_acq_rel);
}

void QxTable::copy() {
    // Stores only the pointer. paste reads the source's contents at paste time, not at copy time.
    copyTable = this;
}

void QxTable::paste() {
    QxTable* source = copyTable;
    if (!source || source == this || source->size != size || size == 0) return;
    // getValue returns 0 for steps while the source is blocked, and it moves the source's readPos.
    for (unsigned long i = 0; i < size; ++i) setValue(i, source->getValue(i));
}

// ---- chunk record ----

void QxTable::write(QxChunk& chunk) {
    chunk.addFloat(defaultValue);
    chunk.addFloat(maxValue);
    chunk.addFloat(minValue);
    chunk.addInt(kMarker);
    chunk.addInt(kVersion);
    chunk.addInt(static_cast<int>(size));
    // Steps are stored as relative values, so readTable needs the stored range to turn them back
    // into step values.
    for (unsigned long i = 0; i < size; ++i) chunk.addFloat(getValueRelative(i));
}

int QxTable::read(QxChunk& chunk, bool skip) {
    return readTable(chunk, skip);
}

int QxTable::readTable(QxChunk& chunk, bool skip) {
    if (!qxWordsAvailable(chunk, 4)) return kQxReadMissing;
    const float storedDefault = chunk.getFloat();
    const float storedMax = chunk.getFloat();
    const float storedMin = chunk.getFloat();
    const int word = chunk.getInt();
    const bool marked = word == kMarker;
    int version = 0;
    // A record without the marker is a legacy one whose fourth word is the count.
    int count = word;
    if (marked) {
        if (!qxWordsAvailable(chunk, 2)) return kQxReadMissing;
        version = chunk.getInt();
        count = chunk.getInt();
    }
    if (count < 0) return kQxReadForeign;
    // A newer version returns here with the cursor left inside the record.
    if (marked && version > kVersion) return kQxReadNewer;
    if (!qxWordsAvailable(chunk, static_cast<uint64_t>(count))) return kQxReadMissing;
    if (skip) {
        for (int i = 0; i < count; ++i) chunk.getFloat();
        return kQxReadOk;
    }
    if (!std::isfinite(storedDefault) || !std::isfinite(storedMax) || !std::isfinite(storedMin))
        return kQxReadForeign;

    // The values are read out before the scope opens, so the chunk is read while the table is not
    // busy.
    std::vector<float> stored(static_cast<size_t>(count));
    for (float& v : stored) v = chunk.getFloat();

    BusyScope scope(*this);
    defaultValue = storedDefault;
    maxValue = storedMax;
    minValue = storedMin;
    // The scope inside setSize is nested and keeps the bit; this outer scope clears it on return.
    setSize(static_cast<unsigned long>(count), kQxTableCopyFresh);
    if (size != static_cast<uint64_t>(count)) return kQxReadMissing; // no memory for the steps
    if (!marked || version < 1) {
        // Legacy records go through setValueRelative, so integer mode and the no-repeat nudge
        // apply to them.
        for (unsigned long i = 0; i < stored.size(); ++i) setValueRelative(i, stored[i]);
    } else {
        // Version 1 stores relative values too; they go back as absolute step values so that a
        // write followed by a read gives the steps back whatever the range.
        const float width = std::fabs(maxValue - minValue);
        for (unsigned long i = 0; i < stored.size(); ++i) setValue(i, minValue + width * clamp01(stored[i]));
    }
    return kQxReadOk;
}

void QxTable::writeMorphChunk(QxChunk& chunk, QxMorphChunk& morph) {
    if (!qxWordsAvailable(chunk, 4)) return;
    chunk.getFloat();
    chunk.getFloat();
    chunk.getFloat();
    int count = chunk.getInt();
    if (count == kMarker) {
        if (!qxWordsAvailable(chunk, 2)) return;
        chunk.getInt();
        count = chunk.getInt();
    }
    if (count < 0 || !qxWordsAvailable(chunk, static_cast<uint64_t>(count))) return;
    // Only the stored record's own values are taken (at most this table's step count), and the
    // cursor ends after the record, so the next record is never read as values.
    const uint64_t taken = std::min<uint64_t>(static_cast<uint64_t>(count), size);
    for (uint64_t i = 0; i < taken; ++i) morph.addValue(chunk.getFloat());
    for (uint64_t i = taken; i < static_cast<uint64_t>(count); ++i) chunk.getFloat();
}

void QxTable::readMorphChunk(QxMorphChunk& morph) {
    // Entries beyond this table's size are dropped by setValueRelative's range check.
    for (size_t i = 0; i < morph.values.size(); ++i)
        setValueRelative(static_cast<unsigned long>(i), morph.values[i]);
}
