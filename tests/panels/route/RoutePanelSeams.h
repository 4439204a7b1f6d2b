// The route panels' process-wide editor makers: the route list's waypoint editor and the plot list's coordinate
// editor. AddRoutePanelHooks fills both besides the hooks it is given, and they stay filled for the rest of the
// process; a test that fills one, or calls AddRoutePanelHooks, leaves both empty again. Otherwise a later route list
// or plot list in the same process would put an editor in its place where its test expects the list to stay.
//
//   ScopedRoutePanelHooks panels;
//   uiBlock* made = panels.hooks.panels.makeRouteList(...);
#pragma once

#include "app/AppCoreHooks.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/RoutePanelServices.h"

namespace Velkor::TestSupport {

// Both editor makers emptied.
inline void ClearRoutePanelSeams()
{
    UI::BkNewRoute::WaypointEditor() = {};
    UI::BkObjectList::CoordinateEditor() = {};
}

// The route panels' hooks as the program installs them, for as long as the object lives; the editor makers are
// emptied again at the end.
struct ScopedRoutePanelHooks {
    ScopedRoutePanelHooks() { AddRoutePanelHooks(hooks); }
    ~ScopedRoutePanelHooks() { ClearRoutePanelSeams(); }
    ScopedRoutePanelHooks(const ScopedRoutePanelHooks&) = delete;
    ScopedRoutePanelHooks& operator=(const ScopedRoutePanelHooks&) = delete;

    AppCoreHooks hooks;
};

}  // namespace Velkor::TestSupport
