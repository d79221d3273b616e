#pragma once
// Layout of the effect parameter panel per effect type (0..13, also the FX lane): after which
// parameters a group gap follows, and which attribute menus sit off their knob. Filled by a
// static initialiser when the plug-in is loaded; shared by every instance. Main thread.
#include <utility>
#include <vector>

constexpr int kT2NumGroupTypes = 14;
// extra x after a parameter that ends a group
constexpr int kT2GroupGap = 42;

// per type: the parameter indices a group gap follows
extern std::vector<int> s_Groups[kT2NumGroupTypes];
// per type: (parameter index, x offset) of attribute menus placed off their knob
extern std::vector<std::pair<int, int>> s_MenuOffset[kT2NumGroupTypes];

// kT2GroupGap when a gap follows parameter index of type, else 0 (also for a type out of range)
int getGroupOffset(int type, int index);
// the x offset of the first pair with index in type's list, else 0 (also for a type out of range)
int getMenuOffset(int type, int index);

// Fills the two tables; its one static object runs among the plug-in's static initialisers.
class QxStaticInitializerT2groups {
public:
    QxStaticInitializerT2groups();
};
