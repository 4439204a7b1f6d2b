// The overlays as the application core reaches them: the group of its hooks that this folder fills
// (OverlayHooks, app/AppCoreHooks.h), and the overlays' process-wide objects.
//
// Main (UI) thread.
#pragma once

#include <string_view>

#include "app/AppCoreHooks.h"

namespace Velkor {

// Fills the overlays' hooks: the layers of the main chart view (overlays/ViewLayers.h), the map-tips hand-over, and
// the builder of the process-wide objects; and, of the traffic hooks, the release of the ship layers' drawing
// caches. The program's install function calls it; tests that need the real
// layers call it too.
void AddOverlayHooks(AppCoreHooks& hooks);

// Says that a store's list file held more rows than the store takes (kSpaceListRowLimit, overlays/ListFileRows.h):
// a line on standard error and a toast while the main window shows. The notice and correction loads of the hooks
// call it once for each load that left rows out.
void ReportListRowsLeftOut(std::string_view fileName);

// Builds the overlays' process-wide objects in their order, each made on first use and recorded with the program's
// (BuildProcessObject, app/ProcessObjects.h), so that they are released in the reverse order at exit. Called once,
// by BuildProcessObjects through the hook.
void BuildOverlayProcessObjects();

}  // namespace Velkor
