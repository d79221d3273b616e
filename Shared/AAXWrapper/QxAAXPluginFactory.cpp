// The product's plug-in object behind every instance.
#include "QxAAXWrapperParameters.h"
#include "QxUniClient.h"

AudioEffectX* QxAAXWrapperParameters::createUniClient(audioMasterCallback hostCallback) {
    // QxUniClient brings its own 32-byte aligned new and delete.
    return new QxUniClient(hostCallback, 0, false);
}
