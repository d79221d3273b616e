#include "T2Groups.h"

#include <algorithm>

std::vector<int> s_Groups[kT2NumGroupTypes];
std::vector<std::pair<int, int>> s_MenuOffset[kT2NumGroupTypes];

// Defined after the tables in this file, so it runs after their construction.
static QxStaticInitializerT2groups doInitT2groups;

QxStaticInitializerT2groups::QxStaticInitializerT2groups() {
    static const std::vector<int> groups[kT2NumGroupTypes] = {
        {0},    // Looper A
        {0, 2}, // Looper B
        {0},    // Grain
        {0, 2}, // Ring
        {1},    // Vinyl
        {1},    // Spectrum
        {4},    // Tonalizer
        {0, 3}, // Crush
        {1, 2}, // Filter
        {2},    // Phaser
        {4},    // Modulation
        {4},    // Delay
        {4},    // Reverb
        {1, 3}, // Level
    };
    for (int type = 0; type < kT2NumGroupTypes; ++type) {
        s_Groups[type] = groups[type];
        s_MenuOffset[type].clear();
    }
    // Filter: the wide menus of "Cutoff" and "Vowel A" sit half a knob pitch to the right,
    // between their knob and the next
    s_MenuOffset[8] = {{0, 66}, {3, 66}};
}

int getGroupOffset(int type, int index) {
    if (type < 0 || type >= kT2NumGroupTypes) return 0;
    const auto& list = s_Groups[type];
    return std::find(list.begin(), list.end(), index) != list.end() ? kT2GroupGap : 0;
}

int getMenuOffset(int type, int index) {
    if (type < 0 || type >= kT2NumGroupTypes) return 0;
    for (const auto& [parameter, offset] : s_MenuOffset[type])
        if (parameter == index) return offset;
    return 0;
}
