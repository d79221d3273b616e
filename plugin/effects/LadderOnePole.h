#pragma once

// One trapezoidal one-pole stage of the Oberheim ladder; only forward and back change after
// construction (gain and scale stay 1).
class LadderOnePole {
public:
    // audio thread; returns the stage output for input x
    double tick(double x) {
        const double v = (gain * x * scale - state) * forward;
        const double out = v + state;
        state = v + out;
        return out;
    }

    double forward = 1.0;
    double back = 0.0;
    double gain = 1.0;
    double scale = 1.0;
    double state = 0.0;
};
