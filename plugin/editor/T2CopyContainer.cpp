#include "T2CopyContainer.h"

// Released at unload by the static destructors, last lane first.
std::vector<T2ZoneData> s_CopyContiner[kT2NumCopyLanes];
