#pragma once
// Grids of small whole-number states kept as floats: numSteps columns of numRows values, in
// several alternative lines of which the current one is edited and shown. Every value cycles
// through 0 .. valueRange - 1. The poly matrix keeps a value per step, row and line; the mono
// matrix keeps one chosen row and a repeat counter per step.
//
// Steps, rows and lines outside the matrix make an operation do nothing (reads give 0).
#include <cstdint>
#include <vector>

#include "QxChunk.h"
#include "QxSystemInfo.h"

class QxDataMatrixBase {
public:
    virtual ~QxDataMatrixBase() = default;
    virtual unsigned long getValueAnimationState(unsigned long, unsigned long) const { return 0; }
    virtual void setValue(unsigned long step, unsigned long row, int value) = 0;
    virtual int incValue(unsigned long step, unsigned long row) = 0;
    virtual int deIncValue(unsigned long, unsigned long) { return 0; }
    virtual void swapValues(unsigned long, unsigned long, unsigned long, unsigned long) {}
    // Alpha of draw mode 2.
    virtual int getAlpha() { return 128; }

    uint64_t editMode = 2; // mouse gesture set of the view, 0..3
    uint64_t drawMode = 0; // 0 plain, 1 transparent, 2 alpha-blended
    uint64_t aux1 = 1;
    uint64_t numSteps = 16; // columns
    uint64_t numRows = 1;   // values per step
    uint64_t numLines = 1;  // alternative lines
    uint64_t aux2 = 0;
    uint64_t currentLine = 0;
    float zeroChance = 0.0f;   // probability that randomising writes 0
    float defaultValue = 0.0f; // value of new cells and of defaultize
};

class QxDataMatrixPolyFloat : public QxChunkableClass, public QxInitInterface, public QxDataMatrixBase {
public:
    static constexpr int32_t kMarker = 81991533;
    static constexpr int32_t kVersion = 1;

    // No cells until init or read.
    explicit QxDataMatrixPolyFloat(QxSystemInfo* info = nullptr) : sysInfo(info) {}
    ~QxDataMatrixPolyFloat() override;
    QxDataMatrixPolyFloat(const QxDataMatrixPolyFloat&) = delete;
    QxDataMatrixPolyFloat& operator=(const QxDataMatrixPolyFloat&) = delete;

    // Nothing when sizes and range are unchanged and the cells exist; otherwise new cells filled
    // with defaultValue. False (and no cells) when the memory is not there.
    bool init(unsigned long steps, unsigned long rows, unsigned long lines, unsigned long range);

    unsigned long getValueAnimationState(unsigned long step, unsigned long row) const override;
    void setValue(unsigned long step, unsigned long row, int value) override;
    int incValue(unsigned long step, unsigned long row) override;
    int deIncValue(unsigned long step, unsigned long row) override;
    void swapValues(unsigned long step1, unsigned long row1, unsigned long step2,
                    unsigned long row2) override;
    float getValue(unsigned long step, unsigned long row) const;

    void defaultize();
    void randomize();
    void leftShift(unsigned long start, unsigned long end);
    void rightShift(unsigned long start, unsigned long end);
    void copy(unsigned long start, unsigned long end);
    void paste(unsigned long start, unsigned long end);

    void doDimensionalInit() override { defaultize(); }
    void doDimensionalCopy(unsigned long start, unsigned long end) override;
    void doDimensionalPaste(unsigned long start, unsigned long end) override;
    void doDimensionalRandomize() override { randomize(); }
    void doDimensionalLeftShift(unsigned long start, unsigned long end) override { leftShift(start, end); }
    void doDimensionalRightShift(unsigned long start, unsigned long end) override { rightShift(start, end); }
    QxInitInterface* createClone() override;

    // Record: marker, version, steps, rows, lines, range, then every value in cell order.
    // Answers kQxReadOk, or kQxReadMissing / kQxReadNewer / kQxReadForeign with nothing changed.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    // The cell of (line, step): numRows floats, 16-byte aligned; null outside the matrix.
    float* cell(uint64_t line, uint64_t step) const;
    bool hasCells() const { return !cells.empty(); }

    QxSystemInfo* sysInfo = nullptr;
    std::vector<float*> cells; // numLines * numSteps blocks, owned
    uint64_t reserved = 0;
    uint64_t valueRange = 2;

private:
    void freeCells();
    void pasteFrom(const QxDataMatrixPolyFloat* clone, unsigned long start, unsigned long end,
                   bool dimensional);
    // Column c of the current line as whole numbers.
    std::vector<int> column(uint64_t step) const;
    void writeColumn(uint64_t step, const std::vector<int>& values);
};

class QxDataMatrixMonoFloat : public QxChunkableClass, public QxInitInterface, public QxDataMatrixBase {
public:
    static constexpr int32_t kMarker = 81991464;
    static constexpr int32_t kVersion = 1;
    // The record carries sizes but no values, so its sizes cannot be checked against the data:
    // larger matrices are refused.
    static constexpr uint64_t kMaxEntries = 1u << 20;

    explicit QxDataMatrixMonoFloat(QxSystemInfo* info = nullptr) : sysInfo(info) {}
    ~QxDataMatrixMonoFloat() override;
    QxDataMatrixMonoFloat(const QxDataMatrixMonoFloat&) = delete;
    QxDataMatrixMonoFloat& operator=(const QxDataMatrixMonoFloat&) = delete;

    // Stores the sizes and range and makes new zeroed value and counter arrays.
    bool init(unsigned long steps, unsigned long rows, unsigned long lines, unsigned long range);

    // The chosen row of the step (the row argument of setValue is not used).
    void setValue(unsigned long step, unsigned long row, int value) override;
    // Clicking the chosen row steps its counter 1, 2 .. valueRange - 1, 1 ..; another row moves the
    // choice and answers the counter unchanged.
    int incValue(unsigned long step, unsigned long row) override;

    // A mono matrix takes no part in the clipboards.
    QxInitInterface* createClone() override { return nullptr; }

    // Record: marker, version, steps, rows, lines, range; no values (both arrays come back zeroed).
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    QxSystemInfo* sysInfo = nullptr;
    uint64_t valueRange = 2;
    std::vector<float> values;   // numSteps * numLines; only the first numSteps are used
    std::vector<float> counters; // the same size
};
