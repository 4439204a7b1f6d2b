#include "app/RouteSelection.h"

#include <atomic>

namespace Velkor {

namespace {

RouteStoreAccess* sharedStore = nullptr;
RouteStoreAccess* localStore = nullptr;
std::atomic<bool> activeIsLocal{false};
std::atomic<RouteLocationListener> locationListener{nullptr};

void ClearActiveRouteOf(RouteStoreAccess* store)
{
    if (store == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(store->Mutex());
    store->ClearActiveRouteLocked();
}

bool ActivateIn(RouteStoreAccess* store, RouteStoreAccess* other, const std::string& name)
{
    ClearActiveRouteOf(other);
    return store != nullptr && store->SetActiveRoute(name);
}

}  // namespace

void InstallRouteStores(RouteStoreAccess* shared, RouteStoreAccess* local)
{
    sharedStore = shared;
    localStore = local;
}

RouteStoreAccess* SharedRouteStore()
{
    return sharedStore;
}

RouteStoreAccess* LocalRouteStore()
{
    return localStore;
}

bool ActiveRouteIsLocal()
{
    return activeIsLocal.load();
}

void SetActiveRouteIsLocal(bool local)
{
    activeIsLocal.store(local);
    if (RouteLocationListener listener = locationListener.load()) {
        listener(local);
    }
}

void SetRouteLocationListener(RouteLocationListener listener)
{
    locationListener.store(listener);
}

bool ActivateSharedRoute(const std::string& name)
{
    return ActivateIn(sharedStore, localStore, name);
}

bool ActivateLocalRoute(const std::string& name)
{
    return ActivateIn(localStore, sharedStore, name);
}

void ClearActiveRoutes()
{
    ClearActiveRouteOf(sharedStore);
    ClearActiveRouteOf(localStore);
}

bool GetActiveRouteFlag()
{
    RouteStoreAccess* store = ActiveRouteIsLocal() ? localStore : sharedStore;
    if (store == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(store->Mutex());
    return store->ActiveRouteReversedLocked();
}

bool RestoreActiveRoute(const std::string& name, bool local, bool reverse, bool* reversed)
{
    if (reversed != nullptr) {
        *reversed = false;
    }
    const bool active = local ? ActivateLocalRoute(name) : ActivateSharedRoute(name);
    SetActiveRouteIsLocal(local);
    if (!active) {
        return false;
    }
    // The direction is restored in the store that holds the active route, local or shared.
    if (GetActiveRouteFlag() != reverse) {
        RouteStoreAccess* store = local ? localStore : sharedStore;
        store->ReverseActiveRoute();
        if (reversed != nullptr) {
            *reversed = true;
        }
    }
    return true;
}

}  // namespace Velkor
