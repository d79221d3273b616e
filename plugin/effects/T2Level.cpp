#include "T2Level.h"

#include <cstdio>

namespace {

const char* const kParameterNames[T2Level::kNumParameters] = {"Volume", "Pan", "Gain", "Limiter", "Stereo"};
const float kDefaults[T2Level::kNumParameters] = {1.0f, 0.5f, 0.0f, 0.0f, 0.5f};

// attack and release in milliseconds per limiter speed: Fast, Normal, Slow
const float kAttackMs[3] = {0.04f, 0.1f, 1.0f};
const float kReleaseMs[3] = {0.1f, 1.0f, 3.0f};

float clamp01(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Coefficient that covers 99 % of a step in the time t.
double envelopeCoef(float sampleRate, float ms) {
    const float length = static_cast<float>(static_cast<int32_t>(sampleRate)) * 0.001f * ms + 0.001f;
    return static_cast<double>(std::exp2(-6.643856f / length));
}

// keeps text conversions of wild values defined
int truncToInt(float v) {
    const float c = v > -1.0e6f ? (v < 1.0e6f ? v : 1.0e6f) : -1.0e6f;
    return static_cast<int>(c);
}

} // namespace

T2Level::T2Level(int type, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(type, kNumParameters, info, syncLists) {
    setName("Level");
    for (int i = 0; i < kNumParameters; ++i) setParameterName(static_cast<unsigned>(i), kParameterNames[i]);
    reset();
    onSRATEChange();
    for (int i = 0; i < kNumParameters; ++i) {
        defaults[i] = kDefaults[i];
        setParameter(static_cast<unsigned>(i), kDefaults[i]);
    }
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->addClient(this);
    prepare();
    clock();
}

T2Level::~T2Level() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Level::onSRATEChange() {
    for (T2LevelGlide* g : {&volumeGlide, &panGlide, &limiterGlide, &gainGlide, &stereoGlide})
        g->setSamplesPerMs(sysinfo.samplesPerMs);
    onBPMChange();
}

void T2Level::setAttribute(int index, int value) {
    if (index == kLimiterSpeedAttribute) limiterSpeed = value;
}

int T2Level::getAttribute(int index) const {
    return index == kLimiterSpeedAttribute ? limiterSpeed : 0;
}

void T2Level::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index != kLimiterSpeedAttribute) return;
    options.emplace_back("Fast");
    options.emplace_back("Normal");
    options.emplace_back("Slow");
}

float T2Level::getSilenceValue(int index) const {
    return index == kVolume ? 0.0f : -1.0f;
}

bool T2Level::getBipolarDisplay(unsigned int index) {
    return index == kPan || index == kStereo;
}

bool T2Level::prepare() {
    clock();
    if (resetPending) {
        resetPending = false;
        volumeGlide.snapTo(values[kVolume]);
        panGlide.snapTo(values[kPan]);
        limiterGlide.snapTo(values[kLimiter]);
        gainGlide.snapTo(values[kGain]);
        stereoGlide.snapTo(values[kStereo]);
        leftEnvelope.envelope = 0.0;
        rightEnvelope.envelope = 0.0;
    }
    const int speed = limiterSpeed == 0 ? 0 : (limiterSpeed == 1 ? 1 : 2);
    const double attack = envelopeCoef(sysinfo.sampleRate, kAttackMs[speed]);
    const double release = envelopeCoef(sysinfo.sampleRate, kReleaseMs[speed]);
    leftEnvelope.attackCoef = rightEnvelope.attackCoef = attack;
    leftEnvelope.releaseCoef = rightEnvelope.releaseCoef = release;
    return true;
}

void T2Level::setGate(unsigned int gate) {
    if (gate == 0) resetPending = true;
}

void T2Level::blockprocessWet(float* left, float* right, int samples) {
    for (int i = 0; i < samples; ++i) {
        float l = left[i];
        float r = right[i];

        const float g = gainGlide.next(values[kGain]) * 3.0f + 1.0f;
        l *= g;
        r *= g;

        const double envL = leftEnvelope.follow(std::fabs(static_cast<double>(l)));
        const double envR = rightEnvelope.follow(std::fabs(static_cast<double>(r)));

        const double limit = limiterGlide.next(values[kLimiter]);
        if (envL + limit > 1.0) l = static_cast<float>(l / (envL + limit));
        if (envR + limit > 1.0) r = static_cast<float>(r / (envR + limit));

        const float w = stereoGlide.next(values[kStereo]);
        const float mid = (l + r) * 0.5f;
        const float side = w * (r - l);
        l = mid - side;
        r = mid + side;

        const float v = clamp01(volumeGlide.next(values[kVolume]));
        const float p = clamp01(panGlide.next(values[kPan]));
        left[i] = l * v * (p > 0.5f ? 2.0f - 2.0f * p : 1.0f);
        right[i] = v * r * (p < 0.5f ? 2.0f * p : 1.0f);
    }
}

void T2Level::getParameterValueStringWithMode(unsigned int index, char, float v, char* text) {
    switch (index) {
    case kPan:
        if (v >= 0.49f && v <= 0.51f)
            std::snprintf(text, kQxValueTextSize, "Center");
        else if (v > 0.51f)
            std::snprintf(text, kQxValueTextSize, "R%d", truncToInt(200.0f * v - 100.0f));
        else
            std::snprintf(text, kQxValueTextSize, "L%d", truncToInt(100.0f - 200.0f * v));
        break;
    case kGain:
        std::snprintf(text, kQxValueTextSize, "%3.1f db", 12.0f * v);
        break;
    case kLimiter:
        std::snprintf(text, kQxValueTextSize, "%3.1f db", -12.0f * v);
        break;
    case kStereo:
        if (v < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", 200.0f * v - 100.0f);
        break;
    default:
        std::snprintf(text, kQxValueTextSize, "%3.2f", 100.0f * v);
        break;
    }
}
