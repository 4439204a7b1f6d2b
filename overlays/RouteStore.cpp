/*
 * Keeps a set of named routes in memory in step with a list file and holds the one active route
 * with the own ship's progress along it. Changes to stored routes go to the file first, in a
 * transaction, and reach memory only after the commit; loading replaces the whole set. mutex_
 * guards the routes, the name index, the active pointer, the path and the progress, and file work
 * and leg computation for loads and writes run outside it. Where rendering is paused as well, the
 * pause is taken before mutex_. Readers on other threads get copies, and two process-wide stores,
 * shared and local, are linked to the traffic code at the end.
 */
#include "overlays/RouteStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/SqlCursor.h"
#include "base/Text.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "chart/UserListFile.h"
#include "net/SpaceManager.h"
#include "overlays/DataSourceWrite.h"
#include "overlays/ListFileRows.h"
#include "overlays/RouteProgress.h"
#include "render/ChartView.h"

namespace Velkor {

namespace {

// The list file's columns the store writes.
constexpr std::string_view kNameField = "Name";
constexpr std::string_view kPrimField = "PRIM";
constexpr std::string_view kGeometryField = "GEOM";
constexpr std::string_view kLastField = "Last";
constexpr std::string_view kJsonField = "Json";
// PRIM of a route: a line.
constexpr int32_t kLinePrimitive = 2;
constexpr double kZoomMargin = 0.7;

// A route list file opened for writing with a transaction begun; rolled back unless committed, closed at the end.
class RouteFileWrite {
public:
    // file_ is declared before write_, so it exists when the transaction is begun on it, and on
    // destruction the transaction ends before the file closes. Swapping the two members would
    // break both.
    explicit RouteFileWrite(const std::string& path) : write_(file_, path) {}

    // Layer() dereferences the default layer unchecked, so Ready() must have returned true before
    // it is called.
    bool Ready() const { return write_.Ready() && file_.DefaultLayer() != nullptr; }
    DataSourceLayer& Layer() { return *file_.DefaultLayer(); }
    bool Commit() { return write_.Commit(); }

private:
    UserListFile file_;
    DataSourceWrite write_;
};

// legCourse and legLength describe the leg that starts at the point, so the last point has 0 for
// both. The result shares nothing with the route and can be used after mutex_ is released.
RouteSnapshot SnapshotOf(const Route& route)
{
    RouteSnapshot snapshot;
    snapshot.name = route.name;
    snapshot.waypoints.reserve(route.waypoints.size());
    for (const RouteWaypoint& waypoint : route.waypoints) {
        RouteSnapshotPoint& point = snapshot.waypoints.emplace_back();
        point.name = waypoint.name;
        point.latitude = waypoint.latitude;
        point.longitude = waypoint.longitude;
        point.x = waypoint.x;
        point.y = waypoint.y;
        point.legCourse = waypoint.course;
        point.legLength = waypoint.distance;
    }
    return snapshot;
}

}  // namespace

// Recomputes plane positions as well as courses and distances, since each waypoint's course and
// distance depend on the one after it. Needed after any change to the order or positions of the
// waypoints.
void Route::ComputeLegs()
{
    ComputeRouteLegs(waypoints, CurrentRouteGeometry());
}

RouteStore::RouteStore() : fitView_(&FitMainViewToRect)
{
    progress_.leg = -1;
    progress_.timeToNext = kNoTimeToGo;
}

RouteStore::~RouteStore() = default;

// Marks the progress as unknown; the caller holds mutex_. waypointTimes is left as it was, so a
// reader must take leg -1 as the sign that those times are stale, as LabelledWaypointTime does.
void RouteStore::ResetProgressLocked()
{
    progress_.leg = -1;
    progress_.crossTrack = 0.0;
    progress_.distanceToNext = 0.0;
    progress_.timeToNext = kNoTimeToGo;
}

Route* RouteStore::FindLocked(std::string_view name) const
{
    const auto found = index_.find(name);
    return found != index_.end() ? found->second : nullptr;
}

// Empties the store in memory only; the file and path_ stay as they are. The active route goes
// with the rest, because active_ points into routes_.
void RouteStore::Clear()
{
    // Takes over the old routes so that they are destroyed on return, after the mutex is released
    // and the render pause has ended.
    std::vector<std::unique_ptr<Route>> gone;
    {
        RenderPauseGuard pause;
        std::lock_guard lock(mutex_);
        loaded_.store(false);
        gone.swap(routes_);
        index_.clear();
        active_ = nullptr;
        ResetProgressLocked();
    }
}

std::string RouteStore::FilePath()
{
    std::lock_guard lock(mutex_);
    return path_;
}

// Builds the routes aside without touching the store, so it needs no lock. A file that can't be
// opened gives an empty list, the same as a file without usable rows.
std::vector<std::unique_ptr<Route>> RouteStore::ReadRoutes(const std::string& path) const
{
    std::vector<std::unique_ptr<Route>> routes;
    ListFileRows rows;
    if (!rows.Open(path)) {
        return routes;
    }
    SqlCursor& cursor = rows.Rows();
    const RouteGeometry geometry = CurrentRouteGeometry();
    std::set<std::string, std::less<>> names;
    while (cursor.Next()) {
        std::string name = cursor.GetText(kNameField);
        // Routes are looked up by name, so a row without one is skipped, and of several rows with
        // the same name the first read wins.
        if (name.empty() || names.contains(name)) {
            continue;
        }
        auto route = std::make_unique<Route>();
        route->id = cursor.ColumnInt(0);
        route->name = name;
        size_t size = 0;
        const uint8_t* blob = cursor.GetBlob(kGeometryField, size);
        ReadRouteRow(blob, size, cursor.GetText("json"), geometry.projection, route->waypoints, route->document);
        ComputeRouteLegs(route->waypoints, geometry);
        names.insert(std::move(name));
        routes.push_back(std::move(route));
    }
    return routes;
}

// An empty path stands for the shared route file in the local space. The store counts as loaded
// even if nothing could be read, and it is empty while the file is being read, since Clear runs
// first.
void RouteStore::LoadFile(const std::string& path)
{
    Clear();
    loaded_.store(true);
    const std::string filePath = path.empty() ? SpaceManager::Instance().LocalFilePath(kSharedRouteFileName) : path;
    std::vector<std::unique_ptr<Route>> routes = ReadRoutes(filePath);
    RenderPauseGuard pause;
    std::lock_guard lock(mutex_);
    path_ = filePath;
    routes_ = std::move(routes);
    index_.clear();
    for (const std::unique_ptr<Route>& route : routes_) {
        // The index holds plain pointers to the routes. They stay valid when routes_ grows or
        // moves its elements, because each route is its own heap object.
        index_.emplace(route->name, route.get());
    }
}

bool RouteStore::LoadSharedRoutes()
{
    return LoadListFromSpace(kSharedRouteFileName, loaded_, [this] { LoadFile({}); });
}

// Returns false if the store is already loaded or a needed file could not be made. A file that
// exists but fails the check still leads to a load and to true, with the reason left in
// fileError_.
bool RouteStore::LoadLocalRoutes(const std::string& path)
{
    if (loaded_.load()) {
        return false;
    }
    const ListFileError presence = ListFilePresence(path);
    bool made = false;
    if (presence == ListFileError::Missing || presence == ListFileError::Empty) {
        // A file of 0 bytes holds nothing: it is made anew, but a file that has meanwhile got content is kept.
        UserListFile file;
        made = file.Create(path, PublishMode::KeepContent);
        // If creation failed but the file's state has changed meanwhile, something else has put a
        // file there, so it goes on to the check below instead of giving up.
        if (!made && ListFilePresence(path) == presence) {
            fileError_.store(ListFileError::CannotCreate);
            return false;
        }
    }
    ListFileError error = ListFileError::None;
    if (!made) {
        UserListFile file;
        error = OpenCheckedDataSource(file, path);
    }
    fileError_.store(error);
    LoadFile(path);
    return true;
}

std::string RouteStore::ActiveRouteName()
{
    std::lock_guard lock(mutex_);
    return active_ != nullptr ? active_->name : std::string();
}

std::vector<std::string> RouteStore::RouteNames()
{
    std::vector<std::string> names;
    RouteNames(names);
    return names;
}

// The order is that of the file's rows, with routes created since the load at the end.
void RouteStore::RouteNames(std::vector<std::string>& names)
{
    names.clear();
    std::lock_guard lock(mutex_);
    names.reserve(routes_.size());
    for (const std::unique_ptr<Route>& route : routes_) {
        names.push_back(route->name);
    }
}

// The pointer outlives the lock but not the route: Clear, LoadFile and DeleteRoutes destroy it,
// and WriteRoute changes it in place. Other threads should use CopyRoute.
const Route* RouteStore::FindRoute(std::string_view name)
{
    std::lock_guard lock(mutex_);
    return FindLocked(name);
}

// Adds a route without waypoints and returns its feature id, or -1 on failure. Each early return
// after the file is opened lets RouteFileWrite roll back, so neither file nor memory changes.
int32_t RouteStore::CreateRoute(const std::string& name)
{
    if (name.empty()) {
        return -1;
    }
    RouteFileWrite write(FilePath());
    if (!write.Ready()) {
        return -1;
    }
    DataSourceLayer& layer = write.Layer();
    const int64_t now = CurrentClock().CalendarSeconds();
    if (!layer.NewFeature() || !layer.SetText(FieldIndex(layer, kNameField), name) ||
        !layer.SetInt(FieldIndex(layer, kPrimField), kLinePrimitive) ||
        !layer.SetInt64(FieldIndex(layer, kLastField), now)) {
        return -1;
    }
    const int32_t id = layer.SaveFeature();
    if (id <= 0 || !write.Commit()) {
        return -1;
    }
    auto route = std::make_unique<Route>();
    route->id = id;
    route->name = name;
    route->lastWriteTime = now;
    RenderPauseGuard pause;
    std::lock_guard lock(mutex_);
    index_.emplace(name, route.get());
    routes_.push_back(std::move(route));
    return id;
}

// All or nothing in the file: one unknown name stops it before the file is opened, and a failed
// deletion rolls back the ones before it.
bool RouteStore::DeleteRoutes(const std::set<std::string>& names)
{
    std::vector<int32_t> ids;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& name : names) {
            const Route* route = FindLocked(name);
            if (route == nullptr) {
                return false;
            }
            ids.push_back(route->id);
        }
    }
    RouteFileWrite write(FilePath());
    if (!write.Ready()) {
        return false;
    }
    for (int32_t id : ids) {
        if (id <= 0 || !write.Layer().DeleteFeature(static_cast<uint32_t>(id))) {
            return false;
        }
    }
    if (!write.Commit()) {
        return false;
    }
    std::vector<std::unique_ptr<Route>> gone;
    RenderPauseGuard pause;
    std::lock_guard lock(mutex_);
    for (const std::string& name : names) {
        Route* route = FindLocked(name);
        // The mutex was free during the file work, so the names are looked up again; a route that
        // has gone meanwhile is simply passed over.
        if (route == nullptr) {
            continue;
        }
        if (route == active_) {
            // Cleared before the route is removed, so that active_ never points to a destroyed
            // one.
            active_ = nullptr;
            ResetProgressLocked();
        }
        index_.erase(name);
        const auto owned = std::find_if(routes_.begin(), routes_.end(),
                                        [route](const std::unique_ptr<Route>& held) { return held.get() == route; });
        if (owned != routes_.end()) {
            gone.push_back(std::move(*owned));
            routes_.erase(owned);
        }
    }
    return true;
}

bool RouteStore::SaveRoute(const std::string& name, const std::vector<RoutePoint>& points,
                           const nlohmann::json& document)
{
    return WriteRoute(name, points, document);
}

// Replaces the waypoints and document of an existing route; an unknown name fails, so CreateRoute
// must come first. The document is padded to the number of points before it is written, and the
// same padded copy supplies the waypoint names in memory.
bool RouteStore::WriteRoute(const std::string& name, const std::vector<RoutePoint>& points,
                            const nlohmann::json& document)
{
    int32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        const Route* route = FindLocked(name);
        if (route == nullptr) {
            return false;
        }
        id = route->id;
    }
    nlohmann::json written = document;
    if (id <= 0 || !PadRouteDocument(written, points.size())) {
        return false;
    }
    RouteFileWrite write(FilePath());
    if (!write.Ready()) {
        return false;
    }
    DataSourceLayer& layer = write.Layer();
    const int64_t now = CurrentClock().CalendarSeconds();
    // SaveFeature must return the id being edited; another value means the row was not updated in
    // place, and the transaction is rolled back.
    if (!layer.EditFeature(static_cast<uint32_t>(id)) || !layer.SetInt64(FieldIndex(layer, kLastField), now) ||
        !layer.SetBlob(FieldIndex(layer, kGeometryField), EncodeRouteGeometry(points)) ||
        !layer.SetText(FieldIndex(layer, kJsonField), RouteDocumentText(written)) || layer.SaveFeature() != id) {
        return false;
    }

    // The new waypoints are made aside and swapped in only once the file holds them.
    const RouteGeometry geometry = CurrentRouteGeometry();
    std::vector<RouteWaypoint> waypoints(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        RoutePointPosition(points[k], geometry.projection, waypoints[k].latitude, waypoints[k].longitude);
        if (!RouteDocumentName(written, k, waypoints[k].name)) {
            waypoints[k].name = kUnnamedWaypoint;
        }
    }
    ComputeRouteLegs(waypoints, geometry);
    if (!write.Commit()) {
        return false;
    }
    RenderPauseGuard pause;
    std::lock_guard lock(mutex_);
    Route* route = FindLocked(name);
    // The store may have been reloaded since the id was read, and the name may now belong to
    // another row. Memory is then left alone and the result is false, although the commit stands.
    if (route == nullptr || route->id != id) {
        return false;
    }
    // Assigned into the existing Route, so index_ and active_ go on pointing to it.
    route->waypoints = std::move(waypoints);
    route->document = std::move(written);
    route->lastWriteTime = now;
    return true;
}

// Choosing the route that is already active keeps its progress. An unknown name leaves no route
// active and returns false.
bool RouteStore::SetActiveRoute(const std::string& name)
{
    std::lock_guard lock(mutex_);
    if (active_ != nullptr && active_->name == name) {
        return true;
    }
    active_ = FindLocked(name);
    ResetProgressLocked();
    return active_ != nullptr;
}

// Turns the route round in memory only; nothing is written to the file. The legs are computed anew
// because each waypoint's course and distance led to what is now its predecessor, and the progress
// is reset because its leg index counted in the old order.
void RouteStore::ReverseActiveRoute()
{
    RenderPauseGuard pause;
    std::lock_guard lock(mutex_);
    if (active_ == nullptr) {
        return;
    }
    if (!active_->waypoints.empty()) {
        std::reverse(active_->waypoints.begin(), active_->waypoints.end());
        active_->ComputeLegs();
        active_->reversed = !active_->reversed;
    }
    ResetProgressLocked();
}

void RouteStore::ClearActiveRouteLocked()
{
    active_ = nullptr;
    ResetProgressLocked();
}

bool RouteStore::ActiveRouteReversedLocked()
{
    return active_ != nullptr && active_->reversed;
}

bool RouteStore::ActiveLegCourseLocked(double& degrees)
{
    if (active_ == nullptr || progress_.leg < 0 || static_cast<size_t>(progress_.leg) >= active_->waypoints.size()) {
        return false;
    }
    // A leg's course is kept on its starting waypoint: steering to waypoint 3 reads waypoint 2.
    // Before the first waypoint (leg 0) the course of the first leg is used.
    const size_t from = progress_.leg == 0 ? 0 : static_cast<size_t>(progress_.leg) - 1;
    degrees = active_->waypoints[from].course;
    return true;
}

void RouteStore::ZoomToActiveRoute()
{
    DoubleRect world;
    {
        std::lock_guard lock(mutex_);
        if (active_ == nullptr || active_->waypoints.empty()) {
            return;
        }
        // The bounds start at the opposite extremes, so the first waypoint sets all four; the
        // check for an empty route above keeps these start values from reaching the view.
        int32_t minX = std::numeric_limits<int32_t>::max();
        int32_t minY = minX;
        int32_t maxX = std::numeric_limits<int32_t>::min();
        int32_t maxY = maxX;
        for (const RouteWaypoint& waypoint : active_->waypoints) {
            int32_t x = 0;
            int32_t y = 0;
            MetresToCentimetres(waypoint.x, waypoint.y, x, y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        // Back from whole centimetres to metres: 1234 becomes 12.34.
        world = {minX / 100.0, minY / 100.0, maxX / 100.0, maxY / 100.0};
    }
    // Called with mutex_ released, so that the view's work doesn't hold up other users of the
    // store.
    if (fitView_) {
        fitView_(world, kZoomMargin);
    }
}

// Works on a copy so that the geometry is computed without the lock. With no active route the copy
// is empty, and ComputeRouteProgress returns leg -1.
void RouteStore::UpdateProgress(double longitude, double latitude, double x, double y, double speed, double course)
{
    std::vector<RouteWaypoint> waypoints;
    {
        std::lock_guard lock(mutex_);
        if (active_ != nullptr) {
            waypoints = active_->waypoints;
        }
    }
    RouteProgress result =
        ComputeRouteProgress(waypoints, longitude, latitude, x, y, speed, course, CurrentRouteGeometry());
    std::lock_guard lock(mutex_);
    progress_ = std::move(result);
}

// On false the caller's snapshot is left untouched, unlike the ActiveRouteCopy overload, which
// empties its copy.
bool RouteStore::CopyActiveRoute(RouteSnapshot& route)
{
    std::lock_guard lock(mutex_);
    if (active_ == nullptr) {
        return false;
    }
    route = SnapshotOf(*active_);
    return true;
}

bool RouteStore::CopyRoute(std::string_view name, RouteSnapshot& route)
{
    std::lock_guard lock(mutex_);
    const Route* found = FindLocked(name);
    if (found == nullptr) {
        return false;
    }
    route = SnapshotOf(*found);
    return true;
}

bool RouteStore::CopyActiveRoute(ActiveRouteCopy& copy)
{
    std::lock_guard lock(mutex_);
    if (active_ == nullptr) {
        copy = ActiveRouteCopy();
        return false;
    }
    // Waypoints, leg and times are copied under one lock, so no update can come between them.
    copy.waypoints = active_->waypoints;
    copy.leg = progress_.leg;
    copy.waypointTimes = progress_.waypointTimes;
    return true;
}

RouteStore& SharedRoutes()
{
    static RouteStore store;
    return store;
}

RouteStore& LocalRoutes()
{
    static RouteStore store;
    return store;
}

// Connects both stores to the traffic code. The argument order is not the same throughout:
// SetMeetingRouteStores takes the local store first, the two calls before it the shared one.
void InstallRouteStoreLinks()
{
    RouteStore& shared = SharedRoutes();
    RouteStore& local = LocalRoutes();
    InstallRouteStores(&shared, &local);
    SetRouteProgressStores(&shared, &local);
    SetMeetingRouteStores(&local, &shared);
    // The traffic monitor and the progress texts follow the store that holds the active route.
    SetRouteLocationListener([](bool isLocal) { LocalRouteActive().store(isLocal ? 1 : 0); });
    // The listener is told only of later changes, so the present state is stored once here, after
    // the listener is in place: 1 for the local store, 0 otherwise.
    LocalRouteActive().store(ActiveRouteIsLocal() ? 1 : 0);
}

}  // namespace Velkor
