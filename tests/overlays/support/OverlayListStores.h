// The overlays' process-wide list stores (both route stores, the notices and the corrections) live from the first
// use to the exit, and the application core's start loads them from its working folder without its shutdown
// emptying them. A test that starts the core, or loads a store itself, leaves them empty; a test that loads one
// empties them first.
#pragma once

#include "overlays/CorrectionStore.h"
#include "overlays/NoticeStore.h"
#include "overlays/RouteStore.h"

namespace Velkor::TestSupport {

// Every store cleared (not loaded, nothing active, no current notice) and the notices shown.
inline void ClearOverlayListStores()
{
    SharedRoutes().Clear();
    LocalRoutes().Clear();
    TheNoticeStore().Clear();
    TheNoticeStore().SetHidden(false);
    TheCorrectionStore().Clear();
}

}  // namespace Velkor::TestSupport
