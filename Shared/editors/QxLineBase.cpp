/*
 * Holds the storage, editing, clipboard and chunk reading and writing that button lines and list
 * lines share. init makes one aligned float array per line, and every edit works through
 * current(), so an out-of-range currentLine turns edits into no-ops. Copy and paste go through the
 * subclass's clipboards: createClone makes an unregistered copy of all lines, and pasteFrom tiles
 * the clone's clip range over the target range. read checks the record head and reads every value
 * into a temporary before it resizes (unless fixedSize) and copies the overlapping part in.
 */
#include "QxLineBase.h"

#include <algorithm>
#include <limits>

#include "QxAligned.h"
#include "QxChunkRead.h"
#include "QxLIB.h"

namespace {

// The largest line or step count a record of no values may bring.
constexpr int kMaxEmptySize = 1 << 16;

} // namespace

QxLineBase::~QxLineBase() {
    freeStorage();
    // Clones are marked notRegistered, so only registered lines remove themselves from sysInfo.
    if (sysInfo && !notRegistered) sysInfo->removeInitModule(static_cast<QxInitInterface*>(this));
}

void QxLineBase::freeStorage() {
    for (float* values : data) QxDeAlocAligned(values);
    data.clear();
}

bool QxLineBase::init(unsigned long steps, unsigned long lines) {
    // A same-size call keeps the present values rather than resetting them to defaultValue.
    if (steps == numSteps && lines == numLines && !data.empty()) return true;
    freeStorage();
    numSteps = steps;
    numLines = lines;
    if (lines == 0) return true;
    if (lines > std::numeric_limits<uint32_t>::max()) {
        // The counts are zeroed so they agree with the empty storage.
        numSteps = numLines = 0;
        return false;
    }
    data.assign(lines, nullptr);
    for (float*& values : data) {
        // At least one float is asked for, so a zero-step line still gets an array.
        values = QxAlocAlignedQxFloat(std::max<unsigned long>(steps, 1));
        if (!values) {
            // Arrays already made are freed, so a failed init leaves no partial storage.
            freeStorage();
            numSteps = numLines = 0;
            return false;
        }
        std::fill(values, values + steps, defaultValue);
    }
    return true;
}

void QxLineBase::deInit() {
    freeStorage();
}

void QxLineBase::mutate() {
    float* v = current();
    if (!v) return;
    const float m = maxValue;
    for (uint64_t i = 0; i < numSteps; ++i) {
        // Zero values stay zero, so mutation never switches an empty step on.
        if (v[i] == 0.0f) continue;
        float w = v[i] + QxLIB::getRandValue(0) / 2.0f * (m - 1.0f);
        // Out-of-range results wrap: at or above maxValue to 1, at or below zero to maxValue - 1.
        if (w >= m) w = 1.0f;
        if (w <= 0.0f) w = m - 1.0f;
        v[i] = w;
    }
}

void QxLineBase::defaultize() {
    if (float* v = current()) std::fill(v, v + numSteps, defaultValue);
}

void QxLineBase::leftShift(unsigned long start, unsigned long end) {
    float* v = current();
    // An end of 0 means the whole line; a subclass may stop a whole-line left shift before
    // numSteps.
    const uint64_t last = end == 0 ? wholeLeftShiftEnd() : end;
    if (!v || last > numSteps || start + 1 >= last) return;
    // The first value moves to the end of the range: start 0, last 4 turns [a b c d] into [b c d
    // a].
    std::rotate(v + start, v + start + 1, v + last);
}

void QxLineBase::rightShift(unsigned long start, unsigned long end) {
    float* v = current();
    const uint64_t last = end == 0 ? numSteps : end;
    if (!v || last > numSteps || start + 1 >= last) return;
    // The last value moves to the front: [a b c d] becomes [d a b c].
    std::rotate(v + start, v + last - 1, v + last);
}

void QxLineBase::copy(unsigned long start, unsigned long end) {
    // A copyType of -1 means this line has no clipboard kind, so nothing is copied.
    if (copyType != -1) plainClipboard().doCopy(this, start, end);
}

void QxLineBase::doDimensionalCopy(unsigned long start, unsigned long end) {
    if (dimensionalCopyType != -1) dimensionalClipboard().doDimensionalCopy(this, start, end);
}

void QxLineBase::paste(unsigned long start, unsigned long end) {
    pasteFrom(plainClipboard().findClone(copyType), start, end);
}

void QxLineBase::doDimensionalPaste(unsigned long start, unsigned long end) {
    pasteFrom(dimensionalClipboard().findDimensionalClone(dimensionalCopyType), start, end);
}

void QxLineBase::pasteFrom(const QxInitInterface* found, unsigned long start, unsigned long end) {
    float* v = current();
    if (!v || !found || !sameKind(found)) return;
    const auto* clone = static_cast<const QxLineBase*>(found);
    const float* source = clone->current();
    if (!source) return;
    uint64_t destStart = start, destEnd = end;
    // Equal bounds, such as 0 and 0, stand for the whole line, here and for the clone's clip
    // range.
    if (start == end) {
        destStart = 0;
        destEnd = numSteps;
    }
    uint64_t srcStart = clone->clipStart, srcEnd = clone->clipEnd;
    if (srcStart == srcEnd) {
        srcStart = 0;
        srcEnd = clone->numSteps;
    }
    destEnd = std::min(destEnd, numSteps);
    srcEnd = std::min(srcEnd, clone->numSteps);
    if (destStart >= destEnd || srcStart >= srcEnd) return;
    uint64_t s = srcStart;
    // The source repeats over the target: clip 2..4 pasted into 0..5 reads source steps 2, 3, 2,
    // 3, 2.
    for (uint64_t d = destStart; d < destEnd; ++d) {
        v[d] = source[s];
        if (++s >= srcEnd) s = srcStart;
    }
}

QxInitInterface* QxLineBase::createClone() {
    QxLineBase* clone = makeEmpty();
    clone->notRegistered = true;
    clone->init(static_cast<unsigned long>(numSteps), static_cast<unsigned long>(numLines));
    // Values are copied only when the clone's init produced the same number of lines.
    if (clone->data.size() == data.size())
        for (size_t l = 0; l < data.size(); ++l) std::copy(data[l], data[l] + numSteps, clone->data[l]);
    clone->currentLine = currentLine;
    clone->setInitLayer(static_cast<unsigned long>(initLayer));
    clone->copyType = copyType;
    clone->dimensionalCopyType = dimensionalCopyType;
    return clone;
}

void QxLineBase::write(QxChunk& chunk) {
    qxWriteLineRecordHead(chunk, kMarker, kVersion, numLines, numSteps, currentLine, maxValue);
    // An empty line still writes its head, which read accepts through its count-of-zero path.
    if (numLines == 0 || numSteps == 0) return;
    for (uint64_t l = 0; l < numLines; ++l) {
        const float* v = line(l);
        // A missing line writes zeros, so the record always holds lines times steps floats.
        for (uint64_t s = 0; s < numSteps; ++s) chunk.addFloat(v ? v[s] : 0.0f);
    }
}

int QxLineBase::read(QxChunk& chunk, bool skip) {
    QxLineRecordHead head;
    if (const int result = qxReadLineRecordHead(chunk, kMarker, kVersion, head); result != kQxReadOk)
        return result;
    const auto [lines, steps, maximum] = head;
    // The product is taken in 64 bits so two large counts cannot overflow.
    const uint64_t count = static_cast<uint64_t>(lines) * static_cast<uint64_t>(steps);
    // A record of no values carries no words, so the data does not bound its sizes.
    if (count == 0 && std::max(lines, steps) > kMaxEmptySize) return kQxReadForeign;
    // Checked before the vector is made, so a damaged head cannot ask for more words than the
    // chunk holds.
    if (count > qxWordsLeft(chunk)) return kQxReadMissing;
    std::vector<float> stored(count);
    // All values are consumed before the skip return, so the chunk ends up past the record either
    // way.
    for (float& value : stored) value = chunk.getFloat();
    if (skip) return kQxReadOk;
    if (!fixedSize) {
        if (!init(static_cast<unsigned long>(steps), static_cast<unsigned long>(lines)))
            return kQxReadMissing;
        if (readsMaximum()) maxValue = static_cast<float>(maximum);
    }
    if (count == 0) return kQxReadOk;
    // Values outside the present size (a fixed-size line) are read and dropped.
    for (uint64_t l = 0; l < static_cast<uint64_t>(lines) && l < numLines; ++l) {
        float* v = line(l);
        if (!v) continue;
        for (uint64_t s = 0; s < static_cast<uint64_t>(steps) && s < numSteps; ++s)
            v[s] = stored[l * static_cast<uint64_t>(steps) + s];
    }
    return kQxReadOk;
}
