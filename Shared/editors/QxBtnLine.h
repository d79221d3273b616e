#pragma once
// A row of step buttons: each value is a button state 0 .. maxValue (on/off for a maximum of 1).
#include "QxLineBase.h"

class QxBtnLine : public QxLineBase {
public:
    static constexpr int32_t kClassNumber = 8;

    explicit QxBtnLine(QxSystemInfo* info = nullptr) : QxLineBase(kClassNumber, info) {}

    // 0, 1 .. maxValue, 0 ..
    void incValue(unsigned long step) override;
    void deIncValue(unsigned long step) override;
    void randomize() override;
    // With alternate set, even steps get 1 - defaultValue.
    void defaultize() override;

    bool alternate = false;

protected:
    QxCopyHelper& plainClipboard() const override { return s_btnlinetableCopyHelper; }
    QxCopyHelper& dimensionalClipboard() const override { return s_btnlineDimensionalCopyHelper; }
    bool readsMaximum() const override { return true; }
    QxLineBase* makeEmpty() const override { return new QxBtnLine(sysInfo); }
    bool sameKind(const QxInitInterface* clone) const override {
        return dynamic_cast<const QxBtnLine*>(clone) != nullptr;
    }
};
