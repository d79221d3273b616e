#include "T2Effects.h"

QxEffect* t2CreateEffect(int type, QxSystemInfo& info) {
    switch (type) {
    case 0:
        return new T2LooperX(type, info);
    case 1:
        return new T2Looper(type, info);
    case 2:
        return new QxGrainChild(type, info);
    case 3:
        return new T2Ring(type, info);
    case 4:
        return new T2Vinyl(type, info);
    case 5:
        return new T2SpectralDelay(type, info);
    case 6:
        return new T2Tonalizer(type, info);
    case 7:
        return new T2Overdrive(type, info);
    case 8:
        return new T2Filter(type, info);
    case 9:
        return new T2Phaser(type, info);
    case 10:
        return new T2Flanger(type, info);
    case 11:
        return new T2Delay(type, info);
    case 12:
        return new QxReverb3LO(type, info);
    case 13:
        return new T2Level(type, info);
    default:
        return nullptr;
    }
}

int32_t t2EffectParameterCount(int type) {
    switch (type) {
    case 0:
        return T2LooperX::kNumParameters;
    case 1:
        return T2Looper::kNumParameters;
    case 2:
        return QxGrainChild::kNumParameters;
    case 3:
        return T2Ring::kNumParameters;
    case 4:
        return T2Vinyl::kNumParameters;
    case 5:
        return T2SpectralDelay::kNumParameters;
    case 6:
        return T2Tonalizer::kNumParameters;
    case 7:
        return T2Overdrive::kNumParameters;
    case 8:
        return T2Filter::kNumParameters;
    case 9:
        return T2Phaser::kNumParameters;
    case 10:
        return T2Flanger::kNumParameters;
    case 11:
        return T2Delay::kNumParameters;
    case 12:
        return QxReverb3LO::kNumParameters;
    case 13:
        return T2Level::kNumParameters;
    default:
        return 0;
    }
}
