/*
 * Keeps a stack of equal-length QxTable rows and a fractional row position, and reads the table as
 * a blend of the current row and the next. Row storage lives in rows, rowCount, currentRow and
 * posY. setSizeY and setPosY keep these fields consistent, and every other method trusts them.
 * Writes through the inherited interface reach only the current row, while the two-coordinate
 * methods address any row directly. Copy and paste either go through the shared clipboard helpers,
 * or fall back to copiedRow when no clipboard type is set. write and read exchange one chunk
 * record that holds every row.
 */
#include "QxTableXY.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "QxChunkRead.h"
#include "QxCopyHelper.h"

namespace {

// A one-dimensional table record starts with its default value; a default of 0.4 marks records
// that a 2-D table passes over.
constexpr uint32_t kSkippedTableDefault = 0x3ECCCCCDu;

// Linear interpolation between a and b. For example, a=2, b=6, f=0.25 gives 2+4*0.25=3.
float blend(float a, float b, float f) {
    return a + (b - a) * f;
}

} // namespace

// A copy type of -1 means no clipboard clone is used, and copy and paste then work on copiedRow.
// setSizeY(1) builds the single first row, since rowCount starts at 0.
QxTableXY::QxTableXY(QxSystemInfo& info, unsigned long steps, unsigned long layer, bool unregistered)
    : QxTable(info, steps) {
    tableType = 5;
    initLayer = layer;
    copyType = -1;
    dimensionalCopyType = -1;
    clipStart = 0;
    clipEnd = 0;
    notRegistered = unregistered;
    if (!notRegistered) sysInfo.addInitModule(this);
    setSizeY(1);
}

// Unregisters under the same condition the constructor registered, then frees the owned rows.
QxTableXY::~QxTableXY() {
    if (!notRegistered) sysInfo.removeInitModule(static_cast<QxInitInterface*>(this));
    deleteTables();
}

// Resets rowCount to 0, so a later setSizeY(n) builds all n rows afresh. currentRow is not reset,
// so until rows exist again getCurrentTable gives null and the delegating methods do nothing.
void QxTableXY::deleteTables() {
    for (QxTable* row : rows) delete row;
    rows.clear();
    rowCount = 0;
}

void QxTableXY::setTouched() {
    // Appends only when the name does not already end in '*', so repeated calls leave one star. An
    // empty name becomes "*".
    if (presetName.empty() || presetName.back() != '*') presetName += '*';
}

// ---- rows and position ----

void QxTableXY::setSizeY(unsigned long n) {
    // A zero count is ignored, so once the table has rows it keeps at least one.
    if (n == 0 || n == rowCount) return;
    {
        BusyScope scope(*this);
        std::vector<QxTable*> next(n, nullptr);
        // Rows below n are kept as they are, and rows at n and above are deleted. Only rows
        // missing up to n are newly built.
        for (uint64_t r = 0; r < n && r < rows.size(); ++r) next[r] = rows[r];
        for (uint64_t r = n; r < rows.size(); ++r) delete rows[r];
        // New rows copy the table's flags with kBusy masked out, so no row starts with kBusy set.
        const uint32_t rowFlags = flags.load() & ~kBusy;
        for (uint64_t r = rows.size(); r < n; ++r) {
            // New rows take the table's current step count and range, then defaultize with those
            // limits.
            auto* row = new QxTable(sysInfo, static_cast<unsigned long>(size));
            row->minValue = minValue;
            row->maxValue = maxValue;
            row->defaultize();
            row->flags.store(rowFlags);
            next[r] = row;
        }
        rows = std::move(next);
        rowCount = n;
        // posY and currentRow are clamped separately. currentRow is the index that
        // getCurrentTable, and so every delegating read and write, uses.
        if (posY >= static_cast<float>(n)) posY = static_cast<float>(n) - 1e-8f;
        if (currentRow >= n) currentRow = n - 1;
        // The listener hears the new count only after the rows have been swapped in.
        if (yChangeListener && yChangeListener->callback)
            yChangeListener->callback(yChangeListener->context, static_cast<float>(n));
    }
}

void QxTableXY::setDimension(unsigned long steps, unsigned long rowsWanted, QxTableCopyMode mode) {
    // Steps are set first, so rows that setSizeY creates already get the new step count.
    setSize(steps, mode);
    setSizeY(rowsWanted);
}

void QxTableXY::setPosY(float y) {
    // The negated comparison also rejects NaN. For example, y=1.75 makes row 1 current, and reads
    // then lean 75% toward row 2.
    if (!(y >= 0.0f) || y >= static_cast<float>(rowCount)) return;
    posY = y;
    currentRow = static_cast<uint64_t>(y);
    if (currentRow >= rowCount) currentRow = rowCount - 1;
}

void QxTableXY::setPosY(unsigned long row) {
    if (row >= rowCount) return;
    // A whole row number leaves a zero fraction, so reads return that row unblended.
    posY = static_cast<float>(row);
    currentRow = row;
}

float* QxTableXY::getYDataRaw() const {
    const QxTable* row = getCurrentTable();
    return row ? row->values : nullptr;
}

void QxTableXY::getYData(float* out) const {
    const QxTable* row = getCurrentTable();
    // Copies row->size values, so out must hold at least that many.
    if (out && row && row->values) std::copy(row->values, row->values + row->size, out);
}

void QxTableXY::setPushValues(const float* in) {
    QxTable* row = getCurrentTable();
    // Overwrites the current row with row->size values from in.
    if (in && row && row->values) std::copy(in, in + row->size, row->values);
}

// ---- the QxTable interface ----

void QxTableXY::setSize(unsigned long steps, QxTableCopyMode mode) {
    // The base part is resized as well, keeping size equal to every row's step count, which write,
    // read and paste rely on.
    QxTable::setSize(steps, mode);
    for (QxTable* row : rows) row->setSize(steps, mode);
}

void QxTableXY::upShift(unsigned long from, unsigned long to) {
    if (QxTable* row = getCurrentTable()) row->upShift(from, to);
}

void QxTableXY::downShift(unsigned long from, unsigned long to) {
    if (QxTable* row = getCurrentTable()) row->downShift(from, to);
}

float QxTableXY::getValue(float position) {
    // readPos is stored so that the const getValue() repeats the same position. At the last row
    // nextRow returns the same row, so the blend gives that row's value.
    readPos = position;
    QxTable* a = getCurrentTable();
    if (!a) return 0.0f;
    return blend(a->getValue(position), nextRow(currentRow)->getValue(position), fraction());
}

float QxTableXY::getValue(unsigned long step) {
    readPos = static_cast<float>(step);
    QxTable* a = getCurrentTable();
    if (!a) return 0.0f;
    return blend(a->getValue(step), nextRow(currentRow)->getValue(step), fraction());
}

float QxTableXY::getValue() const {
    QxTable* a = getCurrentTable();
    if (!a) return 0.0f;
    return blend(a->getValue(readPos), nextRow(currentRow)->getValue(readPos), fraction());
}

// Relative reads do not update readPos.
float QxTableXY::getValueRelative(float position) const {
    const QxTable* a = getCurrentTable();
    if (!a) return 0.0f;
    return blend(a->getValueRelative(position), nextRow(currentRow)->getValueRelative(position), fraction());
}

float QxTableXY::getValueRelative(unsigned long step) const {
    const QxTable* a = getCurrentTable();
    if (!a) return 0.0f;
    return blend(a->getValueRelative(step), nextRow(currentRow)->getValueRelative(step), fraction());
}

// Only the current row changes; no other row is touched.
void QxTableXY::setValue(unsigned long step, float value) {
    if (QxTable* row = getCurrentTable()) row->setValue(step, value);
}

void QxTableXY::setValue(float value) {
    if (QxTable* row = getCurrentTable()) row->setValue(value);
}

void QxTableXY::setValueRelative(unsigned long step, float value) {
    if (QxTable* row = getCurrentTable()) row->setValueRelative(step, value);
}

void QxTableXY::setValueRelative(float position, float value) {
    if (QxTable* row = getCurrentTable()) row->setValueRelative(position, value);
}

void QxTableXY::setIntegerMode(bool on) {
    // Integer mode is passed to every row so that all rows quantize alike.
    QxTable::setIntegerMode(on);
    for (QxTable* row : rows) row->setIntegerMode(on);
}

// ---- two coordinates ----

float QxTableXY::getValue(float x, float y) {
    readPos = x;
    // Does not move currentRow or posY. For example, with 4 rows, y=2.5 blends rows 2 and 3 half
    // and half, and y=4 or a negative y gives 0.
    if (!(y >= 0.0f) || y >= static_cast<float>(rowCount)) return 0.0f;
    const auto r = static_cast<uint64_t>(y);
    QxTable* a = rowAt(r);
    if (!a) return 0.0f;
    return blend(a->getValue(x), nextRow(r)->getValue(x), y - std::trunc(y));
}

float QxTableXY::getValue(unsigned long x, float y) {
    readPos = static_cast<float>(x);
    if (!(y >= 0.0f) || y >= static_cast<float>(rowCount)) return 0.0f;
    const auto r = static_cast<uint64_t>(y);
    QxTable* a = rowAt(r);
    if (!a) return 0.0f;
    return blend(a->getValue(x), nextRow(r)->getValue(x), y - std::trunc(y));
}

float QxTableXY::getValue(float x, unsigned long y) {
    readPos = x;
    // A whole row number means no blend. A row beyond the table gives 0.
    QxTable* row = rowAt(y);
    return row ? row->getValue(x) : 0.0f;
}

float QxTableXY::getValue(unsigned long x, unsigned long y) {
    readPos = static_cast<float>(x);
    // An out-of-range row falls back to row 0. The value is read raw, without interpolation, and x
    // must be below the row's size.
    const QxTable* row = rowAt(y < rowCount ? y : 0);
    return row && row->values && x < row->size ? row->values[x] : 0.0f;
}

float QxTableXY::getValueRelative(float x, unsigned long y) const {
    const QxTable* row = rowAt(y < rowCount ? y : 0);
    if (!row) return 0.0f;
    // Without kInterpolate the step position is truncated first, so 2.7 reads step 2.
    return row->getValueRelative(hasFlag(kInterpolate) ? x : std::trunc(x));
}

float QxTableXY::getValueRelative(unsigned long x, unsigned long y) const {
    const QxTable* row = rowAt(y < rowCount ? y : 0);
    return row ? row->getValueRelative(x) : 0.0f;
}

void QxTableXY::setValue(unsigned long x, unsigned long y, float value) {
    // Rows beyond the table are ignored here, while setValueRelative below writes row 0 instead.
    if (QxTable* row = rowAt(y)) row->setValue(x, value);
}

void QxTableXY::setValueRelative(unsigned long x, unsigned long y, float value) {
    if (QxTable* row = rowAt(y < rowCount ? y : 0)) row->setValueRelative(x, value);
}

// ---- clipboards ----

void QxTableXY::pasteRow(QxTable& destination, const QxTable& source, unsigned long from, unsigned long to,
                         uint64_t sourceStart, uint64_t sourceEnd) {
    if (!destination.values || !source.values) return;
    uint64_t destStart = from, destEnd = to;
    // from equal to to means the whole destination row.
    if (from == to) {
        destStart = 0;
        destEnd = destination.size;
    }
    destEnd = std::min(destEnd, destination.size);
    sourceEnd = std::min(sourceEnd, source.size);
    // Empty or inverted ranges after clamping do nothing.
    if (destStart >= destEnd || sourceStart >= sourceEnd) return;
    uint64_t s = sourceStart;
    // The source range repeats. For example, destination steps 0..8 from source steps 2..5 receive
    // 2,3,4,2,3,4,2,3.
    for (uint64_t d = destStart; d < destEnd; ++d) {
        destination.values[d] = source.values[s];
        if (++s >= sourceEnd) s = sourceStart;
    }
    destination.values[destination.size] = destination.values[0]; // keep the guard
}

void QxTableXY::copy(unsigned long from, unsigned long to) {
    // copiedRow is recorded in every case, so a paste without a clipboard type copies from this
    // row. With a type, the clone is moved to the same row, so the next paste reads the row that
    // was copied.
    copiedRow = currentRow;
    if (copyType == -1) return;
    s_tableCopyHelper.doCopy(this, from, to);
    if (auto* clone = dynamic_cast<QxTableXY*>(s_tableCopyHelper.findClone(copyType))) {
        if (currentRow < clone->rowCount) {
            clone->currentRow = currentRow;
            clone->posY = static_cast<float>(currentRow);
        }
    }
}

void QxTableXY::paste(unsigned long from, unsigned long to) {
    // Without a copy type, the whole copiedRow replaces the current row, and from and to are
    // ignored. With a type, the clone's clip range is used, or its whole row when clipStart equals
    // clipEnd.
    QxTable* destination = getCurrentTable();
    if (!destination || size == 0) return;
    if (copyType == -1) {
        const QxTable* source = rowAt(copiedRow);
        if (source && source != destination) pasteRow(*destination, *source, 0, 0, 0, size);
        return;
    }
    const auto* clone = dynamic_cast<const QxTableXY*>(s_tableCopyHelper.findClone(copyType));
    const QxTable* source = clone ? clone->getCurrentTable() : nullptr;
    if (!source) return;
    const bool whole = clone->clipStart == clone->clipEnd;
    pasteRow(*destination, *source, from, to, whole ? 0 : clone->clipStart, whole ? size : clone->clipEnd);
}

void QxTableXY::doDimensionalCopy(unsigned long from, unsigned long to) {
    // Recorded in every case, for a paste without a dimensional copy type.
    copiedRow = currentRow;
    if (dimensionalCopyType != -1) s_tableDimensionalCopyHelper.doDimensionalCopy(this, from, to);
}

void QxTableXY::doDimensionalPaste(unsigned long from, unsigned long to) {
    if (dimensionalCopyType == -1) {
        QxTable* destination = getCurrentTable();
        const QxTable* source = rowAt(copiedRow);
        if (destination && source && source != destination && size != 0)
            pasteRow(*destination, *source, 0, 0, 0, size);
        return;
    }
    const auto* clone = dynamic_cast<const QxTableXY*>(
        s_tableDimensionalCopyHelper.findDimensionalClone(dimensionalCopyType));
    // A group of 0 pastes nothing.
    const uint64_t group = rowGroup;
    if (!clone || group == 0) return;
    // A group of rows is pasted together, from the group the current row lies in.
    const uint64_t first = group >= 2 ? currentRow - currentRow % group : currentRow;
    const bool whole = clone->clipStart == clone->clipEnd;
    // For example, rowGroup 4 and currentRow 6 fill rows 4 to 7 from the clone's currentRow
    // onward. A row missing on either side is skipped.
    for (uint64_t k = 0; k < group; ++k) {
        QxTable* destination = rowAt(first + k);
        const QxTable* source = clone->rowAt(clone->currentRow + k);
        if (destination && source)
            pasteRow(*destination, *source, from, to, whole ? 0 : clone->clipStart,
                     whole ? size : clone->clipEnd);
    }
}

void QxTableXY::doDimensionalLeftShift(unsigned long from, unsigned long to) {
    if (QxTable* row = getCurrentTable()) row->leftShift(from, to);
}

void QxTableXY::doDimensionalRightShift(unsigned long from, unsigned long to) {
    if (QxTable* row = getCurrentTable()) row->rightShift(from, to);
}

QxInitInterface* QxTableXY::createClone() {
    // The clone passes true as its last argument, so it stays out of the init-module list. It
    // copies size+1 values, the guard included, only where step counts match.
    auto* clone =
        new QxTableXY(sysInfo, static_cast<unsigned long>(size), static_cast<unsigned long>(initLayer), true);
    clone->setSizeY(static_cast<unsigned long>(rowCount));
    for (uint64_t r = 0; r < rows.size() && r < clone->rows.size(); ++r) {
        const QxTable* from = rows[r];
        QxTable* to = clone->rows[r];
        if (from->values && to->values && from->size == to->size)
            std::copy(from->values, from->values + from->size + 1, to->values);
    }
    // The clone's current row is set to the start of the group, which is where doDimensionalPaste
    // begins reading clone rows.
    clone->currentRow = rowGroup >= 2 ? currentRow - currentRow % rowGroup : currentRow;
    clone->posY = static_cast<float>(clone->currentRow);
    clone->setInitLayer(static_cast<unsigned long>(initLayer));
    clone->copyType = copyType;
    clone->dimensionalCopyType = dimensionalCopyType;
    return clone;
}

// ---- chunk record ----

void QxTableXY::write(QxChunk& chunk) {
    // The order must match readVersioned. Each row writes exactly size values, with 0 for a
    // missing row or step, so the record holds steps times rows values.
    chunk.addInt(kMarker);
    chunk.addInt(kVersion);
    chunk.addFloat(maxValue);
    chunk.addFloat(minValue);
    chunk.addInt(static_cast<int>(size));
    chunk.addInt(static_cast<int>(rowCount));
    for (uint64_t r = 0; r < rowCount; ++r) {
        const QxTable* row = rowAt(r);
        for (uint64_t x = 0; x < size; ++x)
            chunk.addFloat(row && row->values && x < row->size ? row->values[x] : 0.0f);
    }
    chunk.addString(presetName.c_str());
}

int QxTableXY::read(QxChunk& chunk, bool skip) {
    // The first word is peeked. Without the marker it is stepped back, so readTable sees the whole
    // one-dimensional record. A record starting with the skipped default is consumed but not
    // applied.
    if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
    const int first = chunk.getInt();
    if (first == kMarker) return readVersioned(chunk, skip);
    chunk.stepBack();
    if (static_cast<uint32_t>(first) == kSkippedTableDefault) return readTable(chunk, true);
    // A one-dimensional record: its values reach the current row through the overridden setters.
    return readTable(chunk, skip);
}

int QxTableXY::readVersioned(QxChunk& chunk, bool skip) {
    if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
    const int version = chunk.getInt();
    // Versions up to 1002 carry one extra float, and from 1001 on a preset name follows the
    // values.
    if (version > kVersion) return kQxReadNewer;
    if (version <= 1002) {
        if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
        chunk.getFloat(); // a value older versions carried and nothing reads
    }
    if (!qxWordsAvailable(chunk, 4)) return kQxReadMissing;
    const float storedMax = chunk.getFloat();
    const float storedMin = chunk.getFloat();
    const int xs = chunk.getInt();
    const int ys = chunk.getInt();
    if (xs < 0 || ys < 0) return kQxReadForeign;
    // Rows of no steps carry no words, so their number is not bounded by the data.
    if (static_cast<uint64_t>(ys) > kMaxRows) return kQxReadForeign;
    // Nor are the steps of no rows; a table always has a row, so such a record is not ours.
    if (ys == 0 && xs > 0) return kQxReadForeign;
    const uint64_t count = static_cast<uint64_t>(xs) * static_cast<uint64_t>(ys);
    // The value count is checked against the words left before allocating. Both factors are
    // non-negative int values and ys is at most kMaxRows, so the product fits in 64 bits.
    if (count > qxWordsLeft(chunk)) return kQxReadMissing;
    std::vector<float> stored(count);
    for (float& v : stored) v = chunk.getFloat();
    std::string name = "Default";
    bool hasName = false;
    if (version >= 1001) {
        if (!qxWordsAvailable(chunk, 1)) return kQxReadMissing;
        std::string text;
        if (!chunk.getString(text)) return kQxReadMissing;
        hasName = !text.empty();
        // The name is cut at its first NUL. An empty string leaves the preset name unchanged.
        name = text.substr(0, text.find('\0'));
    }
    // Skipping returns only after the whole record has been consumed, so the chunk ends past it
    // either way.
    if (skip) return kQxReadOk;
    if (!std::isfinite(storedMax) || !std::isfinite(storedMin)) return kQxReadForeign;

    BusyScope scope(*this);
    maxValue = storedMax;
    minValue = storedMin;
    // Only kReadAdopt takes the stored dimensions. Other modes keep the table's size and map the
    // stored values onto it.
    if (readMode == kReadAdopt) {
        setSize(static_cast<unsigned long>(xs), kQxTableCopyFresh);
        setSizeY(static_cast<unsigned long>(ys));
    }
    // Rows read and write relative to their own range, which must follow the table's.
    for (QxTable* r : rows) {
        r->minValue = minValue;
        r->maxValue = maxValue;
    }
    const uint64_t steps = size;
    if (version > 1001) {
        for (uint64_t y = 0; y < static_cast<uint64_t>(ys) && xs > 0; ++y) {
            const float* line = stored.data() + y * static_cast<uint64_t>(xs);
            // Equal counts, or kReadCrop, copy the first steps only. Stored rows beyond rowCount
            // are ignored because setValue skips missing rows.
            if (static_cast<uint64_t>(xs) == steps || readMode == kReadCrop) {
                for (uint64_t x = 0; x < static_cast<uint64_t>(xs) && x < steps; ++x)
                    setValue(static_cast<unsigned long>(x), static_cast<unsigned long>(y), line[x]);
            } else if (steps > 0 && static_cast<uint64_t>(xs) > steps) {
                // Averages of whole groups of stored values.
                const uint64_t q = static_cast<uint64_t>(xs) / steps;
                for (uint64_t k = 0; k < steps; ++k) {
                    float sum = 0.0f;
                    for (uint64_t j = 0; j < q; ++j) sum += line[k * q + j];
                    setValue(static_cast<unsigned long>(k), static_cast<unsigned long>(y),
                             sum / static_cast<float>(q));
                }
            } else if (steps > 0) {
                // Each stored value over a whole number of steps.
                const uint64_t q = steps / static_cast<uint64_t>(xs);
                for (uint64_t k = 0; k < static_cast<uint64_t>(xs); ++k)
                    for (uint64_t j = 0; j < q; ++j)
                        setValue(static_cast<unsigned long>(k * q + j), static_cast<unsigned long>(y),
                                 line[k]);
            }
        }
    } else {
        // Records of version 1001 and older hold relative values, written through the relative
        // setter.
        for (uint64_t y = 0; y < static_cast<uint64_t>(ys); ++y)
            for (uint64_t x = 0; x < static_cast<uint64_t>(xs); ++x)
                setValueRelative(static_cast<unsigned long>(x), static_cast<unsigned long>(y),
                                 stored[y * static_cast<uint64_t>(xs) + x]);
    }
    // Versions before 1001 had no name and reset to "Default". Later versions change the name only
    // when a non-empty one was stored.
    if (version < 1001)
        presetName = "Default";
    else if (hasName)
        presetName = name;
    return kQxReadOk;
}
