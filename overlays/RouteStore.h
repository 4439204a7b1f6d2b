// The route stores: the planned routes of one route list file (overlays/RouteFile.h), the active route among them and
// the own ship's progress along it. Two process-wide stores exist from start to exit:
//   - SharedRoutes(): the routes of "route.lst" of the cloud space, read from its local copy in the working folder's
//     "data" folder (SpaceManager::LocalFilePath); the program never writes that file;
//   - LocalRoutes(): the user's own routes of "userdb/localRoute.lst", which the route list and the editors create,
//     save and delete through CreateRoute, SaveRoute and DeleteRoutes.
// Each store serves the application core's route selection (RouteStoreAccess, app/RouteSelection.h), the traffic
// monitor's progress updates and texts (RouteProgressStore, traffic/RouteProgressLink.h) and the meeting analysis
// (RouteSnapshotSource, traffic/MeetingRoutes.h); InstallRouteStoreLinks installs both there.
//
// Threads and locks. The store mutex guards the route list, the name index, every route's waypoints, the active route
// and the progress. The traffic monitor thread copies the active route's waypoints and writes the progress under it
// (UpdateProgress); the render thread's route layer copies the active route, its leg and its times under it
// (CopyActiveRoute); the UI thread does everything else. Every change of the routes (load, clear, create, delete,
// save, reverse) is made under the mutex with the render thread paused (RenderPauseGuard, taken before the mutex);
// file work runs outside the mutex, and a failed write leaves memory as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/RouteSelection.h"
#include "base/GeometryTypes.h"
#include "chart/UserListFile.h"
#include "overlays/RouteFile.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/RouteProgressLink.h"

namespace Velkor {

// The file name of the shared routes in the cloud space, and that of the local routes in the user-data folder.
constexpr std::string_view kSharedRouteFileName = "route.lst";
constexpr std::string_view kLocalRouteFileName = "localRoute.lst";

// One planned route, owned by its store.
struct Route {
    int32_t id = 0;  // the feature id of the route's row in its file
    std::string name;
    std::vector<RouteWaypoint> waypoints;
    bool reversed = false;      // toggled by every reversal; false when read or created
    int64_t lastWriteTime = 0;  // calendar seconds of the creation or last write; 0 for a route read from its file
    nlohmann::json document;    // the Json column; null when empty or unreadable

    // Fills the leg fields of the waypoints on the chart set's projection and ellipsoid (overlays/RouteProgress.h).
    void ComputeLegs();
};

// What the route layer draws of a store: a copy of its active route with the leg and the per-waypoint times.
struct ActiveRouteCopy {
    std::vector<RouteWaypoint> waypoints;
    int32_t leg = -1;
    std::vector<double> waypointTimes;
};

class RouteStore final : public RouteStoreAccess, public RouteProgressStore, public RouteSnapshotSource {
public:
    // Where ZoomToActiveRoute sends the rectangle (world metres) and the margin factor: FitMainViewToRect unless a
    // test replaces it.
    using ViewFitter = std::function<void(const DoubleRect& world, double margin)>;

    // An empty store: no routes, no active route, leg -1, time to go kNoTimeToGo, no path, not loaded.
    RouteStore();
    ~RouteStore() override;
    RouteStore(const RouteStore&) = delete;
    RouteStore& operator=(const RouteStore&) = delete;

    // --- Loading (UI thread) ---
    // Clears the loaded flag, deletes every route, leaves none active and resets the progress.
    void Clear();
    // Clear, sets the loaded flag and reads the file at the path (empty: the local copy of the space's "route.lst").
    // A file that does not open leaves the store empty (and loaded).
    void LoadFile(const std::string& path);
    // Loads the store from the local copy of the space's "route.lst" once it is there: false while the store is
    // loaded, while the file is not listed in the space, and while it is listed but not fetched (its download is
    // then asked for); true when it loaded now.
    bool LoadSharedRoutes();
    // Loads the store from the file, making an empty route list file there first (whole, chart/UserListFile.h) when
    // nothing or an empty file is at the path; a file with content is never replaced. False while loaded and when
    // the file cannot be made. A file that cannot be used is kept as it is, and the store loads what it can read of
    // it (LastFileError says why).
    bool LoadLocalRoutes(const std::string& path);
    // Why the file of the last LoadLocalRoutes cannot be used: None when it can; CannotCreate when it could not be
    // made. Any thread.
    ListFileError LastFileError() const { return fileError_.load(); }
    bool Loaded() const { return loaded_.load(); }
    // The file the store was loaded from.
    std::string FilePath();

    // --- Routes (UI thread; each takes the mutex itself) ---
    // The active route's name; empty when none.
    std::string ActiveRouteName();
    // The route names in list order: file order, then creation order.
    std::vector<std::string> RouteNames();
    // The route of that name; null when absent. The pointer is the store's: valid until the route is deleted or the
    // store cleared, and only for the UI thread (the thread that makes those changes).
    const Route* FindRoute(std::string_view name);
    // Adds a route without waypoints to the file and the store: its new id, or -1 for an empty name or any
    // failure of the file (nothing is then written). The name is not checked for being new.
    int32_t CreateRoute(const std::string& name);
    // Removes the named routes from the file (one transaction) and from the store: true when all were removed.
    // A name that is not in the store, or any failure of the file, removes nothing. A removed active route leaves
    // none active and the progress reset.
    bool DeleteRoutes(const std::set<std::string>& names);
    // Writes new waypoints (points in chart centimetres, in route order) and a new document for the route: true when
    // written. The document is padded to one element per waypoint with {"maxv":0,"tgname":"未命名","xte":0}; a
    // document that is neither null nor an array is refused. Memory changes only after the commit: the waypoints
    // (named from the padded document, "未命名" for an element without a "tgname"), their legs, the document and
    // the last write time.
    bool SaveRoute(const std::string& name, const std::vector<RoutePoint>& points, const nlohmann::json& document);

    // --- RouteStoreAccess (the application core's route selection) ---
    std::mutex& Mutex() override { return mutex_; }
    // Makes the named route active: true when it is, or already was (the progress then kept). Otherwise none is
    // active and the progress is reset; false for an unknown name.
    bool SetActiveRoute(const std::string& name) override;
    // Reverses the active route's waypoints in memory (names move with them, the document stays), recomputes its
    // legs, toggles its reversed flag and resets the progress. Nothing without an active route.
    void ReverseActiveRoute() override;
    void ClearActiveRouteLocked() override;
    bool ActiveRouteReversedLocked() override;
    bool HasActiveRouteLocked() override { return active_ != nullptr; }
    bool ActiveLegCourseLocked(double& degrees) override;
    // Fits the main chart view to the active route's waypoints (their centimetre box / 100) with the margin 0.7,
    // after the mutex is released. Nothing without an active route with waypoints.
    void ZoomToActiveRoute() override;

    // --- RouteProgressStore (the traffic monitor and the progress texts) ---
    bool HasActiveRoute() const override { return active_ != nullptr; }
    RouteProgress& Progress() override { return progress_; }
    // Copies the active route's waypoints under the mutex, computes the progress outside it (ComputeRouteProgress)
    // and stores all of it under the mutex. With fewer than two waypoints: leg -1, distances 0, time to go 0.
    void UpdateProgress(double longitude, double latitude, double x, double y, double speed, double course) override;

    // --- RouteSnapshotSource (the meeting analysis) ---
    void RouteNames(std::vector<std::string>& names) override;
    bool CopyActiveRoute(RouteSnapshot& route) override;
    bool CopyRoute(std::string_view name, RouteSnapshot& route) override;

    // --- The route layer (render thread) ---
    // Copies the active route, the leg and the per-waypoint times; false (copy emptied) without an active route.
    bool CopyActiveRoute(ActiveRouteCopy& copy);

    // Where ZoomToActiveRoute hands its rectangle.
    void SetViewFitter(ViewFitter fitter) { fitView_ = std::move(fitter); }

private:
    // With the mutex held: leg -1, cross-track and next distances 0, time to go kNoTimeToGo.
    void ResetProgressLocked();
    Route* FindLocked(std::string_view name) const;
    // The routes of the file, read without the lock.
    std::vector<std::unique_ptr<Route>> ReadRoutes(const std::string& path) const;
    bool WriteRoute(const std::string& name, const std::vector<RoutePoint>& points, const nlohmann::json& document);

    std::mutex mutex_;
    Route* active_ = nullptr;
    RouteProgress progress_;
    std::atomic<bool> loaded_{false};
    std::atomic<ListFileError> fileError_{ListFileError::None};
    std::vector<std::unique_ptr<Route>> routes_;
    std::map<std::string, Route*, std::less<>> index_;
    std::string path_;
    ViewFitter fitView_;
};

// The two process-wide stores, made on first use.
RouteStore& SharedRoutes();
RouteStore& LocalRoutes();

// Makes both stores and installs them as the core's route stores, the traffic's progress stores and the meeting
// analysis's route sources.
void InstallRouteStoreLinks();

}  // namespace Velkor
