#include "overlays/OverlayServices.h"

#include <cstddef>
#include <mutex>
#include <string>

#include "app/PinMarkers.h"
#include "app/ProcessObjects.h"
#include "app/SettingsApply.h"
#include "app/TestReports.h"
#include "overlays/CPALyr.h"
#include "overlays/CorrectionStore.h"
#include "overlays/MeasuringTools.h"
#include "overlays/MeetingLayer.h"
#include "overlays/NoticeStore.h"
#include "overlays/OverlayTestKeys.h"
#include "overlays/RouteStore.h"
#include "overlays/ShipLayer.h"
#include "overlays/UserMarkListStore.h"
#include "overlays/ViewLayers.h"

namespace Velkor {

namespace {

// The settings the notice store follows: "ShowNotice" 0 hides the notices.
class NoticeSettings final : public SettingsConsumers {
public:
    void SetNoticesHidden(bool hidden) override { TheNoticeStore().SetHidden(hidden); }
};

NoticeSettings& TheNoticeSettings()
{
    static NoticeSettings settings;
    return settings;
}

void InstallNoticeStoreForPins()
{
    InstallNoticeStore(&TheNoticeStore());
}

// The space's lists loaded, with the test reports' line "<list> <count>" (app/TestReports.h).
bool LoadNotices()
{
    NoticeStore& store = TheNoticeStore();
    const bool loaded = store.LoadFromSpace();
    if (loaded && TestReportsOn()) {
        size_t count = 0;
        {
            std::lock_guard lock(store.Mutex());
            count = store.CountLocked();
        }
        ReportTestState("notices " + std::to_string(count));
    }
    return loaded;
}

bool LoadCorrections()
{
    CorrectionStore& store = TheCorrectionStore();
    const bool loaded = store.LoadFromSpace();
    if (loaded && TestReportsOn()) {
        size_t count = 0;
        {
            std::lock_guard lock(store.Mutex());
            count = store.CountLocked();
        }
        ReportTestState("corrections " + std::to_string(count));
    }
    return loaded;
}

}  // namespace

void AddOverlayHooks(AppCoreHooks& hooks)
{
    hooks.overlays.clearSharedRoutes = [] { SharedRoutes().Clear(); };
    hooks.overlays.loadSharedRoutes = [] { return SharedRoutes().LoadSharedRoutes(); };
    hooks.overlays.loadLocalRoutes = [](const std::string& path) { LocalRoutes().LoadLocalRoutes(path); };
    hooks.overlays.openToolFile = [] { EBLs::Instance().OpenToolFile(true); };
    hooks.overlays.loadRangeMarkers = [] { FRMs::Instance().Load(); };
    hooks.overlays.clearNotices = [] { TheNoticeStore().Clear(); };
    hooks.overlays.loadNotices = &LoadNotices;
    hooks.overlays.noticesHidden = [] { return TheNoticeStore().Hidden(); };
    hooks.overlays.clearCorrections = [] { TheCorrectionStore().Clear(); };
    hooks.overlays.loadCorrections = &LoadCorrections;
    hooks.settings.push_back(&TheNoticeSettings());
    hooks.overlays.addViewLayers = &AddViewLayers;
    hooks.overlays.handOverMapTips = &HandOverMapTips;
    hooks.overlays.meetingHitTest = [](float x, float y) {
        if (const auto layer = MeetingLayer::Current()) {
            layer->HitTest(x, y);
        }
    };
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
    // The scripted sessions' keys (overlays/OverlayTestKeys.h).
    hooks.overlays.testKey = &RunOverlayTestKey;
}

void BuildOverlayProcessObjects()
{
    // In the order of the program's process-wide objects: each store after those it uses.
    BuildProcessObject("CPA layer handle", [] { CPALyr::Current(); });
    BuildProcessObject("meeting layer handle", [] { MeetingLayer::Current(); });
    BuildProcessObject("route stores", &InstallRouteStoreLinks);
    BuildProcessObject("user mark store", [] { InstallUserMarkStore(&UserMarkListStore::Instance()); });
    BuildProcessObject("notice store", &InstallNoticeStoreForPins);
    BuildProcessObject("correction store", [] { TheCorrectionStore(); });
}

}  // namespace Velkor
