/*
 * Gathers route copies from two registered stores and passes them to the meeting analysis. The
 * active route comes from the first store that yields one, local before shared, while the other
 * routes come from both.
 */
#include "traffic/MeetingRoutes.h"

#include <atomic>

#include "traffic/MeetingAnalysis.h"

namespace Velkor {

namespace {

std::atomic<RouteSnapshotSource*> g_local{nullptr};
std::atomic<RouteSnapshotSource*> g_shared{nullptr};

}  // namespace

// Only the pointers are kept, so a store must outlive its use here; null takes it out.
void SetMeetingRouteStores(RouteSnapshotSource* local, RouteSnapshotSource* shared)
{
    g_local.store(local);
    g_shared.store(shared);
}

void SnapshotActiveRoute(RouteSnapshot& route)
{
    route = RouteSnapshot{};
    for (RouteSnapshotSource* store : {g_local.load(), g_shared.load()}) {
        if (store != nullptr && store->CopyActiveRoute(route)) {
            return;
        }
        // Drops whatever a failed copy left behind, so neither the next store nor the caller sees
        // it.
        route = RouteSnapshot{};
    }
}

void SnapshotOtherRoutes(std::vector<RouteSnapshot>& routes)
{
    routes.clear();
    RouteSnapshot active;
    SnapshotActiveRoute(active);
    if (active.name.empty()) {
        return;
    }
    for (RouteSnapshotSource* store : {g_local.load(), g_shared.load()}) {
        if (store != nullptr) {
            AppendStoreRoutes(active.name, *store, routes);
        }
    }
}

void AppendStoreRoutes(std::string_view activeName, RouteSnapshotSource& store, std::vector<RouteSnapshot>& routes)
{
    std::vector<std::string> names;
    store.RouteNames(names);
    for (const std::string& name : names) {
        // Applies to both stores: with "A" active in the local one, a shared "A" is left out too.
        if (name == activeName) {
            continue;
        }
        RouteSnapshot route;
        if (!store.CopyRoute(name, route)) {
            route = RouteSnapshot{};
        }
        // A route whose copy fails still gets an entry, carrying only its name.
        route.name = name;
        routes.push_back(std::move(route));
    }
}

bool CheckRouteMeetings()
{
    RouteSnapshot active;
    SnapshotActiveRoute(active);
    std::vector<RouteSnapshot> others;
    SnapshotOtherRoutes(others);
    return MeetingState::Instance().FindRouteJunctions(active, others);
}

}  // namespace Velkor
