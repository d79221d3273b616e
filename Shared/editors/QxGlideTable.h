#pragma once
// Step data of a glide sequence: several lines, each with one whole-number value per step (kept
// as a float, 0 up to maxValue) and one glide switch per step telling whether the value slides
// into the next step's. Editing works on one line at a time (see the line indices below).
// Copy and paste go through the glide-table clipboards.
//
// Indices beyond the table (lines, steps, ranges) make an operation do nothing rather than reach
// outside the storage.
#include <cstdint>
#include <vector>

#include "QxChunk.h"
#include "QxSystemInfo.h"

class QxGlideTable : public QxChunkableClass, public QxInitInterface {
public:
    static constexpr int32_t kFormatTag = 918221533;
    static constexpr int32_t kVersion = 1;

    // The owner sets the indices, maxValue and defaultChance and calls init. A table is not in
    // sysInfo's init-module list until its owner adds it there.
    explicit QxGlideTable(QxSystemInfo* info = nullptr) : sysInfo(info) {}
    ~QxGlideTable() override;
    QxGlideTable(const QxGlideTable&) = delete;
    QxGlideTable& operator=(const QxGlideTable&) = delete;

    // All values and glides 0.
    void init(unsigned long steps, unsigned long lines);
    // Frees the storage; the counts keep their values.
    void deInit();

    // Values of currentLine.
    void incValue(unsigned long step);
    void deIncValue(unsigned long step);
    // Glide switch of currentLine.
    void incBtnValue(unsigned long step);
    void mutate();
    // Values of currentLine, glides of dataLine.
    void randomize();
    void defaultize();
    void leftShift(unsigned long start, unsigned long end);
    void rightShift(unsigned long start, unsigned long end);
    // The numSteps values of dataLine.
    void getYData(float* out) const;
    void copy(unsigned long start, unsigned long end);
    void paste(unsigned long start, unsigned long end);

    // Record: tag, version, lines, steps, current line, maximum, then value and glide per entry.
    // Answers kQxReadOk, or kQxReadMissing / kQxReadNewer / kQxReadForeign with nothing changed.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    void doDimensionalInit() override { defaultize(); }
    void doDimensionalCopy(unsigned long start, unsigned long end) override;
    void doDimensionalPaste(unsigned long start, unsigned long end) override;
    void doDimensionalRandomize() override { randomize(); }
    void doDimensionalLeftShift(unsigned long start, unsigned long end) override { leftShift(start, end); }
    void doDimensionalRightShift(unsigned long start, unsigned long end) override { rightShift(start, end); }
    QxInitInterface* createClone() override;

    float* line(uint64_t index) { return index < data.size() ? data[index].data() : nullptr; }
    uint64_t* glideLine(uint64_t index) { return index < glides.size() ? glides[index].data() : nullptr; }

    QxSystemInfo* sysInfo = nullptr;
    std::vector<std::vector<float>> data;      // numLines lines of numSteps values
    std::vector<std::vector<uint64_t>> glides; // numLines lines of numSteps switches (0 or 1)
    uint64_t numSteps = 0;
    uint64_t numLines = 0;
    float maxValue = 1.0f;
    uint64_t currentLine = 0;
    uint64_t playPosition = 0; // carried for the view
    uint64_t dataLine = 0;
    float defaultChance = 0.0f;

private:
    void pasteFrom(const QxGlideTable* clone, unsigned long start, unsigned long end);
};
