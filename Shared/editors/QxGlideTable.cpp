/*
 * Keeps the glide table's per-line values and glide switches in two parallel grids of numLines by
 * numSteps, edited in place through the pointers from line() and glideLine(), which are null for a
 * line index beyond the grids. The editing operations take values from currentLine, while
 * randomize, defaultize and the shifts take glides from dataLine, and getYData reads dataLine's
 * values. Copy and paste pass through the shared clipboard helpers, and pasteFrom copies from a
 * clone found there, such as one made by createClone, into this table. write and read store both
 * grids as one record: a head, then two words per entry.
 */
#include "QxGlideTable.h"

#include <algorithm>
#include <cmath>

#include "QxChunkRead.h"
#include "QxCopyHelper.h"
#include "QxLIB.h"

namespace {

// The largest line or step count a record of no entries may bring.
constexpr int kMaxEmptySize = 1 << 16;

} // namespace

// Clones carry notRegistered, so only a table that its owner registered takes itself off sysInfo's
// init-module list here.
QxGlideTable::~QxGlideTable() {
    deInit();
    if (sysInfo && !notRegistered) sysInfo->removeInitModule(static_cast<QxInitInterface*>(this));
}

void QxGlideTable::init(unsigned long steps, unsigned long lines) {
    deInit();
    numSteps = steps;
    numLines = lines;
    data.assign(lines, std::vector<float>(steps, 0.0f));
    glides.assign(lines, std::vector<uint64_t>(steps, 0));
}

void QxGlideTable::deInit() {
    data.clear();
    data.shrink_to_fit();
    glides.clear();
    glides.shrink_to_fit();
}

void QxGlideTable::incValue(unsigned long step) {
    float* v = line(currentLine);
    if (!v || step >= numSteps) return;
    // Steps up by one and wraps from maxValue to 0; with maxValue 4, 3 becomes 4 and 4 becomes 0.
    v[step] = v[step] == maxValue ? 0.0f : v[step] + 1.0f;
}

void QxGlideTable::deIncValue(unsigned long step) {
    float* v = line(currentLine);
    if (!v || step >= numSteps) return;
    // Steps down by one and wraps from 0 or below to maxValue; with maxValue 4, 0 becomes 4.
    v[step] = v[step] <= 0.0f ? maxValue : v[step] - 1.0f;
}

void QxGlideTable::incBtnValue(unsigned long step) {
    uint64_t* g = glideLine(currentLine);
    if (!g || step >= numSteps) return;
    // A switch of 1 becomes 0, and any other value becomes 1.
    g[step] = g[step] == 1 ? 0 : 1;
}

void QxGlideTable::mutate() {
    float* v = line(currentLine);
    if (!v) return;
    for (uint64_t i = 0; i < numSteps; ++i) {
        // Steps at 0 stay 0, so only set steps are varied.
        if (v[i] == 0.0f) continue;
        // The random draw is scaled by half of maxValue - 1; with maxValue 9 that factor is 4.
        const float t = v[i] + QxLIB::getRandValue(0) * 0.5f * (maxValue - 1.0f);
        // A result that reaches maxValue wraps to 1, and one that is not above 0, NaN included,
        // becomes maxValue - 1.
        float result = t < maxValue ? t : 1.0f;
        if (!(result > 0.0f)) result = maxValue - 1.0f;
        v[i] = result;
    }
}

void QxGlideTable::randomize() {
    float* v = line(currentLine);
    uint64_t* g = glideLine(dataLine);
    if (!v || !g) return;
    // defaultChance p sets rests and glides: with p at 0 no step is forced to 0, otherwise a step
    // is 0 when its first draw is at most p.
    const float p = defaultChance;
    for (uint64_t i = 0; i < numSteps; ++i) {
        const float u1 = QxLIB::getRandValue(0);
        if (p == 0.0f)
            v[i] = std::trunc(u1 * maxValue + 0.5f);
        else
            v[i] = u1 <= p ? 0.0f : std::trunc(QxLIB::getRandValue(0) * maxValue + 0.5f);
        // The glide switch takes its own draw and is on only when that draw exceeds p.
        g[i] = QxLIB::getRandValue(0) > p ? 1 : 0;
    }
}

void QxGlideTable::defaultize() {
    if (float* v = line(currentLine)) std::fill(v, v + numSteps, 0.0f);
    if (uint64_t* g = glideLine(dataLine)) std::fill(g, g + numSteps, 0);
}

void QxGlideTable::leftShift(unsigned long start, unsigned long end) {
    float* v = line(currentLine);
    uint64_t* g = glideLine(dataLine);
    if (!v || !g) return;
    // An end of 0 stands for the end of the line.
    if (end == 0) end = static_cast<unsigned long>(numSteps);
    if (end > numSteps || end == 0 || start >= numSteps) return;
    // A range of one step or fewer writes start's value into step end - 1 and leaves the glides
    // alone.
    if (end - 1 <= start) {
        v[end - 1] = v[start];
        return;
    }
    // Rotates the values one step left inside [start, end), so with start 0 and end 4, [a,b,c,d]
    // becomes [b,c,d,a]; the glides of all but the range's last step are cleared, not moved.
    std::rotate(v + start, v + start + 1, v + end);
    std::fill(g + start, g + end - 1, 0);
}

void QxGlideTable::rightShift(unsigned long start, unsigned long end) {
    float* v = line(currentLine);
    uint64_t* g = glideLine(dataLine);
    if (!v || !g) return;
    if (end == 0) end = static_cast<unsigned long>(numSteps);
    // Needs at least two steps in range, with the same end-of-0 rule as leftShift.
    if (end > numSteps || start + 1 >= end) return;
    // Values and glides rotate together one step right, so the range's last step moves to start.
    std::rotate(v + start, v + end - 1, v + end);
    std::rotate(g + start, g + end - 1, g + end);
}

void QxGlideTable::getYData(float* out) const {
    if (!out || dataLine >= data.size()) return;
    // out must have room for numSteps floats, the length of every line.
    std::copy(data[dataLine].begin(), data[dataLine].end(), out);
}

void QxGlideTable::copy(unsigned long start, unsigned long end) {
    if (copyType != -1) s_glidetabletableCopyHelper.doCopy(this, start, end);
}

void QxGlideTable::doDimensionalCopy(unsigned long start, unsigned long end) {
    if (dimensionalCopyType != -1) s_glidetableDimensionalCopyHelper.doDimensionalCopy(this, start, end);
}

void QxGlideTable::paste(unsigned long start, unsigned long end) {
    // If the clipboard entry is not a glide table the cast gives null and pasteFrom does nothing.
    pasteFrom(dynamic_cast<const QxGlideTable*>(s_glidetabletableCopyHelper.findClone(copyType)), start, end);
}

void QxGlideTable::doDimensionalPaste(unsigned long start, unsigned long end) {
    pasteFrom(dynamic_cast<const QxGlideTable*>(
                  s_glidetableDimensionalCopyHelper.findDimensionalClone(dimensionalCopyType)),
              start, end);
}

void QxGlideTable::pasteFrom(const QxGlideTable* clone, unsigned long start, unsigned long end) {
    float* v = line(currentLine);
    uint64_t* g = glideLine(currentLine);
    if (!clone || !v || !g || clone->currentLine >= clone->data.size()) return;
    // A whole-table paste leaves the last step alone.
    uint64_t destStart = start, destEnd = end;
    // start equal to end means the whole table; with 16 steps the destination is steps 0 to 14.
    if (start == end) {
        destStart = 0;
        destEnd = numSteps > 0 ? numSteps - 1 : 0;
    }
    destEnd = std::min(destEnd, numSteps);
    // A whole-table copy supplies all but this table's last two steps.
    uint64_t srcStart = clone->clipStart, srcEnd = clone->clipEnd;
    // An empty clip range on the clone means its whole line, counted from this table's numSteps:
    // with 16 steps, source steps 0 to 13, then clamped to the clone's count.
    if (srcStart == srcEnd) {
        srcStart = 0;
        srcEnd = numSteps > 2 ? numSteps - 2 : 0;
    }
    srcEnd = std::min<uint64_t>(srcEnd, clone->numSteps);
    // Empty or reversed ranges paste nothing.
    if (destStart >= destEnd || srcStart >= srcEnd) return;
    const std::vector<float>& sourceValues = clone->data[clone->currentLine];
    const std::vector<uint64_t>& sourceGlides = clone->glides[clone->currentLine];
    uint64_t s = srcStart;
    // The source repeats cyclically: source 2..4 into destination 0..5 writes source steps 2, 3,
    // 2, 3, 2.
    for (uint64_t d = destStart; d < destEnd; ++d) {
        g[d] = sourceGlides[s];
        v[d] = sourceValues[s];
        if (++s >= srcEnd) s = srcStart;
    }
}

QxInitInterface* QxGlideTable::createClone() {
    auto* clone = new QxGlideTable(sysInfo);
    // This keeps the clone's destructor from removing it from sysInfo's list.
    clone->notRegistered = true;
    clone->init(static_cast<unsigned long>(numSteps), static_cast<unsigned long>(numLines));
    // The grids from init are replaced by copies of this table's grids.
    clone->data = data;
    clone->glides = glides;
    clone->currentLine = currentLine;
    clone->setInitLayer(static_cast<unsigned long>(initLayer));
    clone->copyType = copyType;
    clone->dimensionalCopyType = dimensionalCopyType;
    return clone;
}

void QxGlideTable::write(QxChunk& chunk) {
    qxWriteLineRecordHead(chunk, kFormatTag, kVersion, numLines, numSteps, currentLine, maxValue);
    // Entries go line by line, each step a float value followed by its glide switch's low 32 bits
    // as an int.
    for (uint64_t l = 0; l < data.size(); ++l) {
        for (uint64_t s = 0; s < numSteps; ++s) {
            chunk.addFloat(data[l][s]);
            chunk.addInt(static_cast<int>(static_cast<uint32_t>(glides[l][s])));
        }
    }
}

int QxGlideTable::read(QxChunk& chunk, bool skip) {
    QxLineRecordHead head;
    if (const int result = qxReadLineRecordHead(chunk, kFormatTag, kVersion, head); result != kQxReadOk)
        return result;
    const auto [lines, steps, maximum] = head;
    // The counts are widened to 64 bits before multiplying, so the product does not wrap in a
    // narrower type.
    const uint64_t entries = static_cast<uint64_t>(lines) * static_cast<uint64_t>(steps);
    // A table of no entries carries no words, so the data does not bound its sizes.
    if (entries == 0 && std::max(lines, steps) > kMaxEmptySize) return kQxReadForeign;
    // All two words per entry must be present before any is read, so a short record leaves the
    // table unchanged.
    if (!qxWordsAvailable(chunk, entries, 2)) return kQxReadMissing;
    if (skip) {
        // Skipping consumes the same 2 * entries words as a full read, so the chunk ends up past
        // the record with the table untouched.
        for (uint64_t i = 0; i < entries * 2; ++i) chunk.getInt();
        return kQxReadOk;
    }
    // Entries are staged in temporaries so the table is re-initialized only after the whole record
    // has been read.
    std::vector<float> values(entries);
    std::vector<uint64_t> switches(entries);
    for (uint64_t i = 0; i < entries; ++i) {
        values[i] = chunk.getFloat();
        switches[i] = static_cast<uint32_t>(chunk.getInt());
    }
    init(static_cast<unsigned long>(steps), static_cast<unsigned long>(lines));
    maxValue = static_cast<float>(maximum);
    for (uint64_t l = 0; l < numLines; ++l) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(l * numSteps), numSteps, data[l].begin());
        std::copy_n(switches.begin() + static_cast<std::ptrdiff_t>(l * numSteps), numSteps,
                    glides[l].begin());
    }
    return kQxReadOk;
}
