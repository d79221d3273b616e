#pragma once

// Something that yields a control value once per clock tick.
class QxClockInterface {
public:
    // audio thread; no allocation
    virtual float clock() = 0;

protected:
    ~QxClockInterface() = default;
};
