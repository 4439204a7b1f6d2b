// The process-wide list stores that a start of the application core loads (both route stores, the user marks, the
// bearing lines and range markers with their tool file), empty and unloaded again. A store left loaded by an earlier
// test in the same process keeps the next start from opening, or making, its file in the new working folder; a
// forked child inherits them as they are.
#pragma once

#include "overlays/MeasuringTools.h"
#include "overlays/RouteStore.h"
#include "overlays/UserMarkListStore.h"

namespace Velkor::TestSupport {

inline void ClearProgramListStores()
{
    LocalRoutes().Clear();
    SharedRoutes().Clear();
    UserMarkListStore::Instance().Clear();
    EBLs::Instance().Clear();
    FRMs::Instance().Clear();
    SetToolFilePath({});
}

}  // namespace Velkor::TestSupport
