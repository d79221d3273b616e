#pragma once
// What button lines and list lines share: several lines (alternative rows) of one float value per
// step, of which the current line is edited and shown; the values are whole-number states. The
// two kinds differ in how a value steps and randomises, in the whole-line left shift, in their
// clipboards and in whether a chunk's maximum is taken.
//
// Steps, lines and ranges outside the storage make an operation do nothing.
#include <cstdint>
#include <vector>

#include "QxChunk.h"
#include "QxCopyHelper.h"
#include "QxSystemInfo.h"

class QxLineBase : public QxChunkableClass, public QxInitInterface {
public:
    static constexpr int32_t kMarker = 91851533; // 0x05798B0D
    static constexpr int32_t kVersion = 1;

    ~QxLineBase() override;
    QxLineBase(const QxLineBase&) = delete;
    QxLineBase& operator=(const QxLineBase&) = delete;

    // Nothing when the size is unchanged and storage exists; otherwise new storage filled with
    // defaultValue. False (and no storage) when the memory is not there.
    bool init(unsigned long steps, unsigned long lines);
    // Frees the storage; the counts keep their values.
    void deInit();

    virtual void incValue(unsigned long step) = 0;
    virtual void deIncValue(unsigned long step) = 0;
    void mutate();
    virtual void randomize() = 0;
    virtual void defaultize();
    void leftShift(unsigned long start, unsigned long end);
    void rightShift(unsigned long start, unsigned long end);
    void copy(unsigned long start, unsigned long end);
    void paste(unsigned long start, unsigned long end);

    // Record: marker, version, lines, steps, current line, maximum, then every value line by line.
    // Answers kQxReadOk, or kQxReadMissing / kQxReadNewer / kQxReadForeign with nothing changed.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    void doFullInit() override { defaultize(); }
    void doDimensionalInit() override { defaultize(); }
    void doDimensionalCopy(unsigned long start, unsigned long end) override;
    void doDimensionalPaste(unsigned long start, unsigned long end) override;
    void doDimensionalRandomize() override { randomize(); }
    void doDimensionalLeftShift(unsigned long start, unsigned long end) override { leftShift(start, end); }
    void doDimensionalRightShift(unsigned long start, unsigned long end) override { rightShift(start, end); }
    QxInitInterface* createClone() override;

    // The current line's values, or null.
    float* current() const { return line(currentLine); }
    float* line(uint64_t index) const { return index < data.size() ? data[index] : nullptr; }

    int32_t classNumber;
    QxSystemInfo* sysInfo = nullptr;
    uint64_t numSteps = 0;
    uint64_t numLines = 0;
    float maxValue = 1.0f;
    uint64_t currentLine = 0;
    uint64_t playPosition = 0; // the step the views mark; carried only
    float defaultChance = 0.0f;
    float defaultValue = 0.0f;
    bool fixedSize = false;   // read keeps the present size
    std::vector<float*> data; // numLines aligned arrays of numSteps values, owned

protected:
    QxLineBase(int32_t chunkClass, QxSystemInfo* info) : classNumber(chunkClass), sysInfo(info) {}

    virtual QxCopyHelper& plainClipboard() const = 0;
    virtual QxCopyHelper& dimensionalClipboard() const = 0;
    // The end a whole-line left shift stops at.
    virtual uint64_t wholeLeftShiftEnd() const { return numSteps; }
    // Takes the chunk's maximum when the size is not fixed.
    virtual bool readsMaximum() const = 0;
    // A new, empty line of the same kind.
    virtual QxLineBase* makeEmpty() const = 0;
    // True when the clone is of this line's kind.
    virtual bool sameKind(const QxInitInterface* clone) const = 0;

private:
    void freeStorage();
    void pasteFrom(const QxInitInterface* clone, unsigned long start, unsigned long end);
};
