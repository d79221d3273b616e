#pragma once
// Library-wide settings shared by every instance within the loaded bundle.
#include "QxKitTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

struct QxAppData {
    std::string version;
    int32_t presetVersion = 0;
    std::string applicationName;
};

enum QxColours {
    kQxCol0 = 0,
    kQxCol1,
    kQxCol2,
    kQxCol3,
    kQxCol4,
    kQxCol5,
    kQxCol6,
    kQxCol7,
    kQxCol8,
    kQxCol9,
    kQxCol10,
    kQxCol11,
    kQxCol12,
    kQxCol13,
    kQxCol14,
    kQxCol15,
    kQxNumColours
};

class QxInterPolPointCurve;

class QxLIB {
public:
    QxLIB() = delete;

    // main thread, at instance creation; may show message boxes
    static void init(QxAppData& data, int compiledVersion, bool kitMatches);
    static void init() {}
    static void deinit() {}

    static void setVersion(std::string version);
    static std::string getVersion();
    static void setPresetVersion(int version);
    static int getPresetVersion();
    static void setApplicationName(std::string name);
    static std::string getApplicationName();

    static int getCompiledVersion() { return 1; }
    static bool getCompiledVersionVst3() { return true; }
    static int getApplicationId(std::string name);

    // any thread, audio included; lock-free
    static float getRandValue(int add);
    static float getRandValue1_1();
    // The same generator on a state the caller keeps (an effect whose output must not depend on
    // other users of the library-wide state). any thread
    static float nextRandValue(int32_t& state);
    // The library-wide state's first value; also where a caller's own state may start.
    static constexpr int32_t kRandSeed = 645637;
    // any thread; lets tests start from a known state
    static void setRandState(int32_t state);
    static int32_t getRandState();

    static void setQxColor(QxColours index, CColor colour);
    static void setQxColor(QxColours index, char red, char green, char blue);
    // An index outside the palette gives the last entry.
    static CColor& getQxColor(QxColours index);

    static void setMultiScroll(bool on);
    static bool getMultiScroll();
    static void setNeedsOwnTimer();
    static bool needsOwnTimer();

    // The two 100-point interpolation curves built at load time.
    static QxInterPolPointCurve* getSineCurve();
    static QxInterPolPointCurve* getSigmoidCurve();
};

int colToInt(CColor colour);
CColor intToCol(int value);
void colorAdd(CColor& colour, unsigned int n);
void repairRect(CRect& rect);

// Preference shortcuts on the application's domain. Text buffers hold at least 512 characters.
bool getkeyvalue(const char* key, char* text);
bool setkeyvalue(const char* key, const char* text);
bool getkeyvalue(const char* key, int* value);
int getkeyvalue(const char* key);
bool setkeyvalue(const char* key, int value);
bool setkeyvalue(const char* key, const unsigned char* data, unsigned int length);
