// The route stores as the meeting analysis sees them: each store copies its routes into snapshots, so the analysis
// never holds a route store. The two stores (the local one of the user's own routes and the shared one of the cloud
// space) install themselves here; until then there are no routes.
//
// Snapshots are taken on the UI thread, which is also the thread that edits routes. A store's copy operations take
// the store's own mutex while they copy; no other lock is held then.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "traffic/RouteSnapshot.h"

namespace Velkor {

class RouteSnapshotSource {
public:
    virtual ~RouteSnapshotSource() = default;
    // The names of the store's routes in store order.
    virtual void RouteNames(std::vector<std::string>& names) = 0;
    // A copy of the active route; false when none is active.
    virtual bool CopyActiveRoute(RouteSnapshot& route) = 0;
    // A copy of the route of that name; false when the store has none.
    virtual bool CopyRoute(std::string_view name, RouteSnapshot& route) = 0;
};

// Installs the stores (not owned; they must outlive their use); nullptr removes one.
void SetMeetingRouteStores(RouteSnapshotSource* local, RouteSnapshotSource* shared);

// The active route of the local store when it has one, else that of the shared store, else an empty snapshot.
void SnapshotActiveRoute(RouteSnapshot& route);
// Every route of the local store, then of the shared store, whose name differs from the active route's; empty
// when there is no active route or its name is empty.
void SnapshotOtherRoutes(std::vector<RouteSnapshot>& routes);
// Appends a snapshot of every route of the store (in store order) whose name differs from activeName; a name the
// store then cannot find gives a snapshot of that name without waypoints.
void AppendStoreRoutes(std::string_view activeName, RouteSnapshotSource& store, std::vector<RouteSnapshot>& routes);
// Snapshots the active and the other routes and finds their junctions (MeetingState::FindRouteJunctions on the
// program's state); its result.
bool CheckRouteMeetings();

}  // namespace Velkor
