#include "overlays/OverlayServices.h"

#include "app/ProcessObjects.h"
#include "overlays/CPALyr.h"
#include "overlays/MeasuringTools.h"
#include "overlays/MeetingLayer.h"
#include "overlays/RouteStore.h"
#include "overlays/ShipLayer.h"
#include "overlays/UserMarkListStore.h"
#include "overlays/ViewLayers.h"

namespace Velkor {

void AddOverlayHooks(AppCoreHooks& hooks)
{
    hooks.overlays.clearSharedRoutes = [] { SharedRoutes().Clear(); };
    hooks.overlays.loadSharedRoutes = [] { return SharedRoutes().LoadSharedRoutes(); };
    hooks.overlays.loadLocalRoutes = [](const std::string& path) { LocalRoutes().LoadLocalRoutes(path); };
    hooks.overlays.openToolFile = [] { EBLs::Instance().OpenToolFile(true); };
    hooks.overlays.loadRangeMarkers = [] { FRMs::Instance().Load(); };
    hooks.overlays.addViewLayers = &AddViewLayers;
    hooks.overlays.handOverMapTips = &HandOverMapTips;
    hooks.overlays.buildProcessObjects = &BuildOverlayProcessObjects;
    // The target layer's dock feature cache and the sounding alerts' kept features.
    hooks.traffic.freeShipDrawingCaches = &FreeShipDrawingCaches;
    // A start loads the marks of this run's user folder afresh (making the file when it is missing).
    hooks.overlays.openUserMarks = [] {
        UserMarkListStore& store = UserMarkListStore::Instance();
        InstallUserMarkStore(&store);
        store.Clear();
        store.OpenFile(true);
    };
    hooks.overlays.closeUserMarks = [] { UserMarkListStore::Instance().Clear(); };
}

void BuildOverlayProcessObjects()
{
    // In the order of the program's process-wide objects: each store after those it uses.
    BuildProcessObject("CPA layer handle", [] { CPALyr::Current(); });
    BuildProcessObject("meeting layer handle", [] { MeetingLayer::Current(); });
    BuildProcessObject("route stores", &InstallRouteStoreLinks);
    BuildProcessObject("user mark store", [] { InstallUserMarkStore(&UserMarkListStore::Instance()); });
}

}  // namespace Velkor
