#include "overlays/OverlayServices.h"

#include <cstddef>
#include <mutex>
#include <string>

#include "app/FileReports.h"
#include "app/PinMarkers.h"
#include "app/ProcessObjects.h"
#include "app/SettingsApply.h"
#include "app/ShellState.h"
#include "app/TestReports.h"
#include "overlays/CPALyr.h"
#include "overlays/CorrectionStore.h"
#include "overlays/ListFileRows.h"
#include "overlays/MeasuringTools.h"
#include "overlays/MeetingLayer.h"
#include "overlays/NoticeStore.h"
#include "overlays/OverlayTestKeys.h"
#include "overlays/RouteStore.h"
#include "overlays/ShipLayer.h"
#include "overlays/UserMarkListStore.h"
#include "overlays/ViewLayers.h"
#include "platform/ProgramName.h"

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

// A store's load from the space, saying so when the list was too long for it, with the test reports' line
// "<reportName> <count>" (app/TestReports.h).
template <typename Store>
bool LoadStoreFromSpace(Store& store, std::string_view fileName, const char* reportName)
{
    const bool loaded = store.LoadFromSpace();
    if (loaded && store.RowsLeftOut()) {
        ReportListRowsLeftOut(fileName);
    }
    if (loaded && TestReportsOn()) {
        size_t count = 0;
        {
            std::lock_guard lock(store.Mutex());
            count = store.CountLocked();
        }
        ReportTestState(std::string(reportName) + " " + std::to_string(count));
    }
    return loaded;
}

// Tells the pilot of a file of theirs that a store found unusable (app/FileReports.h); nothing for one it can use.
void ReportFileError(const std::string& path, ListFileError error)
{
    if (error != ListFileError::None && !path.empty()) {
        ReportUnreadableFile(path, ListFileErrorText(error));
    }
}

}  // namespace

void ReportListRowsLeftOut(std::string_view fileName)
{
    const std::string limit = std::to_string(kSpaceListRowLimit);
    WriteProgramLine(std::string(fileName) + " holds more than " + limit + " rows; only the first " + limit +
                     " are shown");
    const std::string what = fileName == kCorrectionFileName ? "海图改正" : "航行通告";
    ShowShellToast(what + "超过" + limit + "条，只显示前" + limit + "条");
}

void AddOverlayHooks(AppCoreHooks& hooks)
{
    hooks.overlays.clearSharedRoutes = [] { SharedRoutes().Clear(); };
    hooks.overlays.loadSharedRoutes = [] { return SharedRoutes().LoadSharedRoutes(); };
    // The user's own files are made when missing; one that cannot be used is reported and kept as it is.
    hooks.overlays.loadLocalRoutes = [](const std::string& path) {
        RouteStore& routes = LocalRoutes();
        if (!routes.Loaded()) {
            routes.LoadLocalRoutes(path);
            ReportFileError(path, routes.LastFileError());
        }
    };
    hooks.overlays.openToolFile = [] {
        EBLs& lines = EBLs::Instance();
        if (!lines.loaded.load()) {
            lines.OpenToolFile(true);
            ReportFileError(ToolFilePath(), lines.fileError.load());
        }
    };
    hooks.overlays.loadRangeMarkers = [] { FRMs::Instance().Load(); };
    hooks.overlays.clearNotices = [] { TheNoticeStore().Clear(); };
    hooks.overlays.loadNotices = [] { return LoadStoreFromSpace(TheNoticeStore(), kNoticeFileName, "notices"); };
    hooks.overlays.noticesHidden = [] { return TheNoticeStore().Hidden(); };
    hooks.overlays.clearCorrections = [] { TheCorrectionStore().Clear(); };
    hooks.overlays.loadCorrections = [] {
        return LoadStoreFromSpace(TheCorrectionStore(), kCorrectionFileName, "corrections");
    };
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
        ReportFileError(store.Path(), store.LastFileError());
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
