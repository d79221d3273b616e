#pragma once
// A two-dimensional step table: a stack of rows, each a QxTable of the same step count, with a
// fractional row position. Through the QxTable interface it reads as the blend of the current and
// the next row and writes to the current row, so every user of a one-dimensional table works on it
// unchanged; its own two-coordinate operations address any row. Copy and paste of rows and step
// ranges go through the table clipboards.
#include <cmath>
#include <string>
#include <vector>

#include "QxTable.h"

class QxTableXY : public QxTable, public QxInitInterface {
public:
    static constexpr int32_t kMarker = 666555777; // 0x27BAD581
    static constexpr int32_t kVersion = 1003;
    // How read treats a stored step count that differs from the table's.
    static constexpr uint64_t kReadAdopt = 0;
    static constexpr uint64_t kReadCrop = 2; // any other value resamples
    // The most rows a chunk record may bring.
    static constexpr uint64_t kMaxRows = 1u << 16;

    // Told the new row count after every change of it.
    struct YChangeListener {
        void (*callback)(void* context, float rows) = nullptr;
        void* context = nullptr;
    };

    // main thread; may allocate. One row; registers with the init-module list unless notRegistered.
    QxTableXY(QxSystemInfo& info, unsigned long steps, unsigned long layer, bool notRegistered);
    ~QxTableXY() override;

    // Record: marker, version, maximum, minimum, steps, rows, every stored value row by row, then
    // the preset name; older versions and one-dimensional table records are read too. Answers
    // kQxReadOk, or kQxReadMissing / kQxReadNewer / kQxReadForeign with nothing changed.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    void setPresetName(const char* name) override { presetName = name ? name : ""; }
    const char* getPresetNamePtr() override { return presetName.c_str(); }
    // Marks the name as changed with one trailing "*".
    void setTouched() override;

    // The own part and every row.
    void setSize(unsigned long steps, QxTableCopyMode mode) override;
    void upShift(unsigned long from, unsigned long to) override;
    void downShift(unsigned long from, unsigned long to) override;
    long getYChange() override { return static_cast<long>(currentRow); }

    using QxTable::getValue;
    using QxTable::getValueRelative;
    using QxTable::setValue;
    using QxTable::setValueRelative;
    // Reads blend the current row with the next by the fraction of the row position.
    float getValue(float position) override;
    float getValue(unsigned long step) override;
    float getValue() const override;
    float getValueRelative(float position) const override;
    float getValueRelative(unsigned long step) const override;
    // Writes go to the current row.
    void setValue(unsigned long step, float value) override;
    void setValue(float value) override;
    void setValueRelative(unsigned long step, float value) override;
    void setValueRelative(float position, float value) override;
    void setIntegerMode(bool on) override;

    // QxInitInterface
    void doFullInit() override { defaultize(); }
    void doDimensionalInit() override { defaultize(); }
    void doDimensionalCopy(unsigned long from, unsigned long to) override;
    void doDimensionalPaste(unsigned long from, unsigned long to) override;
    void doDimensionalRandomize() override { randomize(); }
    void doDimensionalLeftShift(unsigned long from, unsigned long to) override;
    void doDimensionalRightShift(unsigned long from, unsigned long to) override;
    void doDimensionalMutate() override { mutate(); }
    QxInitInterface* createClone() override;

    // Two coordinates: x a step, y a row.
    float getValue(float x, float y);
    float getValue(unsigned long x, unsigned long y);
    float getValue(unsigned long x, float y);
    float getValue(float x, unsigned long y);
    float getValueRelative(float x, unsigned long y) const;
    float getValueRelative(unsigned long x, unsigned long y) const;
    void setValue(unsigned long x, unsigned long y, float value);
    void setValueRelative(unsigned long x, unsigned long y, float value);
    using QxTable::copy;
    using QxTable::paste;
    // Ranged copy and paste of the current row's steps through the plain table clipboard.
    void copy(unsigned long from, unsigned long to);
    void paste(unsigned long from, unsigned long to);

    void setSizeY(unsigned long rows);
    void setDimension(unsigned long steps, unsigned long rows, QxTableCopyMode mode);
    void setPosY(float y);
    void setPosY(unsigned long row);
    QxTable* getCurrentTable() const { return currentRow < rows.size() ? rows[currentRow] : nullptr; }
    float* getYDataRaw() const;
    void getYData(float* out) const;
    void setPushValues(const float* in);
    void deleteTables();

    std::vector<QxTable*> rows; // owned
    uint64_t rowCount = 0;
    YChangeListener* yChangeListener = nullptr;
    uint64_t copiedRow = 0;
    float posY = 0.0f;
    uint64_t currentRow = 0;
    std::string presetName = "Default";
    uint64_t rowGroup = 1;
    uint64_t readMode = kReadAdopt;

private:
    QxTable* rowAt(uint64_t row) const { return row < rows.size() ? rows[row] : nullptr; }
    // Row r and the row after it (r itself at the last row).
    QxTable* nextRow(uint64_t row) const { return rowAt(row + 1 < rows.size() ? row + 1 : row); }
    float fraction() const { return posY - std::trunc(posY); }
    // Fills steps of the destination row from a source row, repeating a shorter source.
    void pasteRow(QxTable& destination, const QxTable& source, unsigned long from, unsigned long to,
                  uint64_t sourceStart, uint64_t sourceEnd);
    int readVersioned(QxChunk& chunk, bool skip);
};
