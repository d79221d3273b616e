#include "QxStaticInit.h"

#include "QxScales.h"
#include "QxSlopeTable.h"
#include "QxSyncList.h"

namespace {

struct QxStaticTables {
    QxStaticTables() {
        // Chord, note and scale tables (with the octave positions) are constant-initialised.
        getDurScale();
        defList();
        initSlopeTable();
    }
};

// Also run at load time: QxSystemInfo's constructor refers to qxStaticInitialize, so this object
// file is always linked in with the record.
const bool s_loadTimeInit = (qxStaticInitialize(), true);

} // namespace

void qxStaticInitialize() {
    static QxStaticTables tables;
    (void)s_loadTimeInit;
}
