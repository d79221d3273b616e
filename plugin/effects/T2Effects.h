#pragma once
// Every effect type the engine builds into its slots.
#include "QxGrainChild.h"
#include "QxReverb3LO.h"
#include "T2Delay.h"
#include "T2Filter.h"
#include "T2Flanger.h"
#include "T2Level.h"
#include "T2Looper.h"
#include "T2LooperX.h"
#include "T2Overdrive.h"
#include "T2Phaser.h"
#include "T2Ring.h"
#include "T2SpectralDelay.h"
#include "T2Tonalizer.h"
#include "T2Vinyl.h"

constexpr int kT2NumEffectTypes = 14;

// main thread; the effect of a type id (0..13) as the engine builds it, null for any other id
QxEffect* t2CreateEffect(int type, QxSystemInfo& info);
// any thread; the parameter count of the effect a type id builds, 0 for any other id
int32_t t2EffectParameterCount(int type);
