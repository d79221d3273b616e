#pragma once
// The main view's zone clipboard: per FX lane (by lane number, not by row) full copies of the
// copied zones, shared by every plug-in instance in the process and kept until the library is
// unloaded. Empty at load. Main thread.
#include "T2ZoneData.h"

#include <vector>

constexpr int kT2NumCopyLanes = 14;

extern std::vector<T2ZoneData> s_CopyContiner[kT2NumCopyLanes];
