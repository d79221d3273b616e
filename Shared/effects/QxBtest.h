#pragma once

#include "QxEffect.h"

// A three-parameter effect without signal processing: a fixture for hosts of the effect family.
// Blocks pass unchanged on both paths; names, defaults and texts are the base's.
class QxBtest : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // main thread; the float array is not used
    QxBtest(int id, float* unused, QxSystemInfo& sysinfo);

    // audio thread; stores the value only
    void setParameter(unsigned int index, float value) override;
    // audio thread; nothing
    void setAttribute(int index, int value) override;
    // audio thread; nothing
    void reset() override;
};
