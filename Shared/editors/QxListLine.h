#pragma once
// A row of step choices: each value is the index of one of maxValue choices, 0 .. maxValue - 1.
#include "QxLineBase.h"

class QxListLine : public QxLineBase {
public:
    static constexpr int32_t kClassNumber = 9;
    // A default chance of exactly this randomises to choices other than the first and the last.
    static constexpr float kInnerChoicesOnly = -1.0f;

    explicit QxListLine(QxSystemInfo* info = nullptr) : QxLineBase(kClassNumber, info) {}

    // 0, 1 .. maxValue - 1, 0 ..
    void incValue(unsigned long step) override;
    void deIncValue(unsigned long step) override;
    void randomize() override;
    // deIncValue (upShift) or incValue (downShift) over the range; nothing when end <= start.
    void upShift(unsigned long start, unsigned long end);
    void downShift(unsigned long start, unsigned long end);
    // The numSteps values of dataLine.
    void getYData(float* out) const;

    uint64_t dataLine = 0;

protected:
    QxCopyHelper& plainClipboard() const override { return s_listlinetableCopyHelper; }
    QxCopyHelper& dimensionalClipboard() const override { return s_listlineDimensionalCopyHelper; }
    // The last step stays out of a whole-line left shift.
    uint64_t wholeLeftShiftEnd() const override { return numSteps > 0 ? numSteps - 1 : 0; }
    bool readsMaximum() const override { return false; }
    QxLineBase* makeEmpty() const override { return new QxListLine(sysInfo); }
    bool sameKind(const QxInitInterface* clone) const override {
        return dynamic_cast<const QxListLine*>(clone) != nullptr;
    }
};
