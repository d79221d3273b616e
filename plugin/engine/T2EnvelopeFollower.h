#pragma once

// Peak follower of an effect slot; feeds the envelope-follower mode of a parameter lane.
struct T2EnvelopeFollower {
    double level = 0.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;

    // audio thread; a rising input uses the attack coefficient, a falling one the release
    void process(double x) {
        const double c = level >= x ? releaseCoef : attackCoef;
        level = (level - x) * c + x;
    }
};
