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
