/*
 * Keeps step data in two kinds of matrix and stores them in chunk records. The poly matrix holds,
 * per line and step, an aligned block of one float per row. Its edits, shifts and pastes act on
 * currentLine only, and its values cycle inside valueRange. The mono matrix holds one value and
 * one counter per step, and its record carries only its sizes. Both records begin with the same
 * six words, which are checked before anything changes, and copies travel through the process-wide
 * clipboards as clones.
 */
#include "QxDataMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QxAligned.h"
#include "QxChunkRead.h"
#include "QxCopyHelper.h"
#include "QxLIB.h"

namespace {

// Whole-number form of a stored value (truncated toward zero), safe for any float.
int wholeNumber(float value) {
    // NaN and anything outside the int range become 0: 3.9 gives 3, -2.5 gives -2, and 3e9 gives
    // 0.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<int>(value);
}

bool productFits(uint64_t a, uint64_t b, uint64_t limit) {
    // Tests a times b against limit by division, so the product itself never overflows; a zero
    // factor always fits.
    return a == 0 || b <= limit / a;
}

// The sizes both matrix records start with, after their marker and version.
struct MatrixHeader {
    int steps = 0;
    int rows = 0;
    int lines = 0;
    int range = 0;
};

void writeHeader(QxChunk& chunk, int32_t marker, int32_t version, const QxDataMatrixBase& matrix,
                 uint64_t range) {
    chunk.addInt(marker);
    chunk.addInt(version);
    chunk.addInt(static_cast<int>(matrix.numSteps));
    chunk.addInt(static_cast<int>(matrix.numRows));
    chunk.addInt(static_cast<int>(matrix.numLines));
    chunk.addInt(static_cast<int>(range));
}

// kQxReadOk with the sizes read, else why the record is refused.
int readHeader(QxChunk& chunk, int32_t marker, int32_t version, MatrixHeader& header) {
    // All six words are taken before any is judged, so a refused header still consumes them. A
    // wrong marker or a negative size is refused as foreign before the version is looked at.
    if (!qxWordsAvailable(chunk, 6)) return kQxReadMissing;
    const int readMarker = chunk.getInt();
    const int readVersion = chunk.getInt();
    header.steps = chunk.getInt();
    header.rows = chunk.getInt();
    header.lines = chunk.getInt();
    header.range = chunk.getInt();
    if (readMarker != marker || header.steps < 0 || header.rows < 0 || header.lines < 0 || header.range < 0)
        return kQxReadForeign;
    if (readVersion > version) return kQxReadNewer;
    return kQxReadOk;
}

} // namespace

// ---- poly ----

QxDataMatrixPolyFloat::~QxDataMatrixPolyFloat() {
    freeCells();
    // Clones are flagged notRegistered and are never removed from sysInfo.
    if (sysInfo && !notRegistered) sysInfo->removeInitModule(static_cast<QxInitInterface*>(this));
}

void QxDataMatrixPolyFloat::freeCells() {
    for (float* block : cells) QxDeAlocAligned(block);
    cells.clear();
}

bool QxDataMatrixPolyFloat::init(unsigned long steps, unsigned long rows, unsigned long lines,
                                 unsigned long range) {
    // Same geometry with cells present keeps the current values; defaultValue is applied only when
    // blocks are made.
    if (steps == numSteps && rows == numRows && lines == numLines && range == valueRange && hasCells())
        return true;
    valueRange = range;
    freeCells();
    numSteps = steps;
    numRows = rows;
    numLines = lines;
    const uint64_t limit = std::numeric_limits<uint32_t>::max();
    // steps × lines × rows must not exceed the uint32_t maximum. steps × lines is checked first so
    // that the second test's product cannot overflow. A refusal leaves all sizes zero and no
    // cells.
    if (!productFits(steps, lines, limit) ||
        !productFits(static_cast<uint64_t>(steps) * lines, rows, limit)) {
        numSteps = numRows = numLines = 0;
        return false;
    }
    const uint64_t count = static_cast<uint64_t>(steps) * lines;
    cells.assign(count, nullptr);
    // With no rows every cell stays null, and the accessors below treat a null cell as no data.
    if (rows == 0) return true;
    for (float*& block : cells) {
        block = QxAlocAlignedQxFloat(rows);
        if (!block) {
            // Blocks made before the failing one are freed too, so a failed allocation leaves
            // nothing held.
            freeCells();
            numSteps = numRows = numLines = 0;
            return false;
        }
        std::fill(block, block + rows, defaultValue);
    }
    return true;
}

float* QxDataMatrixPolyFloat::cell(uint64_t line, uint64_t step) const {
    if (line >= numLines || step >= numSteps) return nullptr;
    const uint64_t index = line * numSteps + step;
    return index < cells.size() ? cells[index] : nullptr;
}

float QxDataMatrixPolyFloat::getValue(unsigned long step, unsigned long row) const {
    const float* c = cell(currentLine, step);
    // Reads from currentLine only; an out-of-range step or row reads 0.
    return c && row < numRows ? c[row] : 0.0f;
}

unsigned long QxDataMatrixPolyFloat::getValueAnimationState(unsigned long step, unsigned long row) const {
    const int v = wholeNumber(getValue(step, row));
    return v > 0 ? static_cast<unsigned long>(v) : 0ul;
}

void QxDataMatrixPolyFloat::setValue(unsigned long step, unsigned long row, int value) {
    float* c = cell(currentLine, step);
    if (c && row < numRows) c[row] = static_cast<float>(value);
}

int QxDataMatrixPolyFloat::incValue(unsigned long step, unsigned long row) {
    float* c = cell(currentLine, step);
    if (!c || row >= numRows) return 0;
    float v = c[row] + 1.0f;
    // Wraps forward: with range 4, 3 becomes 0; with range 0 every increment stores 0.
    if (v >= static_cast<float>(valueRange)) v = 0.0f;
    c[row] = v;
    return wholeNumber(v);
}

int QxDataMatrixPolyFloat::deIncValue(unsigned long step, unsigned long row) {
    float* c = cell(currentLine, step);
    if (!c || row >= numRows) return 0;
    float v = c[row] - 1.0f;
    // Wraps backward: with range 4, 0 becomes 3.
    if (v < 0.0f) v = static_cast<float>(valueRange) - 1.0f;
    c[row] = v;
    return wholeNumber(v);
}

void QxDataMatrixPolyFloat::swapValues(unsigned long step1, unsigned long row1, unsigned long step2,
                                       unsigned long row2) {
    float* a = cell(currentLine, step1);
    float* b = cell(currentLine, step2);
    if (a && b && row1 < numRows && row2 < numRows) std::swap(a[row1], b[row2]);
}

void QxDataMatrixPolyFloat::defaultize() {
    // Only currentLine is reset, to defaultValue truncated to a whole number.
    const int value = wholeNumber(defaultValue);
    for (uint64_t s = 0; s < numSteps; ++s)
        for (uint64_t r = 0; r < numRows; ++r) setValue(s, r, value);
}

void QxDataMatrixPolyFloat::randomize() {
    if (!cell(currentLine, 0)) return;
    const float top = static_cast<float>(valueRange) - 1.0f;
    for (uint64_t s = 0; s < numSteps; ++s) {
        for (uint64_t r = 0; r < numRows; ++r) {
            float u = QxLIB::getRandValue(0);
            // With a zero chance set, one draw decides whether the cell becomes 0, and a fresh
            // draw supplies the value otherwise.
            if (zeroChance != 0.0f) {
                if (u <= zeroChance) {
                    setValue(s, r, 0);
                    continue;
                }
                u = QxLIB::getRandValue(0);
            }
            // Scaled by range − 1 and rounded half up for non-negative draws: range 4 and u 0.5
            // give 2.
            setValue(s, r, wholeNumber(u * top + 0.5f));
        }
    }
}

// Values pass through ints here, so a shift truncates fractional values to whole numbers.
std::vector<int> QxDataMatrixPolyFloat::column(uint64_t step) const {
    std::vector<int> values(numRows, 0);
    if (const float* c = cell(currentLine, step))
        for (uint64_t r = 0; r < numRows; ++r) values[r] = wholeNumber(c[r]);
    return values;
}

void QxDataMatrixPolyFloat::writeColumn(uint64_t step, const std::vector<int>& values) {
    for (uint64_t r = 0; r < numRows && r < values.size(); ++r) setValue(step, r, values[r]);
}

void QxDataMatrixPolyFloat::leftShift(unsigned long start, unsigned long end) {
    // Rotates columns start to end − 1 left by one, the first wrapping to the end: start 0 and end
    // 4 turn ABCD into BCDA.
    if (end == 0) end = static_cast<unsigned long>(numSteps);
    if (end > numSteps || start >= end || !cell(currentLine, start)) return;
    const uint64_t last = end - 1;
    const std::vector<int> first = column(start);
    for (uint64_t c = start; c < last; ++c) writeColumn(c, column(c + 1));
    writeColumn(last, first);
}

void QxDataMatrixPolyFloat::rightShift(unsigned long start, unsigned long end) {
    if (end == 0) end = static_cast<unsigned long>(numSteps);
    // Rotates the other way, so ABCD becomes DABC: each old column is carried one step right and
    // the last one goes back to start.
    if (end > numSteps || start >= end || !cell(currentLine, start)) return;
    const uint64_t last = end - 1;
    std::vector<int> carried = column(start);
    for (uint64_t c = start + 1; c <= last; ++c) {
        std::vector<int> old = column(c);
        writeColumn(c, carried);
        carried = std::move(old);
    }
    writeColumn(start, carried);
}

void QxDataMatrixPolyFloat::copy(unsigned long start, unsigned long end) {
    // A type id of −1 keeps the matrix out of the clipboard.
    if (copyType != -1) s_datamatrixCopyHelper.doCopy(this, start, end);
}

void QxDataMatrixPolyFloat::doDimensionalCopy(unsigned long start, unsigned long end) {
    if (dimensionalCopyType != -1) s_datamatrixDimensionalCopyHelper.doDimensionalCopy(this, start, end);
}

void QxDataMatrixPolyFloat::paste(unsigned long start, unsigned long end) {
    // The cast yields null for a clone of another class, and pasteFrom then does nothing.
    pasteFrom(dynamic_cast<const QxDataMatrixPolyFloat*>(s_datamatrixCopyHelper.findClone(copyType)), start,
              end, false);
}

void QxDataMatrixPolyFloat::doDimensionalPaste(unsigned long start, unsigned long end) {
    pasteFrom(dynamic_cast<const QxDataMatrixPolyFloat*>(
                  s_datamatrixDimensionalCopyHelper.findDimensionalClone(dimensionalCopyType)),
              start, end, true);
}

void QxDataMatrixPolyFloat::pasteFrom(const QxDataMatrixPolyFloat* clone, unsigned long start,
                                      unsigned long end, bool dimensional) {
    if (!clone || numRows == 0 || !cell(currentLine, 0)) return;
    // A plain whole paste leaves the last column alone and takes all but the last two columns.
    uint64_t destStart = start, destEnd = end;
    // start equal to end asks for a whole paste. With 16 steps, a plain paste fills columns 0–14
    // from source columns 0–13, while a dimensional one uses all 16 on both sides.
    if (start == end) {
        destStart = 0;
        destEnd = dimensional ? numSteps : (numSteps > 0 ? numSteps - 1 : 0);
    }
    uint64_t srcStart = clone->clipStart, srcEnd = clone->clipEnd;
    if (srcStart == srcEnd) {
        srcStart = 0;
        // The whole source range is sized by this matrix's step count and only then clamped to the
        // clone's.
        srcEnd = dimensional ? numSteps : (numSteps > 1 ? numSteps - 2 : 0);
    }
    // The clone is read within its own geometry, whatever this matrix's.
    destEnd = std::min(destEnd, numSteps);
    srcEnd = std::min(srcEnd, clone->numSteps);
    if (destStart >= destEnd || srcStart >= srcEnd) return;
    const uint64_t rows = std::min(numRows, clone->numRows);
    uint64_t s = srcStart;
    for (uint64_t d = destStart; d < destEnd; ++d) {
        // A missing source cell leaves its destination column untouched but still advances the
        // source.
        if (const float* source = clone->cell(clone->currentLine, s))
            for (uint64_t r = 0; r < rows; ++r) setValue(d, r, wholeNumber(source[r]));
        // A shorter source repeats: source 0–3 into destination 0–8 gives columns
        // 0,1,2,3,0,1,2,3,0.
        if (++s >= srcEnd) s = srcStart;
    }
}

QxInitInterface* QxDataMatrixPolyFloat::createClone() {
    auto* clone = new QxDataMatrixPolyFloat(sysInfo);
    // The clone is not registered with sysInfo, so its destructor skips removeInitModule.
    clone->notRegistered = true;
    clone->init(static_cast<unsigned long>(numSteps), static_cast<unsigned long>(numRows),
                static_cast<unsigned long>(numLines), static_cast<unsigned long>(valueRange));
    // Values are copied only when the clone's init produced the same cell count; otherwise the
    // clone keeps what its own init left.
    if (clone->cells.size() == cells.size())
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i] && clone->cells[i]) std::copy(cells[i], cells[i] + numRows, clone->cells[i]);
    clone->currentLine = currentLine;
    clone->setInitLayer(static_cast<unsigned long>(initLayer));
    clone->copyType = copyType;
    clone->dimensionalCopyType = dimensionalCopyType;
    return clone;
}

void QxDataMatrixPolyFloat::write(QxChunk& chunk) {
    writeHeader(chunk, kMarker, kVersion, *this, valueRange);
    // Cells go out line by line, numRows floats each; a null block is written as zeros.
    for (float* block : cells)
        for (uint64_t r = 0; r < numRows; ++r) chunk.addFloat(block ? block[r] : 0.0f);
}

int QxDataMatrixPolyFloat::read(QxChunk& chunk, bool skip) {
    MatrixHeader header;
    if (const int result = readHeader(chunk, kMarker, kVersion, header); result != kQxReadOk) return result;
    const auto [steps, rows, lines, range] = header;
    const uint64_t left = qxWordsLeft(chunk);
    const uint64_t cellCount = static_cast<uint64_t>(steps) * static_cast<uint64_t>(lines);
    // Cells of no rows carry no words, so the data does not bound their number: as for the mono
    // record, larger matrices are refused.
    if (rows == 0 && cellCount > QxDataMatrixMonoFloat::kMaxEntries) return kQxReadForeign;
    // The division form checks cellCount × rows against the words left without letting that
    // product overflow.
    if (!productFits(cellCount, static_cast<uint64_t>(rows), left)) return kQxReadMissing;
    const uint64_t count = cellCount * static_cast<uint64_t>(rows);
    if (count > left) return kQxReadMissing;
    std::vector<float> stored(count);
    // Every value is read into a local buffer before init, so skip consumes the record without
    // touching the matrix.
    for (float& v : stored) v = chunk.getFloat();
    if (skip) return kQxReadOk;
    if (!init(static_cast<unsigned long>(steps), static_cast<unsigned long>(rows),
              static_cast<unsigned long>(lines), static_cast<unsigned long>(range)))
        return kQxReadMissing;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i])
            std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(i * numRows), numRows, cells[i]);
    return kQxReadOk;
}

// ---- mono ----

QxDataMatrixMonoFloat::~QxDataMatrixMonoFloat() {
    if (sysInfo && !notRegistered) sysInfo->removeInitModule(static_cast<QxInitInterface*>(this));
}

bool QxDataMatrixMonoFloat::init(unsigned long steps, unsigned long rows, unsigned long lines,
                                 unsigned long range) {
    // More than kMaxEntries cells (steps × lines) are refused, with nothing changed.
    if (!productFits(steps, lines, kMaxEntries)) return false;
    numSteps = steps;
    numRows = rows;
    numLines = lines;
    valueRange = range;
    // Values and counters restart at zero on every init; rows is only recorded.
    values.assign(static_cast<size_t>(steps) * lines, 0.0f);
    counters.assign(static_cast<size_t>(steps) * lines, 0.0f);
    return true;
}

void QxDataMatrixMonoFloat::setValue(unsigned long step, unsigned long, int value) {
    // Indexed by step alone, whatever the row.
    if (step < numSteps && step < values.size()) values[step] = static_cast<float>(value);
}

int QxDataMatrixMonoFloat::incValue(unsigned long step, unsigned long row) {
    if (step >= numSteps || step >= values.size()) return 0;
    // When the step already holds this row, its counter counts up and wraps past range − 1 back to
    // 1: with range 3, counter 2 becomes 1 and 1 is returned. A new row takes over the step and
    // returns the unchanged counter.
    if (values[step] == static_cast<float>(row)) {
        counters[step] += 1.0f;
        if (counters[step] >= static_cast<float>(valueRange)) {
            counters[step] = 1.0f;
            return 1;
        }
        return wholeNumber(counters[step]);
    }
    values[step] = static_cast<float>(row);
    return wholeNumber(counters[step]);
}

void QxDataMatrixMonoFloat::write(QxChunk& chunk) {
    // Header only: values and counters are not saved, so a read brings them back as zeros.
    writeHeader(chunk, kMarker, kVersion, *this, valueRange);
}

int QxDataMatrixMonoFloat::read(QxChunk& chunk, bool skip) {
    MatrixHeader header;
    if (const int result = readHeader(chunk, kMarker, kVersion, header); result != kQxReadOk) return result;
    const auto [steps, rows, lines, range] = header;
    // Sizes that mono init would refuse mark the record as foreign, so init below cannot fail.
    if (!productFits(static_cast<uint64_t>(steps), static_cast<uint64_t>(lines), kMaxEntries))
        return kQxReadForeign;
    if (skip) return kQxReadOk;
    init(static_cast<unsigned long>(steps), static_cast<unsigned long>(rows),
         static_cast<unsigned long>(lines), static_cast<unsigned long>(range));
    return kQxReadOk;
}
