/*
 * Holds process-wide library state behind static accessors: version and application-name texts
 * under one mutex, preset version and flags as atomics, a shared random state advanced without
 * locks, a colour palette and two lazily built 100-point curves. It also has colour packing
 * helpers and registry helpers that open a registry named after the current application name. init
 * copies the app data into this state, reports mismatches through a message box and seeds the
 * random state.
 */
#include "QxLIB.h"

#include "QxInterPolPointCurve.h"
#include "QxMSGBOX.h"
#include "QxRegistry.h"

#include <cstdlib>
#include <mutex>

namespace {

// Version, preset version and name are written at instance creation (main thread) and read
// from anywhere, so texts are guarded; the numbers are atomics.
std::mutex& textMutex() {
    // Function-local statics exist before first use, whatever the order of static initialisation
    // elsewhere.
    static std::mutex m;
    return m;
}
std::string& versionText() {
    static std::string s = "0.0.0.0";
    return s;
}
std::string& applicationName() {
    static std::string s = "undefined";
    return s;
}
std::atomic<int32_t> presetVersion{0};
std::atomic<int32_t> randState{QxLIB::kRandSeed};
std::atomic<bool> multiScroll{true};
std::atomic<bool> ownTimer{false};
constexpr int kCurvePoints = 100;

CColor palette[kQxNumColours] = {
    {150, 150, 150, 50}, {200, 200, 200, 0}, {16, 16, 16, 16},   {50, 50, 50, 50},
    {200, 200, 200, 0},  {240, 245, 250, 0}, {100, 100, 100, 0}, {200, 210, 250, 0},
    {130, 140, 170, 0},  {100, 110, 140, 0}, {60, 60, 60, 0},    {190, 190, 190, 0},
    {0, 200, 0, 0},      {250, 250, 10, 0},  {200, 210, 250, 0}, {0, 0, 0, 0},
};

// Park-Miller step on 32 bits: the product wraps as a two's complement int32 would, computed in
// unsigned arithmetic; the remainder keeps the sign of the product. State 0 stays 0.
int32_t nextRand(int32_t state, int32_t add) {
    // For example, state 1 with add 0 gives 16807, below m, so the step returns 16807.
    const uint32_t sum = static_cast<uint32_t>(state) + static_cast<uint32_t>(add);
    const int32_t x = static_cast<int32_t>(sum * 16807u);
    constexpr int32_t m = 2147483647;
    return x - (x / m) * m;
}

int32_t advanceRand(int32_t add) {
    int32_t s = randState.load(std::memory_order_relaxed);
    int32_t next;
    // compare_exchange_weak reloads s when another thread got there first, so each step builds on
    // the latest state and no concurrent update is dropped.
    do {
        next = nextRand(s, add);
    } while (!randState.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return next;
}

QxColours clampIndex(QxColours i) {
    // An out-of-range index such as -1 or kQxNumColours reads or writes the last colour instead.
    return (i < 0 || i >= kQxNumColours) ? static_cast<QxColours>(kQxNumColours - 1) : i;
}

} // namespace

void QxLIB::init(QxAppData& data, int compiledVersion, bool kitMatches) {
    setVersion(data.version);
    setPresetVersion(data.presetVersion);
    setApplicationName(data.applicationName);
    // The texts and preset version are stored before the checks, so they hold even when a mismatch
    // is reported.
    if (compiledVersion != 1) QxMSGBOX("%s", "compiled lib version does not match!");
    if (!kitMatches) QxMSGBOX("vstgui mismatch compiled %d , init %d  ", 1, 0);
    setRandState(std::rand());
}

void QxLIB::setVersion(std::string version) {
    std::lock_guard<std::mutex> lock(textMutex());
    versionText() = std::move(version);
}

std::string QxLIB::getVersion() {
    std::lock_guard<std::mutex> lock(textMutex());
    return versionText();
}

void QxLIB::setPresetVersion(int version) {
    presetVersion.store(version, std::memory_order_relaxed);
}

int QxLIB::getPresetVersion() {
    return presetVersion.load(std::memory_order_relaxed);
}

void QxLIB::setApplicationName(std::string name) {
    std::lock_guard<std::mutex> lock(textMutex());
    applicationName() = std::move(name);
}

std::string QxLIB::getApplicationName() {
    std::lock_guard<std::mutex> lock(textMutex());
    return applicationName();
}

int QxLIB::getApplicationId(std::string name) {
    static const struct {
        const char* name;
        int id;
    } ids[] = {{"Brakmor2", 101}, {"Klanvex", 102}, {"Mirelle", 103},  {"Zuppa", 104},   {"Orvane", 105},
               {"Tessaly", 106},  {"Pellor", 107},  {"Dravenne", 108}, {"Strummel", 109}};
    for (const auto& e : ids)
        if (name == e.name) return e.id;
    return 0;
}

float QxLIB::getRandValue(int add) {
    // Advances the shared state by add, scales it, and offsets it by 0.5.
    return static_cast<float>(advanceRand(add)) * 2.3283064365386963e-10f + 0.5f;
}

float QxLIB::nextRandValue(int32_t& state) {
    // Steps only the caller's own state and leaves the shared state untouched, so a caller can
    // keep a repeatable sequence.
    state = nextRand(state, 0);
    return static_cast<float>(state) * 2.3283064365386963e-10f + 0.5f;
}

float QxLIB::getRandValue1_1() {
    // Uses the same shared step with add 0 but no offset, so the sign of the result follows the
    // state.
    return static_cast<float>(advanceRand(0)) * 4.656612873077393e-10f;
}

void QxLIB::setRandState(int32_t state) {
    randState.store(state, std::memory_order_relaxed);
}

int32_t QxLIB::getRandState() {
    return randState.load(std::memory_order_relaxed);
}

void QxLIB::setQxColor(QxColours index, CColor colour) {
    palette[clampIndex(index)] = colour;
}

void QxLIB::setQxColor(QxColours index, char red, char green, char blue) {
    // The cast maps a negative char to the upper half, e.g. -1 becomes 255; alpha is reset to 0.
    palette[clampIndex(index)] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                  static_cast<uint8_t>(blue), 0};
}

CColor& QxLIB::getQxColor(QxColours index) {
    // Returns a reference into the shared palette, so writing through it changes the colour for
    // every user.
    return palette[clampIndex(index)];
}

void QxLIB::setMultiScroll(bool on) {
    multiScroll.store(on);
}

bool QxLIB::getMultiScroll() {
    return multiScroll.load();
}

void QxLIB::setNeedsOwnTimer() {
    ownTimer.store(true);
}

bool QxLIB::needsOwnTimer() {
    return ownTimer.load();
}

// Built on first use, so they are ready whatever the order of static initialisation.
QxInterPolPointCurve* QxLIB::getSineCurve() {
    // Built once; C++ makes this local static initialisation thread-safe.
    static QxInterPolPointCurve curve = [] {
        QxInterPolPointCurve c;
        initInterPolCurveSine(c, kCurvePoints);
        return c;
    }();
    return &curve;
}

QxInterPolPointCurve* QxLIB::getSigmoidCurve() {
    static QxInterPolPointCurve curve = [] {
        QxInterPolPointCurve c;
        initInterPolCurveSigmoid(c, kCurvePoints);
        return c;
    }();
    return &curve;
}

namespace {
// Build both at load time, as the library always has.
[[maybe_unused]] const bool curvesBuilt = QxLIB::getSineCurve() && QxLIB::getSigmoidCurve();
} // namespace

int colToInt(CColor colour) {
    // Red goes in the low byte and alpha in the high byte: {1,2,3,4} packs to 0x04030201, and
    // intToCol undoes it.
    const uint32_t v = static_cast<uint32_t>(colour.red) | static_cast<uint32_t>(colour.green) << 8 |
                       static_cast<uint32_t>(colour.blue) << 16 | static_cast<uint32_t>(colour.alpha) << 24;
    return static_cast<int>(v);
}

CColor intToCol(int value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

void colorAdd(CColor& colour, unsigned int n) {
    // Each channel wraps modulo 256, so 250 + 10 gives 4; alpha is left alone.
    colour.red = static_cast<uint8_t>(colour.red + n);
    colour.green = static_cast<uint8_t>(colour.green + n);
    colour.blue = static_cast<uint8_t>(colour.blue + n);
}

void repairRect(CRect& rect) {
    // Equal edges stay as they are; afterwards left <= right and top <= bottom.
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
}

bool getkeyvalue(const char* key, char* text) {
    // Each helper opens a registry named after the current application name, so setApplicationName
    // or init must come first to reach the intended store.
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    return reg.getkeyvalue(key, text);
}

bool setkeyvalue(const char* key, const char* text) {
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    return reg.setkeyvalue(key, text);
}

bool getkeyvalue(const char* key, int* value) {
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    return reg.getkeyvalue(key, value);
}

int getkeyvalue(const char* key) {
    int value = 0;
    // The result is ignored, so 0 comes back unless the registry stores a value.
    getkeyvalue(key, &value);
    return value;
}

bool setkeyvalue(const char* key, int value) {
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    return reg.setkeyvalue(key, value);
}

bool setkeyvalue(const char* key, const unsigned char* data, unsigned int length) {
    QxRegistry reg(QxLIB::getApplicationName().c_str());
    return reg.setkeyvalue(key, data, length);
}
